// Quality assessment on crafted measurements: each check on both sides of its threshold, with the
// exact message text, severity, module code and status.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "discharge/ComputeExtrap.h"
#include "discharge/ExtrapQSensitivity.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "io/PreMeasurement.h"
#include "qa/QAData.h"
#include "synthetic_river.h"

namespace vadora {

void PrintTo(const QAMessage& m, std::ostream* os) {
  *os << "{\"" << m.text << "\", " << static_cast<int>(m.severity) << ", "
      << static_cast<int>(m.module) << "}";
}

namespace {

using Messages = std::vector<QAMessage>;

// A measurement of n synthetic crossings (alternating banks), each 60 s long.
struct Crafted {
  std::vector<TransectData> transects;
  std::vector<QComp> discharge;
  std::vector<MovingBedTests> tests;
  std::vector<PreMeasurement> sys, cal, eval;
  QAData::Input in;

  explicit Crafted(std::size_t n = 4, std::size_t ensembles = 60) {
    for (std::size_t i = 0; i < n; ++i) {
      test::River r;
      r.n = ensembles;
      r.start_edge = i % 2 ? "Right" : "Left";
      if (i % 2) r.boat = [](std::size_t) { return std::pair<double, double>{-1.0, 0.0}; };
      transects.push_back(test::make_transect(r));
      transects.back().date_time.transect_duration_sec = 200;
    }
    refresh();
    in.station_name = "River";
    in.station_number = "0418";
    in.ext_temp_user = 4.0;
  }
  void refresh() {
    discharge.clear();
    for (const TransectData& t : transects) {
      QComp q;
      q.populate_data(t);
      discharge.push_back(q);
    }
    in.transects = &transects;
    in.discharge = &discharge;
    in.mb_tests = &tests;
    in.system_tst = &sys;
    in.compass_cal = &cal;
    in.compass_eval = &eval;
  }
};

TEST(QualityAssessment, Transects) {
  struct Case {
    const char* name;
    std::function<void(Crafted&)> change;
    const char* status;
    Messages messages;
  };
  const Case cases[] = {
      {"four reciprocal, 800 s", [](Crafted&) {}, "good", {}},
      {"720 s is enough",
       [](Crafted& c) {
         for (auto& t : c.transects) t.date_time.transect_duration_sec = 180;
       },
       "good",
       {}},
      {"719 s",
       [](Crafted& c) {
         for (auto& t : c.transects) t.date_time.transect_duration_sec = 180;
         c.transects[0].date_time.transect_duration_sec = 179;
       },
       "caution",
       {{"Transects: Duration of selected transects is less than 720 seconds;", Severity::caution,
         QAModule::transects}}},
      {"not reciprocal",
       [](Crafted& c) {
         c.transects[3].checked = false;
         c.transects[0].date_time.transect_duration_sec = 400;
       },
       "warning",
       {{"TRANSECTS: Transects selected are not reciprocal transects;", Severity::warning,
         QAModule::transects}}},
      {"one transect",
       [](Crafted& c) {
         for (std::size_t i = 1; i < 4; ++i) c.transects[i].checked = false;
         c.transects[0].date_time.transect_duration_sec = 800;
       },
       "caution",
       {{"Transects: Only one transect selected;", Severity::caution, QAModule::transects}}},
      {"none",
       [](Crafted& c) {
         for (auto& t : c.transects) t.checked = false;
       },
       "warning",
       {{"Transects: Duration of selected transects is less than 720 seconds;", Severity::caution,
         QAModule::transects},
        {"TRANSECTS: No transects selected;", Severity::warning, QAModule::transects}}},
      {"missing ensembles",
       [](Crafted& c) {
         // The first ensemble never has a duration; two more without one are missing.
         c.transects[1].date_time.ens_duration_sec[0] = kNaN;
         c.transects[1].date_time.ens_duration_sec[10] = kNaN;
         c.transects[1].date_time.ens_duration_sec[11] = kNaN;
       },
       "caution",
       {{"Transects: " + std::string() + " is missing 2 ensembles;", Severity::caution,
         QAModule::transects}}},
      {"zero Q",
       [](Crafted& c) { c.discharge[2].total = 0.0; },
       "warning",
       {{"TRANSECTS: One or more transects have zero Q;", Severity::warning, QAModule::transects}}},
      {"sign",
       [](Crafted& c) { c.discharge[2].total = -c.discharge[2].total; },
       "warning",
       {{"TRANSECTS: Sign of total Q is not consistent. One or more start banks may be "
         "incorrect;",
         Severity::warning, QAModule::transects}}},
      {"a number the measurement file gave in a form that could not be read",
       [](Crafted& c) {
         c.transects[0].file_name = "a.PD0";
         c.transects[0].load_report.notes = {
             "Offsets/ADCP_Transducer_Depth \"0,3\" is not a number; 0 is used"};
       },
       "caution",
       {{"Transects: a.PD0: Offsets/ADCP_Transducer_Depth \"0,3\" is not a number; 0 is used;",
         Severity::caution, QAModule::transects}}},
      {"damaged file",
       [](Crafted& c) {
         c.transects[0].file_name = "a.PD0";
         c.transects[0].load_report.skipped_ensembles = 1;
         c.transects[0].load_report.skipped_bytes = 900;
       },
       "caution",
       {{"Transects: a.PD0 has 1 damaged or cut-off ensembles (900 bytes skipped);",
         Severity::caution, QAModule::transects}}},
  };
  for (const Case& k : cases) {
    Crafted c;
    k.change(c);
    QAData qa;
    qa.transects_qa(c.in);
    EXPECT_EQ(qa.transects.status, k.status) << k.name;
    EXPECT_EQ(qa.transects.messages, k.messages) << k.name;
  }
  // Two transects whose totals differ by more than a 2 % coefficient of variation.
  Crafted two(2);
  two.discharge[1].total *= 1.05;
  QAData qa;
  qa.transects_qa(two.in);
  EXPECT_EQ(qa.transects.messages,
            (Messages{{"Transects: Duration of selected transects is less than 720 seconds;",
                       Severity::caution, QAModule::transects},
                      {"Transects: Uncertainty would be reduced by additional transects;",
                       Severity::caution, QAModule::transects}}));
  two.discharge[1].total = two.discharge[0].total * 1.02;  // cov 1.4 %
  qa.transects_qa(two.in);
  EXPECT_EQ(qa.transects.messages.size(), 1u);
}

// RiverSurveyor ensembles longer than 1.5 s are gaps; the missing count is the gaps' time over
// the mean duration of the others, rounded half to even, less the gaps themselves. 59 ensembles
// of 1 s and one of d: missing = round(d) - 1.
TEST(QualityAssessment, RiverSurveyorMissingEnsembles) {
  const std::pair<double, int> cases[] = {{1.5, 0}, {2.5, 1}, {3.0, 2}, {3.5, 3}, {4.49, 3}};
  for (const auto& [gap, missing] : cases) {
    Crafted c;
    c.transects[1].adcp.manufacturer = "SonTek";
    c.transects[1].file_name = "r.mat";
    c.transects[1].date_time.ens_duration_sec[30] = gap;
    QAData qa;
    qa.transects_qa(c.in);
    const Messages expected =
        missing
            ? Messages{{"Transects: r.mat is missing " + std::to_string(missing) + " ensembles;",
                        Severity::caution, QAModule::transects}}
            : Messages{};
    EXPECT_EQ(qa.transects.messages, expected) << gap;
  }
}

TEST(QualityAssessment, SystemTestCompassTemperatureUser) {
  Crafted c;
  QAData qa;
  qa.system_tst_qa(c.in);
  EXPECT_EQ(qa.system_tst.status, "warning");
  EXPECT_EQ(qa.system_tst.messages,
            (Messages{{"SYSTEM TEST: No system test;", Severity::warning, QAModule::system_test}}));
  PreMeasurement pass, fail;
  pass.populate_data("t", "A PASS\nB PASS\n", "SST");
  fail.populate_data("t", "A PASS\nB FAIL\n", "SST");
  c.sys = {pass, fail};
  qa.system_tst_qa(c.in);
  EXPECT_EQ(qa.system_tst.status, "caution");
  EXPECT_EQ(qa.system_tst.messages,
            (Messages{{"System Test: One or more system test sets have at least one test that "
                       "failed;",
                       Severity::caution, QAModule::system_test}}));
  c.sys = {fail};
  qa.system_tst_qa(c.in);
  EXPECT_EQ(qa.system_tst.messages,
            (Messages{{"SYSTEM TEST: All system test sets have at least one test that failed;",
                       Severity::warning, QAModule::system_test}}));

  // Temperature: a range of exactly 2 C is a caution, above 2 a warning; an independent reading
  // 2.0 C away from the ADCP's is a warning (good needs less than 2).
  auto temps = [&](double lo, double hi) {
    for (TransectData& t : c.transects) {
      t.sensors.temperature_deg_c.internal.emplace();
      ArrayD v({60}, lo);
      v[30] = hi;
      t.sensors.temperature_deg_c.internal->populate_data(v, "Int. Sensor");
    }
  };
  temps(4.0, 6.0);
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.status, "caution");
  EXPECT_EQ(qa.temperature.messages,
            (Messages{{"Temperature: Temperature range is 2.0 degrees C which is greater than 1 "
                       "degree;",
                       Severity::caution, QAModule::temperature}}));
  temps(4.0, 6.1);
  c.in.ext_temp_adcp = 6.0;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.status, "warning");
  EXPECT_EQ(qa.temperature.messages,
            (Messages{{"TEMPERATURE: Temperature range is 2.1 degrees C which is greater than 2 "
                       "degrees;",
                       Severity::warning, QAModule::temperature},
                      {"TEMPERATURE: The difference between ADCP and reference is > 2:  2.0 C;",
                       Severity::warning, QAModule::temperature}}));
  temps(4.0, 4.5);
  c.in.ext_temp_adcp = 5.99;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.status, "good");
  c.in.ext_temp_user = kNaN;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.messages, (Messages{{"Temperature: No independent temperature reading;",
                                                Severity::caution, QAModule::temperature}}));

  c.in.station_name = "  ";
  c.in.station_number.reset();
  qa.user_qa(c.in);
  EXPECT_EQ(qa.user.status, "caution");
  EXPECT_EQ(
      qa.user.messages,
      (Messages{{"Site Info: Station name not entered;", Severity::caution, QAModule::site},
                {"Site Info: Station number not entered;", Severity::caution, QAModule::site}}));
  // A heading that never changes: nothing to check.
  qa.compass_qa(c.in);
  EXPECT_EQ(qa.compass.status, "inactive");
}

