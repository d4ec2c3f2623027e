/*
 * Turns the raw velocities of one boat-speed reference into a processed series with one velocity
 * per ensemble. populate_data() derives the components and the first validity flags, and
 * change_coord_sys() recomputes the components from the raw data. The filters write layers of
 * valid_data and then refresh its composite row, which apply_interpolation() reads to decide which
 * ensembles to fill. apply_filter() and apply_gps_filter() run the filters and finish with that
 * interpolation, which restarts from u_mps and v_mps. apply_composite() replaces the processed
 * series with one supplied by the caller, whose gaps interpolate_composite() can then fill.
 */
#include "transect/BoatData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "instrument/CoordError.h"
#include "instrument/InstrumentData.h"
#include "instrument/Sensors.h"
#include "instrument/attitude_series.h"
#include "instrument/coordinate_transform.h"
#include "instrument/transform_setup.h"
#include "numeric/common_functions.h"
#include "numeric/robust_loess.h"
#include "settings/vocabulary.h"
#include "transect/GPSData.h"

namespace vadora {

namespace {

// Bottom track that the instrument reports unchanged from the previous ensemble, or all zero, is
// not a measurement (SonTek instruments repeat the last value when they lose the bottom).
void screen_sontek_bt(ArrayD& vel) {
  const std::size_t n = vel.dim(1);
  // Ensembles are judged on unmodified values and blanked in a second loop. Blanking at once would
  // make the next comparison NaN, and the third value of a repeated run would pass.
  std::vector<bool> invalid(n, false);
  for (std::size_t e = 0; e < n; ++e) {
    double abs_sum = 0.0, sum = 0.0;
    for (std::size_t c = 0; c < 4; ++c) {
      if (!std::isnan(vel(c, e))) {
        abs_sum += std::abs(vel(c, e));
        sum += vel(c, e);
      }
    }
    // Ensemble 0 has no predecessor to compare with, so only the zero test applies. An ensemble
    // with all four components missing also has sum 0.
    if (e == 0) {
      invalid[e] = sum == 0.0;
      continue;
    }
    int total = 0;
    for (std::size_t c = 0; c < 4; ++c)
      if (std::abs(vel(c, e) - vel(c, e - 1)) < 1e-05) ++total;
    // Rejection needs a total of 4: four unchanged components, or a near-zero ensemble, which gets
    // 4 at once. Three unchanged components and one that moved give 3, and the ensemble is kept.
    if (abs_sum < 1e-05) total += 4;
    invalid[e] = total > 3;
  }
  for (std::size_t e = 0; e < n; ++e)
    if (invalid[e])
      for (std::size_t c = 0; c < 4; ++c) vel(c, e) = kNaN;
}

}  // namespace

// Row 0 becomes the AND of rows 1 and up; its old value does not enter. The flat index relies on
// the rows of one ensemble lying next to each other. An array without rows gives per = 0 and is
// left as it is.
void composite_validity(ArrayB& valid) {
  const std::size_t rows = valid.dim(0), per = rows ? valid.size() / rows : 0;
  for (std::size_t k = 0; k < per; ++k) {
    bool all = true;
    for (std::size_t r = 1; r < rows; ++r) all = all && valid[k * rows + r];
    valid[k * rows] = all;
  }
}

// Has to follow a change to any layer, because interpolation and num_invalid depend on the
// composite row, not on the single layers.
void BoatData::update_composite() {
  composite_validity(valid_data);
  num_invalid = 0;
  for (std::size_t e = 0; e < valid_data.dim(1); ++e)
    num_invalid += !valid_data(boat_layer::composite, e);
}

void BoatData::populate_data(const std::string& source, const ArrayD& vel_in, const ArrayD& freq_in,
                             const std::string& coord_sys_in, const std::string& nav_ref_in,
                             int beam_filter_in, const std::string& bottom_mode_in,
                             const ArrayD& corr_in, const ArrayD& rssi_in) {
  raw_vel_mps = vel_in;
  // The screening works on the stored raw copy before the components are derived, so a repeated
  // value is missing both here and in a later change_coord_sys(), which starts again from
  // raw_vel_mps.
  if (source == source::kSonTek && nav_ref_in == nav_ref::kBT && raw_vel_mps.dim(0) == 4)
    screen_sontek_bt(raw_vel_mps);
  frequency_khz = freq_in;
  orig_coord_sys = coord_sys = coord_sys_in;
  nav_ref = nav_ref_in;
  beam_filter = beam_filter_in;
  bottom_mode = bottom_mode_in;
  // An empty array leaves the member as it was; it does not clear it.
  if (!corr_in.empty()) corr = corr_in;
  if (!rssi_in.empty()) rssi = rssi_in;

  const std::size_t n = raw_vel_mps.dim(1), rows = raw_vel_mps.dim(0);
  u_mps = ArrayD({n}, kNaN);
  v_mps = ArrayD({n}, kNaN);
  const bool bt = nav_ref == nav_ref::kBT;
  if (bt) {
    // The bottom moves past the instrument opposite to the boat.
    w_mps = ArrayD({n}, kNaN);
    d_mps = ArrayD({n}, kNaN);
    for (std::size_t e = 0; e < n; ++e) {
      if (rows > 0) u_mps[e] = -raw_vel_mps(0, e);
      if (rows > 1) v_mps[e] = -raw_vel_mps(1, e);
      if (rows > 2) w_mps[e] = raw_vel_mps(2, e);
      if (rows > 3) d_mps[e] = raw_vel_mps(3, e);
    }
  } else {
    // Other references carry no vertical or error velocity. One NaN stands in for the series, and
    // filter_threshold() reads ensembles past its end as NaN, which pass.
    w_mps = ArrayD({1}, kNaN);
    d_mps = ArrayD({1}, kNaN);
    for (std::size_t e = 0; e < n; ++e) {
      if (rows > 0) u_mps[e] = raw_vel_mps(0, e);
      if (rows > 1) v_mps[e] = raw_vel_mps(1, e);
    }
  }
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
  smooth_speed = smooth_upper_limit = smooth_lower_limit = ArrayD({n}, kNaN);

  // Layers start true so that a filter that never runs does not invalidate an ensemble through the
  // composite row.
  valid_data = ArrayB({boat_layer::count, n}, true);
  // Three beams are enough to solve for a velocity, so bottom track with one NaN among four rows
  // (present = 3) stays valid and with two NaN does not. Other references need both horizontal
  // components.
  const std::size_t needed = bt ? 3 : 2;
  for (std::size_t e = 0; e < n; ++e) {
    std::size_t present = 0;
    for (std::size_t r = 0; r < rows; ++r) present += !std::isnan(raw_vel_mps(r, e));
    valid_data(boat_layer::original, e) = present >= needed;
  }
  update_composite();
  processed_source.assign(n, "");
  for (std::size_t e = 0; e < n; ++e)
    processed_source[e] = valid_data(boat_layer::composite, e) ? nav_ref : "INT";
}

void BoatData::change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                                const InstrumentData& adcp) {
  const int o = coord_sys_rank(orig_coord_sys), target = coord_sys_rank(new_coord_sys);
  if (o == 0)
    throw CoordError("Coordinate system \"" + orig_coord_sys +
                     "\" of the bottom-track data cannot be processed.");
  if (target == 0)
    throw CoordError("Coordinate system \"" + new_coord_sys +
                     "\" is not one Vadora can transform to.");
  // The transformation only goes up in rank from the original system. A target of equal or lower
  // rank returns here and leaves the components untouched.
  if (target <= o) return;

  const std::size_t n = raw_vel_mps.dim(1);
  const TransformSetup setup(orig_coord_sys, new_coord_sys, adcp, raw_vel_mps.dim(0));
  const AttitudeSeries att(sensors);
  const bool riverray = adcp.model == adcp_model::kRiverRay;
  const bool four_rows = raw_vel_mps.dim(0) == 4;
  // Starting from raw_vel_mps keeps repeated calls from stacking rotations. It also overwrites
  // what change_heading() and sos_correction() did to u_mps and v_mps, so those have to come
  // afterwards.
  for (std::size_t e = 0; e < n; ++e) {
    const Vec4 raw =
        four_rows ? Vec4{raw_vel_mps(0, e), raw_vel_mps(1, e), raw_vel_mps(2, e), raw_vel_mps(3, e)}
                  : Vec4{kNaN, kNaN, kNaN, kNaN};
    const Vec4 earth = setup.transform(raw, att, e, riverray);
    u_mps[e] = -earth[0];
    v_mps[e] = -earth[1];
    w_mps[e] = earth[2];
    d_mps[e] = earth[3];
  }
  coord_sys = new_coord_sys;
  // The processed series is reset to the unfiltered components here, so filters and interpolation
  // have to run again before it is used.
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
}

