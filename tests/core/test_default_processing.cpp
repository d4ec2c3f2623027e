// The settings pipeline on the real WinRiver II measurements: re-applying the current settings
// changes nothing; changing one key changes what depends on it, and changing it back restores
// every result exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Pd0Writer.h"
#include "measurement/Measurement.h"
#include "measurement_snapshot.h"
#include "mmt_fixture.h"
#include "synthetic_river.h"
#include "test_support.h"

namespace vadora {
namespace {

TEST(DefaultProcessingRealFiles, ReapplyingAndRestoringSettings) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Change {
    const char* key;
    std::function<void(ProcessingSettings&)> apply;
    bool force_abba;
  };
  const Change changes[] = {
      {"BTdFilter", [](ProcessingSettings& s) { s.BTdFilter = "Off"; }, true},
      {"WTEnsInterpolation",
       [](ProcessingSettings& s) { s.WTEnsInterpolation = s.WTCellInterpolation = "None"; }, false},
      {"depthComposite",
       [](ProcessingSettings& s) { s.depthComposite = s.depthComposite == "On" ? "Off" : "On"; },
       true},
      {"WTbeamFilter", [](ProcessingSettings& s) { s.WTbeamFilter = 4; }, true},
  };
  for (const char* file : test::kTrdiMeasurements) {
    Measurement meas(data / file, "TRDI", "Vadora");
    ASSERT_FALSE(meas.transects.empty()) << file;
    const test::Snapshot loaded(meas);
    ProcessingSettings same = meas.current_settings();
    meas.apply_settings(same);
    EXPECT_TRUE(test::Snapshot(meas) == loaded) << file;
    EXPECT_TRUE(changed_settings(same, meas.current_settings()).empty()) << file;

    for (const Change& c : changes) {
      const ProcessingSettings before = meas.current_settings();
      ProcessingSettings s = before;
      c.apply(s);
      meas.apply_settings(s, c.force_abba);
      const ProcessingSettings after = meas.current_settings();
      const std::vector<std::string> changed = changed_settings(before, after);
      EXPECT_NE(std::find(changed.begin(), changed.end(), std::string(c.key)), changed.end())
          << file << " " << c.key;
      ProcessingSettings back = before;
      meas.apply_settings(back);
      EXPECT_TRUE(test::Snapshot(meas) == loaded) << file << " after restoring " << c.key;
    }
  }
}

TEST(DefaultProcessingRealFiles, SettingsThatChangeResults) {
  VADORA_REQUIRE_SHARED_DATA(data);
  // St. Joseph: a vertical beam, so composite depths matter; the bottom-track error-velocity
  // filter leaves its mark in the quality assessment whatever it does to the totals.
  Measurement meas(data / "trdi/st-joseph-riverray/04180500_235.mmt", "TRDI", "Vadora");
  const test::Snapshot loaded(meas);
  EXPECT_EQ(meas.qa->settings_dict.at("tab_bt"), "Default");
  ProcessingSettings s = meas.current_settings();
  s.BTdFilter = "Off";
  meas.apply_settings(s);
  EXPECT_EQ(meas.qa->settings_dict.at("tab_bt"), "Custom");
  EXPECT_EQ(meas.qa->bt_vel.messages.back().text,
            "BT: User modified default error velocity filter.");
  s = meas.current_settings();
  s.BTdFilter = "Auto";
  s.depthReference = "vb_depths";
  meas.apply_settings(s);
  EXPECT_FALSE(test::Snapshot(meas) == loaded);  // another depth source: other discharges
  EXPECT_EQ(meas.current_settings().depthReference, "vb_depths");
  EXPECT_EQ(meas.qa->settings_dict.at("tab_depth"), "Custom");
}

TEST(DefaultProcessing, NoFilterTableGetsTheMeasurementsSwitches) {
  VADORA_REQUIRE_SHARED_DATA(data);
  Measurement meas(data / "trdi/sauer-2019-05-13-morning/sauerbridge_group4.mmt", "TRDI", "None");
  EXPECT_EQ(meas.processing, "None");
  const ProcessingSettings s = meas.current_settings();
  EXPECT_EQ(s.WTEnsInterpolation, "None");  // no interpolation for the raw view
  EXPECT_EQ(s.BTdFilter, "Off");
  EXPECT_EQ(s.UsePingType, true);
}

// The default table: the Part's "Default" column, the SNR filter by maker, composite depths when
// the first checked transect has a second depth source, and the excluded distance raised to the
// least an M9 (0.16 m) or a RioPro (0.25 m) needs near its transducer.
TEST(DefaultProcessing, DefaultTableAndExcludedDistance) {
  struct Case {
    const char* model;
    const char* maker;
    double excluded_m;
    bool keep_user;
    double expected_m;
  };
  const Case cases[] = {
      {"M9", "SonTek", 0.10, true, 0.16},     {"M9", "SonTek", 0.20, true, 0.20},
      {"M9", "SonTek", 0.157, true, 0.16},    {"M9", "SonTek", 0.158, true, 0.158},
      {"RioPro", "TRDI", 0.20, true, 0.25},   {"RioPro", "TRDI", 0.248, true, 0.248},
      {"RiverRay", "TRDI", 0.10, true, 0.10}, {"RiverRay", "TRDI", 0.10, false, 0.0},
      {"M9", "SonTek", 0.30, false, 0.16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.excluded_m));
    Measurement m;
    for (int i = 0; i < 2; ++i) {
      TransectData t = test::make_transect(test::River{});
      t.adcp.model = c.model;
      t.adcp.manufacturer = c.maker;
      t.w_vel.excluded_dist_m = c.excluded_m + 0.05 * i;  // the smallest counts
      m.transects.push_back(std::move(t));
    }
    const ProcessingSettings s = m.vadora_default_settings(c.keep_user);
    EXPECT_NEAR(s.WTExcludedDistance, c.expected_m, 1e-12);
    EXPECT_EQ(s.WTsnrFilter, std::string(c.maker) == "TRDI" ? "Off" : "Auto");
    EXPECT_EQ(s.NavRef, "bt_vel");
    EXPECT_EQ(s.CompTracks, "Off");
    EXPECT_EQ(s.WTbeamFilter, -1);
    EXPECT_EQ(s.BTbeamFilter, -1);
    EXPECT_EQ(s.WTdFilter, "Auto");
    EXPECT_EQ(s.WTwFilter, "Auto");
    EXPECT_EQ(s.BTdFilter, "Auto");
    EXPECT_EQ(s.BTwFilter, "Auto");
    EXPECT_EQ(s.WTsmoothFilter, "Off");
    EXPECT_EQ(s.BTsmoothFilter, "Off");
    EXPECT_EQ(s.WTwtDepthFilter, "On");
    EXPECT_EQ(s.WTEnsInterpolation, "abba");
    EXPECT_EQ(s.WTCellInterpolation, "abba");
    EXPECT_EQ(s.BTInterpolation, "Linear");
    EXPECT_EQ(s.ggaDiffQualFilter, 2);
    EXPECT_EQ(s.ggaAltitudeFilter, "Auto");
    EXPECT_EQ(s.GPSHDOPFilter, "Auto");
    EXPECT_EQ(s.GPSSmoothFilter, "Off");
    EXPECT_EQ(s.GPSInterpolation, "Linear");
    EXPECT_EQ(s.depthReference, "bt_depths");
    EXPECT_EQ(s.depthComposite, "Off");  // bottom track only
    EXPECT_EQ(s.depthAvgMethod, "IDW");
    EXPECT_EQ(s.depthValidMethod, "Vadora");
    EXPECT_EQ(s.depthFilterType, "Smooth");
    EXPECT_EQ(s.depthInterpolation, "Linear");
    EXPECT_EQ(s.extrapTop, "Power");
    EXPECT_EQ(s.extrapBot, "Power");
    EXPECT_NEAR(*s.extrapExp, 0.1667, 1e-12);
    EXPECT_EQ(s.edgeVelMethod, "MeasMag");
    EXPECT_EQ(s.edgeRecEdgeMethod, "Fixed");
    EXPECT_EQ(s.UseWeighted, false);
    EXPECT_EQ(s.UseMeasurementThresholds, false);
    EXPECT_EQ(s.UsePingType, true);
  }
  // A vertical beam in the first checked transect: composite depths.
  Measurement m;
  m.transects.push_back(test::make_transect(test::River{}));
  m.transects[0].depths.vb_depths = m.transects[0].depths.bt_depths;
  EXPECT_EQ(m.vadora_default_settings().depthComposite, "On");
}

