/*
 * Turns a measurement into a report, as an HTML page, a PDF document or both. Four builder
 * functions make drawings of lines, rectangles and texts, and report_blocks makes a list of
 * headings, tables, paragraphs and figures; report_content joins the two. report_html and
 * report_pdf then walk that same list, so a change of content is made once and a new kind of block
 * needs a case in both. The blocks hold pointers into the vector of drawings, so the drawings must
 * be finished first and stay in place. Drawings have y growing downwards, while PDF pages have it
 * growing upwards.
 */
#include "persistence/report.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

#include "Version.h"
#include "io/FileAccess.h"
#include "numeric/common_functions.h"
#include "persistence/exports.h"
#include "persistence/xml_text.h"

namespace vadora {

namespace {

using Color = Drawing::Color;

// Distinct line colours that read on white and in grey print.
constexpr std::array<Color, 6> kSeries{{{31, 119, 180},
                                        {214, 39, 40},
                                        {44, 160, 44},
                                        {148, 103, 189},
                                        {255, 127, 14},
                                        {23, 190, 207}}};
constexpr Color kInk{0, 0, 0}, kGrid{205, 205, 205};

// A step of 1, 2 or 5 times a power of ten giving about `n` intervals over the range.
double nice_step(double range, int n) {
  // The negated test also catches NaN, which would otherwise go through the logarithm into the
  // step.
  if (!(range > 0)) return 1.0;
  const double raw = range / n;
  // For a range of 10 and n = 6, raw is 1.667, p is 1 and m is 1.667, so the step is 2 and the
  // range gets five intervals.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * p;
}

std::string tick_label(double v, double step) {
  // A step of 0.2 has a logarithm of -0.7, floored to -1, so one decimal; a step of 20 gives -1,
  // raised to 0. The 1e-9 guards exact powers of ten: a logarithm of 0.01 that came out just below
  // -2 would be floored to -3 and print a digit too many.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // Adding steps up from a negative start can miss zero by a rounding error, which would print as
  // "-0.0".
  if (std::abs(v) < step * 1e-6) v = 0.0;
  return fmt::format("{:.{}f}", v, decimals);
}

// Plot area of a drawing with data ranges; `y_down` for depths.
class Axes {
 public:
  // Keeps a reference to the drawing, which must outlive this object. The size is read at each
  // conversion and the title in decorate, so both must be set before those calls.
  Axes(Drawing& d, double x0, double x1, double y0, double y1, bool y_down = false)
      : d_(d), x0_(x0), x1_(x1), y0_(y0), y1_(y1), y_down_(y_down) {
    // An empty range would make px divide by zero, so it is widened by one unit on both sides: 5
    // to 5 becomes 4 to 6. x1_ is set first because it needs the old x0_.
    if (!(x1_ > x0_)) x1_ = x0_ + 1.0, x0_ -= 1.0;
    if (!(y1_ > y0_)) y1_ = y0_ + 1.0, y0_ -= 1.0;
  }
  // Margins in drawing units around the plot area. The tick labels, axis labels and title that
  // decorate places lie within them, so smaller margins would let these run into the plot or off
  // the drawing.
  static constexpr double kLeft = 56, kRight = 14, kTop = 24, kBottom = 38;
  double px(double x) const {
    return kLeft + (x - x0_) / (x1_ - x0_) * (d_.width - kLeft - kRight);
  }
  double py(double y) const {
    // The fraction of the range, 0 at y0_ and 1 at y1_. Drawings count y from the top, so the
    // fraction is used as it is for depths and turned round for values that should grow upwards.
    const double f = (y - y0_) / (y1_ - y0_);
    const double h = d_.height - kTop - kBottom;
    return y_down_ ? kTop + f * h : kTop + (1.0 - f) * h;
  }
  // Frame, grid, tick labels, axis labels and the title.
  void decorate(const std::string& xlabel, const std::string& ylabel) {
    const double sx = nice_step(x1_ - x0_, 6), sy = nice_step(y1_ - y0_, 5);
    // Starts at the first multiple of the step inside the range: from -3 with a step of 2,
    // ceil(-1.5) is -1, so at -2. The small slack on the end keeps the last line when the repeated
    // sums land a rounding error beyond x1_.
    for (double x = std::ceil(x0_ / sx) * sx; x <= x1_ + sx * 1e-9; x += sx) {
      d_.lines.push_back({{{px(x), py(y0_)}, {px(x), py(y1_)}}, kGrid, 0.5});
      d_.texts.push_back({px(x), d_.height - kBottom + 12, tick_label(x, sx), 8, 1});
    }
    for (double y = std::ceil(y0_ / sy) * sy; y <= y1_ + sy * 1e-9; y += sy) {
      d_.lines.push_back({{{px(x0_), py(y)}, {px(x1_), py(y)}}, kGrid, 0.5});
      d_.texts.push_back({kLeft - 4, py(y) + 3, tick_label(y, sy), 8, 2});
    }
    // The frame follows the grid so that it covers grid lines that fall on the border. The first
    // corner is repeated to close the outline.
    d_.lines.push_back({{{px(x0_), py(y0_)},
                         {px(x1_), py(y0_)},
                         {px(x1_), py(y1_)},
                         {px(x0_), py(y1_)},
                         {px(x0_), py(y0_)}},
                        kInk,
                        0.8});
    d_.texts.push_back({(px(x0_) + px(x1_)) / 2, d_.height - 8, xlabel, 9, 1});
    // The final `true` makes this text vertical; it is centred on the middle of the y axis.
    d_.texts.push_back({14, (py(y0_) + py(y1_)) / 2, ylabel, 9, 1, true});
    d_.texts.push_back({d_.width / 2, 15, d_.title, 10, 1});
  }
  // Converts data to drawing coordinates. A point with a non-finite value is left out and its
  // neighbours are joined directly, so a gap in the data is bridged, not shown as a break. With
  // vectors of unequal length the surplus is ignored.
  Drawing::Line line(const std::vector<double>& x, const std::vector<double>& y, Color c,
                     double width = 1.2) const {
    Drawing::Line l{{}, c, width};
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
      if (std::isfinite(x[i]) && std::isfinite(y[i])) l.points.emplace_back(px(x[i]), py(y[i]));
    return l;
  }