void BoatData::change_heading(const ArrayD& heading_change) {
  auto rotate = [&](ArrayD& u, ArrayD& v) {
    for (std::size_t e = 0; e < u.size(); ++e) {
      auto [phi, rho] = cart2pol(u[e], v[e]);
      // Headings grow clockwise and polar angles counter-clockwise, hence the subtraction. A
      // velocity of (0, 1) has phi = 90 degrees; a heading change of +10 gives 80 degrees, about
      // (0.17, 0.98), with the speed unchanged.
      std::tie(u[e], v[e]) =
          pol2cart(phi - per_ensemble(heading_change, e) * std::numbers::pi / 180.0, rho);
    }
  };
  rotate(u_processed_mps, v_processed_mps);
  rotate(u_mps, v_mps);
}

// Scales the unprocessed components; the processed series takes the change up when
// apply_interpolation() next copies them.
void BoatData::sos_correction(const ArrayD& ratio) {
  for (std::size_t e = 0; e < u_mps.size(); ++e) {
    u_mps[e] *= per_ensemble(ratio, e);
    v_mps[e] *= per_ensemble(ratio, e);
  }
}

}  // namespace vadora

namespace vadora {

void BoatData::filter_diff_qual(const GPSData& gps, std::optional<double> setting) {
  if (setting) gps_diff_qual_filter = *setting;
  const std::size_t n = valid_data.dim(1);
  const bool vtg = nav_ref == nav_ref::kVTG;
  for (std::size_t e = 0; e < n; ++e) {
    // The HDOP layer is reset together with the quality layer, so filter_hdop() has to run after
    // this one for its rejections to stand. apply_gps_filter() keeps that order.
    valid_data(boat_layer::differential_quality, e) = valid_data(boat_layer::hdop, e) = true;
    const double q = e < gps.diff_qual_ens.size() ? gps.diff_qual_ens[e] : kNaN;
    if (std::isnan(q)) {
      valid_data(boat_layer::differential_quality, e) =
          vtg;  // VTG velocities need no position fix quality
    } else if (gps_diff_qual_filter == 1 || gps_diff_qual_filter == 2 ||
               gps_diff_qual_filter == 4) {
      // The setting is a minimum: with 2, qualities 2 and 4 pass and 1 fails. A setting other than
      // 1, 2 or 4 lets each ensemble that has a quality pass.
      valid_data(boat_layer::differential_quality, e) = q >= gps_diff_qual_filter;
    }
  }
  update_composite();
}

void BoatData::filter_altitude(const GPSData& gps, const std::string& setting,
                               std::optional<double> threshold) {
  if (!setting.empty()) gps_altitude_filter = setting;
  // A manual setting without a threshold keeps the stored limit, while the automatic setting
  // replaces it.
  if (gps_altitude_filter == setting::kManual && threshold) gps_altitude_filter_change = *threshold;
  if (gps_altitude_filter == setting::kAuto) gps_altitude_filter_change = 3.0;
  const std::size_t n = valid_data.dim(1);
  for (std::size_t e = 0; e < n; ++e) valid_data(boat_layer::altitude, e) = true;
  if (gps_altitude_filter != setting::kOff && gps.altitude_ens_m.size() >= n) {
    // The mean is taken over ensembles valid in the original layer, whatever other filters have
    // rejected, and it is computed once, without the repeated trimming of filter_hdop().
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t e = 0; e < n; ++e)
      if (valid_data(boat_layer::original, e) && !std::isnan(gps.altitude_ens_m[e])) {
        sum += gps.altitude_ens_m[e];
        ++count;
      }
    if (count > 0) {
      const double mean = sum / static_cast<double>(count);
      // With a mean of 102 m and a limit of 3 m, 98.5 is 3.5 away and fails while 104.9 passes. A
      // NaN altitude compares false and passes.
      for (std::size_t e = 0; e < n; ++e)
        if (std::abs(gps.altitude_ens_m[e] - mean) > gps_altitude_filter_change)
          valid_data(boat_layer::altitude, e) = false;
    }
  }
  update_composite();
}

