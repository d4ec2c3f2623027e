// The synthetic measurement: its files read back as written (the transect carries the channel's
// velocities, depths, boat motion and positions), and the default processing recovers the
// channel's true discharge, with lost ensembles, a moving bed and its test, and GPS.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "io/FileAccess.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "measurement/Measurement.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

TEST(SyntheticMeasurement, ChannelDischargeInClosedForm) {
  // Numerical integration of the velocity field over the section, a second method.
  const SyntheticChannel ch;
  double q = 0.0;
  const int nx = 6000, nz = 400;
  for (int i = 0; i < nx; ++i) {
    const double x = (i + 0.5) * ch.width_m / nx, h = ch.depth_at(x);
    for (int j = 0; j < nz; ++j)
      q += ch.velocity_at(x, (j + 0.5) * h / nz) * h / nz * ch.width_m / nx;
  }
  EXPECT_NEAR(ch.true_discharge(), 135.0, 1e-12);  // 1 x 3 x (60 - 24 + 9)
  EXPECT_NEAR(q, ch.true_discharge(), 0.002 * ch.true_discharge());
}

TEST(SyntheticMeasurement, FilesReadBackAsWritten) {
  test::TempDir dir;
  SyntheticOptions o;
  o.transects = 2;
  o.gps = true;
  o.noise = false;  // every value as the model gives it, to the recording's resolution
  const SyntheticChannel ch;
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path(), o, ch);
  ASSERT_EQ(m.pd0.size(), 2u);

  const MMTtrdi mmt(m.mmt);
  ASSERT_EQ(mmt.transects.size(), 2u);
  EXPECT_EQ(mmt.site_info.get("Name"), "Synthetic channel");
  const Pd0TRDI pd0(m.pd0[0]);
  EXPECT_EQ(pd0.n_cells(), 18u);
  EXPECT_EQ(pd0.Cfg->coord_sys[0], "Beam");

  const Measurement meas(m.mmt, "TRDI", "None");
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const TransectData& t = meas.transects[k];
    EXPECT_EQ(t.start_edge, k == 0 ? "Left" : "Right");
    EXPECT_DOUBLE_EQ(t.edges.left.distance_m, ch.left_edge_m);
    EXPECT_DOUBLE_EQ(t.edges.right.distance_m, ch.right_edge_m);
    EXPECT_DOUBLE_EQ(t.edges.left.number_ensembles, 10);
    EXPECT_NEAR(t.depths.bt_depths->draft_orig_m, 0.2, 1e-12);
    const BoatData& bt = *t.boat_vel.bt_vel;
    const DepthData& d = *t.depths.bt_depths;
    const std::size_t n = bt.u_processed_mps.size();
    ASSERT_EQ(n, 122u);  // 10 held, 102 across, 10 held
    const double dir = k == 0 ? 1.0 : -1.0;
    for (std::size_t e = 0; e < n; ++e) {
      const bool held = e < 10 || e >= 112;
      // Boat velocity back from beam coordinates, heading, pitch and roll (1 mm/s rounding).
      EXPECT_NEAR(bt.u_processed_mps[e], held ? 0.0 : 0.5 * dir, 0.002) << e;
      EXPECT_NEAR(bt.v_processed_mps[e], 0.0, 0.002) << e;
      const double x = k == 0
                           ? 4.0 + 0.5 * std::clamp<double>(static_cast<double>(e) - 9.0, 0, 102)
                           : 55.0 - 0.5 * std::clamp<double>(static_cast<double>(e) - 9.0, 0, 102);
      EXPECT_NEAR(d.depth_beams_m(0, e), ch.depth_at(x), 0.006) << e;
      // Water in earth coordinates referenced to the bottom: the channel's velocity.
      for (std::size_t c = 0; c < 4; ++c) {
        const double z = ch.depth_at(x) - d.depth_cell_depth_m(c, e);
        if (z <= 0.3) continue;
        EXPECT_NEAR(t.w_vel.u_mps(c, e), 0.0, 0.003) << e << " " << c;
        EXPECT_NEAR(t.w_vel.v_mps(c, e), ch.velocity_at(x, z), 0.003) << e << " " << c;
      }
    }
    // Positions: the start point 4 m (or 55 m) east of the origin at 45 N, 90 W.
    ASSERT_TRUE(t.gps.has_value());
    EXPECT_NEAR(t.gps->gga_lat_ens_deg[0], 45.0, 1e-8);
    const double m_per_deg_lon =
        6378137.0 * M_PI / 180.0 * (1 + 0.0033528106647474805 * 0.5) * std::cos(M_PI / 4);
    EXPECT_NEAR((t.gps->gga_lon_ens_deg[0] + 90.0) * m_per_deg_lon, k == 0 ? 4.0 : 55.0, 0.01);
    ASSERT_TRUE(t.boat_vel.gga_vel.has_value());
    EXPECT_NEAR(t.boat_vel.gga_vel->u_mps[50], 0.5 * dir, 0.005);
  }
}

