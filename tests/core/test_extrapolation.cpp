// Extrapolation analysis: layer statistics, weighted quantiles, subsections, the fits and every
// rule of the automatic selection, and the discharge sensitivity. Expected values are worked by
// hand beside each case.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/ComputeExtrap.h"
#include "discharge/FitData.h"
#include "discharge/NormData.h"
#include "discharge/QComp.h"
#include "discharge/SelectFit.h"
#include "test_support.h"
#include "transect_fixture.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A normalised profile with the given median in each of the 20 layers (NaN: an empty layer), 10
// points per non-empty layer at the layer's centre height, every non-empty layer valid.
NormData profile(const std::vector<double>& medians) {
  NormData n;
  n.data_type = "q";
  n.unit_normalized_med = medians;
  n.unit_normalized_z.assign(20, NaN);
  n.unit_normalized_no.assign(20, NaN);
  for (std::size_t i = 0; i < 20; ++i) {
    if (std::isnan(medians[i])) continue;
    n.unit_normalized_z[i] = 1.0 - 0.05 * static_cast<double>(i) - 0.025;
    n.unit_normalized_no[i] = 10;
    n.valid_data.push_back(i);
  }
  return n;
}

std::vector<double> power_law(double a, double b) {
  std::vector<double> y;
  for (std::size_t i = 0; i < 20; ++i) y.push_back(a * std::pow(0.975 - 0.05 * i, b));
  return y;
}

TEST(NormData, LayersCountsAndThreshold) {
  // Three layers of 10, 20 and 30 points: median count 20.
  NormData n;
  n.data_type = "q";
  n.use_weighted = false;
  const std::size_t counts[3] = {10, 20, 30};
  const double depths[3] = {0.05, 0.33, 0.9};  // 0.05 exactly lies in layer 0
  std::size_t total = 0;
  for (std::size_t c : counts) total += c;
  n.unit_normalized = ArrayD({total + 1, 1}, 1.0);
  n.cell_depth_normalized = ArrayD({total + 1, 1}, NaN);
  std::size_t k = 0;
  for (std::size_t l = 0; l < 3; ++l)
    for (std::size_t i = 0; i < counts[l]; ++i) n.cell_depth_normalized(k++, 0) = depths[l];
  n.cell_depth_normalized(k, 0) = 0.0;  // at the surface: no layer
  n.compute_stats(20);                  // cutoff 20 x 0.2 = 4: all three valid
  EXPECT_EQ(n.valid_data, (std::vector<std::size_t>{0, 6, 17}));
  EXPECT_EQ(n.unit_normalized_no[0], 10);
  EXPECT_NEAR(n.unit_normalized_z[0], 0.95, 1e-12);
  EXPECT_TRUE(std::isnan(n.unit_normalized_no[1]));
  n.compute_stats(60);  // cutoff 12: the layer of 10 is not valid
  EXPECT_EQ(n.valid_data, (std::vector<std::size_t>{6, 17}));
}

TEST(NormData, WeightedQuantiles) {
  // Equal weights: positions 0.125, 0.375, 0.625, 0.875.
  EXPECT_NEAR(NormData::weighted_quantile({4, 1, 3, 2}, {0.5}, {1, 1, 1, 1})[0], 2.5, 1e-12);
  // Weights 3, 1, 1, 1 (of the sorted 1, 2, 3, 4): positions 0.25, 7/12, 0.75, 11/12; the
  // median lies 0.25 / (1/3) of the way from 1 to 2; below the first position the first value.
  const auto q = NormData::weighted_quantile({1, 2, 3, 4}, {0.5, 0.1, 0.95}, {3, 1, 1, 1});
  EXPECT_NEAR(q[0], 1.75, 1e-12);
  EXPECT_EQ(q[1], 1.0);
  EXPECT_EQ(q[2], 4.0);
}

TEST(NormData, SubsectionCountedFromTheLeftBank) {
  // One cell per ensemble, boat 1 m/s east, water v = 1..5 m/s north: cell discharges
  // -0.5 .. -2.5 (cell 0.5 m, 1 s). From the left bank ([10, 90] % of 7.5 is (0.75, 6.75)):
  // started at the right bank, cumulated from the last ensemble: 7.5, 7, 6, 4.5, 2.5 -> keep 2..4;
  // started at the left bank: 0.5, 1.5, 3, 5, 7.5 -> keep 1..3.
  for (const char* start : {"Right", "Left"}) {
    TransectData t = test::transect(1, 5);
    t.start_edge = start;
    for (std::size_t e = 0; e < 5; ++e) {
      t.w_vel.u_processed_mps(0, e) = 0.0;
      t.w_vel.v_processed_mps(0, e) = static_cast<double>(e + 1);
    }
    NormData n;
    n.populate_data(t, "q", 20, {10, 90}, true, true, true);
    ASSERT_EQ(n.unit_normalized.dim(1), 3u) << start;
    // The weight of each kept ensemble is its share of the total |q| of the transect.
    const double first = std::string(start) == "Right" ? 3.0 : 2.0;
    EXPECT_NEAR(n.weights(0, 0), first / 15.0, 1e-12) << start;
    NormData all;
    all.populate_data(t, "q", 20);
    EXPECT_EQ(all.unit_normalized.dim(1), 5u);
    EXPECT_EQ(all.unit_normalized(0, 0), 1.0);  // each ensemble over its own mean, sign downstream
  }
}