void BoatData::filter_hdop(const GPSData& gps, const std::string& setting,
                           std::optional<double> max_threshold,
                           std::optional<double> change_threshold) {
  if (!setting.empty()) gps_HDOP_filter = setting;
  if (gps_HDOP_filter == setting::kManual) {
    if (max_threshold) gps_HDOP_filter_max = *max_threshold;
    if (change_threshold) gps_HDOP_filter_change = *change_threshold;
  } else if (gps_HDOP_filter == setting::kAuto) {
    gps_HDOP_filter_max = 4.0;
    gps_HDOP_filter_change = 3.0;
  }
  const std::size_t n = valid_data.dim(1);
  for (std::size_t e = 0; e < n; ++e) valid_data(boat_layer::hdop, e) = true;
  const ArrayD& hdop = gps.hdop_ens;
  // When no ensemble has an HDOP value there is nothing to judge, and the layer stays true
  // throughout.
  bool any = false;
  for (std::size_t e = 0; e < n && e < hdop.size(); ++e) any = any || !std::isnan(hdop[e]);
  if (any && gps_HDOP_filter != setting::kOff) {
    for (std::size_t e = 0; e < n; ++e)
      if (hdop[e] > gps_HDOP_filter_max) valid_data(boat_layer::hdop, e) = false;
    // Values above the maximum are gone before the first mean, so they cannot pull it. Each pass
    // then drops values far from the mean and averages the rest again until nothing is dropped.
    // Twenty values of 0.6 and one of 3.9 have a mean of 0.76; with a limit of 3.0 the 3.9 is 3.14
    // away and goes, and the next pass ends the loop.
    for (int iteration = 0; iteration < 100; ++iteration) {
      double sum = 0.0;
      std::size_t count = 0;
      for (std::size_t e = 0; e < n; ++e)
        if (valid_data(boat_layer::hdop, e) && !std::isnan(hdop[e])) {
          sum += hdop[e];
          ++count;
        }
      if (count == 0) break;
      const double mean = sum / static_cast<double>(count);
      bool added = false;
      for (std::size_t e = 0; e < n; ++e)
        if (valid_data(boat_layer::hdop, e) && std::abs(hdop[e] - mean) > gps_HDOP_filter_change) {
          valid_data(boat_layer::hdop, e) = false;
          added = true;
        }
      if (!added) break;
    }
  }
  update_composite();
}

}  // namespace vadora