 private:
  Drawing& d_;
  double x0_, x1_, y0_, y1_;
  bool y_down_;
};

std::pair<double, double> finite_range(std::initializer_list<const std::vector<double>*> series) {
  // With no finite value the result stays (infinity, -infinity). Callers test the first number
  // with isfinite to find that there is nothing to draw, and the pair can still be merged with min
  // and max.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto* s : series)
    for (double v : *s)
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  return {lo, hi};
}

std::string short_name(const std::string& file) {
  // Cuts at the last dot, so "a.b.mmt" gives "a.b"; a name without a dot is kept whole.
  const auto dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::optional<Drawing> ship_tracks(const Measurement& meas) {
  Drawing d;
  d.title = "Ship tracks";
  // The tracks are collected before anything is drawn, since the axes need the extent of all of
  // them. The three vectors run in parallel: index k is the same transect in each.
  std::vector<std::vector<double>> xs, ys;
  std::vector<std::string> names;
  for (const TransectData& t : meas.transects) {
    if (!t.checked) continue;
    const auto track =
        t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, t.in_transect_idx);
    xs.push_back(track.track_x_m), ys.push_back(track.track_y_m),
        names.push_back(short_name(t.file_name));
  }
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    const auto [a, b] = finite_range({&xs[k]});
    const auto [c, e] = finite_range({&ys[k]});
    x0 = std::min(x0, a), x1 = std::max(x1, b), y0 = std::min(y0, c), y1 = std::max(y1, e);
  }
  // Infinity is left when no transect is checked or no track has a finite point; then there is no
  // drawing.
  if (!std::isfinite(x0) || !std::isfinite(y0)) return std::nullopt;
  // One metre the same length both ways.
  const double pw = d.width - Axes::kLeft - Axes::kRight,
               ph = d.height - Axes::kTop - Axes::kBottom;
  // Metres per drawing unit, set by the tighter direction, with 5 % to spare. A track of 100 m by
  // 20 m in a plot area of 400 by 200 gives max(0.25, 0.1) * 1.05 = 0.2625, so the axes span 105 m
  // by 52.5 m around the centre of the tracks.
  const double scale = std::max((x1 - x0) / pw, (y1 - y0) / ph) * 1.05;
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  Axes ax(d, cx - scale * pw / 2, cx + scale * pw / 2, cy - scale * ph / 2, cy + scale * ph / 2);
  ax.decorate("Distance east (m)", "Distance north (m)");
  for (std::size_t k = 0; k < xs.size(); ++k) {
    // The colours start again after the sixth track.
    const Color c = kSeries[k % kSeries.size()];
    d.lines.push_back(ax.line(xs[k], ys[k], c));
    // The legend lies inside the plot at the upper left, one row of 11 units per track, with a
    // colour patch before each name.
    d.texts.push_back({Axes::kLeft + 6, Axes::kTop + 12 + 11.0 * k, names[k], 7.5, 0});
    d.rects.push_back({Axes::kLeft + 2, Axes::kTop + 7 + 11.0 * k, 3, 5, c});
  }
  return d;
}

Color speed_color(double f) {
  // A perceptually ordered ramp, dark blue (slow) through green to yellow (fast).
  static constexpr std::array<std::array<double, 3>, 5> ramp{
      {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  // Scales the fraction to the four intervals of the ramp: 0.6 becomes 2.4, which is interval 2 at
  // t = 0.4, giving (57, 167, 123). The value must not be NaN, because clamp lets NaN through and
  // the cast below would be undefined; speed_contour skips such cells first.
  f = std::clamp(f, 0.0, 1.0) * (ramp.size() - 1);
  // For f = 1 the index would be 4 and `i + 1` would read past the ramp; held at 3 with t = 1, it
  // gives the last colour.
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(f), ramp.size() - 2);
  const double t = f - i;
  auto mix = [&](int k) {
    return static_cast<std::uint8_t>(std::lround(ramp[i][k] + t * (ramp[i + 1][k] - ramp[i][k])));
  };
  return {mix(0), mix(1), mix(2)};
}

std::optional<Drawing> speed_contour(const Measurement& meas) {
  // Only the first checked transect is drawn.
  const TransectData* t = nullptr;
  for (const TransectData& x : meas.transects)
    if (x.checked) {
      t = &x;
      break;
    }
  if (!t) return std::nullopt;
  const DepthData* depth = t->depths.selected_data();
  const ArrayD &u = t->w_vel.u_processed_mps, &v = t->w_vel.v_processed_mps;
  // The arrays are indexed together below by cell and ensemble, so they must hold equally many
  // elements. A missing depth source also means no drawing.
  if (!depth || u.size() != v.size() || depth->depth_cell_depth_m.size() != u.size() ||
      depth->depth_cell_size_m.size() != u.size())
    return std::nullopt;
  const std::size_t nc = t->w_vel.n_cells(), n = t->in_transect_idx.size();
  if (n == 0 || nc == 0) return std::nullopt;
  Drawing d;
  d.title = fmt::format("Water speed, {}", short_name(t->file_name));
  // The largest speed and depth come from all ensembles of the transect, also those the stride
  // below passes over, so thinning the columns changes neither the colours nor the depth axis.
  double vmax = 0.0, zmax = 0.0;
  for (std::size_t e : t->in_transect_idx) {
    if (e < depth->depth_processed_m.size() && std::isfinite(depth->depth_processed_m[e]))
      zmax = std::max(zmax, depth->depth_processed_m[e]);
    // `e` is an index into the whole recording, so it is checked against the number of columns
    // before u and v are read.
    for (std::size_t c = 0; c < nc && e < u.dim(1); ++c) {
      const double s = std::hypot(u(c, e), v(c, e));
      if (std::isfinite(s)) vmax = std::max(vmax, s);
    }
  }
  // Both are divisors or ranges further on: a vmax of zero would spoil the colour fraction, and a
  // zmax of zero would leave no depth axis.
  if (!(zmax > 0) || !(vmax > 0)) return std::nullopt;
  // Must precede the Axes calls below, since px reads the width when it is called.
  d.width = 480;
  Axes ax(d, 0.0, static_cast<double>(n), 0.0, zmax * 1.05, true);
  // At most about 600 columns: beyond that neighbouring ensembles share a column.
  const std::size_t stride = std::max<std::size_t>(1, n / 600);
  std::vector<double> xs, zs;
  for (std::size_t k = 0; k < n; k += stride) {
    const std::size_t e = t->in_transect_idx[k];
    // A column runs from its own position to the next one drawn. The last is cut at n, so that it
    // doesn't pass the end of the axis when n is not a multiple of the stride.
    const double xa = ax.px(static_cast<double>(k)),
                 xb = ax.px(static_cast<double>(std::min(n, k + stride)));
    for (std::size_t c = 0; c < nc && e < u.dim(1); ++c) {
      const double s = std::hypot(u(c, e), v(c, e));
      const double z = depth->depth_cell_depth_m(c, e), h = depth->depth_cell_size_m(c, e);
      if (!std::isfinite(s) || !std::isfinite(z) || !std::isfinite(h)) continue;
      // The cell depth is the middle of the cell. With depths growing downwards `ya` is the upper
      // edge and `yb - ya` is positive, as a rectangle's height must be.
      const double ya = ax.py(z - h / 2), yb = ax.py(z + h / 2);
      d.rects.push_back({xa, ya, xb - xa, yb - ya, speed_color(s / vmax)});
    }
    xs.push_back(k + 0.5);
    // A missing depth goes in as NaN to keep xs and zs in step; `line` then drops the point.
    zs.push_back(e < depth->depth_processed_m.size() ? depth->depth_processed_m[e] : kNaN);
  }
  d.lines.push_back(ax.line(xs, zs, kInk, 1.2));
  ax.decorate("Ensemble (in transect)", "Depth (m)");
  // Colour bar in the upper right corner of the plot area.
  const double bx = d.width - Axes::kRight - 150, by = d.height - Axes::kBottom - 14;
  // Fifty patches of 2 units make a bar 100 wide. Dividing by 49, not 50, lets the last patch
  // reach the colour of vmax, the speed printed beside it.
  for (int i = 0; i < 50; ++i) d.rects.push_back({bx + 2.0 * i, by, 2.0, 7, speed_color(i / 49.0)});
  d.texts.push_back({bx - 3, by + 7, "0", 7, 2});
  d.texts.push_back({bx + 103, by + 7, fmt::format("{:.2f} m/s", vmax), 7, 0});
  return d;
}

std::optional<Drawing> extrapolation_profile(const Measurement& meas) {
  if (!meas.extrap_fit || meas.extrap_fit->norm_data.empty() || meas.extrap_fit->sel_fit.empty())
    return std::nullopt;
  // The last element of both lists is used, so the data and the fitted curve belong to the same
  // entry only while the two lists are filled in step.
  const NormData& nd = meas.extrap_fit->norm_data.back();
  const SelectFit& fit = meas.extrap_fit->sel_fit.back();
  Drawing d;
  d.title = fmt::format("Extrapolation: {} top, {} bottom, exponent {:.4f}", fit.top_method,
                        fit.bot_method, fit.exponent);
  auto [x0, x1] = finite_range({&nd.unit_normalized_25, &nd.unit_normalized_75, &fit.u});
  if (!std::isfinite(x0)) return std::nullopt;
  // The axis includes zero even if all values lie above it. The height axis is fixed from 0 to 1
  // because the heights are fractions of the depth.
  Axes ax(d, std::min(0.0, x0), x1 * 1.05, 0.0, 1.0);
  ax.decorate("Normalized unit discharge", "Normalized height above the bed");
  // The middle half of each layer as a bar, its median as a square.
  for (std::size_t i = 0; i < nd.unit_normalized_z.size(); ++i) {
    const double z = nd.unit_normalized_z[i];
    if (i < nd.unit_normalized_25.size() && i < nd.unit_normalized_75.size())
      d.lines.push_back(
          ax.line({nd.unit_normalized_25[i], nd.unit_normalized_75[i]}, {z, z}, kSeries[0], 1.0));
  }
  // The median points are markers, so both renderers draw squares without a joining line. The fit
  // comes last and lies on top.
  Drawing::Line med = ax.line(nd.unit_normalized_med, nd.unit_normalized_z, kSeries[1], 1.0);
  med.markers = true;
  d.lines.push_back(std::move(med));
  d.lines.push_back(ax.line(fit.u, fit.z, kInk, 1.4));
  return d;
}

std::optional<Drawing> discharge_series(const Measurement& meas) {
  std::vector<double> t, q;
  double start = kNaN;
  for (std::size_t i = 0; i < meas.transects.size() && i < meas.discharge.size(); ++i) {
    if (!meas.transects[i].checked) continue;
    const double s = meas.transects[i].date_time.start_serial_time;
    // Finds the earliest start, whatever the order of the transects. A NaN time is replaced by the
    // next one and never replaces a number, because comparing with NaN is false.
    if (std::isnan(start) || s < start) start = s;
    t.push_back(s), q.push_back(meas.discharge[i].total);
  }
  if (t.empty() || !std::isfinite(start)) return std::nullopt;
  // The serial times are in seconds; the axis shows minutes.
  for (double& v : t) v = (v - start) / 60.0;
  const double mean = nan_mean(q);
  auto [q0, q1] = finite_range({&q});
  if (!std::isfinite(q0)) return std::nullopt;
  // Equal discharges of 10 have no range, so 2 % of the mean gives a pad of 0.2. Values from 9 to
  // 11 take 20 % of their range, 0.4, and the axis runs from 8.6 to 11.4.
  const double pad = std::max(std::abs(mean) * 0.02, (q1 - q0) * 0.2);
  auto [t0, t1] = finite_range({&t});
  Drawing d;
  d.title = fmt::format("Discharge of the transects (mean {:.3f} m3/s)", mean);
  Axes ax(d, t0 - 1, t1 + 1, q0 - pad, q1 + pad);
  ax.decorate("Minutes from the first start", "Discharge (m3/s)");
  // The two points span the whole widened time axis, making the mean a dashed line from edge to
  // edge.
  Drawing::Line m = ax.line({t0 - 1, t1 + 1}, {mean, mean}, kSeries[1], 1.0);
  m.dashed = true;
  d.lines.push_back(std::move(m));
  Drawing::Line pts = ax.line(t, q, kSeries[0]);
  pts.markers = true;
  d.lines.push_back(std::move(pts));
  return d;
}

// --- Content, shared by the HTML page and the PDF document ---

struct Block {
  // One piece of the report; `kind` decides which of the other fields the renderers read. Blocks
  // are built with positional braces, so the order of the fields must not change.
  enum Kind { heading, paragraph, table, drawing, list } kind;
  std::string text{};
  std::vector<std::vector<std::string>> rows{};  // table: the first row is the header
  std::vector<bool> right{};                     // table: right-aligned columns
  // Not owned: points to an element of the vector of drawings given to report_blocks.
  const Drawing* figure = nullptr;
  std::vector<std::pair<int, std::string>> items{};  // list: severity, text
};

std::string num(double v, int decimals) {
  // The dash for a missing value is not ASCII; win_ansi has a case of its own for it, without
  // which the PDF would show '?'.
  return std::isfinite(v) ? fmt::format("{:.{}f}", v, decimals) : std::string("–");
}

std::string clock_time(double serial) {
  const std::string iso = iso_time(serial);
  // In an ISO time the date and its separator take the first eleven characters, so the eight from
  // index 11 are hh:mm:ss. A shorter text is returned whole.
  return iso.size() >= 19 ? iso.substr(11, 8) : iso;
}

// `figures` must outlive the result and must not be changed, since the drawing blocks keep the
// addresses of its elements.
std::vector<Block> report_blocks(const Measurement& meas, const std::vector<Drawing>& figures) {
  std::vector<Block> b;
  const TransectData* first = nullptr;
  for (const TransectData& t : meas.transects)
    if (t.checked) {
      first = &t;
      break;
    }
  b.push_back({Block::heading,
               fmt::format("Discharge measurement: {}",
                           meas.station_name.empty() ? "(no station name)" : meas.station_name)});
  const auto means = Measurement::mean_discharges(meas);
  const double unc = meas.uncertainty ? meas.uncertainty->total_95_user : kNaN;
  // The first row of a table is its header. Left empty here, it tells both renderers to print no
  // header row, but it has to be present or the station number would be taken for the header.
  std::vector<std::vector<std::string>> head{
      {"", ""},
      {"Station number", meas.station_number},
      {"Date", first ? first->date_time.date : ""},
      {"Instrument", !first ? ""
                     : first->adcp.serial_num.empty()
                         ? fmt::format("{} {}", first->adcp.manufacturer, first->adcp.model)
                         : fmt::format("{} {} (serial {})", first->adcp.manufacturer,
                                       first->adcp.model, first->adcp.serial_num)},
      {"Processing", meas.processing},
      {"Transects used",
       fmt::format("{} of {}", meas.checked_transect_idx.size(), meas.transects.size())},
      {"Mean discharge", fmt::format("{} m³/s", num(means.at("total_mean"), 3))},
      {"Uncertainty (95 %)", fmt::format("± {} %", num(unc, 1))},
      {"Rating", meas.user_rating}};
  b.push_back({Block::table, "", std::move(head), {false, false}});

  b.push_back({Block::heading, "Transects"});
  std::vector<std::vector<std::string>> rows{{"Transect", "Start", "End", "Edge", "Total", "Top",
                                              "Middle", "Bottom", "Left", "Right", "Used"}};
  // Lists unchecked transects too, marked "no" in the last column; the mean row below comes from
  // mean_discharges and not from adding up these rows. A transect without a discharge at its index
  // is left out.
  for (std::size_t i = 0; i < meas.transects.size() && i < meas.discharge.size(); ++i) {
    const TransectData& t = meas.transects[i];
    const QComp& q = meas.discharge[i];
    rows.push_back({short_name(t.file_name), clock_time(t.date_time.start_serial_time),
                    clock_time(t.date_time.end_serial_time), t.start_edge, num(q.total, 3),
                    num(q.top, 3), num(q.middle, 3), num(q.bottom, 3), num(q.left, 3),
                    num(q.right, 3), t.checked ? "yes" : "no"});
  }
  rows.push_back({"Mean", "", "", "", num(means.at("total_mean"), 3), num(means.at("top_mean"), 3),
                  num(means.at("mid_mean"), 3), num(means.at("bot_mean"), 3),
                  num(means.at("left_mean"), 3), num(means.at("right_mean"), 3), ""});
  b.push_back({Block::table,
               "Discharges in m³/s; times by the instrument's clock.",
               std::move(rows),
               {false, false, false, false, true, true, true, true, true, true, false}});

  if (meas.uncertainty) {
    const Uncertainty& u = *meas.uncertainty;
    b.push_back({Block::heading, "Uncertainty (95 %, percent)"});
    std::vector<std::vector<std::string>> ur{{"Source", "Automatic", "User"}};
    // An empty cell shows that the user gave no value of their own, unlike the dash, which marks a
    // value that couldn't be computed.
    auto user = [](const std::optional<double>& v) { return v ? num(*v, 1) : std::string(); };
    ur.push_back({"Random (COV)", num(u.cov_95, 1), user(u.cov_95_user)});
    ur.push_back({"Invalid data", num(u.invalid_95, 1), user(u.invalid_95_user)});
    ur.push_back({"Edge discharge", num(u.edges_95, 1), user(u.edges_95_user)});
    ur.push_back({"Extrapolation", num(u.extrapolation_95, 1), user(u.extrapolation_95_user)});
    ur.push_back({"Moving bed", num(u.moving_bed_95, 1), user(u.moving_bed_95_user)});
    ur.push_back({"Systematic", num(u.systematic, 1), user(u.systematic_user)});
    ur.push_back({"Total", num(u.total_95, 1), num(u.total_95_user, 1)});
    b.push_back({Block::table, "", std::move(ur), {false, true, true}});
  }

  if (!figures.empty()) b.push_back({Block::heading, "Graphs"});
  // The loop variable must be a reference: with a copy, the stored address would dangle after each
  // pass.
  for (const Drawing& f : figures) b.push_back({Block::drawing, "", {}, {}, &f});

  b.push_back({Block::heading, "Quality assessment"});
  const QAData* qa = meas.qa ? &*meas.qa : nullptr;
  Block list{Block::list};
  if (qa) {
    const std::pair<const char*, const QACategory*> cats[] = {
        {"Transects", &qa->transects},  {"System test", &qa->system_tst},
        {"Compass", &qa->compass},      {"Temperature", &qa->temperature},
        {"Moving bed", &qa->movingbed}, {"User input", &qa->user},
        {"Depths", &qa->depths},        {"Bottom track", &qa->bt_vel},
        {"GGA", &qa->gga_vel},          {"VTG", &qa->vtg_vel},
        {"Water track", &qa->w_vel},    {"Extrapolation", &qa->extrapolation},
        {"Edges", &qa->edges}};
    // Messages are grouped by category in the order above, not sorted by severity.
    for (const auto& [name, cat] : cats)
      for (const QAMessage& m : cat->messages)
        list.items.push_back({static_cast<int>(m.severity), fmt::format("{}: {}", name, m.text)});
  }
  // Without this the heading would stand over an empty list. It covers both a measurement without
  // an assessment and one without messages.
  if (list.items.empty()) list.items.push_back({0, "No quality messages."});
  b.push_back(std::move(list));

  if (!meas.comments.empty()) {
    b.push_back({Block::heading, "Comments"});
    for (const std::string& c : meas.comments) b.push_back({Block::paragraph, c});
  }

  b.push_back({Block::heading, "Processing settings"});
  std::vector<std::vector<std::string>> sr{{"Setting", "Value"}};
  const ProcessingSettings current = meas.current_settings();
  // Picks the format by the type of the setting when compiling. A type without a branch here gives
  // an empty cell and no error, so a setting of a new type needs a new branch.
  auto text = [](const auto& v) -> std::string {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, std::string>)
      return v;
    else if constexpr (std::is_same_v<T, bool>)
      return v ? "yes" : "no";
    else if constexpr (std::is_same_v<T, int>)
      return std::to_string(v);
    else if constexpr (std::is_same_v<T, double>)
      return std::isfinite(v) ? fmt::format("{:.6g}", v) : "";
    else if constexpr (std::is_same_v<T, std::optional<double>>)
      return v && std::isfinite(*v) ? fmt::format("{:.6g}", *v) : "";
    else if constexpr (std::is_same_v<T, FilterThreshold>) {
      // A single threshold takes precedence; otherwise the limits of each class are joined with ";
      // ", such as "a 0.100 to 0.200; b 0.150 to 0.300".
      if (v.value_mps) return fmt::format("{:.6g}", *v.value_mps);
      std::string s;
      for (const auto& [cls, lim] : v.by_class)
        s += fmt::format("{}{} {:.3f} to {:.3f}", s.empty() ? "" : "; ", cls, lim.lower_mps,
                         lim.upper_mps);
      return s;
    } else {
      return "";
    }
  };
  // The rows follow the order in which visit_settings visits the settings, so a setting it gains
  // appears here by itself.
  visit_settings(current, [&](const char* key, const auto& v) { sr.push_back({key, text(v)}); });
  b.push_back({Block::table, "", std::move(sr), {false, false}});

  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Local time of the computer, whereas the transect times are by the instrument's clock; the two
  // can differ. The format gives 16 characters, well within the buffer.
  localtime_r(&now, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
  b.push_back({Block::paragraph, fmt::format("Report made {} by {}.", when, Vadora_version)});
  return b;
}

// --- SVG and HTML ---

std::string hex(Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

}  // namespace

std::string html_escape(const std::string& s) {
  std::string out;
  // Each input character is looked at once, so the '&' of an entity just written is not escaped
  // again, as it would be with one replacement after another.
  for (char c : xml_text(s)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<Drawing> report_drawings(const Measurement& meas) {
  std::vector<Drawing> out;
  // The order of this list is the order of the graphs in the report. A builder that returns
  // nothing is passed over, so the result may be empty.
  for (auto make : {ship_tracks, speed_contour, extrapolation_profile, discharge_series})
    if (auto d = make(meas)) out.push_back(std::move(*d));
  return out;
}

std::string drawing_svg(const Drawing& d) {
  // The viewBox keeps the drawing's own units, while the outer size is multiplied by 4/3, the
  // number of CSS pixels in a point: a width of 480 shows as 640 pixels.
  std::string s = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} {}\" width=\"{}\" height=\"{}\" "
      "role=\"img\" font-family=\"Helvetica, Arial, sans-serif\"><title>{}</title>\n",
      d.width, d.height, d.width * 4 / 3, d.height * 4 / 3, html_escape(d.title));
  // Rectangles, then lines, then texts: later elements cover earlier ones, so colour cells never
  // hide the grid or labels, whatever order the builders added them in. draw_pdf uses the same
  // order.
  for (const auto& r : d.rects)
    s += fmt::format(
        "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\"/>\n", r.x,
        r.y, r.w, r.h, hex(r.fill));
  for (const auto& l : d.lines) {
    if (l.points.empty()) continue;
    // A line with markers becomes squares of 4 units centred on its points, with no stroke between
    // them.
    if (l.markers) {
      for (const auto& [x, y] : l.points)
        s += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"4\" height=\"4\" fill=\"{}\"/>\n",
                         x - 2, y - 2, hex(l.color));
      continue;
    }
    std::string pts;
    for (const auto& [x, y] : l.points) pts += fmt::format("{:.1f},{:.1f} ", x, y);
    s +=
        fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{} points=\"{}\"/>\n",
                    hex(l.color), l.width, l.dashed ? " stroke-dasharray=\"5,3\"" : "", pts);
  }
  for (const auto& t : d.texts) {
    const char* anchor = t.anchor == 1 ? "middle" : t.anchor == 2 ? "end" : "start";
    // A vertical text is turned about its own anchor point, so its centring works along the turned
    // direction.
    s += fmt::format(
        "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"{}\" text-anchor=\"{}\"{}>{}</text>\n", t.x,
        t.y, t.size, anchor,
        t.vertical ? fmt::format(" transform=\"rotate(-90 {:.1f} {:.1f})\"", t.x, t.y) : "",
        html_escape(t.text));
  }
  return s + "</svg>\n";
}

