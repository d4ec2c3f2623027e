/*
 * Judges from a loop or stationary test whether the stream bed was moving, how fast, and whether
 * the discharge should be corrected for it. populate_data stores the transect, puts it in Earth
 * coordinates with bottom-track reference and runs the test matching its type. The test fills the
 * bt_ results, from which compute_mb_gps derives the gps_ ones, and report copies one of the two
 * sets into the reported fields that the verdict reads. That order matters, since each step uses
 * fields left by the one before. Later changes of reference, magnetic variation or heading offset
 * revise the stored results without running the test again. The static functions at the end choose
 * among several finished tests.
 */
#include "discharge/MovingBedTests.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "discharge/QComp.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/track_sums.h"

namespace vadora {

namespace {

constexpr double kMinMovingBedSpeed = 0.012;  // m/s; below it no bed motion is resolved

// Azimuth (degrees clockwise from north) of the vector (x east, y north).
double azimuth(double x, double y) { return rad2azdeg(std::atan2(y, x)); }

std::size_t count_true(const std::vector<bool>& v) {
  std::size_t n = 0;
  for (bool b : v) n += b;
  return n;
}

// Bottom-track validity of the in-transect ensembles.
std::vector<bool> bt_valid(const TransectData& t) {
  // The result is indexed by position in in_transect_idx, not by ensemble number. Without bottom
  // track, or for an ensemble beyond the validity array, the entry is false, so callers can count
  // it as invalid.
  std::vector<bool> out;
  const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  for (std::size_t e : t.in_transect_idx)
    out.push_back(bt && e < bt->valid_data.dim(1) && bt->valid_data(boat_layer::composite, e));
  return out;
}

// |q|-weighted mean water velocity of the given in-transect columns (all when `cols` is empty).
std::pair<double, double> weighted_mean_velocity(const TransectData& t, const ArrayD& q,
                                                 std::size_t from, std::size_t to) {
  const std::size_t cells = q.dim(0);
  double su = 0, sv = 0, sw_u = 0, sw_v = 0;
  // The range is half-open, [from, to). Columns of q follow the position i in the transect, while
  // the velocity arrays are addressed by the ensemble number e, so the two indices must not be
  // swapped.
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t e = t.in_transect_idx[i];
    for (std::size_t c = 0; c < cells; ++c) {
      const double w = std::abs(q(c, i));
      if (std::isnan(w)) continue;
      const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
      // Each component keeps its own weight sum, so a cell missing only u still counts for v. If
      // nothing contributes, the division 0/0 below gives NaN.
      if (!std::isnan(u)) su += u * w, sw_u += w;
      if (!std::isnan(v)) sv += v * w, sw_v += w;
    }
  }
  return {su / sw_u, sv / sw_v};
}

// Spread of the flow direction of a set of cells about their |q|-weighted mean direction: the
// 95 % uncertainty (degrees) of that mean.
double direction_uncertainty(const TransectData& t, const ArrayD& q, std::size_t from,
                             std::size_t to, double mean_dir) {
  const std::size_t cells = q.dim(0);
  double swd2 = 0, sw = 0;
  std::size_t count = 0;
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t e = t.in_transect_idx[i];
    for (std::size_t c = 0; c < cells; ++c) {
      const double w = std::abs(q(c, i));
      const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
      if (std::isnan(w) || std::isnan(u) || std::isnan(v)) continue;
      double d = azimuth(u, v) - mean_dir;
      // Wraps the difference so that directions on either side of north compare properly: 350
      // against a mean of 10 gives 340, then 880 mod 360 = 160, and 160 - 180 = -20 degrees.
      d = std::fmod(d + 540.0, 360.0) - 180.0;  // -180 .. 180
      swd2 += w * d * d;
      sw += w;
      ++count;
    }
  }
  const double n = static_cast<double>(count);
  // Twice the weighted standard deviation, divided by the root of the cell count. Four equally
  // weighted cells at +10, -10, +10 and -10 degrees give a deviation of 11.5, doubled to 23.1 and
  // halved by sqrt(4) to about 11.5 degrees.
  return 2.0 * std::sqrt(swd2 / ((n - 1.0) * sw / n)) / std::sqrt(n);
}

}  // namespace

// The type and transect must be stored before process_mb_test runs, because it picks the test from
// the one and computes on the other.
void MovingBedTests::populate_data(const std::string& source, TransectData test_transect,
                                   const std::string& test_type) {
  type = test_type;
  transect = std::move(test_transect);
  user_valid = true;
  process_mb_test(source);
}

