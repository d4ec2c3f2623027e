// System-test and compass texts. Expected values are read off the texts themselves; the real
// system test's counts were taken with an independent regular-expression count of its text.

#include <gtest/gtest.h>

#include "io/MMTtrdi.h"
#include "io/PreMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

TEST(PreMeasurement, CompassError) {
  struct Case {
    const char* text;
    std::optional<double> error_deg;  // absent: "N/A"
  };
  const Case cases[] = {
      {"Calibration done.\nTotal error: 1.3 degrees\n", 1.3},
      {"Double Cycle Errors: 2.0 deg\n...\nTotal error:  0.8\n", 0.8},  // the last phrase wins
      {"Error from calibration: 12\n", 12.0},
      {"No error reported here", std::nullopt},
      {"Total error: none", std::nullopt},
  };
  for (const Case& c : cases) {
    PreMeasurement p;
    p.populate_data("t", c.text, "TCC");
    ASSERT_TRUE(p.compass);
    EXPECT_EQ(p.compass->error_deg, c.error_deg) << c.text;
    EXPECT_FALSE(p.sys_test);
  }
}

TEST(PreMeasurement, SystemTestCounts) {
  struct Case {
    const char* text;
    std::optional<std::size_t> tests, failed;
  };
  const Case cases[] = {
      {"A PASS\nB PASS\nC PASS\nD PASS\nE PASS\nF FAIL\n", 6, 1},
      {"x F A I L y P A S S z Fail w Pass NOT DETECTED", 5, 2},
      {"nothing to count", 0, 0},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    PreMeasurement p;
    p.populate_data("t", c.text, "SST");
    ASSERT_TRUE(p.sys_test);
    EXPECT_EQ(p.sys_test->n_tests, c.tests) << c.text;
    EXPECT_EQ(p.sys_test->n_failed, c.failed) << c.text;
    EXPECT_FALSE(p.pt3);  // SonTek tests carry no correlation tables
  }
}

const char* kSingleTable =
    "PT3\nCorrelation Magnitude\nLag Bm1 Bm2 Bm3 Bm4\n"
    "  0 100 100 100 100\n  1  77  81  79  77\n  2  40  47  49  41\n  3  19  27  38  16\n"
    "  4  18  16  24   7\n  5  14   9  21   9\n  6  12   9  24  11\n  7   9   8  19   7\n\n"
    "Sin Duty Cycle\n  51  52  54  49\n\nCos Duty Cycle\n  48  49  47  46\n\n"
    "RSSI Noise Floor (counts)\n  56  54  60  58\n\nRAM test...PASS\n";

TEST(PreMeasurement, SingleCorrelationTable) {
  PreMeasurement p;
  p.populate_data("t", kSingleTable, "TST");
  ASSERT_TRUE(p.pt3) << p.pt3_note;
  const PreMeasurement::Pt3Table& hw = p.pt3->hard_limit.high_wide;
  using Row = std::array<int, 4>;
  ASSERT_EQ(hw.corr_table.size(), 8u);
  EXPECT_EQ(hw.corr_table[0], (Row{100, 100, 100, 100}));
  EXPECT_EQ(hw.corr_table[7], (Row{9, 8, 19, 7}));
  EXPECT_EQ(hw.sdc, (std::vector<int>{51, 52, 54, 49}));
  EXPECT_EQ(hw.cdc, (std::vector<int>{48, 49, 47, 46}));
  EXPECT_EQ(hw.noise_floor, (std::vector<int>{56, 54, 60, 58}));
  EXPECT_TRUE(p.pt3->hard_limit.low_wide.corr_table.empty());
  EXPECT_TRUE(p.pt3->linear.high_wide.corr_table.empty());
  EXPECT_EQ(p.sys_test->n_tests, 1u);
  EXPECT_EQ(p.pt3_note, "");
}