namespace {

// What a report shows, made once for both of its forms; the blocks point into `figures`.
struct ReportContent {
  std::vector<Drawing> figures;
  std::vector<Block> blocks;
  std::string title;
};

ReportContent report_content(const Measurement& meas) {
  ReportContent c;
  c.figures = report_drawings(meas);
  // Must follow the drawings, whose addresses it stores. Moving the whole content on return keeps
  // the vector's elements where they are; a copy would hold pointers into the original.
  c.blocks = report_blocks(meas, c.figures);
  c.title = meas.station_name.empty() ? "Discharge measurement" : meas.station_name;
  return c;
}

std::string report_html(const ReportContent& content) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"" +
      std::string(Vadora_version) + "\">\n<title>" + html_escape(content.title) +
      "</title>\n<style>\n"
      "body{font-family:Helvetica,Arial,sans-serif;font-size:14px;margin:24px "
      "auto;max-width:1000px;color:#111}\n"
      "h1{font-size:22px}h2{font-size:17px;border-bottom:1px solid #999;margin-top:28px}\n"
      "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #bbb;padding:3px 8px}\n"
      "th{background:#eee}td{overflow-wrap:anywhere}td.n{text-align:right;font-variant-numeric:"
      "tabular-nums}\n"
      "caption{caption-side:bottom;text-align:left;font-size:12px;color:#444;padding-top:4px}\n"
      "figure{margin:12px 0}svg{max-width:100%;height:auto;border:1px solid #ddd}\n"
      "li.s1{color:#8a6d00}li.s2{color:#b00000;font-weight:bold}\n"
      "@media print{body{margin:0}figure{break-inside:avoid}}\n"
      "</style>\n</head>\n<body>\n";
  // The first heading is the title of the page and becomes h1; all later ones are h2.
  bool first_heading = true;
  for (const Block& b : content.blocks) {
    switch (b.kind) {
      case Block::heading:
        h += fmt::format("<{0}>{1}</{0}>\n", first_heading ? "h1" : "h2", html_escape(b.text));
        first_heading = false;
        break;
      case Block::paragraph:
        h += "<p>" + html_escape(b.text) + "</p>\n";
        break;
      case Block::table: {
        if (b.rows.empty()) break;
        h += "<table>\n";
        if (!b.text.empty()) h += "<caption>" + html_escape(b.text) + "</caption>\n";
        for (std::size_t r = 0; r < b.rows.size(); ++r) {
          const bool header = r == 0;
          // An all-empty first row marks a table without a header; it is skipped and the remaining
          // rows are printed as usual.
          if (header && std::all_of(b.rows[0].begin(), b.rows[0].end(),
                                    [](const auto& c) { return c.empty(); }))
            continue;
          h += "<tr>";
          for (std::size_t c = 0; c < b.rows[r].size(); ++c) {
            // Rows may be longer than `right`, so the index is checked; columns it doesn't cover
            // are left-aligned. Header cells don't take the alignment.
            const bool right = !header && c < b.right.size() && b.right[c];
            h += fmt::format("<{0}{1}>{2}</{0}>", header ? "th" : "td", right ? " class=\"n\"" : "",
                             html_escape(b.rows[r][c]));
          }
          h += "</tr>\n";
        }
        h += "</table>\n";
        break;
      }
      case Block::drawing:
        h += "<figure>\n" + drawing_svg(*b.figure) + "</figure>\n";
        break;
      case Block::list:
        h += "<ul>\n";
        // The clamp keeps the class name within s0 to s2, the range the style sheet is written
        // for.
        for (const auto& [sev, text] : b.items)
          h += fmt::format("<li class=\"s{}\">{}{}</li>\n", std::clamp(sev, 0, 2),
                           sev >= 2   ? "Warning: "
                           : sev == 1 ? "Caution: "
                                      : "",
                           html_escape(text));
        h += "</ul>\n";
        break;
    }
  }
  return h + "</body>\n</html>\n";
}

}  // namespace