// Time spent in ensembles without bottom track is carried to the next ensemble that has it, so
// that velocity stands for the whole gap. Durations 1, 1, 1 with the middle one invalid become 1,
// NaN, 2. Time after the last valid ensemble is not assigned to any entry.
std::vector<double> MovingBedTests::expanded_durations(const TransectData& t) {
  const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  const ArrayD& dur = t.date_time.ens_duration_sec;
  std::vector<double> out(t.in_transect_idx.size(), kNaN);
  double run = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t e = t.in_transect_idx[i];
    const double d = per_ensemble(dur, e);
    if (!std::isnan(d)) run += d;
    if (bt && !std::isnan(bt->u_processed_mps[e])) {
      out[i] = run;
      run = 0.0;
    }
  }
  return out;
}

// Both tests read the processed velocities directly, so the transect has to be in Earth
// coordinates and referenced to bottom track first. For TRDI data a loop gets the durations that
// bridge bottom-track gaps; other sources use the ensemble durations as recorded. An unknown type
// throws.
void MovingBedTests::process_mb_test(const std::string& source) {
  transect.change_coord_sys("Earth");
  transect.change_nav_reference(true, "BT");
  if (type == mbt::kLoop) {
    if (source == source::kTRDI) {
      const std::vector<double> dur = expanded_durations(transect);
      loop_test(&dur);
    } else {
      loop_test();
    }
  } else if (type == mbt::kStationary) {
    stationary_test();
  } else {
    throw std::invalid_argument("Invalid moving-bed test identifier specified.");
  }
}

// Overwrites the rating unconditionally, so a caller must apply its warnings before its errors; a
// later warning would otherwise hide an error.
void MovingBedTests::set_quality(const std::string& q) { test_quality = q; }

// Switches the reported fields between the two stored sets without recomputing either. A reference
// other than GPS selects the bottom-track set.
void MovingBedTests::report(const std::string& which) {
  if (which == nav_ref::kGPS) {
    mb_spd_mps = gps_mb_spd_mps;
    dist_us_m = gps_dist_us_m;
    percent_mb = gps_percent_mb;
    mb_dir = gps_mb_dir;
    flow_spd_mps = gps_flow_spd_mps;
  } else {
    mb_spd_mps = bt_mb_spd_mps;
    dist_us_m = bt_dist_us_m;
    percent_mb = bt_percent_mb;
    mb_dir = bt_mb_dir;
    flow_spd_mps = bt_flow_spd_mps;
  }
}

void MovingBedTests::gps_comparison() {
  // NaN is how compute_mb_gps marks missing GPS data, and then there is nothing to compare.
  if (std::isnan(gps_percent_mb)) return;
  // Disagreement is a warning, but never makes a test rated "Errors" usable again.
  auto warn = [&](const char* text) {
    messages.emplace_back(text);
    if (test_quality != mbt::kErrors) test_quality = "Warnings";
  };
  // The difference is in percentage points, not relative to either value.
  if (std::abs(bt_percent_mb - gps_percent_mb) > 2)
    warn("WARNING - Bottom track and GPS results differ by more than 2%.");
  // Catches results on opposite sides of the 1 % limit even when they are close: 0.8 % and 1.3 %
  // differ by only 0.5 and pass the check above, yet they lead to different verdicts.
  if ((bt_percent_mb >= 1) != (gps_percent_mb >= 1))
    warn("WARNING - Bottom track and GPS results do not agree.");
}