TEST(FitData, MethodsAndDegenerateProfiles) {
  const NormData law = profile(power_law(1.1, 0.25));
  FitData opt;
  opt.populate_data(law, "Power", "Power", "optimize");
  EXPECT_NEAR(opt.exponent, 0.25, 1e-7);
  EXPECT_NEAR(opt.r_squared, 1.0, 1e-12);
  EXPECT_EQ(opt.u.size(), 101u);  // 0 to 1 in steps of 0.01
  FitData def;
  def.populate_data(law, "Power", "Power", "Default");
  EXPECT_EQ(def.exponent, 1.0 / 6.0);
  // A no-slip bottom turns a power top into a constant one; with fewer than 4 layers in the lowest
  // third the optimised exponent is replaced by the default one.
  std::vector<double> ten(20, NaN);
  for (std::size_t i = 10; i < 20; ++i) ten[i] = 1.0;
  FitData ns;
  ns.populate_data(profile(ten), "Power", "No Slip", "Optimize");
  EXPECT_EQ(ns.top_method, "Constant");
  EXPECT_EQ(ns.exp_method, "default");
  EXPECT_EQ(ns.exponent, 1.0 / 6.0);
  // No valid layer at all: NaN exponent and fit quality, no curve.
  FitData none;
  none.populate_data(profile(std::vector<double>(20, NaN)), "Power", "Power", "optimize");
  EXPECT_TRUE(std::isnan(none.exponent));
  EXPECT_TRUE(std::isnan(none.r_squared));
  EXPECT_TRUE(std::isnan(none.exponent_95_ci[0]));
  EXPECT_TRUE(none.u.empty());
}

