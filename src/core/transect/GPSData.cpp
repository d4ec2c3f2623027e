/*
 * Turns the GGA and VTG sentences of each ensemble into one position and two boat velocities per
 * ensemble. Loading copies the raw samples, blanks unusable ones with NaN and then runs the GGA
 * and VTG reductions, which can be run again later with other methods because they read the stored
 * raw arrays and leave them unchanged. The GGA path picks or averages a fix per ensemble and
 * differences successive positions over time; the VTG path converts course and speed to vectors
 * before it picks or averages. NaN marks a missing value throughout, and a sentence index of -1
 * means none was found.
 */
#include "transect/GPSData.h"

#include <GeographicLib/UTMUPS.hpp>
#include <cmath>
#include <limits>
#include <numbers>

#include "io/Gps2.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

// Index of the sentence nearest the ping in row e: the first whose |delta time| is the smallest.
std::ptrdiff_t mindt_index(const ArrayD& delta, std::size_t e) {
  // Stays -1 when the row holds no usable time; value_at turns that into NaN.
  std::ptrdiff_t best = -1;
  double best_dt = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < delta.dim(1); ++k) {
    const double d = std::abs(delta(e, k));
    // The strict comparison keeps the earlier sentence on a tie: deltas of -0.3, 0.1 and -0.1 s
    // give index 1.
    if (!std::isnan(d) && d < best_dt) {
      best_dt = d;
      best = static_cast<std::ptrdiff_t>(k);
    }
  }
  return best;
}

// Index of the last valid sentence (latitude present) in row e.
std::ptrdiff_t last_valid_index(const ArrayD& lat, std::size_t e) {
  // The unsigned counter is tested before it is decremented, so the loop ends after index 0 and
  // does not wrap, also when there are no columns.
  for (std::size_t k = lat.dim(1); k-- > 0;)
    if (!std::isnan(lat(e, k))) return static_cast<std::ptrdiff_t>(k);
  return -1;
}

// Accepts the -1 of the index searches and an index past the last column, so callers need no check
// of their own.
double value_at(const ArrayD& a, std::size_t e, std::ptrdiff_t k) {
  return k < 0 || static_cast<std::size_t>(k) >= a.dim(1) ? kNaN
                                                          : a(e, static_cast<std::size_t>(k));
}

// The mean of the values present; a row of NaN gives NaN and not a division by zero.
double nanmean_row(const ArrayD& a, std::size_t e) {
  double s = 0.0;
  std::size_t n = 0;
  for (std::size_t k = 0; k < a.dim(1); ++k)
    if (!std::isnan(a(e, k))) {
      s += a(e, k);
      ++n;
    }
  return n ? s / static_cast<double>(n) : kNaN;
}

bool any_value(const ArrayD& a) {
  for (double v : a)
    if (!std::isnan(v)) return true;
  return false;
}

// Gives an absent optional series the shape of its main series, so that later code can index them
// together.
ArrayD or_nans(const ArrayD& a, const std::vector<std::size_t>& shape) {
  return a.empty() ? ArrayD(shape, kNaN) : a;
}

}  // namespace

GPSData::Raw GPSData::raw_from_pd0(const Gps2& g) {
  Raw raw;
  raw.gga_utc = g.utc.dense();
  raw.gga_lat_deg = g.lat_deg.dense();
  raw.gga_lon_deg = g.lon_deg.dense();
  for (std::size_t k = 0; k < raw.gga_lat_deg.dim(1); ++k)
    for (std::size_t e = 0; e < raw.gga_lat_deg.dim(0); ++e) {
      // The sign comes from the hemisphere letter alone: 33.5 with "S" becomes -33.5. A missing
      // latitude or longitude stays NaN when negated.
      if (g.lat_ref(e, k) == "S") raw.gga_lat_deg(e, k) = -raw.gga_lat_deg(e, k);
      if (g.lon_ref(e, k) == "W") raw.gga_lon_deg(e, k) = -raw.gga_lon_deg(e, k);
    }
  raw.gga_alt_m = g.alt.dense();
  raw.gga_diff = g.corr_qual.dense();
  raw.gga_hdop = g.hdop.dense();
  raw.gga_num_sats = g.num_sats.dense();
  raw.gga_delta_time_sec = g.gga_delta_time.dense();
  raw.vtg_course_deg = g.course_true.dense();
  // km/h to m/s, 1 / 3.6: 36 km/h gives about 10 m/s.
  raw.vtg_speed_mps = map(g.speed_kph.dense(), [](double v) { return v * 0.2777778; });
  raw.vtg_delta_time_sec = g.vtg_delta_time.dense();
  raw.vtg_mode_indicator = g.mode_indicator.dense();
  return raw;
}

