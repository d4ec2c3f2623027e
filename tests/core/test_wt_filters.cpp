// Water-track filters and ABBA estimates on small hand-made transects.

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/abba_2d_interpolation.h"
#include "test_support.h"
#include "transect/TransectData.h"
#include "transect_fixture.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using test::transect;

TEST(WaterTrackFilters, BeamCounts) {
  TransectData t = transect(3, 2);
  t.w_vel.raw_vel_mps(3, 0, 0) = NaN;                                 // 3 beams
  t.w_vel.raw_vel_mps(2, 1, 0) = t.w_vel.raw_vel_mps(3, 1, 0) = NaN;  // 2 beams
  t.w_vel.filter_beam(4, t);
  EXPECT_FALSE(t.w_vel.valid_data(water_layer::beam, 0, 0));
  EXPECT_TRUE(t.w_vel.valid_data(water_layer::beam, 1, 0));  // left to the original-data layer
  t.w_vel.filter_beam(3, t);
  EXPECT_TRUE(t.w_vel.valid_data(water_layer::beam, 0, 0));
}

TEST(WaterTrackFilters, ErrorVelocityOffManualAuto) {
  TransectData t = transect(4, 3);
  t.w_vel.d_mps(2, 1) = 0.6;
  t.w_vel.filter_diff_vel("Off");
  EXPECT_EQ(t.w_vel.d_filter_thresholds.value_mps, 1.6);  // largest + 1
  EXPECT_EQ(t.w_vel.valid_data(water_layer::composite, 2, 1), true);
  t.w_vel.filter_diff_vel("Manual", 0.5);
  EXPECT_FALSE(t.w_vel.valid_data(water_layer::error_velocity, 2, 1));
  EXPECT_TRUE(t.w_vel.valid_data(water_layer::error_velocity, 1, 1));
  // Auto with two ping types: one pair each.
  for (std::size_t c = 0; c < 4; ++c) t.w_vel.ping_type(c, 0) = "C";
  t.w_vel.filter_diff_vel("Auto");
  // Ensemble 0 is coherent ("C"); the others carry no ping type ("U"). Both classes hold only
  // 0.02 apart from the 0.6, so each pair of limits is (0.02, 0.02).
  const ClassThresholds expected{{"C", {0.02, 0.02}}, {"U", {0.02, 0.02}}};
  EXPECT_EQ(t.w_vel.d_filter_thresholds.by_class, expected);
  EXPECT_FALSE(t.w_vel.d_filter_thresholds.value_mps);
  EXPECT_FALSE(t.w_vel.valid_data(water_layer::error_velocity, 2,
                                  1));  // 0.6 among 0.02s: outside (IQR 0, no minimum window)
}

TEST(WaterTrackFilters, ExcludedDistanceSnrDepth) {
  // Draft 0.3 + excluded 0.25 = 0.55: a cell top at 0.55 is excluded, at 0.56 kept.
  TransectData t = transect(2, 1);
  t.depths.bt_depths->depth_cell_depth_m(0, 0) = 0.55 + 0.25;
  t.depths.bt_depths->depth_cell_depth_m(1, 0) = 0.56 + 0.25;
  t.w_vel.filter_excluded(t, 0.25);
  EXPECT_FALSE(t.w_vel.valid_data(water_layer::excluded_distance, 0, 0));
  EXPECT_TRUE(t.w_vel.valid_data(water_layer::excluded_distance, 1, 0));
  EXPECT_EQ(t.w_vel.excluded_dist_m, 0.25);

  TransectData s = transect(2, 2);
  const double means[2][4] = {{20, 25, 30, 33}, {20, 25, 30, 32}};
  for (std::size_t e = 0; e < 2; ++e)
    for (std::size_t b = 0; b < 4; ++b)
      for (std::size_t c = 0; c < 2; ++c) s.w_vel.rssi(b, c, e) = means[e][b];
  s.w_vel.compute_snr_rng();
  s.w_vel.filter_snr("Auto");
  EXPECT_FALSE(s.w_vel.valid_data(water_layer::snr, 0, 0));  // range 13 dB
  EXPECT_TRUE(s.w_vel.valid_data(water_layer::snr, 0, 1));   // range 12 dB
  s.w_vel.filter_snr("Off");
  EXPECT_TRUE(s.w_vel.valid_data(water_layer::snr, 0, 0));

  s.depths.bt_depths->depth_processed_m[1] = NaN;
  s.w_vel.filter_wt_depth(s, "Off");
  EXPECT_TRUE(s.w_vel.valid_data(water_layer::valid_depth, 0, 1));
  s.w_vel.filter_wt_depth(s, "On");
  EXPECT_FALSE(s.w_vel.valid_data(water_layer::valid_depth, 0, 1));
  EXPECT_TRUE(s.w_vel.valid_data(water_layer::valid_depth, 0, 0));
}

