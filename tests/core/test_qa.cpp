// Quality assessment on crafted measurements: each check on both sides of its threshold, with the
// exact message text, severity, module code and status.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "io/PreMeasurement.h"
#include "qa/QAData.h"
#include "synthetic_river.h"

namespace vadora {

void PrintTo(const QAMessage& m, std::ostream* os) {
  *os << "{\"" << m.text << "\", " << m.severity << ", " << m.module << "}";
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
       {{"Transects: Duration of selected transects is less than 720 seconds;", 2, 0}}},
      {"not reciprocal",
       [](Crafted& c) {
         c.transects[3].checked = false;
         c.transects[0].date_time.transect_duration_sec = 400;
       },
       "warning",
       {{"TRANSECTS: Transects selected are not reciprocal transects;", 1, 0}}},
      {"one transect",
       [](Crafted& c) {
         for (std::size_t i = 1; i < 4; ++i) c.transects[i].checked = false;
         c.transects[0].date_time.transect_duration_sec = 800;
       },
       "caution",
       {{"Transects: Only one transect selected;", 2, 0}}},
      {"none",
       [](Crafted& c) {
         for (auto& t : c.transects) t.checked = false;
       },
       "warning",
       {{"Transects: Duration of selected transects is less than 720 seconds;", 2, 0},
        {"TRANSECTS: No transects selected;", 1, 0}}},
      {"missing ensembles",
       [](Crafted& c) {
         // The first ensemble never has a duration; two more without one are missing.
         c.transects[1].date_time.ens_duration_sec[0] = kNaN;
         c.transects[1].date_time.ens_duration_sec[10] = kNaN;
         c.transects[1].date_time.ens_duration_sec[11] = kNaN;
       },
       "caution",
       {{"Transects: " + std::string() + " is missing 2 ensembles;", 2, 0}}},
      {"zero Q",
       [](Crafted& c) { c.discharge[2].total = 0.0; },
       "warning",
       {{"TRANSECTS: One or more transects have zero Q;", 1, 0}}},
      {"sign",
       [](Crafted& c) { c.discharge[2].total = -c.discharge[2].total; },
       "warning",
       {{"TRANSECTS: Sign of total Q is not consistent. One or more start banks may be "
         "incorrect;",
         1, 0}}},
      {"damaged file",
       [](Crafted& c) {
         c.transects[0].file_name = "a.PD0";
         c.transects[0].load_report.skipped_ensembles = 1;
         c.transects[0].load_report.skipped_bytes = 900;
       },
       "caution",
       {{"Transects: a.PD0 has 1 damaged or cut-off ensembles (900 bytes skipped);", 2, 0}}},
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
            (Messages{{"Transects: Duration of selected transects is less than 720 seconds;", 2, 0},
                      {"Transects: Uncertainty would be reduced by additional transects;", 2, 0}}));
  two.discharge[1].total = two.discharge[0].total * 1.02;  // cov 1.4 %
  qa.transects_qa(two.in);
  EXPECT_EQ(qa.transects.messages.size(), 1u);
}

TEST(QualityAssessment, SystemTestCompassTemperatureUser) {
  Crafted c;
  QAData qa;
  qa.system_tst_qa(c.in);
  EXPECT_EQ(qa.system_tst.status, "warning");
  EXPECT_EQ(qa.system_tst.messages, (Messages{{"SYSTEM TEST: No system test;", 1, 3}}));
  PreMeasurement pass, fail;
  pass.populate_data("t", "A PASS\nB PASS\n", "SST");
  fail.populate_data("t", "A PASS\nB FAIL\n", "SST");
  c.sys = {pass, fail};
  qa.system_tst_qa(c.in);
  EXPECT_EQ(qa.system_tst.status, "caution");
  EXPECT_EQ(qa.system_tst.messages,
            (Messages{{"System Test: One or more system test sets have at least one test that "
                       "failed;",
                       2, 3}}));
  c.sys = {fail};
  qa.system_tst_qa(c.in);
  EXPECT_EQ(
      qa.system_tst.messages,
      (Messages{{"SYSTEM TEST: All system test sets have at least one test that failed;", 1, 3}}));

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
                       2, 5}}));
  temps(4.0, 6.1);
  c.in.ext_temp_adcp = 6.0;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.status, "warning");
  EXPECT_EQ(
      qa.temperature.messages,
      (Messages{{"TEMPERATURE: Temperature range is 2.1 degrees C which is greater than 2 "
                 "degrees;",
                 1, 5},
                {"TEMPERATURE: The difference between ADCP and reference is > 2:  2.0 C;", 1, 5}}));
  temps(4.0, 4.5);
  c.in.ext_temp_adcp = 5.99;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.status, "good");
  c.in.ext_temp_user = kNaN;
  qa.temperature_qa(c.in);
  EXPECT_EQ(qa.temperature.messages,
            (Messages{{"Temperature: No independent temperature reading;", 2, 5}}));

  c.in.station_name = "  ";
  c.in.station_number.reset();
  qa.user_qa(c.in);
  EXPECT_EQ(qa.user.status, "caution");
  EXPECT_EQ(qa.user.messages, (Messages{{"Site Info: Station name not entered;", 2, 2},
                                        {"Site Info: Station number not entered;", 2, 2}}));
  // A heading that never changes: nothing to check.
  qa.compass_qa(c.in);
  EXPECT_EQ(qa.compass.status, "inactive");
}

