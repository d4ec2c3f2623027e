/*
 * Holds the calculations behind the graphs, apart from any canvas: horizontal axes, contour column
 * edges and cell lookup, colour scales, label offsets, clock texts and equal-scale ranges. The
 * functions keep no state and work from their arguments. Missing data travel as NaN, which keeps x
 * vectors as long as the ensemble lists they belong to, and limits fall back to a fixed range when
 * nothing finite is left.
 */
#include "graphs/graph_logic.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "settings/vocabulary.h"

namespace graph {

// A transect started at the right bank keeps its ascending x values and only sets `reversed`,
// leaving the flip to whoever draws the axis. The entries of x follow `ensembles` one for one.
XAxis transect_x_axis(const vadora::TransectData& t, const std::string& type,
                      const vadora::UnitsTable& units, const std::vector<std::size_t>& ensembles) {
  XAxis a;
  a.reversed = t.start_edge == vadora::bank::kRight;
  const std::size_t n_all = t.w_vel.n_ensembles();
  if (type == axis::kTime) {
    a.label = "Time";
    a.time = true;
    // Time at the end of each ensemble: the start plus the durations so far.
    std::vector<double> end_time(n_all, vadora::kNaN);
    double elapsed = 0.0;
    // The sum runs over the whole transect, not just the chosen ensembles, so a subset keeps its
    // true clock times. A missing duration adds nothing: from a start of 100, durations 1, NaN, 2
    // give 101, 101, 103.
    for (std::size_t e = 0; e < n_all; ++e) {
      const double d =
          e < t.date_time.ens_duration_sec.size() ? t.date_time.ens_duration_sec[e] : vadora::kNaN;
      if (!std::isnan(d)) elapsed += d;
      end_time[e] = t.date_time.start_serial_time + elapsed;
    }
    for (std::size_t e : ensembles) a.x.push_back(e < n_all ? end_time[e] : vadora::kNaN);
    double lo = vadora::kNaN, hi = vadora::kNaN;
    for (double v : a.x) {
      if (std::isnan(v)) continue;
      lo = std::isnan(lo) ? v : std::min(lo, v);
      hi = std::isnan(hi) ? v : std::max(hi, v);
    }
    const double span = hi - lo;
    a.lo = std::isnan(lo) ? 0.0 : lo - 0.02 * span;
    a.hi = std::isnan(hi) ? 1.0 : hi + 0.02 * span;
    // A single time has no span and would give an empty range, so it gets one second on both
    // sides.
    if (!(a.hi > a.lo)) a.lo -= 1.0, a.hi += 1.0;
  } else if (type == axis::kLength) {
    a.label = "Length " + QString::fromStdString(units.label_L);
    const auto track = t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, ensembles);
    const bool any = std::any_of(track.distance_m.begin(), track.distance_m.end(),
                                 [](double v) { return !std::isnan(v); });
    // A track that is all NaN or of another length cannot be matched to the ensembles, so NaN
    // fills x to the expected size.
    if (any && track.distance_m.size() == ensembles.size())
      for (double d : track.distance_m) a.x.push_back(d * units.L);
    else
      a.x.assign(ensembles.size(), vadora::kNaN);
    const double last = a.x.empty() ? vadora::kNaN : a.x.back();
    // The last distance sets the scale: 100 gives -2 to 102. A boat that ends at distance 0 gets 0
    // to 1 instead.
    a.lo = std::isnan(last) ? 0.0 : -0.02 * last;
    a.hi = std::isnan(last) ? 1.0 : 1.02 * last;
    if (!(a.hi > a.lo)) a.lo = 0.0, a.hi = 1.0;
  } else {
    a.label = "Ensembles";
    // Indices count from 0 but are shown from 1. The limits span the whole transect even for a
    // subset, so 10 ensembles give 0 to 11.
    for (std::size_t e : ensembles) a.x.push_back(static_cast<double>(e) + 1.0);
    a.lo = 0.0;
    a.hi = static_cast<double>(n_all) + 1.0;
  }
  return a;
}

// Inner edges lie midway between neighbours, and the outer ones mirror the nearest half-width, so
// the inner ones must be filled first. Centres 1, 2, 4 give edges 0.5, 1.5, 3, 5. A lone column is
// 1 wide.
std::vector<double> column_edges(const std::vector<double>& x) {
  std::vector<double> edges;
  const std::size_t n = x.size();
  if (n == 0) return edges;
  if (n == 1) return {x[0] - 0.5, x[0] + 0.5};
  edges.resize(n + 1);
  for (std::size_t i = 1; i < n; ++i) edges[i] = (x[i - 1] + x[i]) / 2.0;
  edges[0] = x[0] - (edges[1] - x[0]);
  edges[n] = x[n - 1] + (x[n - 1] - edges[n - 1]);
  return edges;
}