TEST(WaterTrackFilters, SmoothFilterMarksASpeedSpike) {
  // 60 ensembles of 1.118 m/s water speed with one ensemble at 4 m/s: "Auto" rejects every cell
  // of that ensemble and nothing else; "Off" rejects nothing.
  TransectData t = transect(3, 60);
  for (std::size_t c = 0; c < 3; ++c) t.w_vel.u_mps(c, 30) = 4.0;
  t.w_vel.filter_smooth(t, "Auto");
  for (std::size_t e = 0; e < 60; ++e)
    for (std::size_t c = 0; c < 3; ++c)
      EXPECT_EQ(t.w_vel.valid_data(water_layer::smooth, c, e), e != 30) << e;
  EXPECT_FALSE(std::isnan(t.w_vel.smooth_upper_limit[0]));
  t.w_vel.filter_smooth(t, "Off");
  for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(t.w_vel.valid_data(water_layer::smooth, c, 30));
  EXPECT_EQ(t.w_vel.smooth_filter, "Off");
}

TEST(WaterTrackFilters, AutomaticBeamFilterUsesAbbaEstimate) {
  TransectData t = transect(3, 3);
  // Middle cell of the middle ensemble is a 3-beam solution; its neighbours say (1, 0.5).
  t.w_vel.raw_vel_mps(3, 1, 1) = NaN;
  t.w_vel.u_mps(1, 1) = 1.3, t.w_vel.v_mps(1, 1) = 0.6;  // within 50 % in both
  t.w_vel.filter_beam(-1, t);
  EXPECT_TRUE(t.w_vel.valid_data(water_layer::beam, 1, 1));
  t.w_vel.u_mps(1, 1) = 1.7;  // only v within 50 %
  t.w_vel.filter_beam(-1, t);
  EXPECT_FALSE(t.w_vel.valid_data(water_layer::beam, 1, 1));
  EXPECT_EQ(t.w_vel.beam_filter, -1);
}

TEST(Abba, VerticalNeighboursAndStreambed) {
  // One profile of 5 cells, target in the middle (cell 2); cells 1 and 3 valid with 1.0 and 2.0,
  // at 0.5 m and 1.0 m from the target: weights 2 and 1, estimate (2 + 2) / 3.
  ArrayB valid({5, 1}, false);
  valid(1, 0) = valid(3, 0) = true;
  ArrayD u({5, 1}, NaN), depth_c({5, 1}), size({5, 1}, 0.5);
  u(1, 0) = 1.0, u(3, 0) = 2.0;
  for (std::size_t c = 0; c < 5; ++c) depth_c(c, 0) = 1.0 + 0.5 * static_cast<double>(c);
  depth_c(3, 0) = 3.0;  // 1.0 m below the target
  ArrayB only_middle({5, 1}, false);
  only_middle(2, 0) = true;
  const auto r =
      abba_idw_interpolation({&u}, valid, only_middle, depth_c, size, ArrayD({1}, 5.0), {0.0});
  ASSERT_EQ(r[0].size(), 1u);
  EXPECT_EQ(r[0][0].cell, 2u);
  EXPECT_EQ(r[0][0].ensemble, 0u);
  EXPECT_NEAR(r[0][0].value, (1.0 / 0.5 + 2.0 / 1.0) / (1.0 / 0.5 + 1.0 / 1.0), 1e-12);

  // Streambed: target at 3 m (bottom 3.25) in ensemble 2; ensemble 1 is only 3 m deep, ensemble 0
  // is valid at that depth but lies behind the bed: no neighbour before.
  ArrayB v2({6, 3}, false);
  for (std::size_t c = 0; c < 6; ++c) v2(c, 0) = true;
  ArrayD u2({6, 3}, 1.0), dc({6, 3}), sz({6, 3}, 0.5);
  for (std::size_t e = 0; e < 3; ++e)
    for (std::size_t c = 0; c < 6; ++c) dc(c, e) = 0.5 + 0.5 * static_cast<double>(c);
  ArrayB target({6, 3}, false);
  target(5, 2) = true;
  const auto blocked = abba_idw_interpolation(
      {&u2}, v2, target, dc, sz, ArrayD::from_vector({10.0, 3.0, 10.0}), {0.0, 1.0, 2.0});
  ASSERT_EQ(blocked[0].size(), 1u);
  EXPECT_TRUE(std::isnan(blocked[0][0].value));
}

