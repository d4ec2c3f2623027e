// GPS positions, velocities and filters. GGA velocities are checked against a second method,
// the geodesic distance on the WGS-84 ellipsoid (GeographicLib), and against hand calculation.

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <iostream>

#include "io/Pd0TRDI.h"
#include "test_support.h"
#include "transect/BoatData.h"
#include "transect/GPSData.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

ArrayD grid(std::size_t n, std::size_t m, std::initializer_list<double> values) {
  ArrayD a({n, m}, NaN);
  std::size_t i = 0;
  for (double v : values) {  // row by row (ensemble, then sentence)
    a(i / m, i % m) = v;
    ++i;
  }
  return a;
}

// One GGA sentence per ensemble at the given positions and times (hhmmss.ss), quality 2.
GPSData one_fix_per_ensemble(std::vector<double> lat, std::vector<double> lon,
                             std::vector<double> utc, std::vector<double> quality = {}) {
  const std::size_t n = lat.size();
  GPSData::Raw raw;
  raw.gga_lat_deg = ArrayD({n, 1});
  raw.gga_lon_deg = ArrayD({n, 1});
  raw.gga_utc = ArrayD({n, 1});
  raw.gga_diff = ArrayD({n, 1}, 2.0);
  raw.gga_delta_time_sec = ArrayD({n, 1}, 0.1);
  raw.gga_hdop = ArrayD({n, 1}, 1.0);
  for (std::size_t e = 0; e < n; ++e) {
    raw.gga_lat_deg(e, 0) = lat[e];
    raw.gga_lon_deg(e, 0) = lon[e];
    raw.gga_utc(e, 0) = utc[e];
    if (!quality.empty()) raw.gga_diff(e, 0) = quality[e];
  }
  raw.vtg_speed_mps = ArrayD({n, 1}, NaN);
  raw.vtg_course_deg = ArrayD({n, 1}, NaN);
  GPSData gps;
  gps.populate_data(raw, "Mindt", "Mindt", "Mindt");
  return gps;
}

TEST(GpsData, GgaVelocityAgainstGeodesic) {
  // By hand: k = 6378137 pi / 180 = 111319.49 m per degree, f = 1/298.257; at 45 degrees
  // east k (1 + f/2) cos 45 = 78846 m/deg, north k (1 - f/2) = 111132.9 m/deg.
  struct Case {
    double dlat, dlon, east, north;
  };
  const Case cases[] = {{0.0, 0.0001, 7.8846, 0.0}, {0.0001, 0.0, 0.0, 11.1133}};
  for (const Case& c : cases) {
    const GPSData gps =
        one_fix_per_ensemble({45.0, 45.0 + c.dlat}, {10.0, 10.0 + c.dlon}, {120000.0, 120001.0});
    EXPECT_TRUE(std::isnan(gps.gga_velocity_ens_mps(0, 0)));
    EXPECT_NEAR(gps.gga_velocity_ens_mps(0, 1), c.east, 0.0005);
    EXPECT_NEAR(gps.gga_velocity_ens_mps(1, 1), c.north, 0.0005);
    double distance;
    GeographicLib::Geodesic::WGS84().Inverse(45.0, 10.0, 45.0 + c.dlat, 10.0 + c.dlon, distance);
    EXPECT_NEAR(std::hypot(gps.gga_velocity_ens_mps(0, 1), gps.gga_velocity_ens_mps(1, 1)),
                distance, 1e-3 * distance);
  }
}

TEST(GpsData, InvalidFixesTimesAndMidnight) {
  // (0, 0) and quality 0 are no fix; a position on the equator is one; equal times give no
  // velocity; a step through midnight is 1 s, not minus a day.
  const GPSData gps = one_fix_per_ensemble(
      {0.0, 45.0, 0.0, 45.0001, 45.0002, 45.0003, 45.0004, 7e252},
      {0.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 1e-154},
      {120000, 120000, 120001, 120002, 120002, 235959.5, 0.5, 1}, {2, 0, 2, 2, 2, 2, 2, 2});
  EXPECT_TRUE(std::isnan(gps.gga_lat_ens_deg[7]));  // off the globe: a damaged record
  EXPECT_TRUE(std::isnan(gps.gga_lat_ens_deg[0]));
  EXPECT_TRUE(std::isnan(gps.gga_lat_ens_deg[1]));  // quality 0
  EXPECT_EQ(gps.gga_lat_ens_deg[2], 0.0);
  EXPECT_FALSE(std::isnan(gps.utm_ens_m(0, 2)));  // the equator is a place
  EXPECT_TRUE(std::isnan(gps.utm_ens_m(0, 0)));
  EXPECT_TRUE(std::isnan(gps.gga_velocity_ens_mps(1, 4)));   // same time as the ensemble before
  EXPECT_NEAR(gps.gga_velocity_ens_mps(1, 6), 11.11, 0.01);  // 23:59:59.5 -> 00:00:00.5
  EXPECT_DOUBLE_EQ(GPSData::utc_to_seconds(123519.25), 12 * 3600 + 35 * 60 + 19.25);
}

