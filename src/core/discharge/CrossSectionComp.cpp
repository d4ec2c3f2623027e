/*
 * Turns the tracks and depths of the checked transects into one table per transect and a final
 * averaged table. Tracks are oriented to the left bank, projected onto one common line, shifted by
 * the left-edge distance and turned into stations; UTM positions, where present, are projected
 * onto a line of their own. The lists built in create_cross_sections run in parallel, one entry
 * per transect kept, so a skipped transect must be left out of them together. The spacing has to
 * be computed before the average, which uses it by default.
 */
#include "discharge/CrossSectionComp.h"

#include <GeographicLib/UTMUPS.hpp>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "settings/vocabulary.h"

namespace vadora {

namespace {

// Range of the values with NaN passed over: {NaN, 3, -1} gives (-1, 3). Both results are NaN when
// no value is valid.
std::pair<double, double> nan_min_max(const std::vector<double>& v) {
  double lo = kNaN, hi = kNaN;
  for (double x : v) {
    if (std::isnan(x)) continue;
    if (std::isnan(lo) || x < lo) lo = x;
    if (std::isnan(hi) || x > hi) hi = x;
  }
  return {lo, hi};
}

// The latitude band letter of the military grid (C to X without I and O).
char band_letter(double lat) {
  // X stands twice because the last band is 12 degrees high: latitude 84 gives index 20, still X.
  // Latitude 45 gives floor(125 / 8) = 15, which is T.
  static const char kBands[] = "CDEFGHJKLMNPQRSTUVWXX";
  const int i = static_cast<int>(std::floor((std::clamp(lat, -80.0, 84.0) + 80.0) / 8.0));
  return kBands[std::clamp(i, 0, 20)];
}

// Linear interpolation of (xs, ys), xs ascending, at x strictly inside (xs.front(), xs.back()).
double interp_inside(const std::vector<float>& xs, const std::vector<float>& ys, double x) {
  // The end points themselves give NaN, as do lists with fewer than two points. Since x lies above
  // the first entry, `hi` is at least 1 and `lo` exists.
  if (xs.size() < 2 || !(x > xs.front() && x < xs.back())) return kNaN;
  const auto it = std::upper_bound(xs.begin(), xs.end(), static_cast<float>(x));
  const std::size_t hi = static_cast<std::size_t>(it - xs.begin());
  const std::size_t lo = hi - 1;
  const double x0 = xs[lo], x1 = xs[hi];
  if (x1 == x0) return ys[lo];
  // With xs {0, 2, 4} and ys {1, 3, 5}, x = 3 lies between entries 1 and 2 and gives 3 + 2 * 1 / 2
  // = 4. A NaN at either neighbour carries into the result, which the caller then leaves out.
  return ys[lo] + (ys[hi] - ys[lo]) * (x - x0) / (x1 - x0);
}

}  // namespace

void CrossSectionComp::create_cross_sections(const std::vector<TransectData>& transects) {
  cross_section.clear();
  // Holds the index of each checked transect, including those skipped below for want of a track,
  // so its positions need not match those of `cross_section`.
  checked_idx.clear();
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (transects[i].checked) checked_idx.push_back(i);

  std::vector<std::vector<double>> xs, ys, norths, easts, depths;
  std::vector<std::pair<std::string, double>> edges;
  for (std::size_t i : checked_idx) {
    const TransectData& t = transects[i];
    const auto track =
        t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, t.in_transect_idx);
    std::vector<double> x = track.track_x_m, y = track.track_y_m;
    // An empty track is skipped here too, as all_of is true for an empty range. The size check
    // after it is needed because x[k] is paired with in_transect_idx[k] from here on.
    if (std::all_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) continue;
    if (x.size() != t.in_transect_idx.size()) continue;
    // A track started at the right bank is moved so that it starts at the left-bank end.
    if (t.start_edge == bank::kRight) {
      for (std::vector<double>* c : {&x, &y}) {
        const auto [lo, hi] = nan_min_max(*c);
        // For a track running from 0 to -50, hi is 0 and lo is -50: the start moves to 50 and the
        // far end, at the left bank, to 0.
        for (double& v : *c) v = v - hi - lo;
      }
    }
    // Added only after the skips, so that edges[k] belongs to xs[k] when adjust_xy_distances pairs
    // them.
    edges.emplace_back(t.start_edge, t.edges.left.distance_m);

    const DepthData* dd = t.depths.selected_data();
    std::vector<double> depth, north(x.size(), kNaN), east(x.size(), kNaN);
    // A missing depth becomes NaN and keeps its row, so that depths stay aligned with the track.
    for (std::size_t e : t.in_transect_idx)
      depth.push_back(dd && e < dd->depth_processed_m.size() ? dd->depth_processed_m[e] : kNaN);

    // Positions in the UTM zone of the transect's first valid position.
    gps = false;
    if (t.gps && t.gps->gga_lat_ens_deg.size() == t.gps->gga_lon_ens_deg.size() &&
        !t.gps->gga_lat_ens_deg.empty()) {
      try {
        int zone = -1;
        for (std::size_t k = 0; k < t.in_transect_idx.size(); ++k) {
          const std::size_t e = t.in_transect_idx[k];
          if (e >= t.gps->gga_lat_ens_deg.size()) continue;
          const double lat = t.gps->gga_lat_ens_deg[e], lon = t.gps->gga_lon_ens_deg[e];
          if (std::isnan(lat) || std::isnan(lon)) continue;
          bool northp = true;
          double ux = 0, uy = 0;
          // The first valid position picks the standard zone and the later ones are forced into
          // it, so a transect that crosses a zone boundary keeps continuous coordinates.
          GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, ux, uy,
                                         zone < 0 ? GeographicLib::UTMUPS::STANDARD : zone);
          if (zone_number != zone || !gps) {
            zone_number = zone;
            zone_letter = band_letter(lat);
          }
          east[k] = ux;
          north[k] = uy;
          gps = true;
        }
      } catch (const GeographicLib::GeographicErr&) {
        // Positions converted before the failure are dropped as well, so a transect has no
        // half-converted set.
        std::fill(north.begin(), north.end(), kNaN);
        std::fill(east.begin(), east.end(), kNaN);
        gps = false;
      }
    }
    xs.push_back(std::move(x));
    ys.push_back(std::move(y));
    norths.push_back(std::move(north));
    easts.push_back(std::move(east));
    depths.push_back(std::move(depth));
  }
  if (xs.empty()) return;

  if (gps) {
    // Northing takes the place of x and easting that of y, so the slope of this line is easting
    // over northing. It is fitted apart from the track's line.
    const Projection p = create_projected_cross_section(norths, easts);
    norths = p.x;
    easts = p.y;
  }
  Projection track = create_projected_cross_section(xs, ys);
  adjust_xy_distances(track, edges);

  std::vector<std::vector<double>> stations;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    const std::size_t n = xs[k].size();
    ArrayD a({n, kColumns}, kNaN);
    std::vector<double> s(n);
    for (std::size_t r = 0; r < n; ++r) {
      // The station is the straight distance from the origin to the shifted point, so
      // adjust_xy_distances must have run: that is how the left-edge distance enters it.
      s[r] = std::hypot(track.x[k][r], track.y[k][r]);
      a(r, kNorthing) = norths[k][r];
      a(r, kEasting) = easts[k][r];
      a(r, kX) = track.x[k][r];
      a(r, kY) = track.y[k][r];
      a(r, kStation) = s[r];
      a(r, kDepth) = depths[k][r];
    }
    stations.push_back(std::move(s));
    cross_section.push_back(std::move(a));
  }
  compute_auto_spacing(stations);
  // The average is computed before it is appended, so it takes in the transect tables only.
  cross_section.push_back(average_cross_section(cross_section));
}