// Interference in the high-gain wide-band correlation: each value past lag 2 above half of its
// beam's lag 0 counts once, and each beam whose lag 7 is above a quarter of its lag 0 once more;
// more than one count is interference. The table of kSingleTable counts 0 (every lag 3..7 value
// is at most 38 < 50, every lag 7 at most 19 < 25).
TEST(PreMeasurement, Pt3InterferenceCount) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> replace;  // row text, new row text
    bool interference;
  };
  const std::vector<Case> cases = {
      {"clean", {}, false},
      {"one lag above half", {{"  3  19  27  38  16", "  3  19  27  51  16"}}, false},
      {"two lags above half",
       {{"  3  19  27  38  16", "  3  19  27  51  16"},
        {"  4  18  16  24   7", "  4  60  16  24   7"}},
       true},
      {"lag 7 above a quarter only", {{"  7   9   8  19   7", "  7   9  26  19   7"}}, false},
      {"lag 7 above half and a quarter", {{"  7   9   8  19   7", "  7   9  60  19   7"}}, true},
      {"exactly half is not above", {{"  3  19  27  38  16", "  3  50  50  38  16"}}, false},
  };
  for (const Case& c : cases) {
    std::string text = kSingleTable;
    for (const auto& [from, to] : c.replace) text.replace(text.find(from), from.size(), to);
    PreMeasurement p;
    p.populate_data("t", text, "TST");
    ASSERT_TRUE(p.pt3) << c.name;
    EXPECT_EQ(p.pt3_interference(), c.interference) << c.name;
  }
}

TEST(PreMeasurement, UnreadableTablesLeaveCountsOnly) {
  std::string no_sin = kSingleTable;
  no_sin.erase(no_sin.find("Sin"), 3);
  std::string decimal = kSingleTable;
  decimal.replace(decimal.find(" 77  81"), 7, " 77.5 81");
  std::string short_table = kSingleTable;
  short_table.erase(short_table.find("  7   9   8  19   7\n"), 20);
  // Each text that lacks its tables says why.
  const std::pair<std::string, const char*> cases[] = {
      {no_sin, "no Sin or Cos duty-cycle block"},
      {decimal, "a correlation value is not an integer"},
      {short_table, "a correlation table of another size"},
      {"RAM test...PASS\n", "no correlation table"},
      // Many table headers without a table (4 MB): read in one pass (each header used to scan
      // the rest of the text).
      {[] {
         std::string t;
         for (int i = 0; i < 800000; ++i) t += "Lag\n\n";
         return t + "RAM test...PASS\n";
       }(),
       "no Sin or Cos duty-cycle block"},
  };
  for (const auto& [text, note] : cases) {
    PreMeasurement p;
    p.populate_data("t", text, "TST");
    EXPECT_FALSE(p.pt3);
    EXPECT_EQ(p.pt3_note, note);
    EXPECT_EQ(p.sys_test->n_tests, 1u);
  }
}

TEST(PreMeasurement, RiverRaySystemTestFromMeasurementFile) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const MMTtrdi mmt(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  PreMeasurement p;
  p.populate_data(mmt.rg_test->time_stamps.at(0), mmt.rg_test->texts.at(0), "TST");
  EXPECT_EQ(p.sys_test->n_tests, 6u);
  EXPECT_EQ(p.sys_test->n_failed, 0u);
  ASSERT_TRUE(p.pt3) << p.pt3_note;
  // Four test conditions side by side in one table (values as printed in the text).
  const PreMeasurement::Pt3Conditions& hl = p.pt3->hard_limit;
  using Row = std::array<int, 4>;
  EXPECT_EQ(hl.high_wide.corr_table.at(1), (Row{77, 81, 79, 77}));
  EXPECT_EQ(hl.low_wide.corr_table.at(1), (Row{82, 82, 80, 78}));
  EXPECT_EQ(hl.high_narrow.corr_table.at(2), (Row{49, 46, 42, 39}));
  EXPECT_EQ(hl.low_narrow.corr_table.at(7), (Row{8, 8, 5, 5}));
  EXPECT_EQ(hl.low_narrow.sdc, (std::vector<int>{50, 50, 50, 45}));
  EXPECT_EQ(hl.high_narrow.noise_floor, (std::vector<int>{45, 44, 49, 47}));
}

}  // namespace
}  // namespace vadora