// A loop starts and ends at the same place, so whatever distance is left between the ends of the
// bottom-track path is attributed to the bed. The method measures that closure, compares it with
// the flow, checks the data and compass, and leaves the verdict to classify_loop when no check
// found an error. A passed-in ens_duration is indexed by position in the transect.
void MovingBedTests::loop_test(const std::vector<double>* ens_duration,
                               const std::string& use_ref) {
  messages.clear();
  test_quality = "Good";
  ref = use_ref;
  const TransectData& t = transect;
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const std::vector<bool> valid = bt_valid(t);
  const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  bool errors_before = false;
  // At least two valid ensembles are needed to form a path. Past this branch m is therefore above
  // zero, which the divisions and the front and back accesses below depend on.
  if (count_true(valid) <= 1 || !bt) {
    messages.emplace_back(
        "ERROR: Loop has no valid bottom track data. REPEAT OR USE A STATIONARY MOVING-BED TEST.");
    test_quality = "Errors";
    errors_before = true;
  } else {
    std::vector<double> dur(m);
    for (std::size_t i = 0; i < m; ++i)
      dur[i] =
          ens_duration ? (*ens_duration)[i] : per_ensemble(t.date_time.ens_duration_sec, idx[i]);

    // Closure of the bottom-track path: the bed's displacement during the loop.
    std::vector<double> dx(m), dy(m);
    double total_dur = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t e = idx[i];
      dx[i] = bt->u_processed_mps[e] * dur[i];
      dy[i] = bt->v_processed_mps[e] * dur[i];
      // A NaN duration marks an ensemble whose time was carried to a later one, so skipping it
      // does not lose that time from the total.
      if (!std::isnan(dur[i])) total_dur += dur[i];
    }
    const TrackSums track = track_sums(dx, dy);
    const std::vector<double>&track_x = track.x_m, &track_y = track.y_m;
    const double sx = m ? track_x.back() : 0.0, sy = m ? track_y.back() : 0.0;
    bt_dist_us_m = std::hypot(sx, sy);
    bt_mb_dir = azimuth(sx, sy);
    duration_sec = total_dur;
    bt_mb_spd_mps = bt_dist_us_m / duration_sec;

    // Mean flow direction weighted by cell discharge.
    const ArrayD xprod = QComp::cross_product(t);
    const ArrayD q = QComp::discharge_middle_cells(xprod, t, dur);
    const auto [fu, fv] = weighted_mean_velocity(t, q, 0, m);
    // Set before compute_mb_gps is called, which replaces the direction with a plain mean only if
    // it is still NaN.
    flow_dir = azimuth(fu, fv);

    // Mean water speed weighted by the distance each cell's water passed the boat.
    const DepthData* bt_depth = t.depths.bt_depths ? &*t.depths.bt_depths : nullptr;
    const std::size_t cells = t.w_vel.n_cells();
    double su = 0, sv = 0, sw = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t e = idx[i];
      const double speed = std::hypot(bt->u_processed_mps[e], bt->v_processed_mps[e]);
      for (std::size_t c = 0; c < cells; ++c) {
        const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
        // Boat speed times cell height times duration is the area this cell sweeps. Without
        // bottom-track depths the weight is NaN, the cells are skipped and the mean speed ends up
        // NaN.
        const double w = speed * (bt_depth ? bt_depth->depth_cell_size_m(c, e) : kNaN) * dur[i];
        if (std::isnan(u) || std::isnan(v) || std::isnan(w)) continue;
        su += u * w, sv += v * w, sw += w;
      }
    }
    // Water speed relative to a bed that moves downstream is too low by the bed's speed, so that
    // speed is added back. A measured 0.95 m/s with a bed speed of 0.05 gives 1.00 m/s and a
    // moving bed of 5 %.
    bt_flow_spd_mps = std::hypot(su / sw, sv / sw) + bt_mb_spd_mps;
    bt_percent_mb = bt_mb_spd_mps / bt_flow_spd_mps * 100.0;

    // Needs flow_dir, duration_sec and the bottom-track speeds set above. GPS results are reported
    // only if asked for and available.
    compute_mb_gps();
    report(ref == nav_ref::kBT || std::isnan(gps_percent_mb) ? "BT" : "GPS");
    // Puts back the bottom-track based flow speed that report has just replaced with the GPS one,
    // so the compass and low-velocity checks below use it.
    if (ref != nav_ref::kBT && !std::isnan(gps_percent_mb)) flow_spd_mps = bt_flow_spd_mps;

    // Invalid bottom track: its share and its longest gap in time.
    const std::size_t invalid = m - count_true(valid);
    percent_invalid_bt = 100.0 * static_cast<double>(invalid) / static_cast<double>(m);
    double gap = 0.0, max_gap = 0.0;
    // Uses the recorded ensemble durations rather than dur, because expanded durations are NaN
    // exactly where bottom track is missing. Invalid ensembles in a row add up and a valid one
    // resets the sum: 4, 3 and 3 seconds make a gap of 10, above the limit of 9.
    for (std::size_t i = 1; i < m; ++i) {
      const double d = per_ensemble(t.date_time.ens_duration_sec, idx[i]);
      gap = valid[i] ? 0.0 : gap + (std::isnan(d) ? 0.0 : d);
      max_gap = std::max(max_gap, gap);
    }

    // Out and back halves split at the point farthest from the line from start to end.
    const double x0 = track_x.front(), y0 = track_y.front(), x1 = track_x.back(),
                 y1 = track_y.back();
    const double len = std::hypot(x1 - x0, y1 - y0);
    std::size_t far = 0;
    // Starting below zero lets the first finite distance win even if it is 0. NaN distances fail
    // the comparison and are passed over, and of equal distances the first is kept.
    double far_dist = -1.0;
    for (std::size_t i = 0; i < m; ++i) {
      // Perpendicular distance from the line through the ends. If the ends coincide there is no
      // line and len would be a zero divisor, so the distance from the start is used.
      const double d =
          len > 0 ? std::abs((x1 - x0) * (y0 - track_y[i]) - (x0 - track_x[i]) * (y1 - y0)) / len
                  : std::hypot(track_x[i] - x0, track_y[i] - y0);
      if (d > far_dist) far_dist = d, far = i;
    }
    // The farthest point belongs to the outward half, so the two ranges [0, far + 1) and [far + 1,
    // m) share no ensemble.
    const auto [ou, ov] = weighted_mean_velocity(t, q, 0, far + 1);
    const auto [bu, bv] = weighted_mean_velocity(t, q, far + 1, m);
    const double dir_out = azimuth(ou, ov), dir_back = azimuth(bu, bv);
    const double unc = direction_uncertainty(t, q, 0, far + 1, dir_out) +
                       direction_uncertainty(t, q, far + 1, m, dir_back);
    compass_diff_deg = std::abs(dir_out - dir_back);
    // Takes the short way round north: directions of 350 and 10 differ by 340, which becomes -20.
    // The value may thus be negative, which is why the check below uses its magnitude.
    if (compass_diff_deg > 180) compass_diff_deg -= 360;
    // The compass error a loop of this width would put into the closure, percent of the flow.
    std::size_t last_point = m - 1;
    while (last_point > 0 && std::isnan(track_x[last_point])) --last_point;
    const double mid_x = track_x[last_point] / 2.0, mid_y = track_y[last_point] / 2.0;
    const double width = std::hypot(track_x[far] - mid_x, track_y[far] - mid_y);
    // The chord 2 width sin(diff / 2) is the false closure that a direction change would cause.
    // With a width of 120 m, a difference of 10 degrees, 300 s and a flow of 1 m/s it is 20.9 m,
    // or about 7 % of the flow.
    const double compass_error =
        2.0 * width * sind(compass_diff_deg / 2.0) * 100.0 / (duration_sec * flow_spd_mps);

    // From here on the rating can only get worse: this warning comes first, and after an error has
    // been set the remaining checks set errors only. Moving a warning below them would break this.
    if (flow_spd_mps < 0.25) {
      messages.emplace_back(
          "WARNING: The water velocity is less than recommended minimum for this test and could "
          "cause the loop method to be inaccurate. CONSIDER USING A STATIONARY TEST TO CHECK "
          "MOVING-BED CONDITIONS");
      set_quality("Warnings");
    }
    if (percent_invalid_bt > 20) {
      messages.emplace_back(
          "ERROR: Percent invalid bottom track exceeds 20 percent. THE LOOP IS NOT ACCURATE. TRY "
          "A STATIONARY MOVING-BED TEST.");
      set_quality("Errors");
    } else if (percent_invalid_bt > 5) {
      messages.emplace_back(
          "WARNING: Percent invalid bottom track exceeds 5 percent. Loop may not be accurate. "
          "PLEASE REVIEW DATA.");
      set_quality("Warnings");
    }
    if (max_gap > 9) {
      messages.emplace_back(
          "ERROR: Bottom track is invalid for more than 9 consecutive seconds.THE LOOP IS NOT "
          "ACCURATE. TRY A STATIONARY MOVING-BED TEST.");
      set_quality("Errors");
    }
    // All three conditions must hold, so a large effect is not blamed on the compass when the
    // direction change is small or lies within the scatter of the directions themselves.
    if (std::abs(compass_error) > 5 && std::abs(compass_diff_deg) > 3 &&
        std::abs(compass_diff_deg) > unc) {
      messages.emplace_back(
          "ERROR: Difference in flow direction between out and back sections of loop could "
          "result in a 5 percent or greater error in final discharge. REPEAT LOOP AFTER COMPASS "
          "CAL. OR USE A STATIONARY MOVING-BED TEST.");
      set_quality("Errors");
    }
    // Taken before classify_loop, which can itself set the rating to Errors. In that case it adds
    // its own message, and the closing one below is left out.
    errors_before = test_quality == mbt::kErrors;
    if (!errors_before) {
      classify_loop();
      gps_comparison();
    }
  }
  if (errors_before) {
    messages.emplace_back(
        "ERROR: Due to ERRORS noted above this loop is NOT VALID. Please consider suggestions.");
    moving_bed = "Unknown";
  }
}