namespace vadora {

namespace {

// A missing duration adds nothing, so that ensemble shares the time of the one before it.
// interpolate_composite() has to merge such equal times.
std::vector<double> running_time(const ArrayD& dur, std::size_t n) {
  std::vector<double> t(n, 0.0);
  double sum = 0.0;
  for (std::size_t e = 0; e < n; ++e) {
    if (e < dur.size() && !std::isnan(dur[e])) sum += dur[e];
    t[e] = sum;
  }
  return t;
}

}  // namespace

void BoatData::apply_interpolation(const ArrayD& dur, const std::string& method) {
  if (!method.empty()) interpolate = method;
  const std::size_t n = u_mps.size();
  if (n == 0 || valid_data.dim(1) != n) return;
  // Earlier fills are discarded first: invalid ensembles become NaN even where u_mps holds a
  // value, so a branch that cannot fill a gap leaves it visibly empty.
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
  for (std::size_t e = 0; e < n; ++e)
    if (!valid_data(boat_layer::composite, e)) u_processed_mps[e] = v_processed_mps[e] = kNaN;
  ArrayD& u = u_processed_mps;
  ArrayD& v = v_processed_mps;
  if (interpolate == interp::kExpandedT) {
    // Going backwards lets a whole gap take the velocity that follows it: with 3 and 4 invalid, 4
    // copies 5 and then 3 copies 4. The walk starts at n - 2, so a gap reaching the last ensemble
    // stays NaN.
    for (std::size_t e = n - 1; e-- > 0;)
      if (!valid_data(boat_layer::composite, e)) u[e] = u[e + 1], v[e] = v[e + 1];
  } else if (interpolate == interp::kNext) {
    // Each gap takes the next valid velocity.
    for (std::size_t e = n; e-- > 1;)
      if (!valid_data(boat_layer::composite, e - 1)) u[e - 1] = u[e], v[e - 1] = v[e];
  } else if (interpolate == interp::kHoldLast || interpolate == interp::kHold9) {
    const std::size_t limit = interpolate == interp::kHold9 ? 9 : n;
    std::size_t run = 0;
    // Each ensemble copies its already filled predecessor, which carries the last valid velocity
    // forward. With a limit of 9 the tenth and later ensembles of a gap stay NaN, as does a gap at
    // the very start, which has nothing to copy.
    for (std::size_t e = 1; e < n; ++e) {
      if (valid_data(boat_layer::composite, e)) {
        run = 0;
        continue;
      }
      if (++run <= limit) u[e] = u[e - 1], v[e] = v[e - 1];
    }
  } else if (interpolate == interp::kLinear || interpolate == interp::kSmooth) {
    const std::vector<double> t = running_time(dur, n);
    std::vector<double> ts, us, vs;
    std::size_t with_u = 0;
    for (std::size_t e = 0; e < n; ++e) {
      with_u += !std::isnan(u_mps[e]);
      if (valid_data(boat_layer::composite, e) && !std::isnan(u_mps[e]))
        ts.push_back(t[e]), us.push_back(u_mps[e]), vs.push_back(v_mps[e]);
    }
    if (interpolate == interp::kLinear) {
      // A line needs two support points; with fewer the gaps stay NaN.
      if (with_u > 1 && ts.size() > 1)
        for (std::size_t e = 0; e < n; ++e)
          if (!valid_data(boat_layer::composite, e))
            u[e] = interp1(ts, us, t[e], false), v[e] = interp1(ts, vs, t[e], false);
    } else if (ts.size() >= 3) {
      // A local quadratic needs three points: with fewer, its minimum-norm solution is not a
      // velocity (it decays towards 0 away from the points), so gaps stay empty.
      std::vector<double> uu(u.begin(), u.end()), vv(v.begin(), v.end());
      // The smooth curve is fitted to the series with its gaps still NaN, and its values go only
      // into those gaps, so valid velocities stay as measured.
      const std::vector<double> su = rloess(t, uu, 10), sv = rloess(t, vv, 10);
      for (std::size_t e = 0; e < n; ++e) {
        if (std::isnan(u[e])) u[e] = su[e];
        if (std::isnan(v[e])) v[e] = sv[e];
      }
    }
  }
}

// Takes over a finished series and translates its source codes to text; a code outside 0 to 3
// becomes "INV". The validity layers and u_mps and v_mps are not touched, so a later
// apply_interpolation() would undo this.
void BoatData::apply_composite(const ArrayD& uc, const ArrayD& vc, const std::vector<int>& source) {
  u_processed_mps = uc;
  v_processed_mps = vc;
  processed_source.assign(source.size(), "INV");
  for (std::size_t e = 0; e < source.size(); ++e) {
    switch (source[e]) {
      case 1:
        processed_source[e] = "BT";
        break;
      case 2:
        processed_source[e] = "GGA";
        break;
      case 3:
        processed_source[e] = "VTG";
        break;
      case 0:
        processed_source[e] = "INT";
        break;
      default:
        processed_source[e] = "INV";
        break;
    }
  }
}

void BoatData::interpolate_composite(const ArrayD& dur) {
  const std::size_t n = u_processed_mps.size();
  std::vector<std::size_t> have;
  for (std::size_t e = 0; e < n; ++e)
    if (!std::isnan(u_processed_mps[e])) have.push_back(e);
  // With fewer than two velocities there is no line to draw, and the series keeps its gaps.
  if (have.size() < 2) return;
  const std::vector<double> t = running_time(dur, n);
  // Points of equal time are one point at the mean of their values.
  std::vector<double> ts, us, vs;
  // Two points at one time would give a segment of zero length. Velocities 1.0 and 1.4 at t = 2
  // and 2.0 at t = 3 become the points (2, 1.2) and (3, 2.0).
  for (std::size_t i = 0; i < have.size();) {
    std::size_t j = i + 1;
    while (j < have.size() && t[have[j]] == t[have[i]]) ++j;
    double su = 0, sv = 0;
    std::size_t cu = 0, cv = 0;
    for (std::size_t k = i; k < j; ++k) {
      const std::size_t e = have[k];
      // `have` was selected by u alone, so v needs its own NaN test and count.
      if (!std::isnan(u_processed_mps[e])) su += u_processed_mps[e], ++cu;
      if (!std::isnan(v_processed_mps[e])) sv += v_processed_mps[e], ++cv;
    }
    ts.push_back(t[have[i]]);
    us.push_back(cu ? su / static_cast<double>(cu) : kNaN);
    vs.push_back(cv ? sv / static_cast<double>(cv) : kNaN);
    i = j;
  }
  // Valid ensembles are rewritten too, so those that shared a time take the averaged velocity of
  // that time.
  for (std::size_t e = 0; e < n; ++e) {
    u_processed_mps[e] = interp1(ts, us, t[e], true);
    v_processed_mps[e] = interp1(ts, vs, t[e], true);
  }
}

}  // namespace vadora