CrossSectionComp::Projection CrossSectionComp::create_projected_cross_section(
    const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y) {
  Projection p;
  std::vector<double> ax, ay;
  for (const auto& v : x)
    for (double d : v)
      if (!std::isnan(d)) ax.push_back(d);
  for (const auto& v : y)
    for (double d : v)
      if (!std::isnan(d)) ay.push_back(d);
  p.x = x;
  p.y = y;
  // Too few values for a line: the input comes back unprojected with a NaN slope. For the tracks,
  // adjust_xy_distances then makes the coordinates NaN, and the average ends up empty.
  if (ax.size() < 2 || ay.size() < 2) return p;
  // Least squares of the pairs where both are present.
  auto fit = [&](const std::vector<std::vector<double>>& u,
                 const std::vector<std::vector<double>>& w) {
    double su = 0, sw = 0, suu = 0, suw = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < u.size(); ++k)
      for (std::size_t r = 0; r < u[k].size() && r < w[k].size(); ++r) {
        const double a = u[k][r], b = w[k][r];
        if (std::isnan(a) || std::isnan(b)) continue;
        su += a, sw += b, suu += a * a, suw += a * b, ++n;
      }
    // Points (0, 1) and (2, 5) give sums 2, 6, 4 and 10, so m = (20 - 12) / (8 - 4) = 2 and the
    // intercept is (6 - 4) / 2 = 1.
    const double m = (n * suw - su * sw) / (n * suu - su * su);
    return std::pair{m, (sw - m * su) / n};
  };
  const auto [xlo, xhi] = nan_min_max(ax);
  const auto [ylo, yhi] = nan_min_max(ay);
  // Fitting along the larger range keeps the divisor of the slope away from zero on a steep line.
  if (xhi - xlo >= yhi - ylo) {
    std::tie(p.slope, p.intercept) = fit(x, y);
  } else {
    const auto [m, c] = fit(y, x);
    // The fit here is x = m y + c, turned round to y = x / m - c / m: m = 0.5 and c = 3 become
    // slope 2 and intercept -6.
    p.slope = 1.0 / m;
    p.intercept = -c / m;
  }
  const double s = p.slope, b = p.intercept;
  for (std::size_t k = 0; k < x.size(); ++k)
    for (std::size_t r = 0; r < x[k].size() && r < y[k].size(); ++r) {
      const double xi = x[k][r], yi = y[k][r];
      // The foot of the perpendicular from the point to the line. On y = x, the point (2, 0) lands
      // on (1, 1). A NaN in one coordinate makes both NaN.
      p.x[k][r] = (xi - s * b + s * yi) / (s * s + 1.0);
      p.y[k][r] = (b + s * xi + s * s * yi) / (s * s + 1.0);
    }
  return p;
}

