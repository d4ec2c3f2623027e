// Measurement-file reader. The synthetic files below are the smallest XML that carries every
// required configuration element; real-file expectations come from the data folder's README.

#include <gtest/gtest.h>

#include <fstream>

#include "io/FileAccess.h"
#include "io/MMTtrdi.h"
#include "mmt_fixture.h"
#include "test_support.h"

namespace vadora {
namespace {

using test::config;
using test::mmt;
using test::transect;

// The same transect is read from two texts, one where notes, configurations and transects each
// occur once and one where they repeat. The loop then holds both to the same expectations, so a
// reader that treats a lone child differently from a list fails on one of them.
TEST(MmtReader, SingleChildrenReadLikeLists) {
  const std::string one_note = "<Note TimeStamp=\"t1\" Text=\"Windy, 50% cloud\"/>";
  const MMTtrdi single(mmt(transect("a.PD0", 1, one_note + config(1))), "/data");
  // Three entries go in: the first has two notes and an inactive configuration ahead of the active
  // one, the second is unchecked, and the third has an empty file name.
  const MMTtrdi several(
      mmt(transect("a.PD0", 1,
                   one_note + "<Note TimeStamp=\"t2\" Text=\"b\"/>" + config(0) + config(1)) +
          transect("b%1.PD0", 0, config(1)) + transect("", 1, config(1))),
      "/data");
  // Both sizes are asserted, not just expected, because the loop and the lines after it index into
  // these vectors.
  ASSERT_EQ(single.transects.size(), 1u);
  ASSERT_EQ(several.transects.size(), 2u);  // an entry without a file is dropped from a list
  for (const MMTtrdi* m : {&single, &several}) {
    const MMTtransect& t = m->transects[0];
    EXPECT_EQ(t.Checked, 1);
    EXPECT_EQ(t.Files, std::vector<std::string>{"a.PD0"});
    EXPECT_EQ(t.Notes[0].file_no, "3");
    EXPECT_EQ(t.Notes[0].text, "Windy, 50 cloud");  // percent signs are dropped
    EXPECT_EQ(t.active_config->transducer_depth_m, 0.07);
  }
  EXPECT_EQ(several.transects[0].Notes.size(), 2u);
  // The name has to stay exactly as written, since it is what locates the data file on disk.
  EXPECT_EQ(several.transects[1].Files[0], "b%1.PD0");  // but never from a file name
  EXPECT_EQ(several.transects[1].Checked, 0);
  // A lone entry is kept even without a file.
  EXPECT_EQ(MMTtrdi(mmt(transect("", 0, config(1))), "/d").transects.size(), 1u);
  EXPECT_EQ(single.site_info.get("Name"), "River");
  // Site entries are kept as text even when they look like numbers; the water temperature is the
  // one also checked as a number.
  EXPECT_EQ(single.site_info.get("Type"), "1");
  EXPECT_EQ(single.site_info.water_temperature_c, 6.1);
  // An element without text still gets an entry, so the key is checked as well as its empty value.
  EXPECT_TRUE(single.site_info.text.contains("Remarks"));
  EXPECT_EQ(single.site_info.get("Remarks"), "");
  // When the reader is given text instead of a file, the second argument is kept as the folder
  // that data file names are relative to.
  EXPECT_EQ(single.path, "/data");
}

TEST(MmtReader, ConfigurationTable) {
  const MMTtrdi m(mmt(transect("a.PD0", 1, config(1))), "/d");
  // This refers into m, so m must outlive every use of c.
  const MmtConfig& c = *m.transects[0].active_config;
  ASSERT_TRUE(m.transects[0].field_config);  // only an active configuration: the same table
  EXPECT_EQ(m.transects[0].field_config->transducer_depth_m, c.transducer_depth_m);
  ASSERT_EQ(c.commands.size(), 2u);
  EXPECT_EQ(c.commands[0].name, "Fixed_Commands");
  using Item = std::vector<std::optional<std::string>>;
  EXPECT_EQ(c.commands[0].items, (std::vector<Item>{{"CR1"}, {"WS10", "WS20"}}));
  // The texts of a group are flattened in file order: the items {CR1} and {WS10, WS20} become
  // three entries.
  EXPECT_EQ(c.command_texts("Fixed_Commands"), (std::vector<std::string>{"CR1", "WS10", "WS20"}));
  EXPECT_TRUE(c.commands[1].items.empty());
  // With no texts to give, the result tests false instead of being an empty list, so callers must
  // test it before use.
  EXPECT_FALSE(c.command_texts("Wizard_Commands"));
  EXPECT_EQ(c.ds_use_process, -1);  // element missing
  EXPECT_TRUE(c.ds_cor_spd_sound);
  EXPECT_FALSE(c.ext_heading_use);
  EXPECT_FALSE(c.gps_time_delay);
  EXPECT_EQ(c.q_bottom_method, 2.0);
  // The shore distance stays text, unlike the numeric settings around it.
  EXPECT_EQ(c.edge_begin_shore_distance, "8.2");
  EXPECT_TRUE(c.edge_begin_left_bank);
  EXPECT_FALSE(c.edge_manual);
  EXPECT_EQ(c.magnetic_variation_deg, -3.5);
  EXPECT_FALSE(c.rec_root_directory);
  EXPECT_EQ(c.wiz_firmware, 44.19);
  struct Case {
    const char* text;
    double value;
  };
  // A switch may be written as a word or a number: YES gives 1, NO gives 0, and 1.5 passes through
  // unchanged. Any other word, such as maybe, gives 0, the same as NO.
  for (const Case& k : {Case{"YES", 1.0}, Case{"NO", 0.0}, Case{"1.5", 1.5}, Case{"maybe", 0.0}}) {
    const MMTtrdi p(mmt(transect("a.PD0", 1,
                                 config(1, std::string("<Use_3_Beam_Solution_For_WT>") + k.text +
                                               "</Use_3_Beam_Solution_For_WT>"))),
                    "/d");
    EXPECT_EQ(p.transects[0].active_config->proc.use_3_beam_wt, k.value) << k.text;
    ASSERT_EQ(p.transects[0].active_config->processing.size(), 1u);
    // The table uses a shorter key than the element's own name, Use_3_Beam_Solution_For_WT, so a
    // lookup in processing must use the short one.
    EXPECT_EQ(p.transects[0].active_config->processing[0].first, "Use_3_Beam_WT");
  }
  EXPECT_EQ(c.proc.use_3_beam_bt, 1.0);
  EXPECT_EQ(c.proc.bt_error_vel_threshold_mps, 1.5);
  EXPECT_FALSE(c.proc.wt_up_vel_threshold_mps);  // not in this file
}

TEST(MmtReader, UnenteredTemperatureAndMovingBedTypes) {
  // A temperature of -999 means not entered: the element counts as present but its value stays
  // empty, so -999 never reaches a calculation as degrees.
  const MMTtrdi unentered(mmt(transect("a.PD0", 1, config(1)), "", "-999"), "/d");
  EXPECT_TRUE(unentered.site_info.has_water_temperature);
  EXPECT_FALSE(unentered.site_info.water_temperature_c);
  const std::string qa =
      "<QA_QC><RG_Test><TestResult><Text>PASS</Text><TimeStamp>10:00</TimeStamp></TestResult></"
      "RG_Test>"
      "<Moving_Bed_Test>" +
      transect("m_SBT.PD0", 0, config(1)) + transect("m_LBT.PD0", 0, config(1)) +
      transect("m_XYZ.PD0", 0, config(1)) + transect("m.PD0", 0, config(1), " MBTType=\"0\"") +
      transect("m_LBT.PD0", 0, config(1), " MBTType=\"1\"") + "</Moving_Bed_Test></QA_QC>";
  const MMTtrdi m(mmt(transect("a.PD0", 1, config(1)), qa), "/d");
  ASSERT_EQ(m.mbt_transects.size(), 5u);
  // Without an MBTType attribute the file name decides: _SBT is stationary, _LBT is a loop, and
  // the unknown _XYZ falls back to stationary. The attribute wins when present, 0 for a loop and 1
  // for stationary, so the last entry is stationary despite its _LBT name.
  const char* expected[] = {"Stationary", "Loop", "Stationary", "Loop", "Stationary"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(*m.mbt_transects[i].moving_bed_type, expected[i]) << i;
  ASSERT_TRUE(m.rg_test);
  EXPECT_EQ(m.rg_test->texts, std::vector<std::string>{"PASS"});
  EXPECT_EQ(m.rg_test->time_stamps, std::vector<std::string>{"10:00"});
  EXPECT_FALSE(m.compass_calibration);
}

// One rule for every number of the file: one that cannot be read (a decimal comma, a word) is
// named in a note and its default used; the file still loads.
TEST(MmtReader, NumbersThatCannotBeReadAreNamedAndDefaulted) {
  std::string cfg = config(1);
  // The fixture must contain this number; if the search failed, replace would throw
  // std::out_of_range.
  cfg.replace(cfg.find("0.1667"), 6, "0,1667");
  const std::string draft = "<ADCP_Transducer_Depth>";
  const std::size_t at = cfg.find(draft) + draft.size();
  // Replaces whatever stands between the opening tag and the next angle bracket, so the edit does
  // not depend on the fixture's depth value.
  cfg.replace(at, cfg.find('<', at) - at, "0,3");
  std::string entry = transect("a.PD0", 1, cfg);
  entry.replace(entry.find("Checked=\"1\""), 11, "Checked=\"yes\"");
  const MMTtrdi m(mmt(entry, "", "15,5"), "/d");
  // Notes are kept at the level they concern: site entries here, the checked flag on its transect,
  // settings on their configuration. Whole lists are compared, so an extra note also fails.
  EXPECT_EQ(m.notes, std::vector<std::string>{
                         "Site_Information/Water_Temperature \"15,5\" is not a number; no "
                         "temperature is used"});
  EXPECT_FALSE(m.site_info.water_temperature_c);
  ASSERT_EQ(m.transects.size(), 1u);
  // An unreadable flag counts as checked, so the transect is not silently left out of the
  // measurement.
  EXPECT_EQ(m.transects[0].Checked, 1);
  EXPECT_EQ(
      m.transects[0].notes,
      std::vector<std::string>{"Transect/@Checked \"yes\" is not a number; 1 (checked) is used"});
  const MmtConfig& c = *m.transects[0].active_config;
  // The default equals the number that was replaced, and the depth default of 0 is also what
  // parsing 0,3 up to the comma would give. Only the notes below prove that both texts were
  // rejected.
  EXPECT_EQ(c.q_power_curve_coeff, 0.1667);
  EXPECT_EQ(c.transducer_depth_m, 0.0);
  EXPECT_EQ(c.notes, (std::vector<std::string>{
                         "Discharge/Power_Curve_Coef \"0,1667\" is not a number; 0.1667 is used",
                         "Offsets/ADCP_Transducer_Depth \"0,3\" is not a number; 0 is used"}));
}

TEST(MmtReader, ErrorsNameTheFileAndTheProblem) {
  test::TempDir dir;
  struct Case {
    std::string text;
    std::string fragment;
  };
  std::string no_offsets = config(1);
  // The 10 is the length of the closing tag, so the whole section goes and the XML stays well
  // formed. The case then reaches the check for required elements instead of failing in the
  // parser.
  no_offsets.erase(no_offsets.find("<Offsets>"),
                   no_offsets.find("</Offsets>") + 10 - no_offsets.find("<Offsets>"));
  const Case cases[] = {
      {"<WinRiver><Project>", "not a readable XML file"},
      {"<Other/>", "not a WinRiver II measurement file"},
      {mmt(transect("a.PD0", 1, no_offsets)), "Configuration/Offsets"},
      {"<WinRiver><Project><Site_Information/></Project></WinRiver>", "Site_Discharge"},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "bad.mmt";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the reader opens the file. Each case overwrites the previous one.
    std::ofstream(file, std::ios::binary) << c.text;
    try {
      MMTtrdi m(file);
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const MmtError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("bad.mmt"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
    }
  }
  // A file that is not there is reported as FileError, whereas bad content gives MmtError.
  EXPECT_THROW(MMTtrdi(dir.path() / "missing.mmt"), FileError);
  // Control characters are removed before parsing.
  EXPECT_NO_THROW(MMTtrdi(mmt(transect("a.PD0", 1, config(1) + std::string("\x01\x1f", 2))), "/d"));
}

TEST(MmtRealFiles, TransectsFilesAndStoredTotals) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Case {
    const char* file;
    // Names of the leading transects only; the list may be shorter than the number of transects.
    std::vector<std::string> first_files;
    // One total per transect, so the length of this list is also the expected number of transects.
    std::vector<double> total_q;
    std::size_t mbt;
  };
  const Case cases[] = {
      {"trdi/st-joseph-riverray/04180500_235.mmt",
       {"04180500_235_000_20180227110123_654689_0.000000N_0.000000W.PD0"},
       {180.875, 182.032, 178.109, 183.132},
       1},
      {"trdi/sauer-2019-05-13-morning/sauerbridge_group4.mmt",
       {"Station_0_000.PD0", "Station_0_001.PD0"},
       {2.119, 1.848, 1.868, 1.733},
       0},
      {"trdi/sauer-2019-05-14-morning/Station_0.mmt",
       {"Station_0_000.PD0"},
       {0.002, 2.050, 1.888, 1.881, 1.734, 1.647, 1.763, 1.696, 1.690},
       0},
      {"trdi/sauer-2019-05-15-morning/Group 8_0.mmt",
       {"Group 8_0_000_19-05-15_104924.PD0"},
       {-1.844},
       0},
      {"trdi/sauer-2019-05-15-morning/Group8 (b)_0.mmt",
       {"Group8 (b)_0_000_19-05-15_105632.PD0"},
       {1.938, 1.894, 2.029, 1.936, 2.022},
       0},
  };
  for (const Case& c : cases) {
    const MMTtrdi m(data / c.file);
    ASSERT_EQ(m.transects.size(), c.total_q.size()) << c.file;
    for (std::size_t i = 0; i < c.first_files.size(); ++i)
      EXPECT_EQ(m.transects[i].Files[0], c.first_files[i]);
    const std::vector<double>& q = m.summary.at("BT").columns.at("TotalQ");
    // Compared without tolerance, so a total that is rounded or recomputed on the way can fail.
    EXPECT_EQ(q, c.total_q) << c.file;
    EXPECT_EQ(m.mbt_transects.size(), c.mbt);
    for (const MMTtransect& t : m.transects) {
      EXPECT_EQ(t.Checked, 1);
      // Joining the reader's folder and the file name must lead to the real data file.
      EXPECT_TRUE(std::filesystem::exists(m.path / t.Files[0])) << t.Files[0];
    }
  }
  const MMTtrdi sj(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  EXPECT_EQ(*sj.mbt_transects[0].moving_bed_type, "Stationary");
  EXPECT_EQ(sj.site_info.water_temperature_c, 6.1);
  EXPECT_EQ(sj.transects[0].active_config->transducer_depth_m, 0.073152);
  ASSERT_TRUE(sj.rg_test);
  // Texts and time stamps are parallel lists, so their lengths must agree.
  EXPECT_EQ(sj.rg_test->texts.size(), sj.rg_test->time_stamps.size());
}

}  // namespace
}  // namespace vadora