std::string measurement_report_html(const Measurement& meas) {
  return report_html(report_content(meas));
}

// --- PDF ---

namespace {

// Helvetica advance widths (thousandths of the size) of the printable ASCII characters.
constexpr std::array<short, 95> kHelvetica{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// UTF-8 to the single bytes of the PDF's WinAnsi encoding (Latin-1 where it agrees; other
// characters become '?').
std::string win_ansi(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // Must be unsigned: with a signed char the bytes of a multi-byte character would be negative
    // and fail each comparison below.
    const unsigned char c = s[i];
    // A byte below 0xC0 stands for itself. That covers ASCII and also a lone byte such as the
    // "\x95" bullet, which report_pdf passes in ready-made.
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0)
      cp = c & 0x07, len = 4;
    else if (c >= 0xE0)
      cp = c & 0x0F, len = 3;
    else if (c >= 0xC0)
      cp = c & 0x1F, len = 2;
    // Each further byte adds six bits: "³" is C2 B3, so 2 is shifted to 0x80 and 0x33 added,
    // giving 0xB3. The second test stops at the end of a text cut inside a character.
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += len;
    // These two characters lie outside Latin-1 but have places in WinAnsi. Every character yields
    // exactly one byte, which the width sum and the cutting of table texts rely on.
    if (cp == U'–')
      out += '\x96';
    else if (cp == U'’')
      out += '\x92';
    else if (cp < 0x100 && (cp >= 0x20 || cp == '\n'))
      out += static_cast<char>(cp);
    else
      out += '?';
  }
  return out;
}

