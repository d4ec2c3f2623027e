// Transect discharge against closed-form values: uniform flow over a rectangular section, a
// power-law profile (exponent 1/6) integrated analytically, a linear profile for the 3-point top,
// and the edge formulas; on real files, the acquisition software's stored totals.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "discharge/QComp.h"
#include "io/MMTtrdi.h"
#include "measurement/Measurement.h"
#include "mmt_fixture.h"
#include "synthetic_river.h"
#include "test_support.h"
#include "transect_fixture.h"

namespace vadora {
namespace {

using test::transect;

// 8 cells of 0.5 m centred 1.0 .. 4.5 m in a 5 m deep river; boat 1 m/s east for 1 s per
// ensemble; the first ensemble carries no time (its duration is the step before it).
TransectData river(std::size_t n, const std::string& start_edge = "Left") {
  TransectData t = transect(8, n);
  t.start_edge = start_edge;
  t.edges.left.populate_data("Triangular", 2.0, 2, std::nullopt, std::nullopt);
  t.edges.right.populate_data("Rectangular", 3.0, 2, std::nullopt, std::nullopt);
  return t;
}

void set_profile(TransectData& t, double (*v_of_depth)(double)) {
  for (std::size_t e = 0; e < t.w_vel.n_ensembles(); ++e)
    for (std::size_t c = 0; c < t.w_vel.n_cells(); ++c) {
      t.w_vel.u_processed_mps(c, e) = 0.0;
      t.w_vel.v_processed_mps(c, e) = v_of_depth(t.depths.bt_depths->depth_cell_depth_m(c, e));
    }
}

TEST(Discharge, UniformFlowRectangularSectionAndSign) {
  // Flow 0.5 m/s north across a boat track east: with exponent 0 the top and bottom extrapolate
  // the same velocity, so each ensemble carries 0.5 x 5 m x 1 m = 2.5 m3/s.
  TransectData t = river(4);
  set_profile(
      t, +[](double) { return 0.5; });
  QComp q;
  q.populate_data(t, nullptr, "Power", "Power", 0.0);
  EXPECT_NEAR(q.top, 3 * 0.5 * 0.75, 1e-12);  // 0.75 m above the first cell, 3 timed ensembles
  EXPECT_NEAR(q.middle, 3 * 0.5 * 0.5 * 8, 1e-12);
  EXPECT_NEAR(q.bottom, 3 * 0.5 * 0.25, 1e-12);
  EXPECT_NEAR(q.top + q.middle + q.bottom, 7.5, 1e-12);
  EXPECT_TRUE(std::isnan(q.top_ens[0]));  // the first ensemble carries no time
  EXPECT_NEAR(q.total, q.total_uncorrected, 0);

  TransectData r = river(4, "Right");
  set_profile(
      r, +[](double) { return 0.5; });
  QComp qr;
  qr.populate_data(r, nullptr, "Power", "Power", 0.0);
  EXPECT_NEAR(qr.middle, -q.middle, 1e-12);  // the same data from the other bank: negative
}

TEST(Discharge, PowerLawProfileIntegratesExactly) {
  // Cell means of v = z^(1/6) (z above the bed): the power fit recovers the profile, so the
  // transect's unit discharge is the integral 5^(7/6) / (7/6) per metre of track.
  TransectData t = river(3);
  const double b = 1.0 / 6.0, h = 0.5, d = 5.0;
  for (std::size_t e = 0; e < 3; ++e)
    for (std::size_t c = 0; c < 8; ++c) {
      const double z = d - t.depths.bt_depths->depth_cell_depth_m(c, e);
      t.w_vel.u_processed_mps(c, e) = 0.0;
      t.w_vel.v_processed_mps(c, e) =
          (std::pow(z + h / 2, b + 1) - std::pow(z - h / 2, b + 1)) / ((b + 1) * h);
    }
  QComp q;
  q.populate_data(t, nullptr, "Power", "Power", b);
  EXPECT_NEAR(q.top + q.middle + q.bottom, 2 * std::pow(d, b + 1) / (b + 1), 1e-12);
  // No slip (lowest 20 % plus the lowest cell) recovers the same law here.
  QComp ns;
  ns.populate_data(t, nullptr, "Power", "No Slip", b);
  EXPECT_NEAR(ns.bottom, q.bottom, 1e-12);
}

TEST(Discharge, TopMethods) {
  // v = 0.2 + 0.1 d: the 3-point line through the top cells is exact, the constant is not.
  TransectData t = river(2);
  set_profile(
      t, +[](double depth) { return 0.2 + 0.1 * depth; });
  QComp line, constant;
  line.populate_data(t, nullptr, "3-Point", "Power", 1.0 / 6.0);
  constant.populate_data(t, nullptr, "Constant", "Power", 1.0 / 6.0);
  const double r = 0.75;
  EXPECT_NEAR(line.top, 0.1 * r * r / 2 + 0.2 * r, 1e-12);
  EXPECT_NEAR(constant.top, (0.2 + 0.1 * 1.0) * r, 1e-12);
  // With 5 valid cells the 3-point method falls back to the constant.
  for (std::size_t c = 5; c < 8; ++c) t.w_vel.cells_above_sl(c, 1) = false;
  line.populate_data(t, nullptr, "3-Point", "Power", 1.0 / 6.0);
  EXPECT_NEAR(line.top, (0.2 + 0.1 * 1.0) * r, 1e-12);
}

TEST(Discharge, Edges) {
  // Mean velocity magnitude |(0, 0.5)| = 0.5, depth 5: triangular 0.3535 x 5 x 0.5 x 2 m,
  // rectangular 0.91 x 5 x 0.5 x 3 m; flow north, track east, started left: positive.
  TransectData t = river(6);
  set_profile(
      t, +[](double) { return 0.5; });
  QComp q;
  q.populate_data(t);
  EXPECT_NEAR(q.left, 0.3535 * 5 * 0.5 * 2, 1e-12);
  EXPECT_NEAR(q.right, 0.91 * 5 * 0.5 * 3, 1e-12);
  EXPECT_EQ(q.left_idx,
            (std::vector<std::size_t>{0, 1}));  // the start bank: first usable ensembles
  EXPECT_EQ(q.right_idx, (std::vector<std::size_t>{4, 5}));
  t.edges.left.populate_data("User Q", 2.0, 2, std::nullopt, 0.5);
  t.edges.right.populate_data("Custom", 3.0, 0, 0.6, std::nullopt);
  q.populate_data(t);
  EXPECT_EQ(q.left, 0.5);
  EXPECT_TRUE(q.left_idx.empty());
  EXPECT_EQ(q.right, 0.0);  // no edge ensembles requested
  EXPECT_NEAR(q.total_uncorrected, q.top + q.middle + q.bottom + 0.5, 1e-12);
  // Variable rectangular coefficient: 0.92 when the edge is as long as the river is deep.
  t.edges.right.populate_data("Rectangular", 5.0, 2, std::nullopt, std::nullopt);
  t.edges.rec_edge_method = "Variable";
  EXPECT_NEAR(QComp::edge_coef(Bank::right, t), 0.92, 0.005);
}

TEST(Discharge, NoSlipBottomUsesTheLowestFifthAndTheLowestCell) {
  // Depth 5 m: the lowest 20 % lies below 4.0 m, cells centred at 4.5 (and 4.0, not deeper than
  // 0.8 x 5). The profile is 1.0 m/s everywhere except 3.0 m/s in the cell at 4.5 m, so the
  // no-slip coefficient comes from that cell alone (z = 0.5 m, cell 0.5 m):
  // coef = (b + 1) 3.0 x 0.5 / (0.75^(b+1) - 0.25^(b+1)), bottom = coef / (b + 1) 0.25^(b+1).
  TransectData t = river(2);
  set_profile(
      t, +[](double depth) { return depth > 4.25 ? 3.0 : 1.0; });
  const double b = 1.0 / 6.0;
  const double coef = (b + 1) * 3.0 * 0.5 / (std::pow(0.75, b + 1) - std::pow(0.25, b + 1));
  QComp ns, power;
  ns.populate_data(t, nullptr, "Power", "No Slip", b);
  EXPECT_NEAR(ns.bottom, coef / (b + 1) * std::pow(0.25, b + 1), 1e-12);
  power.populate_data(t, nullptr, "Power", "Power", b);  // every cell: a smaller coefficient
  EXPECT_LT(power.bottom, 0.8 * ns.bottom);
  // When the lowest valid cell lies above the lowest fifth (cells from 3.0 m down invalid), that
  // cell alone gives the coefficient: 1.0 m/s centred at 2.5 m (z = 2.5 m), bottom range 2.25 m.
  for (std::size_t c = 4; c < 8; ++c) t.w_vel.cells_above_sl(c, 1) = false;
  ns.populate_data(t, nullptr, "Power", "No Slip", b);
  const double coef2 = (b + 1) * 1.0 * 0.5 / (std::pow(2.75, b + 1) - std::pow(2.25, b + 1));
  EXPECT_NEAR(ns.bottom, coef2 / (b + 1) * std::pow(2.25, b + 1), 1e-12);
}

// A power law at both ends fits the bottom with the coefficient the top found. That holds only
// when both fit the same cells: a cell reaching below the bed is left out of the bottom's fit,
// and with a whole-number exponent the top's power of its negative height is a finite number.
TEST(Discharge, PowerBottomTakesTheTopCoefficientOnlyForTheSameCells) {
  QComp::Profile in_water{{0.9, 1.0, 1.1, 1.2}, {0.5, 1.0, 1.5, 2.0}, {0.5, 0.5, 0.5, 0.5}, 2.6};
  QComp::Profile below_bed = in_water;
  below_bed.cell_depth[3] = 2.8;  // deeper than the 2.6 m bed
  for (const double b : {1.0 / 6.0, 1.0, 0.0}) {
    for (const QComp::Profile& p : {in_water, below_bed}) {
      QComp::SharedCoefficient shared;
      const double top = QComp::profile_top(p, "Power", b, &shared);
      EXPECT_EQ(top, QComp::profile_top(p, "Power", b)) << b;
      const double with = QComp::profile_bot(p, "Power", b, &shared),
                   without = QComp::profile_bot(p, "Power", b);
      // (A fractional power of the negative range below a cell under the bed is NaN either way.)
      EXPECT_TRUE(with == without || (std::isnan(with) && std::isnan(without)))
          << b << " " << p.cell_depth[3] << ": " << with << " " << without;
    }
  }
  QComp::SharedCoefficient shared;
  QComp::profile_top(below_bed, "Power", 1.0, &shared);
  EXPECT_FALSE(shared.usable);
  QComp::profile_top(in_water, "Power", 1.0, &shared);
  EXPECT_TRUE(shared.usable);
}

TEST(Discharge, EdgesFromTheRightBankWithObliqueFlow) {
  // Flow (0.3, 0.4): magnitude 0.5, not normal to the track (east). The edge takes the magnitude,
  // not the normal component 0.4. Started at the right bank: the right edge draws on the first
  // usable ensembles, the left on the last. Custom coefficient 0.6 over 3 m; 10 ensembles asked
  // but only 4 usable (two have no valid cell): all 4 are used.
  TransectData t = river(6, "Right");
  for (std::size_t e = 0; e < 6; ++e)
    for (std::size_t c = 0; c < 8; ++c) {
      t.w_vel.u_processed_mps(c, e) = 0.3;
      t.w_vel.v_processed_mps(c, e) = 0.4;
    }
  for (std::size_t e : {1, 4})
    for (std::size_t c = 0; c < 8; ++c) t.w_vel.valid_data(water_layer::composite, c, e) = false;
  t.edges.right.populate_data("Custom", 3.0, 10, 0.6, std::nullopt);
  t.edges.left.populate_data("Triangular", 2.0, 1, std::nullopt, std::nullopt);
  QComp q;
  q.populate_data(t);
  EXPECT_EQ(q.right_idx, (std::vector<std::size_t>{0, 2, 3, 5}));
  EXPECT_EQ(q.left_idx, (std::vector<std::size_t>{5}));
  // Track east, water to the north-east, started right: cross product of unit vectors
  // (0.6 x 0 - 0.8 x 1) x (+1) < 0.
  EXPECT_NEAR(q.right, -0.6 * 5.0 * 0.5 * 3.0, 1e-12);
  EXPECT_NEAR(q.left, -0.3535 * 5.0 * 0.5 * 2.0, 1e-12);
}

// The three edge-velocity methods on water flowing north with a 1/6 power-law profile over a 4 m
// bed, the boat crossing east from the left bank: the depth-averaged methods give the law's depth
// average 6/7 m/s, the measured-magnitude method the mean of the cells it measured; all flow with
// the left-bank sign +1.
TEST(Discharge, EdgeVelocityMethods) {
  TransectData t = test::make_transect(test::River{});
  std::vector<std::size_t> edge(10);
  for (std::size_t i = 0; i < 10; ++i) edge[i] = i;
  double measured = 0.0;  // cells centred 0.6 m to 3.4 m below the surface
  for (int c = 0; c < 8; ++c) measured += std::pow((4.0 - 0.6 - 0.4 * c) / 4.0, 1.0 / 6.0) / 8.0;
  const QComp::EdgeExtrap law{"Power", "Power", 1.0 / 6.0};
  for (auto [method, want, tol] :
       std::vector<std::tuple<const char*, double, double>>{{"MeasMag", measured, 1e-9},
                                                            {"VectorProf", 6.0 / 7.0, 0.005},
                                                            {"Profile", 6.0 / 7.0, 0.005}}) {
    SCOPED_TRACE(method);
    t.edges.vel_method = method;
    const auto [sign, magnitude] = QComp::edge_velocity(edge, t, law);
    EXPECT_EQ(sign, 1.0);
    EXPECT_NEAR(magnitude, want, tol);
  }
  t.edges.vel_method = "Unknown";
  EXPECT_EQ(QComp::edge_velocity(edge, t, law), (std::pair<double, double>{1.0, 0.0}));
}

// A vector-profile edge whose ensembles see the bed at different depths. In ensemble 0 one beam
// reads 0.5 m, so its own 10 % side-lobe cutoff (0.45 m) lies above its first cell and it has no
// valid cell; the other three read 4 m (cutoff 3.6 m). The mean profile reaches down to the mean
// of the four cutoffs, 2.8125 m: the cells centred 0.6 to 2.6 m. Those hold the cell means of the
// 1/6 law v = (z/4)^(1/6), which the power-law top and bottom integrate exactly, so the
// depth-averaged velocity is the law's 6/7 m/s. The two deepest cells (3.0 and 3.4 m, valid in
// their own ensembles) carry a side-lobe-like 5 m/s and must stay out. A common cutoff from the
// shallowest beam of all four would leave no cell, and so no edge discharge at all.
TEST(Discharge, VectorProfileReachesTheMeanOfTheEnsemblesCutoffs) {
  test::River r;
  r.n = 4;
  TransectData t = test::make_transect(r);
  t.edges.vel_method = "VectorProf";
  t.w_vel.sl_cutoff_percent = 10;
  t.w_vel.sl_cutoff_type = "Percent";
  t.w_vel.sl_lag_effect_m = ArrayD({4}, 0.0);
  t.depths.bt_depths->depth_orig_m(2, 0) = 0.5;
  const double b = 1.0 / 6.0, s = 0.4;
  for (std::size_t e = 0; e < 4; ++e)
    for (std::size_t c = 0; c < 8; ++c) {
      const double z = 4.0 - (0.6 + s * static_cast<double>(c));  // height of the centre
      const double law = (std::pow(z + s / 2, b + 1) - std::pow(z - s / 2, b + 1)) /
                         ((b + 1) * s * std::pow(4.0, b));
      t.w_vel.u_processed_mps(c, e) = 0.0;
      t.w_vel.v_processed_mps(c, e) = c >= 6 ? 5.0 : law;
      t.w_vel.valid_data(water_layer::composite, c, e) = e != 0;
    }
  const auto [sign, magnitude] = QComp::edge_velocity({0, 1, 2, 3}, t, {"Power", "Power", b});
  EXPECT_EQ(sign, 1.0);
  EXPECT_NEAR(magnitude, 6.0 / 7.0, 1e-12);
}

TEST(Discharge, EnsemblesWithoutCellsFilledAlongTheTrack) {
  // Direct durations (boat velocity interpolated): ensemble 2 has no valid cell and gets the unit
  // discharge of its neighbours (all alike here) times its depth and duration; ensemble 5, after
  // the last valid one, gets nothing.
  TransectData t = river(6);
  set_profile(
      t, +[](double) { return 0.5; });
  t.boat_vel.bt_vel->interpolate = "Linear";
  for (std::size_t e : {2, 5})
    for (std::size_t c = 0; c < 8; ++c) t.w_vel.cells_above_sl(c, e) = false;
  QComp q;
  q.populate_data(t, nullptr, "Power", "Power", 0.0);
  // Each full ensemble: 0.5 m/s x 5 m x 1 m/s x 1 s = 2.5 m3/s (top 0.375, middle 2, bottom 0.125).
  EXPECT_NEAR(q.middle_ens[2], 2.5, 1e-12);
  EXPECT_TRUE(std::isnan(q.middle_ens[5]));
  EXPECT_NEAR(q.total_uncorrected, 5 * 2.5 + q.left + q.right, 1e-9);
}

TEST(DischargeRealFiles, TotalsAgreeWithTheAcquisitionSoftware) {
  VADORA_REQUIRE_SHARED_DATA(data);
  for (const char* file : test::kTrdiMeasurements) {
    const MMTtrdi mmt(data / file);
    const Measurement meas(data / file, "TRDI", "Original");
    const auto& s = mmt.summary.at("BT").columns;
    ASSERT_EQ(meas.discharge.size(), s.at("TotalQ").size()) << file;
    for (std::size_t i = 0; i < meas.discharge.size(); ++i) {
      const QComp& q = meas.discharge[i];
      const double wr = s.at("TotalQ")[i];
      // Within 1 %, or within the 3-decimal rounding of the stored value for a tiny total.
      EXPECT_NEAR(q.total, wr, std::max(0.01 * std::abs(wr), 0.0005)) << file << " " << i;
      EXPECT_NEAR(q.top, s.at("TopQ")[i], 0.0006) << file << " " << i;
      EXPECT_NEAR(q.bottom, s.at("BottomQ")[i], 0.0006);
      EXPECT_NEAR(q.left, s.at("LeftQ")[i], 0.0006);
      EXPECT_NEAR(q.right, s.at("RightQ")[i], 0.0006);
    }
  }
}

TEST(Measurement, MissingFilesGiveNoResults) {
  test::TempDir dir;
  const auto file = dir.path() / "m.mmt";
  std::ofstream(file) << test::mmt(test::transect("missing.PD0", 1, test::config(1)));
  const Measurement meas(file, "TRDI", "Original");
  EXPECT_TRUE(meas.transects.empty());
  EXPECT_TRUE(meas.discharge.empty());
  EXPECT_EQ(Measurement::measurement_duration(meas), 0.0);
}

}  // namespace
}  // namespace vadora