namespace vadora {

namespace {

// Frequency of each ensemble as text (kHz truncated), the key of the automatic thresholds.
std::string frequency_text(double f) {
  // Truncation puts 614.4 and 614 under one key. NaN gets a key of its own because converting it
  // to an integer is undefined.
  return std::isnan(f) ? std::string("nan") : std::to_string(static_cast<long long>(std::trunc(f)));
}

}  // namespace

void BoatData::filter_beam(int setting) {
  beam_filter = setting;
  const std::size_t n = raw_vel_mps.dim(1), rows = raw_vel_mps.dim(0);
  auto present = [&](std::size_t e) {
    std::size_t c = 0;
    for (std::size_t r = 0; r < rows; ++r) c += !std::isnan(raw_vel_mps(r, e));
    return c;
  };
  if (setting == 3 || setting == 4) {
    for (std::size_t e = 0; e < n; ++e)
      valid_data(boat_layer::beam, e) = present(e) >= static_cast<std::size_t>(setting);
  } else if (setting == -1) {
    std::vector<std::size_t> three_beam;
    for (std::size_t e = 0; e < n; ++e) {
      const std::size_t p = present(e);
      // Three-beam ensembles start as invalid, so that the neighbour search below does not lean on
      // one that has not been judged yet.
      valid_data(boat_layer::beam, e) = p >= 4;
      if (p == 3) three_beam.push_back(e);
    }
    // Ascending order matters: a three-beam ensemble accepted here becomes a possible `before`
    // neighbour for later ones, while `after` can only be one with four beams.
    for (std::size_t i : three_beam) {
      if (i < 2) continue;  // the first two ensembles have no reliable neighbours
      std::ptrdiff_t before = -1, after = -1;
      for (std::size_t k = i; k-- > 0;)
        if (valid_data(boat_layer::beam, k)) {
          before = static_cast<std::ptrdiff_t>(k);
          break;
        }
      for (std::size_t k = i + 1; k < n; ++k)
        if (valid_data(boat_layer::beam, k)) {
          after = static_cast<std::ptrdiff_t>(k);
          break;
        }
      // The default of 1.0 exceeds the 0.5 limit, so an ensemble without a valid neighbour on both
      // sides is rejected.
      double ru = 1.0, rv = 1.0;
      if (before >= 0 && after >= 0) {
        const auto b = static_cast<std::size_t>(before), a = static_cast<std::size_t>(after);
        ru = u_mps[i] / ((u_mps[b] + u_mps[a]) / 2.0) - 1.0;
        rv = v_mps[i] / ((v_mps[b] + v_mps[a]) / 2.0) - 1.0;
      }
      // Both components must differ from the neighbours' mean by more than half. For u, 1.8
      // against a mean of 1.1 gives 0.64; for v, 0.5 against 0.4 gives 0.25, so the ensemble is
      // kept.
      valid_data(boat_layer::beam, i) = !(std::abs(ru) > 0.5 && std::abs(rv) > 0.5);
    }
  }
  update_composite();
}

std::pair<double, double> BoatData::iqr_filter(std::vector<double> data, double multiplier,
                                               double minimum_window) {
  std::erase_if(data, [](double x) { return std::isnan(x); });
  // NaN limits compare false with any velocity, so a group without data rejects nothing.
  if (data.empty()) return {kNaN, kNaN};
  double upper = kNaN, lower = kNaN;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    const double q = iqr(data);
    // The minimum keeps the limits from closing in on very uniform data: with a multiplier of 5, a
    // range of 0.01 and a minimum of 0.1, the window is 0.1 and not 0.05.
    const double window = std::max(multiplier * q, minimum_window);
    const double median = nanmedian(data);
    upper = median + window;
    lower = median - window;
    std::vector<double> kept;
    for (double v : data)
      if (v >= lower && v <= upper) kept.push_back(v);
    // Trimming repeats until the interquartile range stops changing. If nothing is kept the change
    // counts as zero, which ends the loop before iqr() would see an empty set.
    const double change = kept.empty() ? 0.0 : iqr(kept) - q;
    data = std::move(kept);
    if (change == 0.0) break;
  }
  return {upper, lower};
}