TEST(GpsData, PerEnsembleMethods) {
  GPSData::Raw raw;
  // Ensemble 0: three fixes; the nearest to the ping is the second (|-0.1|), the last valid the
  // third.
  raw.gga_lat_deg = grid(1, 3, {45.0, 45.1, 45.2});
  raw.gga_lon_deg = grid(1, 3, {10.0, 10.1, 10.2});
  raw.gga_utc = grid(1, 3, {120000, 120000.5, 120001});
  raw.gga_diff = grid(1, 3, {2, 2, 1});
  raw.gga_hdop = grid(1, 3, {1.0, 2.0, 4.0});
  raw.gga_num_sats = grid(1, 3, {7, 8, 8});
  raw.gga_delta_time_sec = grid(1, 3, {0.4, -0.1, 0.3});
  // VTG: course 90 at 2 m/s, course 0 at 1 m/s flagged "N", course 180 at 1 m/s
  raw.vtg_course_deg = grid(1, 3, {90, 0, 180});
  raw.vtg_speed_mps = grid(1, 3, {2, 1, 1});
  raw.vtg_delta_time_sec = grid(1, 3, {0.5, 0.05, 0.2});
  raw.vtg_mode_indicator = Array<ShortText>({1, 3});
  raw.vtg_mode_indicator(0, 1) = "N";
  GPSData gps;
  gps.populate_data(raw, "Mindt", "Average", "Mindt");
  EXPECT_EQ(gps.gga_lat_ens_deg[0], 45.1);
  EXPECT_NEAR(gps.hdop_ens[0], 7.0 / 3.0, 1e-12);
  EXPECT_EQ(gps.num_sats_ens[0], 7.0);                      // mean 7.67 rounded down
  EXPECT_EQ(gps.diff_qual_ens[0], 1.0);                     // mean 1.67 rounded down
  EXPECT_NEAR(gps.vtg_velocity_ens_mps(0, 0), 0.0, 1e-12);  // the "N" sentence is skipped: 180 deg
  EXPECT_NEAR(gps.vtg_velocity_ens_mps(1, 0), -1.0, 1e-12);
  gps.process_gga("End", "First");
  EXPECT_EQ(gps.gga_lat_ens_deg[0], 45.2);
  EXPECT_EQ(gps.hdop_ens[0], 1.0);
  gps.process_vtg("Average");  // mean of (2, 0) and (0, -1)
  EXPECT_NEAR(gps.vtg_velocity_ens_mps(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(gps.vtg_velocity_ens_mps(1, 0), -0.5, 1e-12);
}

BoatData gps_record(const std::string& ref, std::size_t n) {
  BoatData b;
  ArrayD vel({2, n}, 1.0);
  b.populate_data("TRDI", vel, {}, "Earth", ref);
  return b;
}

TEST(GpsFilters, DifferentialAltitudeHdop) {
  GPSData gps;
  gps.diff_qual_ens = ArrayD::from_vector({2, 4, NaN, 1});
  gps.altitude_ens_m = ArrayD::from_vector({10, 10, 10, 20});
  gps.hdop_ens = ArrayD::from_vector({1, 1, 1, 5});

  BoatData gga = gps_record("GGA", 4), vtg = gps_record("VTG", 4);
  gga.filter_diff_qual(gps, 4);
  vtg.filter_diff_qual(gps, 1);
  EXPECT_FALSE(gga.valid_data(boat_layer::differential_quality, 0));  // quality 2 with setting 4
  EXPECT_TRUE(gga.valid_data(boat_layer::differential_quality, 1));
  EXPECT_FALSE(gga.valid_data(boat_layer::differential_quality, 2));  // no quality
  EXPECT_TRUE(vtg.valid_data(boat_layer::differential_quality, 0));
  EXPECT_TRUE(
      vtg.valid_data(boat_layer::differential_quality, 2));  // VTG does not need a fix quality
  EXPECT_EQ(gga.num_invalid, 3u);

  gga.filter_altitude(gps, "Auto");  // mean 12.5: 20 is 7.5 away, the others 2.5
  EXPECT_EQ(gga.gps_altitude_filter_change, 3.0);
  EXPECT_TRUE(gga.valid_data(boat_layer::altitude, 0));
  EXPECT_FALSE(gga.valid_data(boat_layer::altitude, 3));
  gga.filter_altitude(gps, "Manual", 8.0);
  EXPECT_TRUE(gga.valid_data(boat_layer::altitude, 3));
  gga.filter_altitude(gps, "Off");
  EXPECT_TRUE(gga.valid_data(boat_layer::altitude, 3));

  gga.filter_hdop(gps, "Auto");  // 5 is above the maximum 4; the rest have mean 1
  EXPECT_EQ(gga.gps_HDOP_filter_max, 4.0);
  EXPECT_FALSE(gga.valid_data(boat_layer::hdop, 3));
  EXPECT_TRUE(gga.valid_data(boat_layer::hdop, 0));
  gps.hdop_ens = ArrayD::from_vector({1, 1, NaN, 1.5});
  gga.filter_hdop(gps, "Manual", 10.0, 0.2);  // 1.5 is 0.375 from the mean 1.125; NaN stays valid
  EXPECT_FALSE(gga.valid_data(boat_layer::hdop, 3));
  EXPECT_TRUE(gga.valid_data(boat_layer::hdop, 2));
}

// Boat speed from GGA and VTG against bottom track, in files that carry all three: the recorded
// ensembles were decoded, GPS reduced per ensemble with the nearest-in-time sentence, and bottom
// track taken in its recorded (ship) frame, where the horizontal speed is the magnitude of x, y.
// The two GPS velocities are independent of each other (positions differenced vs. the receiver's
// Doppler speed) and must agree closely. Bottom track agrees with them where the bed is still;
// in the first Tanana transect it reads about 0.12 m/s faster: the difference GPS - BT is a steady
// vector of about 0.1 m/s in one direction over the whole transect, the signature of a moving
// bed, which is what comparing GPS with bottom track is meant to reveal.
TEST(GpsRealFiles, GpsSpeedAgreesWithBottomTrack) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Case {
    const char* file;
    double bt_tolerance;
  };
  for (const Case& c :
       {Case{"pd0/tanana-river-gps/tanana_transects_08_10_10_0_002_10-08-10_142214.PD0", 0.25},
        Case{"pd0/dolfyn/winriver02_transect.PD0", 0.03}}) {
    const char* file = c.file;
    const Pd0TRDI pd0(data / file);
    ASSERT_TRUE(pd0.has_data());
    ASSERT_EQ(pd0.Cfg->coord_sys[0], "Ship");
    const Gps2& g = *pd0.Gps2;
    const GPSData::Raw raw = GPSData::raw_from_pd0(g);
    GPSData gps;
    gps.populate_data(raw, "Mindt", "Mindt", "Mindt");

    double sum_bt = 0, sum_gga = 0, sum_vtg = 0;
    std::size_t n = 0;
    for (std::size_t e = 0; e < pd0.n_ensembles(); ++e) {
      const double bt = std::hypot(pd0.Bt->vel_mps(0, e), pd0.Bt->vel_mps(1, e));
      const double gga = std::hypot(gps.gga_velocity_ens_mps(0, e), gps.gga_velocity_ens_mps(1, e));
      const double vtg = std::hypot(gps.vtg_velocity_ens_mps(0, e), gps.vtg_velocity_ens_mps(1, e));
      if (std::isnan(bt) || std::isnan(gga) || std::isnan(vtg)) continue;
      sum_bt += bt, sum_gga += gga, sum_vtg += vtg;
      ++n;
    }
    ASSERT_GT(n, pd0.n_ensembles() / 2) << file;
    const double mean_bt = sum_bt / n, mean_gga = sum_gga / n, mean_vtg = sum_vtg / n;
    EXPECT_NEAR(mean_gga / mean_vtg, 1.0, 0.03)
        << file << " GGA " << mean_gga << " VTG " << mean_vtg;
    EXPECT_NEAR(mean_gga / mean_bt, 1.0, c.bt_tolerance)
        << file << " BT " << mean_bt << " GGA " << mean_gga;
    EXPECT_NEAR(mean_vtg / mean_bt, 1.0, c.bt_tolerance)
        << file << " BT " << mean_bt << " VTG " << mean_vtg;
    std::cout << file << ": " << n << " ensembles, mean boat speed BT " << mean_bt << " GGA "
              << mean_gga << " VTG " << mean_vtg << " m/s\n";
  }
}

}  // namespace
}  // namespace vadora