// A moving bed makes the bottom-track path end upstream of its start, so its direction should
// oppose the flow within 45 degrees. No wrapping is needed for azimuths from 0 to 360: 350 against
// 130 differs by 220, the same as 140 the other way round, and the window of 135 to 225 is
// symmetric about 180. Reads the fields set by report, so that must run first.
void MovingBedTests::classify_loop() {
  const double diff = std::abs(flow_dir - mb_dir);
  if (mb_spd_mps > kMinMovingBedSpeed && diff > 135 && diff < 225) {
    if (percent_mb > 1) {
      messages.emplace_back(
          "Loop Indicates a Moving Bed -- Use GPS as reference. If GPS is unavailable or invalid "
          "use the loop method to correct the final discharge.");
      moving_bed = "Yes";
    } else {
      messages.emplace_back(
          "Moving Bed Velocity < 1% of Mean Velocity -- No Correction Recommended");
      moving_bed = "No";
    }
  } else if (mb_spd_mps > kMinMovingBedSpeed) {
    messages.emplace_back(
        "ERROR: Loop closure error not in upstream direction. REPEAT LOOP or USE STATIONARY TEST");
    test_quality = "Errors";
    moving_bed = "Unknown";
  } else {
    messages.emplace_back(
        "Moving-bed velocity < Minimum moving-bed velocity criteria -- No correction recommended");
    moving_bed = "No";
  }
}