TEST(Abba, TargetOffTheDiagonal) {
  // 4 cells x 3 ensembles 2 m apart, every cell valid but (cell 2, ensemble 1); u = c + 10 e is
  // linear in cell and ensemble and the neighbours (above, below, three overlapping cells before
  // and three after) lie symmetrically around the target, so the inverse-distance estimate is the
  // field's own value 2 + 10 = 12. A result with cell and ensemble swapped names cell 1.
  ArrayB valid({4, 3}, true);
  valid(2, 1) = false;
  ArrayD u({4, 3}), depth_c({4, 3}), size({4, 3}, 0.5);
  for (std::size_t e = 0; e < 3; ++e)
    for (std::size_t c = 0; c < 4; ++c) {
      u(c, e) = static_cast<double>(c) + 10.0 * static_cast<double>(e);
      depth_c(c, e) = 0.5 + 0.5 * static_cast<double>(c);
    }
  u(2, 1) = NaN;
  const auto r = abba_idw_interpolation({&u}, valid, ArrayB({4, 3}, true), depth_c, size,
                                        ArrayD({3}, 5.0), {0.0, 2.0, 4.0});
  ASSERT_EQ(r[0].size(), 1u);
  EXPECT_EQ(r[0][0].cell, 2u);
  EXPECT_EQ(r[0][0].ensemble, 1u);
  EXPECT_NEAR(r[0][0].value, 12.0, 1e-12);
}

}  // namespace
}  // namespace vadora

namespace vadora {
namespace {

using test::transect;

TEST(WaterTrackInterpolation, EnsembleAndCellMethods) {
  // Hold9 fills at most 10 consecutive invalid ensembles.
  TransectData t = transect(2, 14);
  for (std::size_t e = 1; e <= 12; ++e)
    for (std::size_t c = 0; c < 2; ++c) t.w_vel.valid_data(water_layer::composite, c, e) = false;
  t.w_vel.apply_interpolation(t, "Hold9", "None");
  EXPECT_EQ(t.w_vel.u_processed_mps(0, 10), 1.0);
  EXPECT_TRUE(std::isnan(t.w_vel.u_processed_mps(0, 11)));
  EXPECT_TRUE(std::isnan(t.w_vel.u_processed_mps(0, 12)));
  EXPECT_EQ(t.w_vel.interpolate_ens, "Hold9");

  // abba is kept when "None" is passed; ensembles outside the transect get nothing.
  TransectData a = transect(3, 4);
  a.w_vel.valid_data(water_layer::composite, 1, 1) = false;
  a.in_transect_idx = {0, 1, 2};
  a.w_vel.apply_interpolation(a, "abba", "None");
  a.w_vel.apply_interpolation(a);
  EXPECT_EQ(a.w_vel.interpolate_cells, "abba");
  EXPECT_NEAR(a.w_vel.u_processed_mps(1, 1), 1.0, 1e-12);  // every neighbour says 1.0
  EXPECT_TRUE(std::isnan(a.w_vel.u_processed_mps(0, 3)));
}

TEST(WaterTrackInterpolation, TrdiPowerFit) {
  // Cells carry the exact cell means of u = z^(1/6) (z height above a 5 m bed): the fit recovers
  // the coefficient 1, and the missing middle cell gets z^(1/6) at its centre.
  TransectData t = transect(5, 1);
  const double b = 1.0 / 6.0, d = 5.0, h = 0.5;
  t.depths.bt_depths->depth_processed_m[0] = d;
  t.extrap.populate_data("Power", "Power", b);
  for (std::size_t c = 0; c < 5; ++c) {
    const double z = d - t.depths.bt_depths->depth_cell_depth_m(c, 0);
    t.w_vel.u_mps(c, 0) = (std::pow(z + h / 2, b + 1) - std::pow(z - h / 2, b + 1)) / ((b + 1) * h);
  }
  t.w_vel.valid_data(water_layer::composite, 2, 0) = false;
  t.w_vel.apply_interpolation(t, "None", "TRDI");
  EXPECT_NEAR(t.w_vel.u_processed_mps(2, 0), std::pow(d - 2.0, b), 1e-12);
  // Only the top cell valid: nothing lies between the first and last valid cell.
  TransectData top = transect(3, 1);
  top.w_vel.valid_data(water_layer::composite, 1, 0) =
      top.w_vel.valid_data(water_layer::composite, 2, 0) = false;
  top.w_vel.apply_interpolation(top, "None", "TRDI");
  EXPECT_TRUE(std::isnan(top.w_vel.u_processed_mps(1, 0)));
}

}  // namespace
}  // namespace vadora

