// Classic uncertainty: the worked examples and cases computed by hand, the Student t quantile
// checked against printed table values.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/ExtrapQSensitivity.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "transect/TransectData.h"
#include "uncertainty/Uncertainty.h"

namespace vadora {
namespace {

struct Fixture {
  std::vector<TransectData> transects;
  std::vector<QComp> discharge;
  std::vector<MovingBedTests> tests;
  ExtrapQSensitivity sensitivity;
  Uncertainty::Input input() {
    Uncertainty::Input in;
    in.transects = &transects;
    in.discharge = &discharge;
    in.mb_tests = &tests;
    in.sensitivity = &sensitivity;
    return in;
  }
  void add(double total, double left = 0, double right = 0, bool checked = true) {
    TransectData t;
    t.checked = checked;
    t.boat_vel.selected = "bt_vel";
    transects.push_back(std::move(t));
    QComp q;
    q.total = q.total_uncorrected = total;
    q.left = left;
    q.right = right;
    discharge.push_back(q);
  }
};

std::vector<const QComp*> pointers(const std::vector<QComp>& q) {
  std::vector<const QComp*> out;
  for (const QComp& c : q) out.push_back(&c);
  return out;
}

TEST(Uncertainty, RandomPart) {
  // Two transects of 100 and 102: sd = sqrt(2), cov = sqrt(2) / 101 x 100, cov_95 = 3.3 cov.
  Fixture two;
  two.add(100), two.add(102);
  const auto [cov2, cov95_2] =
      Uncertainty::uncertainty_q_random(pointers(two.discharge), &QComp::total);
  EXPECT_NEAR(cov2, std::sqrt(2.0) / 101 * 100, 1e-12);
  EXPECT_NEAR(cov95_2, 3.3 * cov2, 1e-12);
  // Three transects 100, 102, 104: mean 102, sd 2, cov = 200/102; t(0.975, 2) = 4.303 (table).
  Fixture three;
  three.add(100), three.add(102), three.add(104);
  const auto [cov3, cov95_3] =
      Uncertainty::uncertainty_q_random(pointers(three.discharge), &QComp::total);
  EXPECT_NEAR(cov3, 200.0 / 102, 1e-12);
  EXPECT_NEAR(cov95_3, 4.303 * cov3 / std::sqrt(3.0), 0.0005 * cov3);
  // Four: t(0.975, 3) = 3.182.
  Fixture four;
  for (double q : {100, 101, 99, 100}) four.add(q);
  const auto [cov4, cov95_4] =
      Uncertainty::uncertainty_q_random(pointers(four.discharge), &QComp::total);
  EXPECT_NEAR(cov95_4, 3.182 * cov4 / 2.0, 0.0005 * cov4);
  // One transect: no spread to estimate.
  Fixture one;
  one.add(100);
  EXPECT_TRUE(
      std::isnan(Uncertainty::uncertainty_q_random(pointers(one.discharge), &QComp::total).first));
}

TEST(Uncertainty, ComponentsAndTotals) {
  // Edges of 2 and -1 with a total of 100: (2 + 1) / 100 x 100 x 0.3 = 0.9.
  Fixture f;
  f.add(100, 2, -1);
  f.add(100, 2, -1);
  f.add(50, 0, 0, /*checked=*/false);  // unchecked transects count for nothing
  EXPECT_NEAR(Uncertainty::uncertainty_edges({&f.discharge[0], &f.discharge[1]}), 0.9, 1e-12);
  // Extrapolation: differences of the six means from 100 sorted: 0.5, 1, 2, 3, 4, 6 percent;
  // the middle four average 2.5.
  ExtrapQSensitivity& s = f.sensitivity;
  s.q_pp_mean = 101, s.q_pp_opt_mean = 98, s.q_cns_mean = 99.5, s.q_cns_opt_mean = 97;
  s.q_3p_ns_mean = 104, s.q_3p_ns_opt_mean = 106;
  EXPECT_NEAR(Uncertainty::uncertainty_extrapolation(&s, {&f.discharge[0], &f.discharge[1]}), 2.5,
              1e-12);
  // Interpolated cells 2 and ensembles -1 of 100: (2 + 1) x 0.2 = 0.6.
  for (QComp& q : f.discharge) q.int_cells = 2, q.int_ens = -1;
  Uncertainty u;
  Uncertainty::UserValues no_moving_bed;
  no_moving_bed.moving_bed_95 = 0.0;
  u.compute_uncertainty(f.input(), no_moving_bed);
  EXPECT_NEAR(u.invalid_95, 0.6, 1e-12);
  EXPECT_EQ(u.cov, 0.0);
  // No moving-bed test and no observation: 3. Totals: 2 sqrt((0.6/2)^2 + (0.9/2)^2 + (2.5/2)^2 +
  // (3/2)^2 + 1.5^2), and with the user's moving-bed value 0 in place of 3.
  EXPECT_EQ(u.moving_bed_95, 3.0);
  const double base = 0.3 * 0.3 + 0.45 * 0.45 + 1.25 * 1.25 + 1.5 * 1.5;
  EXPECT_NEAR(u.total_95, 2 * std::sqrt(base + 1.5 * 1.5), 1e-12);
  EXPECT_NEAR(u.total_95_user, 2 * std::sqrt(base), 1e-12);
  // Every component 0 but the systematic 1.5: 3.0.
  u.cov_95 = u.invalid_95 = u.edges_95 = u.extrapolation_95 = u.moving_bed_95 = 0;
  u.estimate_total_uncertainty();
  EXPECT_NEAR(u.total_95, 3.0, 1e-12);
}

TEST(Uncertainty, FlowTowardTheStartBankHasTheSameUncertaintyAsItsMirror) {
  // Totals of -100 (the same river measured with its flow negative): edges 0.9 % and
  // extrapolation 2.5 % as for +100, not negative percentages.
  Fixture f;
  f.add(-100, -2, 1);
  f.add(-100, -2, 1);
  EXPECT_NEAR(Uncertainty::uncertainty_edges(pointers(f.discharge)), 0.9, 1e-12);
  ExtrapQSensitivity& s = f.sensitivity;
  s.q_pp_mean = -101, s.q_pp_opt_mean = -98, s.q_cns_mean = -99.5, s.q_cns_opt_mean = -97;
  s.q_3p_ns_mean = -104, s.q_3p_ns_opt_mean = -106;
  EXPECT_NEAR(Uncertainty::uncertainty_extrapolation(&s, pointers(f.discharge)), 2.5, 1e-12);
}

TEST(Uncertainty, MovingBedComponent) {
  auto test = [](const char* quality, const char* moving, bool correct, bool valid = true) {
    MovingBedTests m;
    m.test_quality = quality;
    m.moving_bed = moving;
    m.use_2_correct = correct;
    m.user_valid = valid;
    return m;
  };
  struct Case {
    const char* name;
    std::vector<MovingBedTests> tests;
    bool observed, gps;
    double expected;
  };
  const Case cases[] = {
      {"no test", {}, false, false, 3},
      {"no test, none observed", {}, true, false, 1},
      {"no moving bed", {test("Good", "No", false)}, false, false, 1},
      {"moving bed corrected", {test("Good", "Yes", true)}, false, false, 1.5},
      {"moving bed not corrected", {test("Warnings", "Yes", false)}, false, false, 3},
      {"only failed tests", {test("Errors", "Yes", true)}, false, false, 3},
      {"not accepted", {test("Good", "No", false, false)}, false, false, 3},
      {"GPS reference", {test("Good", "Yes", false)}, false, true, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.add(100);
    if (c.gps) f.transects[0].boat_vel.selected = "gga_vel";
    f.tests = c.tests;
    Uncertainty::Input in = f.input();
    in.observed_no_moving_bed = c.observed;
    EXPECT_EQ(Uncertainty::uncertainty_moving_bed(in), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vadora
