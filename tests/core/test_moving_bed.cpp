// Moving-bed tests and the moving-bed correction on synthetic rivers whose bed speed is known:
// the rating rules on both sides of each threshold with their exact messages, the choice of tests
// used for correction, and corrections that give back the discharge of the river without a moving
// bed. The stationary test of the St. Joseph measurement is compared with the acquisition
// software's stored result.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "measurement/Measurement.h"
#include "synthetic_river.h"
#include "test_support.h"

namespace vadora {
namespace {

using Messages = std::vector<std::string>;

// A loop: out east for half the time, back west, water north at about 1 m/s (1/6 law).
test::River loop_river(double bed_north, std::size_t n = 100) {
  test::River r;
  r.n = n;
  r.boat = [n](std::size_t e) { return std::pair<double, double>{e < n / 2 ? 1.0 : -1.0, 0.0}; };
  r.bed = {0.0, bed_north};
  return r;
}

MovingBedTests loop(const test::River& r) {
  MovingBedTests m;
  m.type = "Loop";
  m.transect = test::make_transect(r);
  m.loop_test();
  return m;
}

// A stationary test: the boat holds its place, rocking 1 cm/s east and west; n seconds. (An
// instrument at rest relative to water that flows straight north would record exact zeros, which
// mean "no data".)
test::River stationary_river(double bed_north, std::size_t n) {
  test::River r;
  r.n = n;
  r.boat = [](std::size_t e) { return std::pair<double, double>{e % 2 ? 0.01 : -0.01, 0.0}; };
  r.bed = {0.0, bed_north};
  return r;
}

MovingBedTests stationary(const test::River& r) {
  MovingBedTests m;
  m.type = "Stationary";
  m.transect = test::make_transect(r);
  m.stationary_test();
  return m;
}

const char* kLoopMovingBed =
    "Loop Indicates a Moving Bed -- Use GPS as reference. If GPS is unavailable or invalid use "
    "the loop method to correct the final discharge.";
const char* kLoopNotValid =
    "ERROR: Due to ERRORS noted above this loop is NOT VALID. Please consider suggestions.";

TEST(MovingBedLoop, ClosureGivesTheBedSpeed) {
  const MovingBedTests m = loop(loop_river(0.05));
  // The closure is the bed's displacement: 0.05 m/s upstream (south) over the 100 s loop.
  EXPECT_NEAR(m.mb_spd_mps, 0.05, 1e-12);
  EXPECT_NEAR(m.dist_us_m, 5.0, 1e-10);
  EXPECT_NEAR(m.mb_dir, 180.0, 1e-9);
  EXPECT_NEAR(m.flow_dir, 0.0, 1e-9);
  EXPECT_NEAR(m.duration_sec, 100.0, 1e-12);
  EXPECT_EQ(m.moving_bed, "Yes");
  EXPECT_EQ(m.test_quality, "Good");
  EXPECT_EQ(m.messages, Messages{kLoopMovingBed});
  EXPECT_NEAR(m.percent_mb, 100 * m.mb_spd_mps / m.flow_spd_mps, 1e-12);
}

TEST(MovingBedLoop, RatingRules) {
  struct Case {
    const char* name;
    test::River river;
    const char* quality;
    const char* moving_bed;
    Messages messages;
  };
  auto invalid_every = [](test::River r, std::size_t every, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) r.bt_invalid.push_back(3 + k * every);
    return r;
  };
  test::River slow = loop_river(0.05);
  slow.water = [](double z, std::size_t) {
    return std::pair<double, double>{0.0, 0.2 * std::pow(z / 4.0, 1.0 / 6.0)};
  };
  test::River gap = loop_river(0.05);
  for (std::size_t e = 20; e < 30; ++e) gap.bt_invalid.push_back(e);  // 10 s without bottom track
  test::River short_gap = loop_river(0.05);
  for (std::size_t e = 20; e < 29; ++e) short_gap.bt_invalid.push_back(e);
  test::River downstream = loop_river(-0.05);  // closure downstream: not a moving bed
  const char* warn_flow =
      "WARNING: The water velocity is less than recommended minimum for this test and could cause "
      "the loop method to be inaccurate. CONSIDER USING A STATIONARY TEST TO CHECK MOVING-BED "
      "CONDITIONS";
  const char* err_invalid =
      "ERROR: Percent invalid bottom track exceeds 20 percent. THE LOOP IS NOT ACCURATE. TRY A "
      "STATIONARY MOVING-BED TEST.";
  const char* warn_invalid =
      "WARNING: Percent invalid bottom track exceeds 5 percent. Loop may not be accurate. PLEASE "
      "REVIEW DATA.";
  const char* err_gap =
      "ERROR: Bottom track is invalid for more than 9 consecutive seconds.THE LOOP IS NOT "
      "ACCURATE. TRY A STATIONARY MOVING-BED TEST.";
  const Case cases[] = {
      {"slow flow", slow, "Warnings", "Yes", {warn_flow, kLoopMovingBed}},
      {"21 % invalid",
       invalid_every(loop_river(0.05), 4, 21),
       "Errors",
       "Unknown",
       {err_invalid, kLoopNotValid}},
      {"20 % invalid",
       invalid_every(loop_river(0.05), 4, 20),
       "Warnings",
       "Yes",
       {warn_invalid, kLoopMovingBed}},
      {"6 % invalid",
       invalid_every(loop_river(0.05), 15, 6),
       "Warnings",
       "Yes",
       {warn_invalid, kLoopMovingBed}},
      {"5 % invalid", invalid_every(loop_river(0.05), 15, 5), "Good", "Yes", {kLoopMovingBed}},
      {"10 s gap", gap, "Warnings" /* 10 % invalid */, "Unknown", {}},
      {"9 s gap", short_gap, "Warnings", "Yes", {warn_invalid, kLoopMovingBed}},
      {"bed speed 0.0121", loop_river(0.0121), "Good", "Yes", {kLoopMovingBed}},
      {"bed speed 0.0119",
       loop_river(0.0119),
       "Good",
       "No",
       {"Moving-bed velocity < Minimum moving-bed velocity criteria -- No correction "
        "recommended"}},
      {"closure downstream",
       downstream,
       "Errors",
       "Unknown",
       {"ERROR: Loop closure error not in upstream direction. REPEAT LOOP or USE STATIONARY TEST"}},
  };
  for (const Case& c : cases) {
    const MovingBedTests m = loop(c.river);
    if (std::string(c.name) == "10 s gap") {
      // The gap is an error whatever else is said.
      EXPECT_EQ(m.test_quality, "Errors") << c.name;
      EXPECT_EQ(m.moving_bed, "Unknown") << c.name;
      EXPECT_EQ(m.messages, (Messages{warn_invalid, err_gap, kLoopNotValid})) << c.name;
      continue;
    }
    EXPECT_EQ(m.test_quality, c.quality) << c.name;
    EXPECT_EQ(m.moving_bed, c.moving_bed) << c.name;
    EXPECT_EQ(m.messages, c.messages) << c.name;
  }
  // Below 1 % of the flow the bed moves but no correction is recommended.
  const MovingBedTests weak = loop(loop_river(0.0125));
  EXPECT_LT(weak.percent_mb, 1.5);
  // No usable bottom track at all.
  test::River none = loop_river(0.05, 10);
  for (std::size_t e = 0; e < 10; ++e) none.bt_invalid.push_back(e);
  const MovingBedTests empty = loop(none);
  EXPECT_EQ(empty.test_quality, "Errors");
  EXPECT_EQ(empty.messages,
            (Messages{"ERROR: Loop has no valid bottom track data. REPEAT OR USE A STATIONARY "
                      "MOVING-BED TEST.",
                      kLoopNotValid}));
}

TEST(MovingBedStationary, RatingRules) {
  const char* short_test = "WARNING - Duration of stationary test is less than 5 minutes";
  const char* too_little =
      "ERROR - Total duration of valid BT data is insufficient for a valid test.";
  const char* many_invalid = "WARNING - Number of ensembles with invalid bottom track exceeds 10%";
  auto with_invalid = [](std::size_t n, std::size_t invalid) {
    test::River r = stationary_river(0.05, n);
    for (std::size_t k = 0; k < invalid; ++k) r.bt_invalid.push_back(n - 1 - k);
    return r;
  };
  struct Case {
    const char* name;
    test::River river;
    const char* quality;
    const char* moving_bed;
    Messages messages;
  };
  const Case cases[] = {
      {"298 s", stationary_river(0.05, 298), "Warnings", "Yes", {short_test}},
      {"300 s", stationary_river(0.05, 300), "Good", "Yes", {}},
      {"120 s valid", with_invalid(300, 180), "Errors", "Unknown", {too_little}},
      {"121 s valid", with_invalid(300, 179), "Warnings", "Yes", {many_invalid}},
      {"31 invalid of 300", with_invalid(300, 31), "Warnings", "Yes", {many_invalid}},
      {"30 invalid of 300", with_invalid(300, 30), "Good", "Yes", {}},
      {"still bed", stationary_river(0.0, 300), "Good", "No", {}},
  };
  for (const Case& c : cases) {
    const MovingBedTests m = stationary(c.river);
    EXPECT_EQ(m.test_quality, c.quality) << c.name;
    EXPECT_EQ(m.moving_bed, c.moving_bed) << c.name;
    EXPECT_EQ(m.messages, c.messages) << c.name;
  }
  const MovingBedTests m = stationary(stationary_river(0.05, 300));
  EXPECT_NEAR(m.mb_spd_mps, 0.05, 1e-12);
  EXPECT_NEAR(m.dist_us_m, 15.0, 1e-9);  // 0.05 m/s for 300 s
  EXPECT_NEAR(m.stationary_mb_vel.back(), 0.05, 1e-12);
  EXPECT_NEAR(m.duration_sec, 300.0, 1e-9);
  // The flow speed is the true water speed, the mean of the cells' (z / 4)^(1/6): the bed's motion
  // is added back.
  double mean = 0;
  for (int c = 0; c < 8; ++c) mean += std::pow((4.0 - (0.6 + 0.4 * c)) / 4.0, 1.0 / 6.0) / 8;
  EXPECT_NEAR(m.flow_spd_mps, mean, 1e-12);
  // One rule in processing and after a change of reference: 1.0 % exactly is a moving bed.
  MovingBedTests one = m;
  one.bt_percent_mb = 1.0;
  one.change_ref("BT");
  EXPECT_EQ(one.moving_bed, "Yes");
}

TEST(MovingBedTests, GpsDisagreementNeverMakesAFailedTestUsable) {
  MovingBedTests m;
  m.type = "Stationary";
  m.test_quality = "Errors";
  m.bt_percent_mb = 0.5;
  m.gps_percent_mb = 4.0;
  m.gps_comparison();
  EXPECT_EQ(m.test_quality, "Errors");
  EXPECT_EQ(m.messages, (Messages{"WARNING - Bottom track and GPS results differ by more than 2%.",
                                  "WARNING - Bottom track and GPS results do not agree."}));
  m.test_quality = "Good";
  m.messages.clear();
  m.gps_comparison();
  EXPECT_EQ(m.test_quality, "Warnings");
}

TEST(MovingBedTests, ChoiceOfTestsUsedForCorrection) {
  auto test = [](const char* type, double flow, const char* moving, const char* quality = "Good") {
    MovingBedTests m;
    m.type = type;
    m.flow_spd_mps = flow;
    m.moving_bed = moving;
    m.test_quality = quality;
    return m;
  };
  // A valid loop faster than 0.25 m/s wins over two stationary tests.
  std::vector<MovingBedTests> a{test("Stationary", 1, "Yes"), test("Loop", 0.3, "Yes"),
                                test("Stationary", 1, "No")};
  MovingBedTests::auto_use_2_correct(a);
  EXPECT_FALSE(a[0].selected);
  EXPECT_TRUE(a[1].selected && a[1].use_2_correct);
  EXPECT_FALSE(a[2].selected);
  // A slow loop gives way to the stationary tests, all used when one shows a moving bed.
  a[1].flow_spd_mps = 0.2;
  MovingBedTests::auto_use_2_correct(a);
  EXPECT_FALSE(a[1].selected);
  EXPECT_TRUE(a[0].use_2_correct && a[2].use_2_correct);
  // Only a slow loop: it is used. A failed test never is.
  std::vector<MovingBedTests> b{test("Loop", 0.2, "Yes"), test("Loop", 0.5, "Yes", "Errors")};
  MovingBedTests::auto_use_2_correct(b);
  EXPECT_TRUE(b[0].use_2_correct);
  EXPECT_FALSE(b[1].selected);
  // GPS reference: no correction.
  MovingBedTests::auto_use_2_correct(b, "GGA");
  EXPECT_TRUE(b[0].selected);
  EXPECT_FALSE(b[0].use_2_correct);
}

TEST(MovingBedCorrection, LoopAndStationaryGiveBackTheDischargeWithoutMovingBed) {
  // A crossing of the river (boat east at 1 m/s) over a bed moving 0.05 m/s downstream.
  test::River still;
  test::River moving = still;
  moving.bed = {0.0, 0.05};
  QComp truth, biased;
  truth.populate_data(test::make_transect(still));
  const TransectData t = test::make_transect(moving);
  biased.populate_data(t);
  // Bottom track moves with the bed: the measured discharge is low by the bed's share of the flow.
  EXPECT_LT(biased.total, 0.96 * truth.total);

  std::vector<MovingBedTests> tests{loop(loop_river(0.05))};
  MovingBedTests::auto_use_2_correct(tests);
  ASSERT_TRUE(tests[0].use_2_correct);
  QComp by_loop;
  by_loop.populate_data(t, &tests);
  EXPECT_NEAR(by_loop.total, truth.total, 1e-9 * truth.total);

  std::vector<MovingBedTests> st{stationary(stationary_river(0.05, 300))};
  MovingBedTests::auto_use_2_correct(st);
  ASSERT_TRUE(st[0].use_2_correct);
  QComp by_stationary;
  by_stationary.populate_data(t, &st);
  EXPECT_NEAR(by_stationary.total, truth.total, 1e-9 * truth.total);
  EXPECT_EQ(by_stationary.total_uncorrected, biased.total);

  // Not with GPS as reference or with composite tracks.
  TransectData composite = t;
  composite.boat_vel.composite = "On";
  QComp off;
  off.populate_data(composite, &st);
  EXPECT_EQ(off.correction_factor, 1.0);
}

TEST(MovingBedCorrection, StationarySlopeThroughTheOrigin) {
  // Pairs (0.5, 0.05) and (1.0, 0.1) and the origin: slope 0.125 / 1.25 = 0.1.
  std::vector<MovingBedTests> tests(2);
  for (auto& m : tests) m.type = "Stationary", m.use_2_correct = true;
  tests[0].near_bed_speed_mps = 0.5, tests[0].mb_spd_mps = 0.05;
  tests[1].near_bed_speed_mps = 1.0, tests[1].mb_spd_mps = 0.1;
  const test::River river;
  const TransectData t = test::make_transect(river);
  const QComp::Prepared p = QComp::prepare(t);
  QComp q;
  q.populate_data(t);
  const auto f = QComp::stationary_correction_factor(q.top, q.middle, q.bottom, t, tests, p.dt);
  ASSERT_TRUE(f);
  // Every ensemble of this river has the same near-bed velocity (north); the correction adds
  // 0.1 x that velocity to the water and the bottom track, which is the same river measured with
  // its water 0.1 x near-bed faster and the boat's track unchanged.
  ArrayD u({t.w_vel.n_cells(), t.w_vel.n_ensembles()}), v = u;
  for (std::size_t e = 0; e < u.dim(1); ++e)
    for (std::size_t c = 0; c < u.dim(0); ++c)
      u(c, e) = t.w_vel.u_processed_mps(c, e), v(c, e) = t.w_vel.v_processed_mps(c, e);
  const auto nb = QComp::near_bed_velocity(u, v, t.depths.bt_depths->depth_processed_m,
                                           t.depths.bt_depths->depth_cell_depth_m);
  const double mb = 0.1 * nb.v_mps[0];
  test::River faster = river;
  faster.water = [&](double z, std::size_t e) {
    auto w = river.water(z, e);
    return std::pair<double, double>{w.first, w.second + mb};
  };
  QComp expected;
  expected.populate_data(test::make_transect(faster));
  EXPECT_NEAR(*f,
              (expected.top + expected.middle + expected.bottom) / (q.top + q.middle + q.bottom),
              1e-12);
  EXPECT_FALSE(QComp::stationary_correction_factor(q.top, q.middle, q.bottom, t, {}, p.dt));
}

TEST(MovingBedRealFiles, StJosephStationaryTest) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const Measurement meas(data / "trdi/st-joseph-riverray/04180500_235.mmt", "TRDI", "Original");
  ASSERT_EQ(meas.mb_tests.size(), 1u);
  const MovingBedTests& m = meas.mb_tests[0];
  EXPECT_EQ(m.type, "Stationary");
  // The acquisition software's stored result: 307.8 s, 0.000774 m/s.
  EXPECT_NEAR(m.duration_sec, 307.8, 0.05);
  EXPECT_NEAR(m.mb_spd_mps, 0.000774, 0.00003);
  EXPECT_EQ(m.moving_bed, "No");
  EXPECT_TRUE(m.selected);
  EXPECT_FALSE(m.use_2_correct);
}

}  // namespace
}  // namespace vadora