// Shared by the error and vertical velocity filters, which pass their own layer, values and
// thresholds. The row is first set true, so a setting that is neither manual nor automatic
// switches the filter off.
void BoatData::filter_threshold(std::size_t row, const ArrayD& values, const std::string& setting,
                                std::optional<double> threshold, FilterThreshold& thresholds,
                                const ClassThresholds& meas) {
  const std::size_t n = valid_data.dim(1);
  for (std::size_t e = 0; e < n; ++e) valid_data(row, e) = true;
  auto value_at = [&](std::size_t e) { return e < values.size() ? values[e] : kNaN; };
  auto freq_at = [&](std::size_t e) {
    return frequency_text(e < frequency_khz.size() ? frequency_khz[e] : kNaN);
  };
  if (setting == setting::kManual) {
    if (threshold) thresholds.set_value(*threshold);
    // The limits are symmetric about zero and the sign of the threshold is ignored. With no value
    // given or stored, t is NaN and nothing is rejected.
    const double t = thresholds.value_mps ? std::abs(*thresholds.value_mps) : kNaN;
    for (std::size_t e = 0; e < n; ++e) {
      const double v = value_at(e);
      if (v > t || v < -t) valid_data(row, e) = false;
    }
  } else if (setting == setting::kAuto) {
    ClassThresholds table;
    // Thresholds of the measurement are used as they are and are not written to `thresholds`,
    // which records only limits derived from this transect's own data.
    if (use_measurement_thresholds) {
      table = meas;
    } else {
      std::map<std::string, std::vector<double>> by_freq;
      // Noise depends on the acoustic frequency, so a transect that switches frequency gets
      // separate limits for each; a common set would be too wide for one and too tight for
      // another.
      for (std::size_t e = 0; e < n; ++e) by_freq[freq_at(e)].push_back(value_at(e));
      for (const auto& [f, v] : by_freq) {
        const auto [up, low] = iqr_filter(v);
        table[f] = {up, low};
      }
      thresholds.set_table(table);
    }
    for (std::size_t e = 0; e < n; ++e) {
      const auto it = table.find(freq_at(e));
      // A frequency absent from the table, possible with thresholds of the measurement, has no
      // limits, and its ensembles pass.
      if (it == table.end()) continue;
      const double v = value_at(e);
      if (v > it->second.upper_mps || v < it->second.lower_mps) valid_data(row, e) = false;
    }
  }
  update_composite();
}