TEST(QualityAssessment, MovingBed) {
  Crafted c;
  QAData qa;
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "warning");
  EXPECT_EQ(qa.movingbed.messages, (Messages{{"MOVING-BED TEST: No moving bed test;",
                                              Severity::warning, QAModule::moving_bed}}));
  c.in.observed_no_moving_bed = true;
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "caution");
  EXPECT_EQ(qa.movingbed.messages, (Messages{{"Moving-Bed Test: Visually observed no moving bed;",
                                              Severity::caution, QAModule::moving_bed}}));
  EXPECT_EQ(qa.settings_dict["tab_mbt"], "Custom");
  c.in.observed_no_moving_bed = false;
  MovingBedTests m;
  m.type = "Loop";
  m.test_quality = "Good";
  m.moving_bed = "No";
  m.selected = true;
  c.tests = {m};
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "good");
  EXPECT_EQ(qa.movingbed.code, 1);
  c.tests[0].test_quality = "Errors";
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "warning");
  EXPECT_EQ(qa.movingbed.messages,
            (Messages{{"MOVING-BED TEST: The moving-bed test(s) have critical errors and will not "
                       "be used;",
                       Severity::warning, QAModule::moving_bed}}));
}

// The compass checks, each branch once: the calibration part (with GPS, TRDI rules), then the
// consistency part, each case a single change from a measurement whose heading varies, with a
// calibration and an evaluation of 0.5 deg and pitch and roll 1 deg +- 0.5.
TEST(QualityAssessment, CompassBranches) {
  auto pre = [](const char* text) {
    PreMeasurement p;
    p.populate_data("t", text, "TCC");
    return p;
  };
  struct Case {
    const char* name;
    std::function<void(Crafted&)> change;
    const char* status;
    Messages messages;
  };
  // Pitch (or roll) series of a transect: mean m, sample standard deviation s (two values m +- s
  // repeated: the sample deviation of 60 values is s sqrt(60/59), so s is scaled back).
  auto series = [](double m, double s) {
    ArrayD v({60});
    const double k = s * std::sqrt(59.0 / 60.0);
    for (std::size_t e = 0; e < 60; ++e) v[e] = e % 2 ? m + k : m - k;
    return v;
  };
  auto pitch = [&](Crafted& c, std::size_t i, double m, double s) {
    c.transects[i].sensors.pitch_deg.internal->populate_data(series(m, s), "internal");
  };
  auto roll = [&](Crafted& c, std::size_t i, double m, double s) {
    c.transects[i].sensors.roll_deg.internal->populate_data(series(m, s), "internal");
  };
  const std::vector<Case> cases = {
      {"calibrated, evaluated 0.5 deg", [](Crafted&) {}, "good", {}},
      {"no calibration or evaluation",
       [](Crafted& c) { c.cal.clear(), c.eval.clear(); },
       "warning",
       {{"COMPASS: No compass calibration or evaluation;", Severity::warning, QAModule::compass}}},
      {"evaluation only",
       [](Crafted& c) { c.cal.clear(); },
       "caution",
       {{"Compass: No compass calibration;", Severity::caution, QAModule::compass}}},
      {"calibration only",
       [](Crafted& c) { c.eval.clear(); },
       "caution",
       {{"Compass: No compass evaluation;", Severity::caution, QAModule::compass}}},
      {"evaluation 1.5 deg",
       [&](Crafted& c) { c.eval = {pre("Total error: 1.5")}; },
       "caution",
       {{"Compass: Evaluation result > 1 deg;", Severity::caution, QAModule::compass}}},
      {"evaluation 1.0 deg", [&](Crafted& c) { c.eval = {pre("Total error: 1.0")}; }, "good", {}},
      {"evaluation without a number",
       [&](Crafted& c) { c.eval = {pre("Total error: N/A")}; },
       "good",
       {}},
      {"magnetic variation differs",
       [](Crafted& c) { c.transects[2].sensors.heading_deg.internal->mag_var_deg = 1.0; },
       "caution",
       {{"Compass: Magnetic variation is not consistent among transects;", Severity::caution,
         QAModule::compass}}},
      {"mean pitch 8.5 deg",
       [&](Crafted& c) { pitch(c, 1, 8.5, 0.5); },
       "warning",
       {{"PITCH: One or more transects have a mean pitch > 8 deg;", Severity::warning,
         QAModule::compass}}},
      {"mean pitch -4.5 deg",
       [&](Crafted& c) { pitch(c, 1, -4.5, 0.5); },
       "caution",
       {{"Pitch: One or more transects have a mean pitch > 4 deg;", Severity::caution,
         QAModule::compass}}},
      {"mean roll 4.0 deg is not above", [&](Crafted& c) { roll(c, 3, 4.0, 0.5); }, "good", {}},
      {"roll std dev 5.5 deg",
       [&](Crafted& c) { roll(c, 3, 1.0, 5.5); },
       "caution",
       {{"Roll: One or more transects have a roll std dev > 5 deg;", Severity::caution,
         QAModule::compass}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crafted c;
    c.cal = {pre("Error from calibration: 0.4")};
    c.eval = {pre("Total error: 0.5")};
    for (std::size_t i = 0; i < c.transects.size(); ++i) {
      TransectData& t = c.transects[i];
      ArrayD heading({60});
      for (std::size_t e = 0; e < 60; ++e) heading[e] = 90.0 + e;
      t.sensors.heading_deg.internal->populate_data(heading, "internal", 3.0);
      t.boat_vel.gga_vel = t.boat_vel.bt_vel;  // GPS present: the calibration is required
      t.sensors.pitch_deg.internal.emplace();
      t.sensors.roll_deg.internal.emplace();
      pitch(c, i, 1.0, 0.5);
      roll(c, i, 1.0, 0.5);
    }
    k.change(c);
    c.refresh();
    QAData qa;
    qa.compass_qa(c.in);
    EXPECT_EQ(qa.compass.status, k.status);
    EXPECT_EQ(qa.compass.messages, k.messages);
  }
}

// The moving-bed checks beyond the rating: each case one change from a measurement with one
// loop rated "Good" that shows no moving bed, the tests then chosen as the program chooses.
TEST(QualityAssessment, MovingBedCautionsAndWarnings) {
  auto loop = [](const char* file, const char* quality, const char* moving) {
    MovingBedTests m;
    m.type = "Loop";
    m.transect.file_name = file;
    m.test_quality = quality;
    m.moving_bed = moving;
    m.selected = true;
    return m;
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<MovingBedTests>&)> change;
    const char* status;
    int code;
    Messages messages;
  };
  const std::vector<Case> cases = {
      {"good, no moving bed", [](auto&) {}, "good", 1, {}},
      {"moving bed",
       [](auto& t) { t[0].moving_bed = "Yes"; },
       "caution",
       2,
       {{"Moving-Bed Test: A moving-bed is present, use GPS or moving-bed correction;",
         Severity::caution, QAModule::moving_bed}}},
      {"warnings",
       [](auto& t) { t[0].test_quality = "Warnings"; },
       "caution",
       2,
       {{"Moving-Bed Test: The moving-bed test(s) has warnings, please review tests to determine "
         "validity;",
         Severity::caution, QAModule::moving_bed}}},
      {"manual",
       [](auto& t) { t[0].test_quality = "Manual"; },
       "warning",
       3,
       {{"MOVING-BED TEST: The user has manually forced the use of some tests;", Severity::warning,
         QAModule::moving_bed}}},
      {"withdrawn by the user",
       [](auto& t) { t[0].user_valid = false; },
       "warning",
       3,
       {{"MOVING-BED TEST: No valid moving-bed test based on user input;", Severity::warning,
         QAModule::moving_bed},
        {"Moving-Bed Test: User modified valid test settings.", Severity::setting,
         QAModule::moving_bed}}},
      {"duplicate files",
       [&](auto& t) { t.push_back(loop("a.PD0", "Good", "No")); },
       "warning",
       3,
       {{"MOVING-BED TEST: Duplicate moving-bed test files marked valid;", Severity::warning,
         QAModule::moving_bed}}},
      {"loops disagree (the last is chosen)",
       [&](auto& t) { t.push_back(loop("b.PD0", "Good", "Yes")); },
       "caution",
       2,
       {{"Moving-Bed Test: A moving-bed is present, use GPS or moving-bed correction;",
         Severity::caution, QAModule::moving_bed},
        {"Moving-Bed Test: Results of valid loops are not consistent, review moving-bed tests;",
         Severity::caution, QAModule::moving_bed}}},
      {"GPS 2.5 % against BT 0.4 %",
       [](auto& t) { t[0].bt_percent_mb = 0.4, t[0].gps_percent_mb = 2.5; },
       "caution",
       2,
       {{"Moving-Bed Test: Bottom track and GPS results differ by more than 2%.", Severity::caution,
         QAModule::moving_bed},
        {"Moving-Bed Test: Bottom track and GPS results do not agree.", Severity::caution,
         QAModule::moving_bed}}},
      {"GPS 3.0 % against BT 1.5 %: both moving",
       [](auto& t) { t[0].bt_percent_mb = 1.5, t[0].gps_percent_mb = 3.0; },
       "good",
       1,
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crafted c;
    c.tests = {loop("a.PD0", "Good", "No")};
    k.change(c.tests);
    MovingBedTests::auto_use_2_correct(c.tests);  // the choice the program makes
    QAData qa;
    qa.moving_bed_qa(c.in);
    EXPECT_EQ(qa.movingbed.status, k.status);
    EXPECT_EQ(qa.movingbed.code, k.code);
    EXPECT_EQ(qa.movingbed.messages, k.messages);
  }
  // Stationary tests, fewer than three, without GPS in every transect.
  Crafted c;
  MovingBedTests s = loop("s.PD0", "Good", "Yes");
  s.type = "Stationary";
  c.tests = {s};
  MovingBedTests::auto_use_2_correct(c.tests);
  QAData qa;
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.messages.back(),
            (QAMessage{"Moving-Bed Test: Less than 3 stationary tests available for moving-bed "
                       "correction;",
                       Severity::caution, QAModule::moving_bed}));
}

TEST(QualityAssessment, DepthsKeepTheirWorstStatus) {
  // Drafts of 0.0 m and 0.3 m, and two runs of invalid depths: 2 of the 60 equal ensembles
  // (3.3 % of the transect, above the 3 % run caution and below the 5 % warning) and 1. The run
  // caution follows the shallow-draft warning and does not lower it.
  Crafted c;
  for (std::size_t i = 0; i < 2; ++i) {
    c.transects[i].depths.bt_depths->draft_use_m = 0.3;
  }
  for (const auto& [start, length] : {std::pair<std::size_t, std::size_t>{10, 2}, {40, 1}})
    for (std::size_t e = start; e < start + length; ++e)
      c.transects[0].depths.bt_depths->depth_source_ens[e] = "IN";
  QAData qa;
  qa.depths_qa(c.in);
  EXPECT_EQ(qa.depths.draft, 2);
  EXPECT_TRUE(qa.depths.q_max_run_caution[0]);
  EXPECT_FALSE(qa.depths.q_max_run_warning[0]);
  EXPECT_EQ(qa.depths.status, "warning");
  ASSERT_EQ(qa.depths.messages.size(), 3u);
  EXPECT_EQ(qa.depths.messages[0],
            (QAMessage{"Depth: Transducer depth is not consistent among transects;",
                       Severity::caution, QAModule::depths}));
  EXPECT_EQ(qa.depths.messages[1], (QAMessage{"DEPTH: Transducer depth is too shallow, likely 0;",
                                              Severity::warning, QAModule::depths}));
  EXPECT_EQ(qa.depths.messages[2],
            (QAMessage{"Depth: Int. Q for consecutive invalid ensembles exceeds  3%;",
                       Severity::caution, QAModule::depths}));
  // Without the shallow draft the same run leaves a caution.
  c.transects[2].depths.bt_depths->draft_use_m = 0.3;
  c.transects[3].depths.bt_depths->draft_use_m = 0.3;
  qa.depths_qa(c.in);
  EXPECT_EQ(qa.depths.status, "caution");
  // A transect whose depths are all interpolated has no valid depth.
  for (auto& s : c.transects[3].depths.bt_depths->depth_source_ens) s = "IN";
  qa.depths_qa(c.in);
  EXPECT_TRUE(qa.depths.all_invalid[3]);
  EXPECT_EQ(qa.depths.messages.back(),
            (QAMessage{"DEPTH: There are no valid depths for one or more transects.",
                       Severity::caution, QAModule::depths}));
}

TEST(QualityAssessment, BoatWaterAndTooltips) {
  // Bottom track invalid in one stretch of 10 of 60 ensembles of transect 0 (about 17 % of its
  // discharge interpolated): total caution (> 10 %), no run flag (a single run counts 0).
  Crafted c;
  BoatData& bt = *c.transects[0].boat_vel.bt_vel;
  for (std::size_t e = 20; e < 30; ++e) bt.valid_data(boat_layer::error_velocity, e) = false;
  bt.update_composite();
  QAData qa;
  qa.boat_qa(c.in);
  EXPECT_TRUE(qa.bt_vel.q_total_caution(0, 0));
  EXPECT_FALSE(qa.bt_vel.q_max_run_caution(0, 0));
  EXPECT_EQ(qa.bt_vel.status, "caution");
  EXPECT_EQ(qa.bt_vel.messages[0],
            (QAMessage{"bt-All: Int. Q for invalid ensembles in a transect exceeds 10.0%;",
                       Severity::caution, QAModule::bt_interpolation}));
  EXPECT_EQ(qa.gga_vel.status, "inactive");
  EXPECT_EQ(qa.q_qa_message(qa.bt_vel, 0, 0),
            "Interpolated Q for invalid cells and ensembles in a transect exceeds  10%;\n");
  // A second invalid stretch larger than 5 % of the discharge: the run warning.
  for (std::size_t e = 40; e < 45; ++e) bt.valid_data(boat_layer::error_velocity, e) = false;
  bt.update_composite();
  qa.boat_qa(c.in);
  EXPECT_TRUE(qa.bt_vel.q_max_run_warning(0, 2));
  EXPECT_EQ(qa.bt_vel.status, "warning");
  // No valid water at all in one transect.
  for (std::size_t e = 0; e < 60; ++e)
    for (std::size_t cell = 0; cell < 8; ++cell)
      c.transects[2].w_vel.valid_data(water_layer::composite, cell, e) = false;
  qa.water_qa(c.in);
  EXPECT_TRUE(qa.w_vel.all_invalid[2]);
  EXPECT_EQ(qa.w_vel.status, "warning");
  EXPECT_EQ(qa.w_vel.messages.back(),
            (QAMessage{"WT-All: There are no valid data for one or more transects.",
                       Severity::warning, QAModule::water}));
  EXPECT_EQ(qa.w_vel.q_total.dim(1), 7u);  // TRDI: rows 0 to 5 and the all column
}

// VTG as the reference: an average boat speed below 0.24 m/s gives the low-speed caution (the
// course over ground of a slow boat is unreliable); GPS velocities that trail bottom track by
// more than 2 s give the lag caution, by more than 10 s the warning. The lag is the shift of a
// speed series with two spikes, so the cross-correlation has one clear peak.
TEST(QualityAssessment, VtgLowSpeedAndGpsLag) {
  struct Case {
    const char* name;
    double vtg_speed;  // m/s, every ensemble
    bool vtg_reference;
    std::size_t lag_ens;  // GPS spikes this many ensembles after bottom track's (1 s each)
    const char* status;
    Messages expected;
  };
  const QAMessage slow{
      "vtg-AvgSpeed: VTG data may not be accurate for average boat speed less than0.24 m/s "
      "(0.8 ft/s);",
      Severity::caution, QAModule::boat};
  const std::vector<Case> cases = {
      {"slow VTG reference", 0.21, true, 0, "caution", {slow}},
      {"VTG reference at 0.25 m/s", 0.25, true, 0, "good", {}},
      {"slow VTG not the reference", 0.21, false, 0, "good", {}},
      {"lag 2 s", 0.5, false, 2, "good", {}},
      {"lag 3 s",
       0.5,
       false,
       3,
       "caution",
       {{"vtg: Lag between BT and VTG > 2 sec", Severity::caution, QAModule::boat}}},
      {"lag 11 s",
       0.5,
       false,
       11,
       "warning",
       {{"VTG: BT and VTG do not appear to be sychronized", Severity::warning, QAModule::boat}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crafted c(2);
    for (TransectData& t : c.transects) {
      BoatData& bt = *t.boat_vel.bt_vel;
      const std::size_t n = bt.u_mps.size();
      for (std::size_t e = 0; e < n; ++e) {
        const bool spike = e == 20 || e == 33;
        bt.u_processed_mps[e] = spike ? 2.0 : 0.01;
        bt.v_processed_mps[e] = 0.0;
      }
      BoatData vtg = bt;
      for (std::size_t e = 0; e < n; ++e) {
        const bool spike = k.lag_ens && (e == 20 + k.lag_ens || e == 33 + k.lag_ens);
        vtg.u_mps[e] = k.vtg_speed;
        vtg.v_mps[e] = 0.0;
        vtg.u_processed_mps[e] = spike ? 2.0 : 0.01;
        vtg.v_processed_mps[e] = 0.0;
      }
      t.boat_vel.vtg_vel = vtg;
      if (k.vtg_reference) t.boat_vel.selected = "vtg_vel";
    }
    QAData qa;
    qa.boat_qa(c.in);
    EXPECT_EQ(qa.vtg_vel.messages, k.expected);
    EXPECT_EQ(qa.vtg_vel.status, k.status);
    EXPECT_EQ(qa.vtg_vel.q_total_caution(0, 2), k.vtg_speed < 0.24 && k.vtg_reference);
  }
}

// Water track, filter row 2 (error velocity) of a 60-ensemble crossing of a 4 m deep river with
// the 1/6 law (boat 1 m/s across, 1 s ensembles, 8 cells of 0.4 m from 0.4 m below the surface):
// each ensemble carries 4 x 6/7 = 3.43 m2/s, its top cell (centre 0.6 m, speed (3.4/4)^(1/6) =
// 0.973 m/s) 0.389 m2/s, 11.4 % of it. The total caution counts the discharge of invalid cells:
// the top cell invalid in all 60 ensembles is 11.4 % (> 10 %), in 40 ensembles 7.6 %; no ensemble
// loses all its cells, so the ensemble counts stay 0. 20 ensembles without any valid cell (but
// valid originally) are a third of the discharge: the total warning.
TEST(QualityAssessment, WaterTrackCellsAndEnsembles) {
  struct Case {
    const char* name;
    std::size_t top_cell_invalid;  // ensembles with the top cell rejected
    std::size_t all_invalid;       // ensembles with every cell rejected
    bool caution, warning;
    Messages messages;
  };
  const std::vector<Case> cases = {
      {"top cell in every ensemble",
       60,
       0,
       true,
       false,
       {{"wt-ErrorVel: Int. Q for invalid cells and ensembles in a transect exceeds  10%;",
         Severity::caution, QAModule::water}}},
      {"top cell in 40 ensembles", 40, 0, false, false, {}},
      {"20 whole ensembles",
       0,
       20,
       true,
       true,
       {{"WT-ErrorVel: Int. Q for invalid cells and ensembles in a transect exceeds  25%;",
         Severity::warning, QAModule::water}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crafted c(2);
    WaterData& w = c.transects[0].w_vel;
    for (std::size_t e = 0; e < k.top_cell_invalid; ++e)
      w.valid_data(water_layer::error_velocity, 0, e) = false;
    for (std::size_t e = 20; e < 20 + k.all_invalid; ++e)
      for (std::size_t cell = 0; cell < 8; ++cell)
        w.valid_data(water_layer::error_velocity, cell, e) = false;
    QAData qa;
    qa.water_qa(c.in);
    EXPECT_EQ(qa.w_vel.q_total_caution(0, water_layer::error_velocity), k.caution);
    EXPECT_EQ(qa.w_vel.q_total_warning(0, water_layer::error_velocity), k.warning);
    EXPECT_EQ(qa.w_vel.messages, k.messages);
    EXPECT_EQ(qa.w_vel.status, k.warning ? "warning" : k.caution ? "caution" : "good");
  }
}

// The extrapolation caution: the mean of the four middle of the six sensitivity differences
// (smallest and largest left out) against the measured 100 m3/s above 2 %.
TEST(QualityAssessment, ExtrapolationUncertaintyThreshold) {
  struct Case {
    std::array<double, 6> means;
    const char* status;
  };
  const Case cases[] = {
      {{100, 101, 102, 103, 104, 110}, "caution"},  // (1 + 2 + 3 + 4) / 4 = 2.5 %
      {{100, 101, 101, 102, 104, 200}, "good"},     // (1 + 1 + 2 + 4) / 4 = 2.0 %, not above
      {{100, 99, 98.5, 102, 97.5, 80}, "good"},     // (1 + 1.5 + 2 + 2.5) / 4 = 1.75 %
  };
  for (const Case& k : cases) {
    Crafted c;
    for (QComp& q : c.discharge) q.total_uncorrected = 100.0;
    ComputeExtrap x;
    x.q_sensitivity.emplace();
    ExtrapQSensitivity& s = *x.q_sensitivity;
    s.q_pp_mean = k.means[0], s.q_pp_opt_mean = k.means[1], s.q_cns_mean = k.means[2];
    s.q_cns_opt_mean = k.means[3], s.q_3p_ns_mean = k.means[4], s.q_3p_ns_opt_mean = k.means[5];
    c.in.extrap_fit = &x;
    QAData qa;
    qa.extrapolation_qa(c.in);
    EXPECT_EQ(qa.extrapolation.status, k.status) << k.means[5];
    if (std::string(k.status) == "caution") {
      EXPECT_EQ(qa.extrapolation.messages,
                (Messages{{"Extrapolation: The extrapolation uncertainty is more than 2 percent;",
                           Severity::caution, QAModule::extrapolation},
                          {"    Carefully review the extrapolation;", Severity::caution,
                           QAModule::extrapolation}}));
    }
  }
}

// Edge checks on four crossings whose boat holds still (1 mm/s: an exact zero is no data) for 14
// ensembles at each bank, 10 of them edge ensembles (the first valid ones), edges 2 m wide (about
// 2 % of the discharge each): each case one change.
TEST(QualityAssessment, EdgeShareSignMovementAndInvalidEnsembles) {
  auto build = [](double edge_speed_mps) {
    Crafted c;
    for (std::size_t i = 0; i < c.transects.size(); ++i) {
      test::River r;
      r.start_edge = i % 2 ? "Right" : "Left";
      const double dir = i % 2 ? -1.0 : 1.0;
      r.boat = [dir, edge_speed_mps](std::size_t e) {
        const bool edge = e < 14 || e >= 46;
        return std::pair<double, double>{dir * (edge ? edge_speed_mps : 1.0), 0.0};
      };
      TransectData t = test::make_transect(r);
      t.date_time.transect_duration_sec = 200;
      t.edges.left.populate_data("Triangular", 2.0, 10, std::nullopt, std::nullopt);
      t.edges.right.populate_data("Triangular", 2.0, 10, std::nullopt, std::nullopt);
      c.transects[i] = std::move(t);
    }
    c.refresh();
    return c;
  };
  auto messages = [](Crafted& c) {
    QAData qa;
    qa.edges_qa(c.in);
    return qa.edges;
  };
  // The edges as computed: a few percent of each transect, all of one sign.
  Crafted still = build(0.001);
  const QAData::Edges base = messages(still);
  EXPECT_EQ(base.status, "good");
  EXPECT_TRUE(base.messages.empty());

  // Left edges of 6 % of the total in every transect; then in one transect only.
  Crafted share = build(0.001);
  for (QComp& q : share.discharge) q.left = 0.06 * q.total;
  QAData::Edges e = messages(share);
  EXPECT_EQ(e.left_q, 1);
  EXPECT_EQ(e.messages.front(), (QAMessage{"Edges: Left edge Q is greater than 5%;",
                                           Severity::warning, QAModule::edges}));
  for (std::size_t i = 1; i < 4; ++i) share.discharge[i].left = 0.01 * share.discharge[i].total;
  e = messages(share);
  EXPECT_EQ(e.left_q_idx, std::vector<std::size_t>{0});
  EXPECT_EQ(e.messages.front(),
            (QAMessage{"Edges: One or more transects have a left edge Q greater than 5%;",
                       Severity::warning, QAModule::edges}));

  // Mixed signs count only when the edge carries more than 0.5 % on average.
  Crafted sign = build(0.001);
  const double f[] = {0.02, -0.01, 0.02, 0.02};  // mean 1.25 %
  for (std::size_t i = 0; i < 4; ++i) sign.discharge[i].left = f[i] * sign.discharge[i].total;
  EXPECT_EQ(messages(sign).messages, (Messages{{"Edges: Sign of left edge Q is not consistent;",
                                                Severity::caution, QAModule::edges}}));
  for (std::size_t i = 0; i < 4; ++i) sign.discharge[i].left = f[i] / 10 * sign.discharge[i].total;
  EXPECT_TRUE(messages(sign).messages.empty());

  // Boat movement in the edge ensembles: 9 steps of 1 s at 0.5 m/s = 4.5 m, against the smaller of
  // the 2 m edge and 5 % of the 32 + 28 x 0.5 = 46 m made good (2.3 m); at 0.15 m/s 1.35 m
  // against 5 % of 36.2 m (1.81 m).
  Crafted moving = build(0.5);
  e = messages(moving);
  EXPECT_EQ(e.left_dist_moved_idx.size(), 4u);
  EXPECT_EQ(e.right_dist_moved_idx.size(), 4u);
  EXPECT_EQ(e.messages, (Messages{{"Edges: Excessive boat movement in right edge ensembles;",
                                   Severity::caution, QAModule::edges},
                                  {"Edges: Excessive boat movement in left edge ensembles;",
                                   Severity::caution, QAModule::edges}}));
  Crafted slow = build(0.15);
  EXPECT_TRUE(messages(slow).messages.empty());

  // Invalid edge ensembles: 3 of the 10 left ones of transect 0 (30 %) but not 2 (20 %).
  for (std::size_t bad : {3u, 2u}) {
    Crafted invalid = build(0.001);
    for (std::size_t k = 0; k < bad; ++k)
      for (std::size_t cell = 0; cell < 8; ++cell)
        invalid.transects[0].w_vel.valid_data(water_layer::composite, cell, k) = false;
    e = messages(invalid);
    if (bad == 3) {
      EXPECT_EQ(e.invalid_transect_left_idx, std::vector<std::size_t>{0});
      EXPECT_EQ(e.messages.back(),
                (QAMessage{"Edges: The percent of invalid ensembles exceeds 25% in one or more "
                           "transects.",
                           Severity::caution, QAModule::edges}));
    } else {
      EXPECT_TRUE(e.messages.empty());
    }
  }
}

TEST(QualityAssessment, GpsStatusNeverHidesAWarning) {
  QAData qa;
  qa.gga_vel.status = "caution";
  qa.vtg_vel.status = "warning";
  EXPECT_EQ(qa.gps_status(), "warning");
  qa.gga_vel.status = "warning";
  qa.vtg_vel.status = "caution";
  EXPECT_EQ(qa.gps_status(), "warning");
  qa.gga_vel.status = "inactive";
  qa.vtg_vel.status = "good";
  EXPECT_EQ(qa.gps_status(), "good");
}

TEST(QualityAssessment, EdgesAndSettings) {
  Crafted c;
  for (TransectData& t : c.transects) {
    t.edges.left.populate_data("Triangular", 5.0, 10, std::nullopt, std::nullopt);
    t.edges.right.populate_data("Triangular", 0.0, 10, std::nullopt, std::nullopt);
  }
  c.transects[1].edges.left.type = "Rectangular";
  c.refresh();
  QAData qa;
  qa.edges_qa(c.in);
  EXPECT_EQ(qa.edges.status, "warning");
  EXPECT_EQ(qa.edges.right_zero, 2);
  EXPECT_EQ(qa.edges.left_type, 2);
  const Messages tail(qa.edges.messages.end() - 2, qa.edges.messages.end());
  EXPECT_EQ(
      tail,
      (Messages{{"EDGES: Right edge has zero Q;", Severity::warning, QAModule::edges},
                {"EDGES: Left edge type is not consistent;", Severity::warning, QAModule::edges}}));
  // Settings changed from the defaults.
  c.in.current.BTbeamFilter = 3;
  c.in.current.WTExcludedDistance = 0.004;  // rounds to the default 0.00
  qa.check_bt_setting(c.in);
  qa.check_wt_settings(c.in);
  EXPECT_EQ(qa.settings_dict["tab_bt"], "Custom");
  EXPECT_EQ(qa.settings_dict["tab_wt"], "Default");
  EXPECT_EQ(qa.bt_vel.messages.back(), (QAMessage{"BT: User modified default beam setting.",
                                                  Severity::setting, QAModule::boat}));
  c.transects[0].edges.left.distance_m = 6.0;
  qa.check_edge_settings(c.in);
  EXPECT_EQ(qa.settings_dict["tab_edges"], "Custom");
  const Messages settings(qa.edges.messages.end() - 2, qa.edges.messages.end());
  EXPECT_EQ(
      settings,
      (Messages{{"Edges: User modified left edge distance.", Severity::setting, QAModule::depths},
                {"Edges: User modified left edge type.", Severity::setting, QAModule::depths}}));
}

}  // namespace
}  // namespace vadora