// The boat is held in place, so its apparent upstream drift over the bottom is the bed's motion.
// The bed speed is the mean of that drift over the valid ensembles, not distance over time as in a
// loop.
void MovingBedTests::stationary_test(const std::string& use_ref) {
  messages.clear();
  test_quality = "Good";
  ref = use_ref;
  TransectData t = transect;  // velocities of ensembles without bottom track are set aside
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = t.w_vel.n_cells();
  const std::vector<bool> valid = bt_valid(t);
  const ArrayD& ens_dur = t.date_time.ens_duration_sec;
  // Counts the time of invalid ensembles too; valid_time below counts only ensembles that yield a
  // drift velocity. The 5-minute check uses the first and the minimum of valid data the second.
  double total_dur = 0.0;
  for (std::size_t e : idx) {
    const double d = per_ensemble(ens_dur, e);
    if (!std::isnan(d)) total_dur += d;
  }
  if (count_true(valid) == 0 || !t.boat_vel.bt_vel) {
    messages.emplace_back("ERROR - Stationary moving-bed test has no valid bottom track data.");
    test_quality = "Errors";
    moving_bed = "Unknown";
    duration_sec = total_dur;
    percent_invalid_bt = 100.0;
    return;
  }
  BoatData& bt = *t.boat_vel.bt_vel;
  // These arrays are indexed by position in the transect. Velocities stay NaN for ensembles
  // without valid bottom track, which keeps them out of the sums that follow, while depths and
  // cell sizes are filled regardless.
  ArrayD wu({cells, m}, kNaN), wv({cells, m}, kNaN), cell_depth({cells, m}, kNaN),
      cell_size({cells, m}, kNaN), depth({m}, kNaN);
  std::vector<double> bu(m, kNaN), bv(m, kNaN);
  const DepthData* sel = t.depths.selected_data();
  const DepthData* btd = t.depths.bt_depths ? &*t.depths.bt_depths : nullptr;
  double mu = 0, mv = 0;
  std::size_t cu = 0, cv = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    depth[i] = sel ? sel->depth_processed_m[e] : kNaN;
    for (std::size_t c = 0; c < cells; ++c) {
      cell_depth(c, i) = btd ? btd->depth_cell_depth_m(c, e) : kNaN;
      cell_size(c, i) = btd ? btd->depth_cell_size_m(c, e) : kNaN;
      if (!valid[i]) continue;
      wu(c, i) = t.w_vel.u_processed_mps(c, e);
      wv(c, i) = t.w_vel.v_processed_mps(c, e);
      if (!std::isnan(wu(c, i))) mu += wu(c, i), ++cu;
      if (!std::isnan(wv(c, i))) mv += wv(c, i), ++cv;
    }
    if (valid[i]) bu[i] = bt.u_processed_mps[e], bv[i] = bt.v_processed_mps[e];
  }
  flow_dir = azimuth(mu / static_cast<double>(cu), mv / static_cast<double>(cv));

  // The boat's apparent drift along and across the near-bed flow.
  const QComp::NearBed nb = QComp::near_bed_velocity(wu, wv, depth, cell_depth);
  std::vector<double> us_vel(m, kNaN);
  stationary_us_track.assign(m, kNaN);
  stationary_cs_track.assign(m, kNaN);
  stationary_mb_vel.assign(m, kNaN);
  double us = 0, cs = 0, run_sum = 0;
  std::size_t run_count = 0;
  double valid_time = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double d = per_ensemble(ens_dur, idx[i]);
    // Negated projection on the near-bed flow direction, so apparent upstream motion is positive.
    // With the flow along (1, 0) and a bottom-track velocity of -0.05 east, the result is +0.05
    // m/s.
    us_vel[i] = -(bu[i] * nb.unit_u[i] + bv[i] * nb.unit_v[i]);
    // The same projection on the unit vector turned 90 degrees; the sign makes motion to the
    // right, looking along the flow, positive.
    const double cs_vel = -(bu[i] * -nb.unit_v[i] + bv[i] * nb.unit_u[i]);
    // An ensemble without a velocity or duration adds nothing, so the tracks hold their last value
    // instead of turning NaN.
    if (!std::isnan(us_vel[i] * d)) us += us_vel[i] * d;
    if (!std::isnan(cs_vel * d)) cs += cs_vel * d;
    stationary_us_track[i] = us;
    stationary_cs_track[i] = cs;
    if (!std::isnan(us_vel[i])) {
      run_sum += us_vel[i];
      ++run_count;
      if (!std::isnan(d)) valid_time += d;
    }
    // Running mean over the ensembles so far, each counting equally whatever its duration. It is
    // NaN until the first valid one, and its last element becomes the result of the test.
    stationary_mb_vel[i] = run_count ? run_sum / static_cast<double>(run_count) : kNaN;
  }
  bt_dist_us_m = us;
  const double mb = stationary_mb_vel.back();

  // Water speed with the bed's motion added back along the near-bed direction.
  double s_speed = 0, s_size = 0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t c = 0; c < cells; ++c) {
      double u = wu(c, i), v = wv(c, i);
      // Corrected ensemble by ensemble, and only when the mean drift is upstream. Water measured
      // at 0.95 m/s along the flow with a drift of 0.05 becomes 1.00 m/s.
      if (mb > 0) u += us_vel[i] * nb.unit_u[i], v += us_vel[i] * nb.unit_v[i];
      const double speed = std::hypot(u, v);
      if (std::isnan(speed) || std::isnan(cell_size(c, i))) continue;
      s_speed += speed * cell_size(c, i);
      s_size += cell_size(c, i);
    }
  bt_flow_spd_mps = s_speed / s_size;
  bt_mb_spd_mps = mb;
  // Drift in the downstream direction is not a moving bed and counts as 0 %. With 0.0 as the first
  // argument, std::max also returns 0 for a NaN ratio.
  bt_percent_mb = std::max(0.0, bt_mb_spd_mps / bt_flow_spd_mps * 100.0);
  percent_invalid_bt = 100.0 * static_cast<double>(m - count_true(valid)) / static_cast<double>(m);
  duration_sec = total_dur;
  compute_mb_gps();
  report(ref == nav_ref::kBT || std::isnan(gps_percent_mb) ? "BT" : "GPS");
  if (ref != nav_ref::kBT && !std::isnan(gps_percent_mb)) flow_spd_mps = bt_flow_spd_mps;

  double snu = 0, snv = 0;
  std::size_t nu = 0, nv = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (!std::isnan(nb.u_mps[i])) snu += nb.u_mps[i], ++nu;
    if (!std::isnan(nb.v_mps[i])) snv += nb.v_mps[i], ++nv;
  }
  // Averages the components before taking the magnitude, so near-bed velocities in changing
  // directions partly cancel.
  near_bed_speed_mps = std::hypot(snu / static_cast<double>(nu), snv / static_cast<double>(nv));

  if (duration_sec < 299) {
    messages.emplace_back("WARNING - Duration of stationary test is less than 5 minutes");
    test_quality = "Warnings";
  }
  // With fewer than 30 ensembles the whole series is used. A steady test has running means that
  // have settled by its end, so their spread shows whether it has converged.
  if (duration_sec > 60) {
    // Consistency of the last 30 running means.
    const std::size_t k = std::min<std::size_t>(30, m);
    std::vector<double> last(stationary_mb_vel.end() - static_cast<std::ptrdiff_t>(k),
                             stationary_mb_vel.end());
    double mean = 0;
    for (double v : last) mean += v;
    mean /= static_cast<double>(k);
    double ss = 0;
    for (double v : last) ss += (v - mean) * (v - mean);
    const double sd = k > 1 ? std::sqrt(ss / static_cast<double>(k - 1)) : kNaN;
    // Both the relative and the absolute limit must be exceeded. A bed speed of 0.02 with a spread
    // of 0.01 is 50 % but below 0.03 m/s, so it does not warn; 0.10 with 0.035 does.
    if (sd / mb > 0.25 && sd > 0.03) {
      messages.emplace_back(
          "WARNING - Moving-bed velocity may not be consistent. Average maybe inaccurate.");
      test_quality = "Warnings";
    }
  }
  if (valid_time <= 120) {
    messages.emplace_back(
        "ERROR - Total duration of valid BT data is insufficient for a valid test.");
    test_quality = "Errors";
    moving_bed = "Unknown";
  } else if (percent_invalid_bt > 10) {
    messages.emplace_back("WARNING - Number of ensembles with invalid bottom track exceeds 10%");
    test_quality = "Warnings";
  }
  // One rule for a stationary test here and in change_ref: 1 % or more is a moving bed.
  if (test_quality != mbt::kErrors) moving_bed = percent_mb >= 1 ? "Yes" : "No";
  // Comes after the verdict and can add messages and a warning, but does not change moving_bed.
  gps_comparison();
}