TEST(QualityAssessment, MovingBed) {
  Crafted c;
  QAData qa;
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "warning");
  EXPECT_EQ(qa.movingbed.messages, (Messages{{"MOVING-BED TEST: No moving bed test;", 1, 6}}));
  c.in.observed_no_moving_bed = true;
  qa.moving_bed_qa(c.in);
  EXPECT_EQ(qa.movingbed.status, "caution");
  EXPECT_EQ(qa.movingbed.messages,
            (Messages{{"Moving-Bed Test: Visually observed no moving bed;", 2, 6}}));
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
                       1, 6}}));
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
            (QAMessage{"Depth: Transducer depth is not consistent among transects;", 2, 10}));
  EXPECT_EQ(qa.depths.messages[1],
            (QAMessage{"DEPTH: Transducer depth is too shallow, likely 0;", 1, 10}));
  EXPECT_EQ(qa.depths.messages[2],
            (QAMessage{"Depth: Int. Q for consecutive invalid ensembles exceeds  3%;", 2, 10}));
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
            (QAMessage{"DEPTH: There are no valid depths for one or more transects.", 2, 10}));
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
            (QAMessage{"bt-All: Int. Q for invalid ensembles in a transect exceeds 10.0%;", 2, 7}));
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
            (QAMessage{"WT-All: There are no valid data for one or more transects.", 1, 11}));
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
      2, 8};
  const std::vector<Case> cases = {
      {"slow VTG reference", 0.21, true, 0, "caution", {slow}},
      {"VTG reference at 0.25 m/s", 0.25, true, 0, "good", {}},
      {"slow VTG not the reference", 0.21, false, 0, "good", {}},
      {"lag 2 s", 0.5, false, 2, "good", {}},
      {"lag 3 s", 0.5, false, 3, "caution", {{"vtg: Lag between BT and VTG > 2 sec", 2, 8}}},
      {"lag 11 s",
       0.5,
       false,
       11,
       "warning",
       {{"VTG: BT and VTG do not appear to be sychronized", 1, 8}}},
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
  EXPECT_EQ(tail, (Messages{{"EDGES: Right edge has zero Q;", 1, 13},
                            {"EDGES: Left edge type is not consistent;", 1, 13}}));
  // Settings changed from the defaults.
  c.in.current.BTbeamFilter = 3;
  c.in.current.WTExcludedDistance = 0.004;  // rounds to the default 0.00
  qa.check_bt_setting(c.in);
  qa.check_wt_settings(c.in);
  EXPECT_EQ(qa.settings_dict["tab_bt"], "Custom");
  EXPECT_EQ(qa.settings_dict["tab_wt"], "Default");
  EXPECT_EQ(qa.bt_vel.messages.back(),
            (QAMessage{"BT: User modified default beam setting.", 3, 8}));
  c.transects[0].edges.left.distance_m = 6.0;
  qa.check_edge_settings(c.in);
  EXPECT_EQ(qa.settings_dict["tab_edges"], "Custom");
  const Messages settings(qa.edges.messages.end() - 2, qa.edges.messages.end());
  EXPECT_EQ(settings, (Messages{{"Edges: User modified left edge distance.", 3, 10},
                                {"Edges: User modified left edge type.", 3, 10}}));
}

}  // namespace
}  // namespace vadora