void CrossSectionComp::adjust_xy_distances(
    Projection& p, const std::vector<std::pair<std::string, double>>& edges) {
  // The slope is split into its two components: with slope 0.75 and an edge distance of 5 m, x
  // drops by 4 and y by 3.
  const double theta = std::atan(p.slope);
  for (std::size_t k = 0; k < p.x.size() && k < edges.size(); ++k) {
    const double d = edges[k].second;
    for (double& v : p.x[k]) v -= d * std::cos(theta);
    for (double& v : p.y[k]) v -= d * std::sin(theta);
  }
}

std::pair<std::vector<double>, std::vector<double>> CrossSectionComp::create_gps_xs(
    const std::vector<double>& stations, double start_x, double start_y, double slope) {
  const double theta = std::atan(slope);
  std::vector<double> x, y;
  for (double s : stations) {
    // With slope 0.75, station 10 from (100, 200) lies at (108, 206).
    x.push_back(s * std::cos(theta) + start_x);
    y.push_back(s * std::sin(theta) + start_y);
  }
  return {x, y};
}

void CrossSectionComp::compute_auto_spacing(const std::vector<std::vector<double>>& stations) {
  std::vector<double> all, steps;
  for (const auto& s : stations)
    for (double v : s)
      if (!std::isnan(v)) all.push_back(v);
  for (std::size_t i = 1; i < all.size(); ++i) steps.push_back(all[i] - all[i - 1]);
  if (steps.empty()) {
    rec_spacing = kNaN;
    return;
  }
  // For one transect at 0, 1, 3 and 4 m the steps are 1, 2 and 1: median 1, deviation about 0.47,
  // spacing about 1.47 m.
  const double mean = std::accumulate(steps.begin(), steps.end(), 0.0) / steps.size();
  double var = 0;
  for (double d : steps) var += (d - mean) * (d - mean);
  const double sd = std::sqrt(var / steps.size());
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  rec_spacing = median + sd;
}

