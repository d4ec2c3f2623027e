// The settings pipeline on the real WinRiver II measurements: re-applying the current settings
// changes nothing; changing one key changes what depends on it, and changing it back restores
// every result exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Pd0Writer.h"
#include "measurement/Measurement.h"
#include "mmt_fixture.h"
#include "test_support.h"
#include "measurement_snapshot.h"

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
      {"WTEnsInterpolation", [](ProcessingSettings& s) { s.WTEnsInterpolation = s.WTCellInterpolation = "None"; },
       false},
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
      out = test::concat({out, test::ensemble({test::FixedLeader{}.block(), vl.block(),
                                               test::profile(0x0100, {100, 300, 5, 1, 120, 310, 4, 2}, 2),
                                               bt})});
    }
    return out;
  };
  const test::Bytes whole = pd0(20);
  test::Bytes cut = whole;
  cut.resize(cut.size() - 40);
  std::ofstream(dir.path() / "a.PD0", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
  std::ofstream(dir.path() / "b.PD0", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  std::ofstream(dir.path() / "m.mmt")
      << test::mmt(test::transect("a.PD0", 1, test::config(1)) +
                   test::transect("b.PD0", 1, test::config(1)));
  const Measurement meas(dir.path() / "m.mmt", "TRDI", "Vadora");
  ASSERT_EQ(meas.transects.size(), 2u);
  EXPECT_EQ(meas.transects[1].load_report.skipped_ensembles, 1u);
  const auto& msgs = meas.qa->transects.messages;
  const std::string expected = "Transects: b.PD0 has 1 damaged or cut-off ensembles (" +
                               std::to_string(whole.size() / 20 - 40) + " bytes skipped);";
  EXPECT_NE(std::find_if(msgs.begin(), msgs.end(),
                         [&](const QAMessage& m) { return m.text == expected && m.severity == 2; }),
            msgs.end());
}

}  // namespace
}  // namespace vadora