// Splits the digits of hhmmss.ss: 123456.5 gives 12 * 3600 + 34 * 60 + 56.5 = 45296.5 s.
double GPSData::utc_to_seconds(double utc) {
  return std::floor(utc / 10000.0) * 3600.0 + std::floor(std::fmod(utc, 10000.0) / 100.0) * 60.0 +
         std::fmod(utc, 100.0);
}

void GPSData::populate_data(const Raw& raw, const std::string& gga_p_method,
                            const std::string& gga_v_method, const std::string& vtg_method) {
  // The latitude array sets the shape for the other GGA series, and the speed array does so for
  // VTG below.
  const std::vector<std::size_t> gga_shape = raw.gga_lat_deg.shape();
  raw_gga_lat_deg = raw.gga_lat_deg;
  raw_gga_lon_deg = raw.gga_lon_deg;
  raw_gga_altitude_m = or_nans(raw.gga_alt_m, gga_shape);
  raw_gga_differential = or_nans(raw.gga_diff, gga_shape);
  raw_gga_hdop = or_nans(raw.gga_hdop, gga_shape);
  raw_gga_num_sats = or_nans(raw.gga_num_sats, gga_shape);
  raw_gga_utc = or_nans(raw.gga_utc, gga_shape);
  raw_gga_delta_time = or_nans(raw.gga_delta_time_sec, gga_shape);
  raw_gga_serial_time =
      map(raw_gga_utc, [](double u) { return std::isnan(u) ? kNaN : utc_to_seconds(u); });

  // A fix at exactly 0, 0, of quality below 1, or off the globe is no position. (Some recordings
  // carry navigation blocks filled from uninitialised buffers: latitudes of 1e252 and the like.)
  for (std::size_t i = 0; i < raw_gga_lat_deg.size(); ++i) {
    const double lat = raw_gga_lat_deg[i], lon = raw_gga_lon_deg[i];
    const bool zero = lat == 0.0 && lon == 0.0;
    const bool off_globe = std::abs(lat) > 90.0 || std::abs(lon) > 180.0;
    // NaN < 1.0 is false, so a missing fix quality needs its own test; it rejects the fix just as
    // quality 0 does. The whole sentence is blanked, so that no altitude or satellite count
    // outlives its position. The raw UTC text value and the arrival delta are kept.
    if (zero || off_globe || raw_gga_differential[i] < 1.0 || std::isnan(raw_gga_differential[i])) {
      for (ArrayD* a :
           {&raw_gga_lat_deg, &raw_gga_lon_deg, &raw_gga_altitude_m, &raw_gga_differential,
            &raw_gga_hdop, &raw_gga_num_sats, &raw_gga_serial_time})
        (*a)[i] = kNaN;
    }
  }

  raw_vtg_course_deg = raw.vtg_course_deg;
  raw_vtg_speed_mps = raw.vtg_speed_mps;
  const std::vector<std::size_t> vtg_shape = raw.vtg_speed_mps.shape();
  raw_vtg_delta_time = or_nans(raw.vtg_delta_time_sec, vtg_shape);
  raw_vtg_mode_indicator =
      raw.vtg_mode_indicator.empty() ? Array<ShortText>(vtg_shape) : raw.vtg_mode_indicator;
  // Both must be zero: a course of 0 with a speed is a boat heading due north, and stays.
  for (std::size_t i = 0; i < raw_vtg_speed_mps.size(); ++i)
    if (raw_vtg_course_deg[i] == 0.0 && raw_vtg_speed_mps[i] == 0.0)
      raw_vtg_course_deg[i] = raw_vtg_speed_mps[i] = kNaN;

  ext_gga_utc = raw.ext_gga_utc;
  ext_gga_serial_time =
      map(ext_gga_utc, [](double u) { return std::isnan(u) ? kNaN : utc_to_seconds(u); });
  ext_gga_lat_deg = raw.ext_gga_lat_deg;
  ext_gga_lon_deg = raw.ext_gga_lon_deg;
  ext_gga_altitude_m = raw.ext_gga_alt_m;
  ext_gga_differential = raw.ext_gga_diff;
  ext_gga_hdop = raw.ext_gga_hdop;
  ext_gga_num_sats = raw.ext_gga_num_sats;
  ext_vtg_course_deg = raw.ext_vtg_course_deg;
  ext_vtg_speed_mps = raw.ext_vtg_speed_mps;
  gga_position_method = gga_p_method;
  gga_velocity_method = gga_v_method;
  vtg_velocity_method = vtg_method;

  // Without one usable raw value the reduction is skipped and its per-ensemble arrays are left as
  // they were, empty on a new object. The methods are stored above because both calls use them
  // through their empty default arguments.
  if (any_value(raw_gga_lat_deg)) process_gga();
  if (any_value(raw_vtg_speed_mps)) process_vtg();
}