void BoatData::filter_diff_vel(const std::string& setting, std::optional<double> threshold) {
  d_filter = setting;
  filter_threshold(boat_layer::error_velocity, d_mps, setting, threshold, d_filter_thresholds,
                   d_meas_thresholds);
}

void BoatData::filter_vert_vel(const std::string& setting, std::optional<double> threshold) {
  w_filter = setting;
  filter_threshold(boat_layer::vertical_velocity, w_mps, setting, threshold, w_filter_thresholds,
                   w_meas_thresholds);
}

std::vector<double> BoatData::run_std_trim(int half_width, std::span<const double> data) {
  const std::size_t n = data.size();
  std::size_t w = static_cast<std::size_t>(std::max(half_width, 0));
  // A series of fewer than 20 ensembles takes half its length as the half width, whatever the
  // caller asked for.
  if (n < 20) w = n / 2;
  std::vector<double> out(n, kNaN), sample;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [lo, hi] = running_window(i, n, w);
    // The ensemble itself is left out of its sample, so that a spike does not widen the limits it
    // is tested against.
    sample.clear();
    for (std::size_t j = lo; j <= hi; ++j)
      if (j != i) sample.push_back(data[j]);
    // Sorted with NaN last; drop the smallest and the largest (or a NaN).
    std::sort(sample.begin(), sample.end(), [](double a, double b) {
      if (std::isnan(a)) return false;
      if (std::isnan(b)) return true;
      return a < b;
    });
    if (sample.size() < 2) continue;
    double sum = 0.0, sum2 = 0.0;
    std::size_t c = 0;
    for (std::size_t k = 1; k + 1 < sample.size(); ++k)
      if (!std::isnan(sample[k])) sum += sample[k], ++c;
    // A spread needs two values. Otherwise the result stays NaN, and so do the limits built on it,
    // which then mark nothing.
    if (c < 2) continue;
    const double mean = sum / static_cast<double>(c);
    for (std::size_t k = 1; k + 1 < sample.size(); ++k)
      if (!std::isnan(sample[k])) sum2 += (sample[k] - mean) * (sample[k] - mean);
    // For neighbours 1, 2, 3, 4 and 90 the ends are dropped, leaving 2, 3 and 4: mean 3, squares
    // summing to 2, and a deviation of sqrt(2 / 2) = 1.
    out[i] = std::sqrt(sum2 / static_cast<double>(c - 1));
  }
  return out;
}

BoatData::SpeedSmooth BoatData::smooth_speed_limits(const std::vector<double>& t,
                                                    const std::vector<double>& speed) {
  const std::size_t n = speed.size();
  SpeedSmooth out;
  // The curve is fitted once to all speeds, outliers included; the passes below change only the
  // spread around it.
  out.curve = rloess(t, speed, 10);
  out.upper.assign(n, kNaN);
  out.lower.assign(n, kNaN);
  out.marked.assign(n, false);
  std::vector<double> resid(n);
  for (std::size_t e = 0; e < n; ++e) resid[e] = speed[e] - out.curve[e];
  // Residuals of marked ensembles become NaN, so the next pass measures the spread without them
  // and the limits can tighten. With a curve of 1.0 and a deviation of 0.05 the limits are 0.55
  // and 1.45.
  for (int pass = 0; pass < 3; ++pass) {
    const std::vector<double> s = run_std_trim(10, resid);
    // Marks start afresh in each pass. Ensembles marked before can be marked again because the
    // test uses their speed, not the residual that was set to NaN.
    std::fill(out.marked.begin(), out.marked.end(), false);
    for (std::size_t e = 0; e < n; ++e) {
      out.upper[e] = out.curve[e] + 9.0 * s[e];
      out.lower[e] = out.curve[e] - 9.0 * s[e];
      if (speed[e] > out.upper[e] || speed[e] < out.lower[e]) {
        out.marked[e] = true;
        resid[e] = kNaN;
      }
    }
  }
  return out;
}