// Default processing against the true discharge, case by case. The error limits come from the
// edges (the triangular-edge coefficient 0.3535 against 3/8 for this velocity distribution, a few
// hundredths of a percent) and, with a moving bed, from the stationary-test correction, which
// assumes the bed moves like the near-bed water: here it moves uniformly across the section.
TEST(SyntheticMeasurement, DefaultProcessingRecoversTheTrueDischarge) {
  struct Case {
    const char* name;
    SyntheticOptions options;
    const char* nav_ref;
    double tolerance_percent;
  };
  const std::vector<Case> cases = {
      {"clean", {}, "bt_vel", 0.2},
      {"10 % ensembles lost", {.invalid_percent = 10}, "bt_vel", 0.2},
      {"moving bed 0.1 m/s, stationary test", {.moving_bed_mps = 0.1}, "bt_vel", 1.0},
      {"moving bed 0.1 m/s, GGA reference", {.moving_bed_mps = 0.1, .gps = true}, "gga_vel", 0.3},
      {"VTG reference", {.gps = true}, "vtg_vel", 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const SyntheticMeasurement m = write_synthetic_measurement(dir.path(), c.options);
    Measurement meas(m.mmt, "TRDI", "Vadora");
    if (std::string(c.nav_ref) != "bt_vel") {
      ProcessingSettings s = meas.current_settings();
      s.NavRef = c.nav_ref;
      meas.apply_settings(s);
    }
    double sum = 0.0;
    for (const QComp& q : meas.discharge) sum += q.total;
    const double mean = sum / static_cast<double>(meas.discharge.size());
    const double error = 100.0 * (mean - m.true_discharge_cms) / m.true_discharge_cms;
    RecordProperty(c.name, std::to_string(error));
    EXPECT_LT(std::abs(error), c.tolerance_percent) << "mean " << mean;
    if (c.options.moving_bed_mps > 0) {
      ASSERT_EQ(meas.mb_tests.size(), 1u);
      EXPECT_EQ(meas.mb_tests[0].moving_bed, "Yes");
      EXPECT_NEAR(meas.mb_tests[0].mb_spd_mps, c.options.moving_bed_mps, 0.005);
    }
  }
}

// The tests used for correction follow the tests' rating: filters that leave a stationary test
// too little valid bottom track rate it "Errors", and a failed test no longer corrects the
// discharge (it is what the same settings give with no test used). A choice the user made by
// hand stays through the same change, and is reported as the user's.
TEST(SyntheticMeasurement, MovingBedChoiceFollowsTheRatingAfterASettingsChange) {
  test::TempDir dir;
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path(), {.moving_bed_mps = 0.1});
  auto mean_total = [](const Measurement& meas) {
    double sum = 0.0;
    for (const QComp& q : meas.discharge) sum += q.total;
    return sum / static_cast<double>(meas.discharge.size());
  };
  auto user_modified = [](const Measurement& meas) {
    for (const QAMessage& q : meas.qa->movingbed.messages)
      if (q.text == "Moving-Bed Test: User modified use to correct settings.") return true;
    return false;
  };
  auto starve_bottom_track = [](ProcessingSettings& s) {
    s.BTdFilter = "Manual";
    s.BTdFilterThreshold.value_mps = 0.003;
    s.BTInterpolation = "None";
  };

  Measurement meas(m.mmt, "TRDI", "Vadora");
  ASSERT_EQ(meas.mb_tests.size(), 1u);
  ASSERT_EQ(meas.mb_tests[0].test_quality, "Good");
  ASSERT_TRUE(meas.mb_tests[0].use_2_correct);
  ProcessingSettings s = meas.current_settings();
  starve_bottom_track(s);
  meas.apply_settings(s);
  ASSERT_EQ(meas.mb_tests[0].test_quality, "Errors");
  EXPECT_FALSE(meas.mb_tests[0].use_2_correct);
  EXPECT_FALSE(user_modified(meas));
  // The same settings with the test withdrawn by hand: the discharge without correction.
  Measurement uncorrected(m.mmt, "TRDI", "Vadora");
  uncorrected.mb_tests[0].user_valid = false;
  MovingBedTests::auto_use_2_correct(uncorrected.mb_tests);
  ProcessingSettings su = uncorrected.current_settings();
  starve_bottom_track(su);
  uncorrected.apply_settings(su);
  EXPECT_NEAR(mean_total(meas), mean_total(uncorrected), 1e-9);

  // The user turns the correction off by hand; a change that keeps the test usable keeps the
  // user's choice, and QA says so.
  Measurement by_hand(m.mmt, "TRDI", "Vadora");
  by_hand.mb_tests[0].use_2_correct = false;
  ProcessingSettings sh = by_hand.current_settings();
  sh.BTsmoothFilter = "On";
  by_hand.apply_settings(sh);
  EXPECT_NE(by_hand.mb_tests[0].test_quality, "Errors");
  EXPECT_FALSE(by_hand.mb_tests[0].use_2_correct);
  EXPECT_TRUE(user_modified(by_hand));
  // Pressing the reference already in use runs the automatic choice again.
  ProcessingSettings sr = by_hand.current_settings();
  sr.NavRef = "BT";
  by_hand.apply_settings(sr);
  EXPECT_TRUE(by_hand.mb_tests[0].use_2_correct);
  EXPECT_FALSE(user_modified(by_hand));
}