TEST(SelectFit, ShapeRulesOnBothSidesOfTheirThresholds) {
  using S = SelectFit::Shape;
  // A profile that the power law follows: nothing holds.
  const S plain{0.05, 0.0, 0.05, 0.9, 1.0, 0.6, 0.05, 0.05, -0.02};
  struct Case {
    const char* rule;
    S shape;
    bool no_slip;
  };
  auto with = [&](auto f) {
    S s = plain;
    f(s);
    return s;
  };
  const Case cases[] = {
      {"plain", plain, false},
      {"top above", with([](S& s) { s.top_max_diff = 0.11; }), true},
      {"top at 0.1", with([](S& s) { s.top_max_diff = 0.1; }), false},
      {"top below, surface off", with([](S& s) { s.top_max_diff = -0.11, s.top_residual = 0.051; }),
       true},
      {"top below, surface close",
       with([](S& s) { s.top_max_diff = -0.11, s.top_residual = 0.05; }), false},
      {"bottom", with([](S& s) { s.bot_diff = -0.11; }), true},
      {"bottom at 0.1", with([](S& s) { s.bot_diff = 0.1; }), false},
      {"bottom, poor no-slip fit", with([](S& s) { s.bot_diff = 0.2, s.bot_r2 = 0.6; }), false},
      {"bidirectional", with([](S& s) { s.y_top = -0.01; }), true},
      {"C shape", with([](S& s) { s.bot2 = 0.06, s.top2 = 0.05, s.mid2 = 0.01; }), true},
      {"C shape, sum 0.1", with([](S& s) { s.bot2 = 0.05, s.top2 = 0.05, s.mid2 = 0.01; }), false},
      {"C shape, middle of the other sign",
       with([](S& s) { s.bot2 = 0.2, s.top2 = 0.2, s.mid2 = -0.01; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectFit::needs_no_slip(c.shape), c.no_slip) << c.rule;

  struct Default {
    double r2;
    std::array<double, 2> ci;
    double top_fit_r2, top_r2;
    bool expected;
  };
  const Default defaults[] = {
      {0.79, {0.2, 0.3}, 0.5, 0.95, true},     // poor fit, top not straight
      {0.8, {0.2, 0.3}, 0.5, 0.5, false},      // r2 0.8 is not poor; 1/6 outside the interval
      {0.95, {0.1, 0.2}, 0.5, 0.95, true},     // 1/6 strictly inside the interval
      {0.95, {0.1667, 0.2}, 0.5, 0.5, false},  // ... on its end is not inside
      {0.5, {0.2, 0.3}, 0.8, 0.9, false},      // a straight top keeps the optimised exponent
  };
  for (const Default& d : defaults)
    EXPECT_EQ(SelectFit::use_default_exponent(d.r2, d.ci, d.top_fit_r2, d.top_r2), d.expected)
        << d.r2 << " " << d.ci[0] << " " << d.top_fit_r2;
}

TEST(SelectFit, AutomaticSelectionOfWholeProfiles) {
  // An exact power law: power top and bottom, its own exponent.
  SelectFit law;
  law.populate_data(profile(power_law(1.1, 0.25)), "Automatic");
  EXPECT_EQ(law.top_method, "Power");
  EXPECT_EQ(law.bot_method, "Power");
  EXPECT_NEAR(law.exponent, 0.25, 1e-6);
  EXPECT_NEAR(law.pp_exponent, 0.25, 1e-6);
  // Flow reversed in the upper half: bidirectional, constant and no slip.
  std::vector<double> reversed = power_law(1.0, 1.0 / 6.0);
  for (std::size_t i = 0; i < 8; ++i) reversed[i] = -0.3;
  SelectFit bi;
  bi.populate_data(profile(reversed), "Automatic");
  EXPECT_EQ(bi.top_method, "Constant");
  EXPECT_EQ(bi.bot_method, "No Slip");
  // The same shape with only 6 valid layers cannot be judged: power with the 1/6 exponent.
  std::vector<double> six(20, NaN);
  for (std::size_t i = 0; i < 6; ++i) six[i + 5] = i < 3 ? -0.3 : 1.0;
  SelectFit few;
  few.populate_data(profile(six), "Automatic");
  EXPECT_EQ(few.top_method, "Power");
  EXPECT_EQ(few.exponent, 0.1667);
  // With 7 layers it can.
  std::vector<double> seven = six;
  seven[11] = 1.0;
  SelectFit more;
  more.populate_data(profile(seven), "Automatic");
  EXPECT_EQ(more.bot_method, "No Slip");
  // Manual: the given methods and exponent; the automatic curve is kept.
  SelectFit manual = law;
  manual.populate_data(profile(power_law(1.1, 0.25)), "Manual", "3-Point", "No Slip", 0.2);
  EXPECT_EQ(manual.top_method, "3-Point");
  EXPECT_EQ(manual.exponent, 0.2);
  EXPECT_EQ(manual.u_auto, law.u_auto);
}

TEST(ExtrapSensitivity, ReferenceAndPercentDifferences) {
  std::vector<SelectFit> fits(1);
  SelectFit& c = fits[0];
  ExtrapQSensitivity s;
  s.q_pp_mean = 100, s.q_pp_opt_mean = 102, s.q_cns_mean = 98, s.q_cns_opt_mean = 97;
  s.q_3p_ns_mean = 99, s.q_3p_ns_opt_mean = 101;
  struct Case {
    const char* top;
    double exponent;
    double reference;
  };
  // The default exponent is recognised within 0.0001 of 0.1667.
  const Case cases[] = {{"Power", 0.1667, 100},   {"Power", 0.16675, 100}, {"Power", 0.1669, 102},
                        {"Constant", 0.1667, 98}, {"Constant", 0.3, 97},   {"3-Point", 0.1667, 99},
                        {"3-Point", 0.25, 101}};
  for (const Case& k : cases) {
    c.fit_method = "Automatic";
    c.top_method_auto = k.top;
    c.exponent_auto = k.exponent;
    s.compute_percent_diff(fits);
    EXPECT_NEAR(s.q_pp_per_diff, (100 - k.reference) / k.reference * 100, 1e-12) << k.top;
    EXPECT_NEAR(s.q_cns_opt_per_diff, (97 - k.reference) / k.reference * 100, 1e-12) << k.top;
  }
  // A zero reference gives infinite or NaN differences, without an error.
  s.q_pp_mean = 0;
  c.top_method_auto = "Power";
  c.exponent_auto = 0.1667;
  s.compute_percent_diff(fits);
  EXPECT_TRUE(std::isnan(s.q_pp_per_diff));
  EXPECT_TRUE(std::isinf(s.q_cns_per_diff));
}

TEST(ExtrapSensitivity, OnlyCheckedTransectsAndTheirDischarges) {
  std::vector<TransectData> ts{test::transect(6, 8), test::transect(6, 8)};
  ts[0].checked = true;
  ts[1].checked = false;
  ComputeExtrap x;
  x.populate_data(ts);
  ASSERT_TRUE(x.q_sensitivity);
  const ExtrapQSensitivity& s = *x.q_sensitivity;
  ASSERT_EQ(s.q_pp_list.size(), 1u);
  // Each combination's total is the transect's discharge computed with that combination.
  QComp q;
  q.populate_data(ts[0], nullptr, "Constant", "No Slip", s.ns_exp);
  EXPECT_DOUBLE_EQ(s.q_cns_opt_list[0], q.total);
  EXPECT_DOUBLE_EQ(s.q_top_cns_opt_list[0], q.top);
  EXPECT_EQ(x.norm_data.size(), 3u);
  EXPECT_EQ(x.norm_data.back().file_name, "Measurement");
  // A second analysis replaces the advice instead of adding to it.
  x.messages.push_back("old advice");
  x.process_profiles(ts, "q");
  EXPECT_TRUE(x.messages.empty() ||
              x.messages == std::vector<std::string>{
                                "The measurement profile may warrant a 3-point fit at the top"});
}

}  // namespace
}  // namespace vadora