// Derives the bed's motion from the GPS and bottom-track paths. Call it after duration_sec,
// bt_flow_spd_mps and bt_mb_spd_mps are set.
void MovingBedTests::compute_mb_gps() {
  const TransectData& t = transect;
  // Fallback when the test found no direction: the unweighted mean of the whole velocity arrays,
  // not limited to in-transect ensembles.
  if (std::isnan(flow_dir)) {
    double su = 0, sv = 0;
    std::size_t cu = 0, cv = 0;
    for (double u : t.w_vel.u_processed_mps)
      if (!std::isnan(u)) su += u, ++cu;
    for (double v : t.w_vel.v_processed_mps)
      if (!std::isnan(v)) sv += v, ++cv;
    flow_dir = azimuth(su / static_cast<double>(cu), sv / static_cast<double>(cv));
  }
  std::optional<TransectData::GpsBt> diff;
  // GGA is preferred, and VTG is used only when there is no GGA velocity.
  if (t.boat_vel.gga_vel)
    diff = TransectData::compute_gps_bt(t, "gga_vel");
  else if (t.boat_vel.vtg_vel)
    diff = TransectData::compute_gps_bt(t, "vtg_vel");
  if (!diff) {
    gps_dist_us_m = gps_mb_dir = gps_mb_spd_mps = gps_flow_spd_mps = gps_percent_mb = kNaN;
    return;
  }
  gps_dist_us_m = diff->mag_m;
  gps_mb_dir = diff->dir_deg;
  gps_mb_spd_mps = gps_dist_us_m / duration_sec;
  // Swaps the bed speed contained in the flow speed from the bottom-track value to the GPS one:
  // 1.00 - 0.05 + 0.04 = 0.99 m/s, a moving bed of about 4.0 %.
  gps_flow_spd_mps = bt_flow_spd_mps - bt_mb_spd_mps + gps_mb_spd_mps;
  gps_percent_mb = gps_mb_spd_mps / gps_flow_spd_mps * 100.0;
}

