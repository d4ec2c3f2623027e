// Bottom-track filters and boat-velocity interpolations on hand-made series; expected values by
// hand from the rules (ratios to neighbouring ensembles, quartiles, trimmed deviations).

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "transect/BoatData.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Earth-coordinate bottom track: boat velocity (u, v) per ensemble, error velocity d, beam 4
// missing where `three_beam`.
BoatData bottom_track(std::vector<double> u, std::vector<double> v, std::vector<double> d = {},
                      std::vector<bool> three_beam = {}, std::vector<double> freq = {}) {
  const std::size_t n = u.size();
  ArrayD raw({4, n}, 0.0);
  for (std::size_t e = 0; e < n; ++e) {
    raw(0, e) = -u[e];
    raw(1, e) = -v[e];
    raw(2, e) = 0.01;
    raw(3, e) = d.empty() ? 0.0 : d[e];
    if (!three_beam.empty() && three_beam[e]) raw(3, e) = NaN;
  }
  BoatData b;
  b.populate_data("TRDI", raw, freq.empty() ? ArrayD({n}, 600.0) : ArrayD::from_vector(freq),
                  "Earth", "BT");
  return b;
}

TEST(BottomTrackFilters, AutomaticBeamFilter) {
  // 3-beam ensembles at 0, 1 (always invalid), 3 (both components 60 % off: invalid) and
  // 5 (u 60 % off, v close: kept).
  BoatData b =
      bottom_track({1.0, 1.0, 1.0, 1.6, 1.0, 1.6, 1.0}, {1.0, 1.0, 1.0, 1.6, 1.0, 1.1, 1.0}, {},
                   {true, true, false, true, false, true, false});
  b.filter_beam(-1);
  const bool expected[] = {false, false, true, false, true, true, true};
  for (std::size_t e = 0; e < 7; ++e)
    EXPECT_EQ(b.valid_data(boat_layer::beam, e), expected[e]) << e;
  EXPECT_EQ(b.beam_filter, -1);
  b.filter_beam(3);
  for (std::size_t e = 0; e < 7; ++e) EXPECT_TRUE(b.valid_data(boat_layer::beam, e));
  b.filter_beam(4);
  EXPECT_FALSE(b.valid_data(boat_layer::beam, 3));
  EXPECT_EQ(b.num_invalid, 4u);
}

TEST(BottomTrackFilters, ErrorVelocityManualAndAuto) {
  BoatData b =
      bottom_track({1, 1, 1, 1}, {0, 0, 0, 0}, {0.1, 0.3, -0.25, NaN}, {false, false, false, true});
  b.filter_diff_vel("Manual", -0.2);  // the sign of the threshold does not matter
  const bool expected[] = {true, false, false,
                           true};  // a 3-beam NaN error velocity is never invalid
  for (std::size_t e = 0; e < 4; ++e)
    EXPECT_EQ(b.valid_data(boat_layer::error_velocity, e), expected[e]) << e;
  b.filter_diff_vel("Off");
  for (std::size_t e = 0; e < 4; ++e) EXPECT_TRUE(b.valid_data(boat_layer::error_velocity, e));

  // Auto: limits per frequency. At 600 kHz eight equal values and one far off; at 1200 kHz
  // a single value, its own limits (median +/- 0.01).
  std::vector<double> d(10, 0.02), f(10, 600.0);
  d[4] = 0.5;
  d[9] = 0.3;
  f[9] = 1200.0;
  BoatData a = bottom_track(std::vector<double>(10, 1.0), std::vector<double>(10, 0.0), d, {}, f);
  a.filter_diff_vel("Auto");
  EXPECT_FALSE(a.valid_data(boat_layer::error_velocity, 4));
  EXPECT_TRUE(a.valid_data(boat_layer::error_velocity, 9));
  EXPECT_NEAR(a.d_filter_thresholds.by_class.at("600").upper_mps, 0.03, 1e-12);
  EXPECT_NEAR(a.d_filter_thresholds.by_class.at("1200").lower_mps, 0.29, 1e-12);
  // With the measurement's own limits, a frequency it does not list is not tested.
  a.use_measurement_thresholds = true;
  a.d_meas_thresholds = {{"600", ClassLimits{0.6, -0.6}}};
  a.filter_diff_vel("Auto");
  EXPECT_TRUE(a.valid_data(boat_layer::error_velocity, 4));
}