// Needs ascending edges. With 0.5, 1.5, 3, 5 an x of 1.5 falls in column 1, and an x of 5 is
// capped to column 2.
std::optional<std::size_t> hit_column(const std::vector<double>& edges, double x) {
  if (edges.size() < 2 || std::isnan(x) || x < edges.front() || x > edges.back()) return {};
  // The last edge at or below x starts the column (the right end belongs to the last column).
  const auto it = std::upper_bound(edges.begin(), edges.end(), x);
  const std::size_t i = static_cast<std::size_t>(it - edges.begin());
  return std::min(i == 0 ? 0 : i - 1, edges.size() - 2);
}

std::optional<std::size_t> hit_cell(const std::vector<double>& tops,
                                    const std::vector<double>& bottoms, double depth) {
  for (std::size_t c = 0; c < tops.size() && c < bottoms.size(); ++c)
    if (depth >= tops[c] && depth < bottoms[c]) return c;
  return {};
}

// The upper limit is the 99th percentile, so a few extreme speeds do not wash out the colours.
// Speeds 1, 2, 3 give position 1.98 and thus 2.98.
std::pair<double, double> speed_color_limits(const std::vector<double>& speeds) {
  std::vector<double> v;
  for (double s : speeds)
    if (std::isfinite(s)) v.push_back(s);
  if (v.empty()) return {0.0, 1.0};
  std::sort(v.begin(), v.end());
  // Linear interpolation between closest ranks (the usual percentile definition).
  const double pos = 0.99 * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(std::floor(pos));
  const double f = pos - static_cast<double>(i);
  const double p99 = i + 1 < v.size() ? v[i] + f * (v[i + 1] - v[i]) : v[i];
  return {0.0, p99 > 0.0 ? p99 : 1.0};
}

// Stops must ascend from 0 to 1, as colormap() searches them in order. A name other than "jet"
// gets the second map.
std::vector<std::pair<double, QColor>> colormap_stops(const std::string& name) {
  if (name == "jet") {
    // Dark blue, blue, cyan, yellow, red, dark red: each channel a tent of width 1.5/4.
    return {{0.0, QColor(0, 0, 128)},     {0.125, QColor(0, 0, 255)}, {0.375, QColor(0, 255, 255)},
            {0.625, QColor(255, 255, 0)}, {0.875, QColor(255, 0, 0)}, {1.0, QColor(128, 0, 0)}};
  }
  // Perceptually uniform purple-blue-green-yellow.
  return {{0.0, QColor(0x44, 0x01, 0x54)}, {0.1, QColor(0x48, 0x24, 0x75)},
          {0.2, QColor(0x41, 0x44, 0x87)}, {0.3, QColor(0x35, 0x5f, 0x8d)},
          {0.4, QColor(0x2a, 0x78, 0x8e)}, {0.5, QColor(0x21, 0x91, 0x8c)},
          {0.6, QColor(0x22, 0xa8, 0x84)}, {0.7, QColor(0x44, 0xbf, 0x70)},
          {0.8, QColor(0x7a, 0xd1, 0x51)}, {0.9, QColor(0xbd, 0xdf, 0x26)},
          {1.0, QColor(0xfd, 0xe7, 0x25)}};
}

QColor colormap(const std::string& name, double t) {
  const auto stops = colormap_stops(name);
  // Tested before the clamp, which lets NaN through and would carry it into the colour channels.
  if (std::isnan(t)) return Qt::white;
  t = std::clamp(t, 0.0, 1.0);
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t > stops[i].first) continue;
    // For "jet", t = 0.25 lies halfway between the stops 0.125 and 0.375, so the colour is midway
    // between blue and cyan.
    const double f = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
    const QColor &a = stops[i - 1].second, &b = stops[i].second;
    return QColor::fromRgbF(static_cast<float>(a.redF() + f * (b.redF() - a.redF())),
                            static_cast<float>(a.greenF() + f * (b.greenF() - a.greenF())),
                            static_cast<float>(a.blueF() + f * (b.blueF() - a.blueF())));
  }
  return stops.back().second;
}