double text_width(const std::string& ansi, double size) {
  double w = 0;
  // Expects the output of win_ansi, not UTF-8, in which one character would be counted several
  // times. Bytes outside printable ASCII count as 556, the width of a digit. "0.5" at size 8 is
  // (556 + 278 + 556) * 8 / 1000 = 11.12 points.
  for (unsigned char c : ansi) w += (c >= 32 && c < 127) ? kHelvetica[c - 32] : 556;
  return w * size / 1000.0;
}

std::string pdf_string(const std::string& ansi) {
  std::string out = "(";
  for (char c : ansi) {
    // Parentheses delimit a PDF string and the backslash escapes, so an unescaped one in a name
    // could end the string early and spoil the page.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Pages of content streams, filled from the top with a cursor.
class PdfPages {
 public:
  static constexpr double kW = 595.28, kH = 841.89, kMargin = 48;
  PdfPages() { new_page(); }
  void new_page() {
    // Adding a page can move the others in memory, so a reference from out() is valid only until
    // the next call of this or need().
    pages_.emplace_back();
    // The cursor starts at the top margin; page coordinates have their origin at the lower left,
    // so moving down makes y smaller.
    y_ = kH - kMargin;
  }
  // Call this before drawing something `h` high: text() and down() don't break pages themselves,
  // and content below the margin would stay there.
  void need(double h) {
    if (y_ - h < kMargin) new_page();
  }
  std::string& out() { return pages_.back(); }
  double y() const { return y_; }
  void down(double h) { y_ -= h; }
  // Takes UTF-8 and converts it here. Text already converted must not be passed, because bytes
  // from 0xC0 up would be read as the start of a longer character; table_pdf and draw_pdf write
  // their operators directly for that reason.
  void text(double x, double y, const std::string& s, double size, bool bold = false) {
    out() += fmt::format("BT /{} {:.1f} Tf {:.2f} {:.2f} Td {} Tj ET\n", bold ? "F2" : "F1", size,
                         x, y, pdf_string(win_ansi(s)));
  }
  // Lines of at most `width` points, broken at spaces.
  static std::vector<std::string> wrap(const std::string& s, double width, double size) {
    std::vector<std::string> lines;
    std::string line, word;
    // Adds the pending word to the line if it still fits, or else closes the line and starts the
    // next with it. A word wider than the limit is not broken: it gets a line to itself. Several
    // spaces in a row count as one.
    auto flush_word = [&] {
      if (word.empty()) return;
      const std::string trial = line.empty() ? word : line + " " + word;
      if (!line.empty() && text_width(win_ansi(trial), size) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = trial;
      }
      word.clear();
    };
    for (char c : s) {
      if (c == ' ' || c == '\n')
        flush_word();
      else
        word += c;
      // A line break ends the line even if it is empty, so blank lines in a comment are kept.
      if (c == '\n') lines.push_back(line), line.clear();
    }
    flush_word();
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
  const std::vector<std::string>& pages() const { return pages_; }

 private:
  std::vector<std::string> pages_;
  double y_ = 0;
};

std::string rgb(Color c, bool stroke) {
  // PDF has separate colours for strokes and fills, set by RG and rg, with components from 0 to 1.
  return fmt::format("{:.3f} {:.3f} {:.3f} {}", c.r / 255.0, c.g / 255.0, c.b / 255.0,
                     stroke ? "RG" : "rg");
}

// The drawing scaled by `s` with its top-left corner at (x, top) of the page.
void draw_pdf(PdfPages& p, const Drawing& d, double x, double top, double s) {
  // Scale and shift into page coordinates; Y also flips the direction, since drawings count down
  // from `top`.
  auto X = [&](double v) { return x + v * s; };
  auto Y = [&](double v) { return top - v * s; };
  // This reference stays good because nothing below adds a page; the caller makes room with need()
  // first.
  std::string& o = p.out();
  // Saves the graphics state; the Q at the end restores it, so the colours, line widths and dashes
  // set here don't reach what follows on the page.
  o += "q\n";
  std::optional<std::array<std::uint8_t, 3>> fill;
  for (const auto& r : d.rects) {
    // The colour is written only when it differs from the rectangle before, which keeps the stream
    // short for a contour with many cells of like colour.
    if (!fill || (*fill)[0] != r.fill.r || (*fill)[1] != r.fill.g || (*fill)[2] != r.fill.b) {
      o += rgb(r.fill, false) + "\n";
      fill = std::array<std::uint8_t, 3>{r.fill.r, r.fill.g, r.fill.b};
    }
    // A PDF rectangle starts at its lower left corner, which is the drawing's y plus the height.
    o += fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re f\n", X(r.x), Y(r.y + r.h), r.w * s, r.h * s);
  }
  for (const auto& l : d.lines) {
    if (l.points.empty()) continue;
    if (l.markers) {
      o += rgb(l.color, false) + "\n";
      for (const auto& [px, py] : l.points)
        o += fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re f\n", X(px - 2), Y(py + 2), 4 * s, 4 * s);
      continue;
    }
    // The dash pattern stays in force until changed, so a solid line has to reset it with an empty
    // one.
    o += fmt::format("{} {:.2f} w {} d\n", rgb(l.color, true), l.width * s,
                     l.dashed ? "[4 2] 0" : "[] 0");
    for (std::size_t i = 0; i < l.points.size(); ++i)
      o += fmt::format("{:.2f} {:.2f} {}\n", X(l.points[i].first), Y(l.points[i].second),
                       i == 0 ? "m" : "l");
    o += "S\n";
  }
  // Text is painted in the fill colour, which is still that of the last rectangle or marker.
  o += "0 g\n";
  for (const auto& t : d.texts) {
    const std::string a = win_ansi(t.text);
    const double size = t.size * s;
    // PDF places text by its left end, so centred and right-aligned texts are moved back by half
    // or all of their measured width.
    const double shift = t.anchor == 1   ? text_width(a, size) / 2
                         : t.anchor == 2 ? text_width(a, size)
                                         : 0;
    // The matrix 0 1 -1 0 turns the text a quarter turn anticlockwise. It runs up the page, so the
    // shift is taken from y, not x.
    if (t.vertical)
      o += fmt::format("BT /F1 {:.1f} Tf 0 1 -1 0 {:.2f} {:.2f} Tm {} Tj ET\n", size, X(t.x),
                       Y(t.y) - shift, pdf_string(a));
    else
      o += fmt::format("BT /F1 {:.1f} Tf {:.2f} {:.2f} Td {} Tj ET\n", size, X(t.x) - shift, Y(t.y),
                       pdf_string(a));
  }
  o += "Q\n";
}

void table_pdf(PdfPages& p, const Block& b) {
  if (b.rows.empty()) return;
  const double size = 8, row_h = 11.5, pad = 4, avail = PdfPages::kW - 2 * PdfPages::kMargin;
  // The same rule as in the HTML page. It is also true for a first row with no cells at all.
  const bool no_header =
      std::all_of(b.rows[0].begin(), b.rows[0].end(), [](const auto& c) { return c.empty(); });
  std::size_t ncol = 0;
  for (const auto& r : b.rows) ncol = std::max(ncol, r.size());
  // Each column is as wide as its longest text plus padding on both sides, the header included.
  std::vector<double> w(ncol, 0.0);
  for (const auto& r : b.rows)
    for (std::size_t c = 0; c < r.size(); ++c)
      w[c] = std::max(w[c], text_width(win_ansi(r[c]), size) + 2 * pad);
  double total = 0;
  for (double v : w) total += v;
  // Too wide: the widest column (a long setting, a file name) gives way and its texts are cut.
  if (total > avail) {
    // With 499.28 points available and a total of 560, a widest column of 300 shrinks to 239.28.
    // It is never made narrower than 40.
    const auto widest = std::max_element(w.begin(), w.end());
    *widest = std::max(40.0, *widest - (total - avail));
  }
  // Cuts bytes from the end until the text fits. The bytes are WinAnsi, one for each character, so
  // no character is split. The 0.01 allows for rounding: the column's width came from this very
  // text, which must not lose its last letter.
  auto fit = [&](std::string a, double width) {
    while (!a.empty() && text_width(a, size) > width - 2 * pad + 0.01) a.pop_back();
    return a;
  };
  for (std::size_t r = no_header ? 1 : 0; r < b.rows.size(); ++r) {
    // Asked for each row, so a long table can go on over the page end; its header is printed once,
    // on the first page.
    p.need(row_h);
    const bool header = r == 0;
    double x = PdfPages::kMargin;
    // The grey band goes first, since the text must lie on top of it. The closing `0 g` returns
    // the fill colour to black for that text.
    if (header) {
      double tw = 0;
      for (double v : w) tw += v;
      p.out() += fmt::format("0.92 g {:.2f} {:.2f} {:.2f} {:.2f} re f 0 g\n", x,
                             p.y() - row_h + 2.5, tw, row_h);
    }
    for (std::size_t c = 0; c < b.rows[r].size(); ++c) {
      const std::string a = fit(win_ansi(b.rows[r][c]), w[c]);
      const bool right = !header && c < b.right.size() && b.right[c];
      // Right-aligned text is placed by its width after cutting, so that numbers line up at the
      // column's right padding.
      const double tx = right ? x + w[c] - pad - text_width(a, size) : x + pad;
      p.out() += fmt::format("BT /{} {:.1f} Tf {:.2f} {:.2f} Td {} Tj ET\n", header ? "F2" : "F1",
                             size, tx, p.y() - row_h + 5.5, pdf_string(a));
      x += w[c];
    }
    // A thin rule at the lower edge of the row, 3 points below the text's baseline. Its right end
    // is `x`, where the last cell of this row ends.
    p.out() += fmt::format("0.75 G 0.4 w {:.2f} {:.2f} m {:.2f} {:.2f} l S 0 G\n",
                           PdfPages::kMargin, p.y() - row_h + 2.5, x, p.y() - row_h + 2.5);
    p.down(row_h);
  }
  if (!b.text.empty()) {
    p.need(12);
    p.text(PdfPages::kMargin, p.y() - 9, b.text, 7.5);
    p.down(12);
  }
  p.down(6);
}

std::string deflate(const std::string& in) {
  // `n` goes in as the capacity of the buffer, the largest size the result can need, and comes
  // back as the size used, to which the string is cut.
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), 6) != Z_OK)
    return {};
  out.resize(n);
  return out;
}

}  // namespace