// Renews the verdict for another reference from stored results. report comes first because the
// tests below read the fields it copies. The rating is left alone, and a test rated Errors stays
// Unknown.
void MovingBedTests::change_ref(const std::string& new_ref) {
  report(new_ref);
  ref = new_ref;
  if (test_quality == mbt::kErrors) {
    moving_bed = "Unknown";
    return;
  }
  if (type == mbt::kLoop) {
    const double diff = std::abs(flow_dir - mb_dir);
    if (mb_spd_mps <= kMinMovingBedSpeed) {
      moving_bed = "No";
      return;
    }
    if (!(diff > 135 && diff < 225)) {
      moving_bed = "Unknown";
      if (new_ref == nav_ref::kGPS)
        messages.emplace_back(
            "ERROR: GPS Loop closure error not in upstream direction. REPEAT LOOP or USE "
            "STATIONARY TEST");
      return;
    }
    moving_bed = percent_mb > 1 ? "Yes" : "No";
  } else {
    moving_bed = percent_mb >= 1 ? "Yes" : "No";
  }
}

// Magnetic variation affects only headings from the internal compass. Bottom-track and flow
// directions turn by the change, for example from 3 to 5 adds 2 degrees to both, so the angle
// between them stays the same. The GPS results are then recomputed and the verdict renewed.
void MovingBedTests::magvar_change(double magvar, double old_magvar) {
  if (transect.sensors.heading_deg.selected != sensor_source::kInternal) return;
  bt_mb_dir += magvar - old_magvar;
  flow_dir += magvar - old_magvar;
  compute_mb_gps();
  change_ref(ref);
}