TEST(BottomTrackFilters, IqrLimitsAndTrimmedDeviation) {
  // Ten values, eight equal: quartile range 0, so the minimum window of 0.01 applies.
  auto [up, low] = BoatData::iqr_filter({0, 0, 0, 0, 0, 0, 0, 0, 1, 100});
  EXPECT_DOUBLE_EQ(up, 0.01);
  EXPECT_DOUBLE_EQ(low, -0.01);
  // 0.1 .. 0.4 and 10: quartiles 0.175 and 2.8 ((k - 0.5)/n), median 0.3: limits 0.3 +/- 13.125.
  std::tie(up, low) = BoatData::iqr_filter({0.1, 0.2, 0.3, 0.4, 10});
  EXPECT_NEAR(up, 13.425, 1e-12);
  EXPECT_NEAR(low, -12.825, 1e-12);
  std::tie(up, low) = BoatData::iqr_filter({NaN, NaN});
  EXPECT_TRUE(std::isnan(up) && std::isnan(low));

  // 1..7, w = 3: i=0 samples {2,3,4} -> trimmed {3}: NaN; i=3 samples {1,2,3,5,6,7} -> {2,3,5,6}
  // (sd sqrt(10/3)); i=5 (5+3 > 7) samples {3,4,5,7} -> {4,5} (sd sqrt(1/2)).
  const std::vector<double> s =
      BoatData::run_std_trim(10, std::vector<double>{1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(std::isnan(s[0]));
  EXPECT_NEAR(s[3], std::sqrt(10.0 / 3.0), 1e-12);
  EXPECT_NEAR(s[5], std::sqrt(0.5), 1e-12);
}

TEST(BottomTrackFilters, SmoothFilterMarksSpeedSpike) {
  std::vector<double> u(60), v(60, 0.0);
  // A slowly varying boat speed with ping-to-ping noise of a few cm/s, and one bad ensemble.
  for (std::size_t e = 0; e < 60; ++e)
    u[e] = 1.0 + 0.3 * std::sin(0.1 * static_cast<double>(e)) +
           0.02 * std::sin(1.7 * static_cast<double>(e * e));
  u[30] = 3.0;
  BoatData b = bottom_track(u, v);
  b.filter_smooth(ArrayD({60}, 1.0), "On");
  EXPECT_FALSE(b.valid_data(boat_layer::smooth, 30));
  EXPECT_EQ(b.num_invalid, 1u);
  EXPECT_FALSE(std::isnan(b.smooth_speed[30]));
  b.filter_smooth(ArrayD({60}, 1.0), "Off");
  EXPECT_TRUE(b.valid_data(boat_layer::smooth, 30));
  EXPECT_TRUE(std::isnan(b.smooth_upper_limit[0]));
}

TEST(BoatInterpolation, Methods) {
  // Valid at 0 and 12, invalid 1..11; u 1.0 and 2.2; one second per ensemble.
  std::vector<double> u(13, 9.9);
  u[0] = 1.0;
  u[12] = 2.2;
  struct Case {
    const char* method;
    double at1, at9, at10, at11;
  };
  const Case cases[] = {
      {"None", NaN, NaN, NaN, NaN},   {"HoldLast", 1.0, 1.0, 1.0, 1.0},
      {"Hold9", 1.0, 1.0, NaN, NaN},  {"ExpandedT", 2.2, 2.2, 2.2, 2.2},
      {"Linear", 1.1, 1.9, 2.0, 2.1},
  };
  for (const Case& c : cases) {
    BoatData b = bottom_track(u, std::vector<double>(13, 0.0));
    for (std::size_t e = 1; e < 12; ++e) b.valid_data(boat_layer::beam, e) = false;
    b.update_composite();
    b.apply_interpolation(ArrayD({13}, 1.0), c.method);
    EXPECT_TRUE(test::nan_equal(b.u_processed_mps[1], c.at1, 1e-12)) << c.method;
    EXPECT_TRUE(test::nan_equal(b.u_processed_mps[9], c.at9, 1e-12)) << c.method;
    EXPECT_TRUE(test::nan_equal(b.u_processed_mps[10], c.at10, 1e-12)) << c.method;
    EXPECT_TRUE(test::nan_equal(b.u_processed_mps[11], c.at11, 1e-12)) << c.method;
    EXPECT_EQ(b.interpolate, c.method);
  }
  // One valid ensemble: nothing to interpolate between, and no curve to smooth along.
  for (const char* method : {"Linear", "Smooth"}) {
    BoatData b = bottom_track(u, std::vector<double>(13, 0.0));
    for (std::size_t e = 1; e < 13; ++e) b.valid_data(boat_layer::beam, e) = false;
    b.update_composite();
    b.apply_interpolation(ArrayD({13}, 1.0), method);
    EXPECT_EQ(b.u_processed_mps[0], 1.0) << method;
    for (std::size_t e = 1; e < 13; ++e)
      EXPECT_TRUE(std::isnan(b.u_processed_mps[e]))
          << method << " " << e << " " << b.u_processed_mps[e];
  }
}

}  // namespace
}  // namespace vadora