// Where current_settings reads the GPS keys: GGA from the first checked transect with GGA, then
// HDOP, smooth and interpolation from the first checked one with VTG, which also gives the
// depth keys; without GPS the fallback values.
TEST(DefaultProcessing, CurrentSettingsGpsPrecedence) {
  Measurement m;
  for (int i = 0; i < 4; ++i) m.transects.push_back(test::make_transect(test::River{}));
  const ProcessingSettings none = m.current_settings();
  EXPECT_EQ(none.ggaDiffQualFilter, 1);
  EXPECT_EQ(none.GPSHDOPFilter, "Off");
  EXPECT_EQ(none.GPSInterpolation, "None");
  EXPECT_EQ(none.ggaAltitudeFilter, "Off");

  m.transects[0].checked = false;  // an unchecked transect with GGA is not read
  m.transects[0].boat_vel.gga_vel = m.transects[0].boat_vel.bt_vel;
  m.transects[0].boat_vel.gga_vel->gps_diff_qual_filter = 4;
  BoatData gga = *m.transects[1].boat_vel.bt_vel;
  gga.gps_diff_qual_filter = 1;
  gga.gps_HDOP_filter = "Manual";
  gga.gps_HDOP_filter_max = 3.0;
  gga.interpolate = "Linear";
  m.transects[1].boat_vel.gga_vel = gga;
  BoatData vtg = *m.transects[2].boat_vel.bt_vel;
  vtg.gps_HDOP_filter = "Off";
  vtg.interpolate = "HoldLast";
  m.transects[2].boat_vel.vtg_vel = vtg;
  m.transects[2].depths.bt_depths->filter_type = "TRDI";
  const ProcessingSettings s = m.current_settings();
  EXPECT_EQ(s.ggaDiffQualFilter, 1);          // transect 1 (GGA)
  EXPECT_EQ(s.GPSHDOPFilter, "Off");          // transect 2 (VTG) over transect 1
  EXPECT_EQ(s.GPSInterpolation, "HoldLast");  // transect 2
  EXPECT_EQ(s.depthFilterType, "TRDI");       // the transect used last: VTG's
  m.transects[2].boat_vel.vtg_vel.reset();
  const ProcessingSettings g = m.current_settings();
  EXPECT_EQ(g.GPSHDOPFilter, "Manual");
  EXPECT_EQ(*g.GPSHDOPFilterMax, 3.0);
  EXPECT_EQ(g.depthFilterType, m.transects[1].depths.bt_depths->filter_type);  // GGA's
}