void BoatData::filter_smooth(const ArrayD& dur, const std::string& setting) {
  smooth_filter = setting;
  const std::size_t n = valid_data.dim(1);
  for (std::size_t e = 0; e < n; ++e) valid_data(boat_layer::smooth, e) = true;
  // With the filter off the three series stay NaN, so no curve or limits of an earlier run remain.
  smooth_speed = smooth_upper_limit = smooth_lower_limit = ArrayD({n}, kNaN);
  if (setting == setting::kOn && n > 0) {
    std::vector<double> t(n), speed(n);
    double sum = 0.0;
    for (std::size_t e = 0; e < n; ++e) {
      if (e < dur.size() && !std::isnan(dur[e])) sum += dur[e];
      t[e] = sum;
      // The speed comes from the unprocessed components, so ensembles rejected by other filters
      // still shape the curve, while filled values do not.
      speed[e] = std::hypot(u_mps[e], v_mps[e]);
    }
    const SpeedSmooth sm = smooth_speed_limits(t, speed);
    for (std::size_t e = 0; e < n; ++e) {
      smooth_speed[e] = sm.curve[e];
      smooth_upper_limit[e] = sm.upper[e];
      smooth_lower_limit[e] = sm.lower[e];
      // Ensembles without an original velocity are already invalid in that layer and are not
      // counted against this one.
      if (sm.marked[e] && valid_data(boat_layer::original, e))
        valid_data(boat_layer::smooth, e) = false;
    }
  }
  update_composite();
}

void BoatData::apply_filter(const ArrayD& dur, const BtFilterSettings& s) {
  // With any setting given, just the named filters run and the other layers keep their earlier
  // result. With none, all four run again with the stored settings, as is needed once the
  // velocities have changed.
  if (s.any()) {
    if (s.beam) filter_beam(*s.beam);
    if (s.difference) filter_diff_vel(*s.difference, s.difference_threshold);
    if (s.vertical) filter_vert_vel(*s.vertical, s.vertical_threshold);
    if (s.other) filter_smooth(dur, *s.other ? "On" : "Off");
  } else {
    filter_beam(beam_filter);
    filter_diff_vel(d_filter,
                    d_filter == setting::kManual ? d_filter_thresholds.value_mps : std::nullopt);
    filter_vert_vel(w_filter,
                    w_filter == setting::kManual ? w_filter_thresholds.value_mps : std::nullopt);
    filter_smooth(dur, smooth_filter);
  }
  // Interpolation comes last because it reads the composite row that the filters have just
  // updated.
  apply_interpolation(dur);
}

void BoatData::apply_gps_filter(const GPSData& gps, const ArrayD& dur, const GpsFilterSettings& s) {
  const bool gga = nav_ref == nav_ref::kGGA;
  if (s.any()) {
    // Outside GGA the minimum quality is fixed at 1, whatever the caller asked for, and
    // filter_diff_qual() stores that value.
    if (s.differential) filter_diff_qual(gps, gga ? *s.differential : 1.0);
    // The altitude limit is applied to GGA alone; for another reference the request is ignored.
    if (s.altitude && gga) filter_altitude(gps, *s.altitude, s.altitude_threshold);
    if (s.hdop) filter_hdop(gps, *s.hdop, s.hdop_max_threshold, s.hdop_change_threshold);
    if (s.other) filter_smooth(dur, *s.other ? "On" : "Off");
  } else {
    // The stored settings are passed back in, so this branch repeats the last choice on the
    // present data. The HDOP filter again follows the quality filter, which resets its layer.
    filter_diff_qual(gps, gga ? gps_diff_qual_filter : 1.0);
    if (gga) filter_altitude(gps, gps_altitude_filter, gps_altitude_filter_change);
    filter_hdop(gps, gps_HDOP_filter, gps_HDOP_filter_max, gps_HDOP_filter_change);
    filter_smooth(dur, smooth_filter);
  }
  apply_interpolation(dur);
}

}  // namespace vadora