// Position and velocity have separate methods, so the fix used for the velocity may differ from
// the one reported as the ensemble's position. A non-empty setting is stored and so applies to
// later calls too.
void GPSData::process_gga(const std::string& p_setting, const std::string& v_setting) {
  if (!p_setting.empty()) gga_position_method = p_setting;
  if (!v_setting.empty()) gga_velocity_method = v_setting;
  const std::size_t n = raw_gga_lat_deg.dim(0);

  // Position per ensemble
  gga_lat_ens_deg = ArrayD({n}, kNaN);
  gga_lon_ens_deg = ArrayD({n}, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    // A method not handled here, such as "Average", leaves -1 and gives NaN for the position.
    std::ptrdiff_t k = -1;
    if (gga_position_method == gps_method::kExternal) {
      // The external series can be empty or shorter than the raw rows, hence the bounds check.
      gga_lat_ens_deg[e] = e < ext_gga_lat_deg.size() ? ext_gga_lat_deg[e] : kNaN;
      gga_lon_ens_deg[e] = e < ext_gga_lon_deg.size() ? ext_gga_lon_deg[e] : kNaN;
      continue;
    }
    if (gga_position_method == gps_method::kEnd)
      k = last_valid_index(raw_gga_lat_deg, e);
    else if (gga_position_method == gps_method::kFirst)
      k = 0;
    else if (gga_position_method == gps_method::kMindt)
      k = mindt_index(raw_gga_delta_time, e);
    gga_lat_ens_deg[e] = value_at(raw_gga_lat_deg, e, k);
    gga_lon_ens_deg[e] = value_at(raw_gga_lon_deg, e, k);
  }
  utm_ens_m = compute_utm(gga_lat_ens_deg, gga_lon_ens_deg);

  // Values for the velocity
  ArrayD lat({n}, kNaN), lon({n}, kNaN);
  gga_serial_time_ens = ArrayD({n}, kNaN);
  altitude_ens_m = diff_qual_ens = hdop_ens = num_sats_ens = ArrayD({n}, kNaN);
  struct Pair {
    const ArrayD* raw;
    const ArrayD* ext;
    ArrayD* out;
    bool whole;
  };
  // Each row links a raw series, its external counterpart and the output, so that one loop applies
  // the chosen method to all of them alike. The last flag marks values that are rounded down after
  // averaging.
  const Pair pairs[] = {{&raw_gga_lat_deg, &ext_gga_lat_deg, &lat, false},
                        {&raw_gga_lon_deg, &ext_gga_lon_deg, &lon, false},
                        {&raw_gga_serial_time, &ext_gga_serial_time, &gga_serial_time_ens, false},
                        {&raw_gga_altitude_m, &ext_gga_altitude_m, &altitude_ens_m, false},
                        {&raw_gga_differential, &ext_gga_differential, &diff_qual_ens, true},
                        {&raw_gga_hdop, &ext_gga_hdop, &hdop_ens, false},
                        {&raw_gga_num_sats, &ext_gga_num_sats, &num_sats_ens, true}};
  for (std::size_t e = 0; e < n; ++e) {
    // The index is found once per ensemble and used for each series, so position, time and quality
    // come from the same sentence.
    std::ptrdiff_t k = -1;
    if (gga_velocity_method == gps_method::kEnd)
      k = last_valid_index(raw_gga_lat_deg, e);
    else if (gga_velocity_method == gps_method::kFirst)
      k = 0;
    else if (gga_velocity_method == gps_method::kMindt)
      k = mindt_index(raw_gga_delta_time, e);
    for (const Pair& p : pairs) {
      if (gga_velocity_method == gps_method::kExternal)
        (*p.out)[e] = e < p.ext->size() ? (*p.ext)[e] : kNaN;
      else if (gga_velocity_method == gps_method::kAverage) {
        // Each series is averaged over its own values present. Fix qualities 2, 2 and 1 average
        // 1.67 and are stored as 1; floor leaves NaN as NaN.
        const double m = nanmean_row(*p.raw, e);
        (*p.out)[e] = p.whole ? std::floor(m) : m;  // counts and fix quality stay whole numbers
      } else
        (*p.out)[e] = value_at(*p.raw, e, k);
    }
  }
  // The projected coordinates serve only as a test here: ensembles whose position could not be
  // projected are left out of the velocity, which itself works on degrees.
  std::vector<std::size_t> idx;
  const ArrayD utm_v = compute_utm(lat, lon);
  for (std::size_t e = 0; e < n; ++e)
    if (!std::isnan(utm_v(0, e))) idx.push_back(e);
  gga_velocity_ens_mps = gga2_vel_trdi(lat, lon, gga_serial_time_ens, idx);
}