TEST(DefaultProcessing, DamagedDataFileIsReportedInTheQualityAssessment) {
  // Two transects whose second PD0 file is cut in the middle of its last ensemble.
  test::TempDir dir;
  auto pd0 = [](unsigned n) {
    test::Bytes out;
    for (unsigned i = 1; i <= n; ++i) {
      test::VariableLeader vl;
      vl.number = i;
      vl.second = i;
      test::Pd0Block bt(0x0600, 81);
      for (unsigned b = 0; b < 4; ++b) bt.u16(16 + 2 * b, 500).i16(24 + 2 * b, -1000);
      out = test::concat(
          {out, test::ensemble({test::FixedLeader{}.block(), vl.block(),
                                test::profile(0x0100, {100, 300, 5, 1, 120, 310, 4, 2}, 2), bt})});
    }
    return out;
  };
  const test::Bytes whole = pd0(20);
  test::Bytes cut = whole;
  cut.resize(cut.size() - 40);
  std::ofstream(dir.path() / "a.PD0", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()),
             static_cast<std::streamsize>(whole.size()));
  std::ofstream(dir.path() / "b.PD0", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  std::ofstream(dir.path() / "m.mmt") << test::mmt(test::transect("a.PD0", 1, test::config(1)) +
                                                   test::transect("b.PD0", 1, test::config(1)));
  const Measurement meas(dir.path() / "m.mmt", "TRDI", "Vadora");
  ASSERT_EQ(meas.transects.size(), 2u);
  EXPECT_EQ(meas.transects[1].load_report.skipped_ensembles, 1u);
  const auto& msgs = meas.qa->transects.messages;
  const std::string expected = "Transects: b.PD0 has 1 damaged or cut-off ensembles (" +
                               std::to_string(whole.size() / 20 - 40) + " bytes skipped);";
  EXPECT_NE(std::find_if(msgs.begin(), msgs.end(),
                         [&](const QAMessage& m) {
                           return m.text == expected && m.severity == Severity::caution;
                         }),
            msgs.end());
}

}  // namespace
}  // namespace vadora