#include "numeric/delaunay_linear.h"

namespace vadora {
namespace {

TEST(DelaunayLinear, ReproducesAPlaneInsideTheHull) {
  // A plane 2 + 3x - y is reproduced exactly inside the hull of scattered points; outside, NaN.
  std::vector<double> x{0, 1, 0, 1, 0.5, 0.2, 0.8}, y{0, 0, 1, 1, 0.5, 0.7, 0.3}, v;
  for (std::size_t i = 0; i < x.size(); ++i) v.push_back(2 + 3 * x[i] - y[i]);
  const DelaunayLinear tri(x, y);
  ASSERT_TRUE(tri.ok());
  const auto r = tri.interpolate(v, {0.3, 0.9, 1.5}, {0.4, 0.95, 0.5});
  EXPECT_NEAR(r[0], 2 + 0.9 - 0.4, 1e-12);
  EXPECT_NEAR(r[1], 2 + 2.7 - 0.95, 1e-12);
  EXPECT_TRUE(std::isnan(r[2]));
  EXPECT_FALSE(DelaunayLinear({0, 1, 2}, {0, 1, 2}).ok());  // collinear: no plane
}

TEST(WaterTrackInterpolation, LinearCellMethod) {
  // Velocity linear in (track distance, relative height): u = 0.01 x + z.
  TransectData t = test::transect(5, 5);
  const DepthData& d = *t.depths.bt_depths;
  for (std::size_t e = 0; e < 5; ++e)
    for (std::size_t c = 0; c < 5; ++c) {
      const double z =
          (d.depth_processed_m[e] - d.depth_cell_depth_m(c, e)) / d.depth_processed_m[e];
      t.w_vel.u_mps(c, e) =
          0.01 * static_cast<double>(e + 1) + z;  // 1 m per ensemble from the first
    }
  // Ensemble 2 has no valid cell: its cells above the deeper of its neighbours' deepest valid
  // cells are estimated over the triangulation of the valid cells.
  for (std::size_t c = 0; c < 5; ++c) t.w_vel.valid_data(water_layer::composite, c, 2) = false;
  t.w_vel.valid_data(water_layer::composite, 4, 1) =
      t.w_vel.valid_data(water_layer::composite, 4, 3) = false;  // neighbours valid to cell 3
  t.w_vel.apply_interpolation(t, "None", "Linear");
  EXPECT_NEAR(t.w_vel.u_processed_mps(2, 2), t.w_vel.u_mps(2, 2), 1e-12);
  EXPECT_TRUE(std::isnan(t.w_vel.u_processed_mps(4, 2)));  // deeper than the neighbours' data
  EXPECT_TRUE(
      std::isnan(t.w_vel.u_processed_mps(4, 1)));  // invalid cells of valid ensembles stay empty
  EXPECT_EQ(t.w_vel.interpolate_cells, "Linear");
}

}  // namespace
}  // namespace vadora
