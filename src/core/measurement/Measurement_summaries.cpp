// Summaries of a processed measurement: mean discharges, transect and measurement properties,
// a time series over the checked transects, equal-discharge-increment stations.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measurement/Measurement.h"
#include "numeric/common_functions.h"
#include "numeric/percentile.h"
#include "settings/vocabulary.h"
#include "transect/track_sums.h"

namespace vadora {

namespace {

// The running maximum starts as NaN and the first real value replaces it, so an empty or all-NaN
// list returns NaN rather than a made-up zero.
double nanmax(const std::vector<double>& v) {
  double m = kNaN;
  for (double x : v)
    if (!std::isnan(x) && (std::isnan(m) || x > m)) m = x;
  return m;
}

// Sample coefficient of variation, percent; NaN with fewer than two values.
double cov_percent(const std::vector<double>& v) {
  // The NaN values are dropped first so that the divisor counts only real ones. For 9, 10 and 11
  // the mean is 10, the squared deviations sum to 2, and the result is sqrt(2 / 2) / 10 * 100 = 10
  // percent.
  std::vector<double> x;
  for (double a : v)
    if (!std::isnan(a)) x.push_back(a);
  if (x.size() < 2) return kNaN;
  const double m = nan_mean(x);
  double ss = 0;
  for (double a : x) ss += (a - m) * (a - m);
  return std::sqrt(ss / static_cast<double>(x.size() - 1)) / m * 100.0;
}

// Factor that turns edge distance times edge depth into an area: 1 for a rectangle, 0.5 for a
// triangle. A custom coefficient shifts the triangle's 0.5 by its difference from 0.3535, so
// 0.4535 gives 0.6. A custom edge without a coefficient gives NaN, and the caller then adds no
// area for it.
double edge_area_coef(const EdgeData& e) {
  if (e.type == edge_type::kRectangular) return 1.0;
  if (e.type == edge_type::kCustom) return 0.5 + (e.cust_coef.value_or(kNaN) - 0.3535);
  return 0.5;  // triangular, user discharge
}

}  // namespace

std::map<std::string, double> Measurement::mean_discharges(const Measurement& meas) {
  // Each result key is paired with a pointer to the QComp member it averages, so one loop serves
  // them all; a new mean needs only a new row here.
  const std::pair<const char*, double QComp::*> fields[] = {
      {"total_mean", &QComp::total},
      {"uncorrected_mean", &QComp::total_uncorrected},
      {"top_mean", &QComp::top},
      {"mid_mean", &QComp::middle},
      {"bot_mean", &QComp::bottom},
      {"left_mean", &QComp::left},
      {"right_mean", &QComp::right},
      {"int_cells_mean", &QComp::int_cells},
      {"int_ensembles_mean", &QComp::int_ens}};
  std::map<std::string, double> out;
  for (const auto& [key, field] : fields) {
    std::vector<double> v;
    // transects and discharge run in parallel by index; stopping at the shorter keeps transects
    // without a computed discharge out of the means.
    for (std::size_t i = 0; i < meas.transects.size() && i < meas.discharge.size(); ++i)
      if (meas.transects[i].checked) v.push_back(meas.discharge[i].*field);
    out[key] = nan_mean(v);
  }
  return out;
}

std::map<std::string, std::vector<double>> Measurement::compute_measurement_properties(
    const Measurement& meas) {
  // Most lists get n + 1 slots: one per transect, then slot n for the whole measurement. They
  // start as NaN, so whatever cannot be computed below stays marked as missing.
  const std::size_t n = meas.transects.size();
  std::map<std::string, std::vector<double>> p;
  for (const char* key :
       {"width", "width_cov", "area", "area_cov", "avg_boat_speed", "avg_water_speed",
        "avg_water_dir", "avg_depth", "max_depth", "max_water_speed"})
    p[key].assign(n + 1, kNaN);
  // The course has no value for the whole measurement, hence n slots and not n + 1.
  p["avg_boat_course"].assign(n, kNaN);
  for (std::size_t i = 0; i < n; ++i) {
    const TransectData& t = meas.transects[i];
    const std::vector<std::size_t>& idx = t.in_transect_idx;
    const BoatData* boat = t.boat_vel.selected_data();
    const DepthData* depth = t.depths.selected_data();
    const auto track = t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, idx);
    std::vector<double> speeds, depths;
    for (std::size_t e : idx) {
      speeds.push_back(boat ? std::hypot(boat->u_processed_mps[e], boat->v_processed_mps[e])
                            : kNaN);
      depths.push_back(depth ? depth->depth_processed_m[e] : kNaN);
    }
    const bool has_track = std::any_of(track.track_x_m.begin(), track.track_x_m.end(),
                                       [](double v) { return !std::isnan(v); });
    // The track and depths are both read by position k within idx below, so the lengths must agree
    // before width and area are computed.
    if (has_track && track.track_x_m.size() == idx.size()) {
      const double x = track.track_x_m.back(), y = track.track_y_m.back();
      const double dmg = std::hypot(x, y);
      const double course = std::atan2(y, x);  // arithmetic angle
      p["avg_boat_course"][i] = rad2azdeg(course);
      double width = dmg;
      // An edge without a distance adds nothing, where adding its NaN would lose the whole width.
      for (double d : {t.edges.left.distance_m, t.edges.right.distance_m})
        if (!std::isnan(d)) width += d;
      p["width"][i] = width;
      // Stations along the course; the moving-boat area is the depth integrated over them.
      const double ux = std::cos(course), uy = std::sin(course);
      // Trapezoids between neighbouring ensembles: stations 0 and 2 m with depths 1 and 3 m add 2
      // * (1 + 3) / 2 = 4 m². The step s1 - s0 is signed, so a stretch where the boat drifts back
      // along the course is subtracted and not counted twice.
      double area = 0.0;
      for (std::size_t k = 1; k < idx.size(); ++k) {
        const double s0 = track.track_x_m[k - 1] * ux + track.track_y_m[k - 1] * uy;
        const double s1 = track.track_x_m[k] * ux + track.track_y_m[k] * uy;
        const double d0 = std::isnan(depths[k - 1]) ? 0.0 : depths[k - 1];
        const double d1 = std::isnan(depths[k]) ? 0.0 : depths[k];
        area += (s1 - s0) * (d0 + d1) / 2.0;
      }
      area = std::abs(area);
      for (Bank edge : {Bank::left, Bank::right}) {
        const EdgeData& e = t.edges.of(edge);
        std::vector<double> ed;
        if (depth)
          for (std::size_t k : QComp::edge_ensembles(edge, t)) {
            const std::size_t e = QComp::edge_ensemble(k, t);
            if (e < depth->depth_processed_m.size()) ed.push_back(depth->depth_processed_m[e]);
          }
        // Mean depth of the edge ensembles times edge distance times shape factor: 2 m deep, 10 m
        // wide and triangular gives 10 m². A missing depth, distance or coefficient makes this
        // NaN, and the edge is then left out.
        const double a = nan_mean(ed) * e.distance_m * edge_area_coef(e);
        if (!std::isnan(a)) area += a;
      }
      p["area"][i] = area;
      // Mean depth is area over width, edges included, not the average of the ensemble depths,
      // which would give more weight to places where the boat lingered.
      p["avg_depth"][i] = area / width;
      if (i < meas.discharge.size()) p["avg_water_speed"][i] = meas.discharge[i].total / area;
    }
    p["avg_boat_speed"][i] = nan_mean(speeds);
    p["max_depth"][i] = nanmax(depths);
    // Discharge-weighted mean flow direction, and the fastest cells.
    std::vector<double> cell_speeds;
    double su = 0, sv = 0, sw = 0;
    const QComp* q = i < meas.discharge.size() ? &meas.discharge[i] : nullptr;
    for (std::size_t k = 0; k < idx.size(); ++k) {
      const std::size_t e = idx[k];
      for (std::size_t c = 0; c < t.w_vel.n_cells(); ++c) {
        const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
        cell_speeds.push_back(std::hypot(u, v));
        // Velocities are indexed by ensemble e, but the discharge cells by position k within the
        // transect. Without a discharge the weight is NaN, so the cell still counts for the speeds
        // but not for the direction.
        const double w = q && k < q->middle_cells.dim(1) ? std::abs(q->middle_cells(c, k)) : kNaN;
        if (std::isnan(u) || std::isnan(v) || std::isnan(w)) continue;
        su += u * w, sv += v * w, sw += w;
      }
    }
    // With u as the first argument the angle is measured from the v axis towards the u axis; u =
    // -1, v = 0 gives -90, which becomes 270. If no cell had a weight, 0 / 0 leaves the direction
    // NaN.
    double dir = std::atan2(su / sw, sv / sw) * 180.0 / std::numbers::pi;
    if (dir < 0) dir += 360.0;
    p["avg_water_dir"][i] = dir;
    // The 99th percentile stands for the maximum so that a few outlying cells do not set it.
    p["max_water_speed"][i] = percentile_linear(std::move(cell_speeds), 99.0);
  }
  // The measurement: means (and spreads) of the checked transects.
  auto checked = [&](const char* key) {
    // Only slots below n are read, so the measurement's own slot never feeds its own mean.
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i)
      if (meas.transects[i].checked) v.push_back(p[key][i]);
    return v;
  };
  for (const char* key : {"width", "area", "avg_boat_speed", "avg_water_speed", "avg_depth"})
    p[key][n] = nan_mean(checked(key));
  p["width_cov"][n] = cov_percent(checked("width"));
  p["area_cov"][n] = cov_percent(checked("area"));
  p["max_depth"][n] = nanmax(checked("max_depth"));
  p["max_water_speed"][n] = nanmax(checked("max_water_speed"));
  // Directions are averaged as unit vectors because degrees wrap around: 350 and 10 average to
  // north, where a plain mean would give 180.
  double sx = 0, sy = 0;
  std::size_t k = 0;
  for (double az : checked("avg_water_dir")) {
    if (std::isnan(az)) continue;
    const double a = azdeg2rad(az);
    sx += std::cos(a), sy += std::sin(a), ++k;
  }
  p["avg_water_dir"][n] = k ? rad2azdeg(std::atan2(sy / k, sx / k)) : kNaN;
  return p;
}

