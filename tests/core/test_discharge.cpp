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
  q.populate_data(t, "Power", "Power", 0.0);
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
  qr.populate_data(r, "Power", "Power", 0.0);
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
  q.populate_data(t, "Power", "Power", b);
  EXPECT_NEAR(q.top + q.middle + q.bottom, 2 * std::pow(d, b + 1) / (b + 1), 1e-12);
  // No slip (lowest 20 % plus the lowest cell) recovers the same law here.
  QComp ns;
  ns.populate_data(t, "Power", "No Slip", b);
  EXPECT_NEAR(ns.bottom, q.bottom, 1e-12);
}

TEST(Discharge, TopMethods) {
  // v = 0.2 + 0.1 d: the 3-point line through the top cells is exact, the constant is not.
  TransectData t = river(2);
  set_profile(
      t, +[](double depth) { return 0.2 + 0.1 * depth; });
  QComp line, constant;
  line.populate_data(t, "3-Point", "Power", 1.0 / 6.0);
  constant.populate_data(t, "Constant", "Power", 1.0 / 6.0);
  const double r = 0.75;
  EXPECT_NEAR(line.top, 0.1 * r * r / 2 + 0.2 * r, 1e-12);
  EXPECT_NEAR(constant.top, (0.2 + 0.1 * 1.0) * r, 1e-12);
  // With 5 valid cells the 3-point method falls back to the constant.
  for (std::size_t c = 5; c < 8; ++c) t.w_vel.cells_above_sl(c, 1) = false;
  line.populate_data(t, "3-Point", "Power", 1.0 / 6.0);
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
  EXPECT_NEAR(QComp::edge_coef("right", t), 0.92, 0.005);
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