ArrayD CrossSectionComp::average_cross_section(const std::vector<ArrayD>& sections,
                                               double spacing) const {
  const double step = std::isnan(spacing) ? rec_spacing : spacing;
  // Each transect's station range and the positions at its ends.
  struct Range {
    double lo = kNaN, hi = kNaN, n_lo = kNaN, e_lo = kNaN, n_hi = kNaN, e_hi = kNaN;
  };
  std::vector<Range> ranges;
  for (const ArrayD& a : sections) {
    Range r;
    for (std::size_t i = 0; i < a.dim(0); ++i) {
      const double s = a(i, kStation);
      if (std::isnan(s)) continue;
      if (std::isnan(r.lo) || s < r.lo) r.lo = s, r.n_lo = a(i, kNorthing), r.e_lo = a(i, kEasting);
      if (std::isnan(r.hi) || s > r.hi) r.hi = s, r.n_hi = a(i, kNorthing), r.e_hi = a(i, kEasting);
    }
    ranges.push_back(r);
  }
  // The list size stands for "none found". The lowest and highest stations may come from different
  // transects; on a tie the earlier one stays.
  std::size_t first = ranges.size(), last = ranges.size();
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    if (std::isnan(ranges[k].lo)) continue;
    if (first == ranges.size() || ranges[k].lo < ranges[first].lo) first = k;
    if (last == ranges.size() || ranges[k].hi > ranges[last].hi) last = k;
  }
  // `!(step > 0)` also catches a NaN spacing. Callers get an empty table with the usual columns.
  if (first == ranges.size() || !(step > 0) || !std::isfinite(step)) return ArrayD({0, kColumns});
  const double start = ranges[first].lo, end = ranges[last].hi;
  const double count = std::ceil((end - start) / step);
  // The cap keeps a tiny spacing from asking for an enormous table.
  if (!(count > 0) || count > 1e6) return ArrayD({0, kColumns});
  std::vector<double> stations;
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const double s = start + step * static_cast<double>(k);
    // The end itself is left out: from 2 to 10 in steps of 3 the stations are 2, 5 and 8. The test
    // guards against rounding in the count.
    if (s < end) stations.push_back(s);
  }
  const std::size_t n = stations.size();
  ArrayD out({n, kColumns}, kNaN);
  for (std::size_t i = 0; i < n; ++i) {
    out(i, kStation) = stations[i];
    if (gps) {
      // Positions are spread evenly between the two outer ends: with five stations, row 1 lies a
      // quarter of the way. A single station takes the start, which avoids dividing zero by zero.
      const double f = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
      out(i, kNorthing) = ranges[first].n_lo + f * (ranges[last].n_hi - ranges[first].n_lo);
      out(i, kEasting) = ranges[first].e_lo + f * (ranges[last].e_hi - ranges[first].e_lo);
    }
  }
  // Each transect, sorted by station and in single precision, at the stations inside its range.
  std::vector<double> sum(3 * n, 0.0);
  // Counted per column, so a missing depth does not cost the station its x and y.
  std::vector<std::size_t> count_valid(3 * n, 0);
  for (const ArrayD& a : sections) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < a.dim(0); ++i)
      if (!std::isnan(a(i, kStation))) order.push_back(i);
    // interp_inside needs ascending stations, while a boat can move back along the line. Rows at
    // equal stations keep their recorded order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t p, std::size_t q) { return a(p, kStation) < a(q, kStation); });
    std::vector<float> s, cols[3];
    for (std::size_t i : order) {
      s.push_back(static_cast<float>(a(i, kStation)));
      cols[0].push_back(static_cast<float>(a(i, kX)));
      cols[1].push_back(static_cast<float>(a(i, kY)));
      cols[2].push_back(static_cast<float>(a(i, kDepth)));
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < 3; ++c) {
        const double v = interp_inside(s, cols[c], stations[i]);
        // NaN means the station lies outside this transect or a neighbour is missing. Either way
        // the transect does not count: depths 2 and 4 with a third transect absent average to 3.
        if (std::isnan(v)) continue;
        sum[3 * i + c] += v;
        ++count_valid[3 * i + c];
      }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t col[3] = {kX, kY, kDepth};
    for (std::size_t c = 0; c < 3; ++c)
      if (count_valid[3 * i + c]) out(i, col[c]) = sum[3 * i + c] / count_valid[3 * i + c];
  }
  return out;
}

std::pair<double, double> CrossSectionComp::to_lat_lon(double northing, double easting) const {
  // A zone of 0 means no position was converted, so there is no zone to go back from.
  if (std::isnan(northing) || std::isnan(easting) || zone_number <= 0) return {kNaN, kNaN};
  try {
    double lat = kNaN, lon = kNaN;
    // Band letters from N onward lie north of the equator, which selects the hemisphere.
    GeographicLib::UTMUPS::Reverse(zone_number, zone_letter >= 'N', easting, northing, lat, lon);
    return {lat, lon};
  } catch (const GeographicLib::GeographicErr&) {
    return {kNaN, kNaN};
  }
}

}  // namespace vadora