std::pair<std::vector<double>, std::vector<double>> Measurement::compute_time_series(
    const Measurement& meas, const std::string& variable) {
  std::vector<double> data, time;
  for (const TransectData& t : meas.transects) {
    if (!t.checked) continue;
    double run = 0.0;
    const ArrayD& dur = t.date_time.ens_duration_sec;
    // The duration is added before the stamp is taken, so each time marks the end of its ensemble.
    // A NaN duration repeats the previous time: 1, NaN, 1 gives offsets 1, 1, 2.
    for (double d : dur) {
      if (!std::isnan(d)) run += d;
      time.push_back(t.date_time.start_serial_time + run);
    }
    if (variable == "Temperature") {
      const auto& internal = t.sensors.temperature_deg_c.internal;
      for (std::size_t e = 0; e < dur.size(); ++e)
        data.push_back(internal ? per_ensemble(internal->data, e) : kNaN);
    }
  }
  return {data, time};
}

std::vector<Measurement::EdiStation> Measurement::compute_edi(const Measurement& meas,
                                                              std::size_t selected,
                                                              std::vector<double>& percents) {
  // This sorts the caller's own vector, even when no station can be computed; the stations then
  // come out in ascending percent.
  std::sort(percents.begin(), percents.end());
  std::vector<EdiStation> out;
  if (selected >= meas.transects.size() || selected >= meas.discharge.size()) return out;
  const TransectData& t = meas.transects[selected];
  const QComp& q = meas.discharge[selected];
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  if (m == 0) return out;
  // Cumulative discharge from the start bank, its edge included from the first ensemble and the
  // other edge at the end.
  const bool left_start = t.start_edge != bank::kRight;
  const double start_q = left_start ? q.left : q.right, end_q = left_start ? q.right : q.left;
  const double start_dist = left_start ? t.edges.left.distance_m : t.edges.right.distance_m;
  std::vector<double> cum(m);
  double run = 0.0;
  for (std::size_t k = 0; k < m; ++k) {
    // A missing part counts as zero, since one NaN would spoil the running sum for every later
    // ensemble.
    double ens = 0.0;
    for (const ArrayD* a : {&q.middle_ens, &q.top_ens, &q.bottom_ens})
      if (k < a->size() && !std::isnan((*a)[k])) ens += (*a)[k];
    run += ens * q.correction_factor;
    cum[k] = run + start_q;
  }
  // With ensemble discharges 2, 3 and 5, factor 1, start edge 1 and end edge 2, the sums are 3, 6
  // and 13, so the last element is the total the percentages refer to.
  cum.back() += end_q;
  // Track of the boat from the start of the transect.
  const BoatData* boat = t.boat_vel.selected_data();
  std::vector<double> dx(m), dy(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t e = idx[k];
    const double d = per_ensemble(t.date_time.ens_duration_sec, e);
    dx[k] = boat ? boat->u_processed_mps[e] * d : kNaN;
    dy[k] = boat ? boat->v_processed_mps[e] * d : kNaN;
  }
  const TrackSums track = track_sums(dx, dy);
  const std::vector<double>&x = track.x_m, &y = track.y_m;
  const DepthData* depth = t.depths.selected_data();
  // Half-width of the velocity window, 1 percent of the ensembles rounded down: 450 ensembles give
  // 4, a window of up to 9. Below 100 it is 0 and the station's own ensemble stands alone.
  const std::size_t half = static_cast<std::size_t>(0.01 * static_cast<double>(m));
  for (double pct : percents) {
    // Written as a negation so that a NaN percentage is skipped too.
    if (!(pct > 0 && pct < 100)) continue;
    const double target = cum.back() * pct / 100.0;
    // The station is the first ensemble whose sum passes the target; for sums 3, 6, 13 and 50
    // percent the target is 6.5 and k is 2. A negative total reverses the comparison. A NaN total
    // is never passed, so it yields no station.
    std::size_t k = 0;
    while (k < m && !(target >= 0 ? cum[k] > target : cum[k] < target)) ++k;
    if (k == m) continue;
    EdiStation st;
    st.percent = pct;
    st.target_q = target;
    st.actual_q = cum[k];
    // Straight-line distance from the start of the track, not the path length, plus the edge at
    // the start bank.
    st.distance_m = std::hypot(x[k] - 0.0, y[k] - 0.0) + start_dist;
    st.depth_m = depth ? depth->depth_processed_m[idx[k]] : kNaN;
    // Depth-averaged speed of the ensembles around the station.
    const std::size_t lo = k >= half ? k - half : 0, hi = std::min(m - 1, k + half);
    // Each cell is averaged over the window first, then the cells are averaged, so a cell with few
    // valid ensembles weighs as much as a full one: 1, 1, 1 in one cell and a single 3 in another
    // give 2, not 1.5.
    double su = 0, sv = 0;
    std::size_t cu = 0, cv = 0;
    for (std::size_t c = 0; c < t.w_vel.n_cells(); ++c) {
      double cell_u = 0, cell_v = 0;
      std::size_t nu = 0, nv = 0;
      for (std::size_t j = lo; j <= hi; ++j) {
        const double u = t.w_vel.u_processed_mps(c, idx[j]), v = t.w_vel.v_processed_mps(c, idx[j]);
        if (!std::isnan(u)) cell_u += u, ++nu;
        if (!std::isnan(v)) cell_v += v, ++nv;
      }
      if (nu) su += cell_u / static_cast<double>(nu), ++cu;
      if (nv) sv += cell_v / static_cast<double>(nv), ++cv;
    }
    st.velocity_mps = std::hypot(cu ? su / static_cast<double>(cu) : kNaN,
                                 cv ? sv / static_cast<double>(cv) : kNaN);
    if (t.gps && !t.gps->gga_lat_ens_deg.empty()) {
      st.lat_deg = t.gps->gga_lat_ens_deg[idx[k]];
      st.lon_deg = t.gps->gga_lon_ens_deg[idx[k]];
    }
    out.push_back(st);
  }
  return out;
}

}  // namespace vadora