namespace {

std::string report_pdf(const ReportContent& content) {
  PdfPages p;
  const double left = PdfPages::kMargin, avail = PdfPages::kW - 2 * PdfPages::kMargin;
  bool first_heading = true;
  for (const Block& b : content.blocks) {
    switch (b.kind) {
      case Block::heading: {
        const double size = first_heading ? 15 : 12;
        // For later headings 52 points are asked for and 28 used by the heading itself, leaving
        // 24, enough for two table rows of 11.5.
        p.need(size + 40);  // a heading is never the last line of a page
        p.down(first_heading ? size : size + 8);
        p.text(left, p.y(), b.text, size, true);
        p.down(8);
        first_heading = false;
        break;
      }
      case Block::paragraph:
        // Room is asked for line by line, so a long paragraph can break across pages.
        for (const std::string& line : PdfPages::wrap(b.text, avail, 9)) {
          p.need(12);
          p.text(left, p.y() - 9, line, 9);
          p.down(12);
        }
        p.down(4);
        break;
      case Block::table:
        table_pdf(p, b);
        break;
      case Block::drawing: {
        // Shrinks a drawing wider than the 499.28 points between the margins and never enlarges
        // one.
        const double s = std::min(1.0, avail / b.figure->width);
        // A drawing can't be split, so it moves to the next page whole. This has to come before
        // p.y() is read below, as it may reset the cursor.
        p.need(b.figure->height * s + 8);
        draw_pdf(p, *b.figure, left, p.y(), s);
        p.down(b.figure->height * s + 10);
        break;
      }
      case Block::list:
        for (const auto& [sev, text] : b.items) {
          const std::string label = sev >= 2 ? "Warning: " : sev == 1 ? "Caution: " : "";
          bool first = true;
          // The label is part of the wrapped text, so its width counts. The bullet stands on the
          // first line only, further lines are indented to match, and a warning has its first line
          // in bold.
          for (const std::string& line : PdfPages::wrap(label + text, avail - 12, 8.5)) {
            p.need(11);
            if (first) p.text(left, p.y() - 8.5, "\x95", 8.5);
            p.text(left + 10, p.y() - 8.5, line, 8.5, first && sev >= 2);
            p.down(11);
            first = false;
          }
        }
        p.down(4);
        break;
    }
  }
  // Objects: 1 catalog, 2 page tree, 3 and 4 fonts, then a page and its content per page.
  std::vector<std::string> objects;
  // At least 1, because the constructor of PdfPages opens the first page.
  const std::size_t n = p.pages().size();
  std::string kids;
  // Page i is object 5 + 2i and its content 6 + 2i, so two pages give "5 0 R 7 0 R". The numbers
  // follow from the order of the push_back calls below; another object put in between would shift
  // them all.
  for (std::size_t i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 5 + 2 * i);
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    // A copy, so the page number can be added. That is done only now because the total is not
    // known until all blocks are laid out. The number sits in the bottom margin, below the lowest
    // content.
    std::string content = p.pages()[i];
    content +=
        fmt::format("BT /F1 7 Tf {:.2f} 24 Td {} Tj ET\n", PdfPages::kW - PdfPages::kMargin - 40,
                    pdf_string(fmt::format("Page {} of {}", i + 1, n)));
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] /Resources << "
                    "/Font << /F1 3 0 R "
                    "/F2 4 0 R >> >> /Contents {} 0 R >>",
                    PdfPages::kW, PdfPages::kH, 6 + 2 * i));
    // If compression fails the result is empty and the page is stored uncompressed. The Length
    // must be that of the bytes actually written, so each form gives its own.
    const std::string packed = deflate(content);
    objects.push_back(
        packed.empty()
            ? fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content)
            : fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n{}\nendstream",
                          packed.size(), packed));
  }
  const std::string title = win_ansi(content.title);
  // Must stay the last object: the trailer refers to it by the number of objects.
  objects.push_back(
      fmt::format("<< /Title {} /Producer {} >>", pdf_string(title), pdf_string(Vadora_version)));
  // The second line is a comment of four bytes above 127, the usual sign that the file is binary
  // and must not be converted as text.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The byte position of "N 0 obj", needed for the cross-reference table. Nothing may be
    // inserted before an object once its offset is taken.
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n", i + 1) + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // Each entry must be exactly 20 bytes, so the number is padded to ten digits and the space
  // before the newline counts; readers find an entry by multiplying.
  for (std::size_t o : offsets) pdf += fmt::format("{:010d} 00000 n \n", o);
  // Size is one more than the number of objects, because the free entry 0 counts too.
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, objects.size(), xref);
  return pdf;
}

}  // namespace

std::string measurement_report_pdf(const Measurement& meas) {
  return report_pdf(report_content(meas));
}

void write_measurement_report(const Measurement& meas, const std::filesystem::path& html,
                              const std::filesystem::path& pdf) {
  // An empty path means that form is not wanted; with neither, the content isn't built.
  if (html.empty() && pdf.empty()) return;
  // Built once, so both files show the same figures and the same time of making.
  const ReportContent content = report_content(meas);
  // Both texts are complete before anything is written, and they go out in a single call, so an
  // exception while making the PDF leaves no new HTML file behind.
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  if (!html.empty()) files.emplace_back(html, report_html(content));
  if (!pdf.empty()) files.emplace_back(pdf, report_pdf(content));
  if (!files.empty()) write_files_atomically(files);
}

}  // namespace vadora