// A manual fit chosen on one transect is that transect's: the measurement's fit stays automatic,
// a reprocess keeps the transect's choice, and the discharge is what the same reprocess gives
// without it (a transect's fit is for review; the measurement applies the composite's).
TEST(SyntheticMeasurement, ManualFitOnOneTransectStaysWithIt) {
  test::TempDir dir;
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path(), {});
  Measurement plain(m.mmt, "TRDI", "Vadora");
  Measurement meas(m.mmt, "TRDI", "Vadora");
  ComputeExtrap& x = *meas.extrap_fit;
  ASSERT_EQ(x.fit_method, "Automatic");
  x.change_fit_method(meas.transects, "Manual", 0, "Constant", "No Slip", 0.3);
  EXPECT_EQ(x.fit_method, "Automatic");
  for (Measurement* mm : {&meas, &plain}) {
    ProcessingSettings s = mm->current_settings();
    s.BTsmoothFilter = "On";
    mm->apply_settings(s);
  }
  EXPECT_EQ(x.fit_method, "Automatic");
  EXPECT_EQ(x.sel_fit[0].fit_method, "Manual");
  EXPECT_EQ(x.sel_fit[0].top_method, "Constant");
  EXPECT_EQ(x.sel_fit[0].bot_method, "No Slip");
  EXPECT_DOUBLE_EQ(x.sel_fit[0].exponent, 0.3);
  EXPECT_EQ(x.sel_fit.back().fit_method, "Automatic");
  ASSERT_EQ(meas.discharge.size(), plain.discharge.size());
  for (std::size_t i = 0; i < meas.discharge.size(); ++i) {
    EXPECT_DOUBLE_EQ(meas.discharge[i].total, plain.discharge[i].total);
    EXPECT_EQ(meas.transects[i].extrap.top_method, plain.transects[i].extrap.top_method);
  }
  // Back to automatic on that transect: its own automatic law again.
  x.change_fit_method(meas.transects, "Automatic", 0);
  ProcessingSettings s = meas.current_settings();
  meas.apply_settings(s);
  EXPECT_EQ(x.sel_fit[0].fit_method, "Automatic");
  EXPECT_EQ(x.sel_fit[0].top_method, plain.extrap_fit->sel_fit[0].top_method);
}

// The clock of one transect's instrument set back an hour half-way (the ensembles otherwise
// intact, checksums valid): that step is not an ensemble that lasted 23 hours. Its duration is
// taken from its neighbours, the discharge is the channel's, and QA names the transect and the
// time of the step.
TEST(SyntheticMeasurement, ClockStepIsNotADuration) {
  test::TempDir dir;
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path(), {});
  // Ensembles of the second transect from the 60th on: hour - 1 in both clocks of the variable
  // leader (0x0080: bytes 7 and 61), checksum recomputed.
  std::string bytes = read_file_text(m.pd0[1], 1 << 26);
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  std::size_t number = 0;
  for (std::size_t at = 0; at + 6 < bytes.size(); ++number) {
    ASSERT_EQ(u16(at), 0x7F7Fu);
    const std::size_t size = u16(at + 2);
    const std::size_t blocks = static_cast<unsigned char>(bytes[at + 5]);
    if (number >= 60)
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t off = at + u16(at + 6 + 2 * b);
        if (u16(off) != 0x0080) continue;
        for (std::size_t hour : {off + 7, off + 61})
          bytes[hour] = static_cast<char>(bytes[hour] - 1);
      }
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(bytes[at + i]);
    bytes[at + size] = static_cast<char>(sum & 0xFF);
    bytes[at + size + 1] = static_cast<char>(sum >> 8 & 0xFF);
    at += size + 2;
  }
  std::ofstream(m.pd0[1], std::ios::binary | std::ios::trunc) << bytes;

  const Measurement meas(m.mmt, "TRDI", "Vadora");
  for (const QComp& q : meas.discharge)
    EXPECT_NEAR(q.total, m.true_discharge_cms, 0.02 * m.true_discharge_cms);
  const TransectData& t = meas.transects[1];
  ASSERT_EQ(t.load_report.clock_steps.size(), 1u);
  EXPECT_NEAR(t.load_report.clock_steps[0].step_sec, -3599, 1.0);  // the hour less one ensemble
  EXPECT_NEAR(t.date_time.transect_duration_sec, meas.transects[0].date_time.transect_duration_sec,
              2.0);
  bool named = false;
  for (const QAMessage& q : meas.qa->transects.messages)
    named =
        named ||
        (q.severity == Severity::warning &&
         q.text.starts_with("TRANSECTS: " + t.file_name + " has a clock step of -3599 s after"));
  EXPECT_TRUE(named);
  EXPECT_EQ(meas.qa->transects.status, "warning");
}

}  // namespace
}  // namespace vadora