std::pair<double, double> annotation_offset(double x, double y, double x_lo, double x_hi,
                                            double y_lo, double y_hi) {
  double dx = x < (x_lo + x_hi) / 2.0 ? -20.0 : -80.0;
  // A reversed axis arrives with lo above hi and swaps the sides: x = 2 gives -20 on 0 to 10 but
  // -80 on 10 to 0.
  if (x_lo > x_hi) dx = dx == -20.0 ? -80.0 : -20.0;
  double dy = y > (y_lo + y_hi) / 2.0 ? -40.0 : 20.0;
  if (y_lo > y_hi) dy = dy == -40.0 ? 20.0 : -40.0;
  return {dx, dy};
}

QString time_hms(double s) {
  if (std::isnan(s)) return "nan";
  // Formatting in UTC keeps the stored clock time free of the computer's time zone.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(s)) * 1000, QTimeZone::utc())
      .toString("HH:mm:ss");
}

QString time_hundredths(double s) {
  if (std::isnan(s)) return "nan";
  // 3.999 becomes 399 hundredths and reads 00:00:03.99.
  const qint64 cs = static_cast<qint64>(std::floor(s * 100.0));  // cut, not rounded
  const QDateTime t = QDateTime::fromMSecsSinceEpoch((cs / 100) * 1000, QTimeZone::utc());
  return t.toString("HH:mm:ss") + QString(".%1").arg(cs % 100, 2, 10, QChar('0'));
}

LeftToRight left_to_right(const vadora::TransectData& t, const std::string& type,
                          const vadora::UnitsTable& units) {
  LeftToRight r;
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  if (type == axis::kTime) {
    r.title = "Duration Left to Right (seconds)";
    double elapsed = 0.0;
    for (std::size_t e : idx) {
      const double d =
          e < t.date_time.ens_duration_sec.size() ? t.date_time.ens_duration_sec[e] : vadora::kNaN;
      if (!std::isnan(d)) elapsed += d;
      r.x.push_back(elapsed);
    }
  } else if (type == axis::kLength) {
    r.title = "Length Left to Right " + QString::fromStdString(units.label_L);
    // Names bt_vel as the reference, whereas transect_x_axis() passes none.
    const auto track = t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, idx, "bt_vel");
    if (track.distance_m.size() == idx.size())
      for (double d : track.distance_m) r.x.push_back(d * units.L);
    else
      r.x.assign(idx.size(), vadora::kNaN);
  } else {
    r.title = "Ensembles Left to Right";
    for (std::size_t k = 0; k < idx.size(); ++k) r.x.push_back(static_cast<double>(k + 1));
  }
  r.ensembles = idx;
  if (t.start_edge == vadora::bank::kRight && !r.x.empty()) {
    std::reverse(r.ensembles.begin(), r.ensembles.end());
    std::reverse(r.x.begin(), r.x.end());
    // Copied before the loop, which overwrites the front element first. Values 1, 2, 4 become 4,
    // 2, 1 and then 0, 2, 3, ascending again and still paired with the reversed ensembles.
    const double last = r.x.front();  // the last x before reversing
    for (double& v : r.x) v = last - v;
  }
  return r;
}

double nan_min(const std::vector<double>& v) {
  double m = vadora::kNaN;
  for (double x : v)
    if (std::isfinite(x)) m = std::isnan(m) ? x : std::min(m, x);
  return m;
}

double nan_max(const std::vector<double>& v) {
  double m = vadora::kNaN;
  for (double x : v)
    if (std::isfinite(x)) m = std::isnan(m) ? x : std::max(m, x);
  return m;
}

EqualRanges equal_scale_ranges(double x_lo, double x_hi, double y_lo, double y_hi, double width_px,
                               double height_px) {
  double xs = x_hi - x_lo, ys = y_hi - y_lo;
  if (!(xs > 0)) xs = 1.0;
  if (!(ys > 0)) ys = 1.0;
  // A widget without a size yet gives no scale, so the spans are returned unfitted.
  if (!(width_px > 0) || !(height_px > 0)) return {x_lo, x_lo + xs, y_lo, y_lo + ys};
  // Units per pixel: the larger of the two fits both spans.
  const double upp = std::max(xs / width_px, ys / height_px);
  const double cx = x_lo + 0.5 * (x_hi - x_lo), cy = y_lo + 0.5 * (y_hi - y_lo);
  const double hx = 0.5 * upp * width_px, hy = 0.5 * upp * height_px;
  return {cx - hx, cx + hx, cy - hy, cy + hy};
}

}  // namespace graph