// Counterpart for the external heading source, to which the offset applies.
void MovingBedTests::h_offset_change(double h_offset, double old_h_offset) {
  if (transect.sensors.heading_deg.selected != sensor_source::kExternal) return;
  bt_mb_dir += h_offset - old_h_offset;
  flow_dir += h_offset - old_h_offset;
  compute_mb_gps();
  change_ref(ref);
}

// Order of preference: a loop with flow above 0.25 m/s, then the stationary tests together, then a
// slower loop if there is no usable stationary test. Tests rejected by the user or rated Errors
// are passed over. Results are in the order of the input.
std::vector<MovingBedTests::Choice> MovingBedTests::automatic_choice(
    const std::vector<MovingBedTests>& tests, const std::string& boat_ref) {
  std::vector<Choice> choice(tests.size());
  auto usable = [](const MovingBedTests& t) {
    return t.user_valid && t.test_quality != mbt::kErrors;
  };
  std::optional<std::size_t> fast_loop, any_loop;
  std::vector<std::size_t> stationary;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const MovingBedTests& t = tests[i];
    if (!usable(t)) continue;
    if (t.type == mbt::kLoop) {
      // Later loops overwrite earlier ones, so the last usable loop of each kind is the one
      // considered.
      any_loop = i;
      if (t.flow_spd_mps > 0.25) fast_loop = i;
    } else if (t.type == mbt::kStationary) {
      stationary.push_back(i);
    }
  }
  if (const std::optional<std::size_t> loop = fast_loop            ? fast_loop
                                              : stationary.empty() ? any_loop
                                                                   : std::nullopt) {
    choice[*loop] = {true, tests[*loop].moving_bed == mbt::kYes};
  } else if (!stationary.empty()) {
    const bool moving = std::any_of(stationary.begin(), stationary.end(), [&](std::size_t i) {
      return tests[i].moving_bed == mbt::kYes;
    });
    // The usable stationary tests are selected as a group and share one flag: a single one showing
    // a moving bed turns correction on for them all.
    for (std::size_t i : stationary) choice[i] = {true, moving};
  }
  // The correction makes up for bottom track being biased by the bed, so with another boat
  // reference it is switched off while the selection stays.
  if (boat_ref != nav_ref::kBT)
    for (Choice& c : choice) c.use_2_correct = false;
  return choice;
}

// Changes the tests in place and returns the same vector, overwriting a selection made by hand.
std::vector<MovingBedTests>& MovingBedTests::auto_use_2_correct(std::vector<MovingBedTests>& tests,
                                                                const std::string& boat_ref) {
  const std::vector<Choice> choice = automatic_choice(tests, boat_ref);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    tests[i].selected = choice[i].selected;
    tests[i].use_2_correct = choice[i].use_2_correct;
  }
  return tests;
}

// Recomputes the automatic choice and compares both flags of every test without changing them, so
// a selection made by hand that happens to match also counts as automatic.
bool MovingBedTests::choice_is_automatic(const std::vector<MovingBedTests>& tests,
                                         const std::string& boat_ref) {
  const std::vector<Choice> choice = automatic_choice(tests, boat_ref);
  for (std::size_t i = 0; i < tests.size(); ++i)
    if (tests[i].selected != choice[i].selected ||
        tests[i].use_2_correct != choice[i].use_2_correct)
      return false;
  return true;
}

}  // namespace vadora