ArrayD GPSData::compute_utm(const ArrayD& lat_in, const ArrayD& lon_in) {
  const std::size_t n = lat_in.size();
  ArrayD utm({2, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    const double lat = lat_in[e], lon = lon_in[e];
    // 0, 0 is the receiver's "no fix"; a position on the equator or the prime meridian alone is
    // a real one.
    if (std::isnan(lat) || std::isnan(lon) || (lat == 0.0 && lon == 0.0)) continue;
    // Catches out-of-range latitudes before the projection is called; other inputs it refuses end
    // in the catch block.
    if (std::abs(lat) > 90.0) continue;
    try {
      int zone;
      bool north;
      double x, y;
      GeographicLib::UTMUPS::Forward(lat, lon, zone, north, x, y);
      // Forward returns easting in x and northing in y, while row 0 holds the northing, so the two
      // are swapped here.
      utm(0, e) = y;
      utm(1, e) = x;
    } catch (const std::exception&) {
      // Outside the projection's domain: no position.
    }
  }
  return utm;
}

ArrayD GPSData::gga2_vel_trdi(const ArrayD& lat, const ArrayD& lon, const ArrayD& t,
                              const std::vector<std::size_t>& idx) {
  const std::size_t n = lat.size();
  ArrayD vel({2, n}, kNaN);
  // A velocity needs two positions; with fewer, the result is all NaN.
  if (idx.size() < 2) return vel;
  const double k =
      6378137.0 * std::numbers::pi / 180.0;  // metres per degree of the equatorial radius
  const double f = 0.0033528106647474805;    // WGS-84 flattening
  for (std::size_t i = 1; i < idx.size(); ++i) {
    // Neighbours in the index list, not in ensemble number: with positions at 3 and 6 only,
    // ensemble 6 gets the mean velocity since 3, while 4 and 5 stay NaN. The list must be in
    // ascending order.
    const std::size_t a = idx[i - 1], b = idx[i];
    const double phi = (lat[a] + lat[b]) / 2.0 * std::numbers::pi / 180.0;
    const double s2 = std::sin(phi) * std::sin(phi);
    // Metres per degree, to first order in the flattening. At 45 degrees s2 is 0.5, giving about
    // 111506 m for east, before the cosine that narrows the meridians, and 111133 m for north.
    const double r_east = k * (1.0 + f * s2);
    const double r_north = k * (1.0 - 2.0 * f + 3.0 * f * s2);
    const double dx = r_east * (lon[b] - lon[a]) * std::cos(phi);
    const double dy = r_north * (lat[b] - lat[a]);
    double dt = t[b] - t[a];
    // From 86399.5 to 0.5 s the difference is -86399, which becomes 1 s. The half-day threshold
    // leaves smaller backward steps negative, and the next test drops them.
    if (dt < -43200.0) dt += 86400.0;  // times are seconds past midnight: a pass through midnight
    // Also false for a NaN time, so such an ensemble keeps its NaN velocity. Repeated times would
    // otherwise divide by zero.
    if (dt > 0.0001) {
      vel(0, b) = dx / dt;
      vel(1, b) = dy / dt;
    }
  }
  return vel;
}

void GPSData::process_vtg(const std::string& v_setting) {
  if (!v_setting.empty()) vtg_velocity_method = v_setting;
  const std::size_t n = raw_vtg_speed_mps.dim(0), m = raw_vtg_speed_mps.dim(1);
  vtg_velocity_ens_mps = ArrayD({2, n}, kNaN);
  // Sentence vectors; a sentence flagged "N" (data not valid) is dropped.
  ArrayD vx({n, m}, kNaN), vy({n, m}, kNaN), dt = raw_vtg_delta_time;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t k = 0; k < m; ++k) {
      // The flags are consulted only when there is one per speed sample, since they are indexed
      // with the same row and column.
      if (raw_vtg_mode_indicator.size() == raw_vtg_speed_mps.size() &&
          raw_vtg_mode_indicator(e, k) == "N") {
        // Clearing the time in the local copy keeps the nearest-time search from choosing a
        // flagged sentence; the raw deltas are untouched.
        dt(e, k) = kNaN;
        continue;
      }
      // Course is an azimuth, clockwise from north, and is converted to the angle pol2cart
      // expects; x is then east and y north.
      auto [x, y] = pol2cart(azdeg2rad(raw_vtg_course_deg(e, k)), raw_vtg_speed_mps(e, k));
      vx(e, k) = x;
      vy(e, k) = y;
    }
  for (std::size_t e = 0; e < n; ++e) {
    // An unrecognised method leaves both components NaN.
    double x = kNaN, y = kNaN;
    if (vtg_velocity_method == gps_method::kExternal) {
      if (e < ext_vtg_speed_mps.size() && e < ext_vtg_course_deg.size())
        std::tie(x, y) = pol2cart(azdeg2rad(ext_vtg_course_deg[e]), ext_vtg_speed_mps[e]);
    } else if (vtg_velocity_method == gps_method::kAverage) {
      double sx = 0.0, sy = 0.0;
      std::size_t cx = 0, cy = 0;
      for (std::size_t k = 0; k < m; ++k) {
        // A zero vector is treated as no reading, so it does not pull the mean towards zero. The
        // load step removes only those whose course is zero too.
        if (vx(e, k) == 0.0 && vy(e, k) == 0.0) continue;
        if (!std::isnan(vx(e, k))) sx += vx(e, k), ++cx;
        if (!std::isnan(vy(e, k))) sy += vy(e, k), ++cy;
      }
      // Averaging components and not angles handles the wrap at north: courses 350 and 10 at 1 m/s
      // give x = 0 and y = 0.98, whereas their mean angle would point south.
      x = cx ? sx / static_cast<double>(cx) : kNaN;
      y = cy ? sy / static_cast<double>(cy) : kNaN;
    } else if (vtg_velocity_method == gps_method::kEnd ||
               vtg_velocity_method == gps_method::kFirst) {
      // Index 0 serves "First" and is also the fallback for "End" when the row has no speed; the
      // value read is then NaN.
      std::ptrdiff_t k = 0;
      if (vtg_velocity_method == gps_method::kEnd)
        for (std::size_t j = m; j-- > 0;)
          if (!std::isnan(raw_vtg_speed_mps(e, j))) {
            k = static_cast<std::ptrdiff_t>(j);
            break;
          }
      x = value_at(vx, e, k);
      y = value_at(vy, e, k);
      // As in the average, a zero vector counts as missing.
      if (x == 0.0 && y == 0.0) x = y = kNaN;
    } else if (vtg_velocity_method == gps_method::kMindt) {
      // Searches the copy of the deltas in which flagged sentences were cleared, not the raw
      // array.
      const std::ptrdiff_t k = mindt_index(dt, e);
      x = value_at(vx, e, k);
      y = value_at(vy, e, k);
    }
    vtg_velocity_ens_mps(0, e) = x;
    vtg_velocity_ens_mps(1, e) = y;
  }
}

}  // namespace vadora
