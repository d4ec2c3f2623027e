// Series the advanced graphs draw, computed by the core: the running discharge, depth-weighted
// speeds, and the percentile rule of the colour limits. Hand-computed cases.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/QComp.h"
#include "discharge/discharge_series.h"
#include "numeric/percentile.h"
#include "transect/DepthData.h"
#include "transect/WaterData.h"

namespace vadora {
namespace {

TEST(DischargeSeries, RunningDischargeEndsAtTheUncorrectedTotal) {
  QComp q;
  q.left = 1.0, q.right = 2.0;
  q.top_ens = ArrayD::from_vector({0.5, 0.5, 0.5});
  q.middle_ens = ArrayD::from_vector({3.0, kNaN, 3.0});
  q.bottom_ens = ArrayD::from_vector({0.25, 0.25, 0.25});
  // Starting at the right bank: 2 + 3.75, + 0.75, + 3.75 and the left edge's 1.
  const std::vector<double> right = cumulative_discharge(q, "Right", 3);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_DOUBLE_EQ(right[0], 5.75);
  EXPECT_DOUBLE_EQ(right[1], 6.5);
  EXPECT_DOUBLE_EQ(right[2], 11.25);
  EXPECT_DOUBLE_EQ(cumulative_discharge(q, "Left", 3)[0], 4.75);
  EXPECT_DOUBLE_EQ(cumulative_discharge(q, "Left", 3)[2], 11.25);
  EXPECT_TRUE(cumulative_discharge(q, "Left", 0).empty());
}

TEST(DischargeSeries, DepthWeightedSpeeds) {
  WaterData w;
  w.u_mps = ArrayD({2, 1}, 0.0);
  w.u_processed_mps = ArrayD({2, 1});
  w.v_processed_mps = ArrayD({2, 1});
  w.u_processed_mps(0, 0) = 3.0, w.v_processed_mps(0, 0) = 4.0;  // speed 5, east component 3
  w.u_processed_mps(1, 0) = 0.0, w.v_processed_mps(1, 0) = 1.0;  // speed 1, east component 0
  DepthData d;
  d.depth_cell_size_m = ArrayD({2, 1});
  d.depth_cell_size_m(0, 0) = 0.5, d.depth_cell_size_m(1, 0) = 1.5;
  // (5 * 0.5 + 1 * 1.5) / 2 = 2; projected on east (azimuth 90): (3 * 0.5 + 0) / 2 = 0.75.
  EXPECT_DOUBLE_EQ(depth_weighted_speed(w, &d, {0})[0], 2.0);
  EXPECT_NEAR(depth_weighted_speed(w, &d, {0}, 90.0)[0], 0.75, 1e-15);
  // Without depths every cell weighs the same: (5 + 1) / 2.
  EXPECT_DOUBLE_EQ(depth_weighted_speed(w, nullptr, {0})[0], 3.0);
  EXPECT_TRUE(std::isnan(depth_weighted_speed(w, &d, {4})[0]));  // past the record
}

TEST(DischargeSeries, PercentileLinearBetweenOrderStatistics) {
  // Sorted 1, 2, 3, 4, 5: the 1st percentile at position 0.04, the 99th at 3.96.
  const std::vector<double> v{5, 3, kNaN, 1, 4, 2};
  EXPECT_DOUBLE_EQ(percentile_linear(v, 1), 1.04);
  EXPECT_DOUBLE_EQ(percentile_linear(v, 99), 4.96);
  EXPECT_DOUBLE_EQ(percentile_linear(v, 50), 3.0);
  EXPECT_DOUBLE_EQ(percentile_linear({7.0}, 99), 7.0);
  EXPECT_TRUE(std::isnan(percentile_linear({}, 50)));
}

}  // namespace
}  // namespace vadora
