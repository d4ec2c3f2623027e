// Measurement-file reader. The synthetic files below are the smallest XML that carries every
// required configuration element; real-file expectations come from the data folder's README.

#include <gtest/gtest.h>

#include <fstream>

#include "io/MMTtrdi.h"
#include "mmt_fixture.h"
#include "test_support.h"

namespace vadora {
namespace {

using test::config;
using test::mmt;
using test::transect;

TEST(MmtReader, SingleChildrenReadLikeLists) {
  const std::string one_note = "<Note TimeStamp=\"t1\" Text=\"Windy, 50% cloud\"/>";
  const MMTtrdi single(mmt(transect("a.PD0", 1, one_note + config(1))), "/data");
  const MMTtrdi several(
      mmt(transect("a.PD0", 1,
                   one_note + "<Note TimeStamp=\"t2\" Text=\"b\"/>" + config(0) + config(1)) +
          transect("b%1.PD0", 0, config(1)) + transect("", 1, config(1))),
      "/data");
  ASSERT_EQ(single.transects.size(), 1u);
  ASSERT_EQ(several.transects.size(), 2u);  // an entry without a file is dropped from a list
  for (const MMTtrdi* m : {&single, &several}) {
    const MMTtransect& t = m->transects[0];
    EXPECT_EQ(t.Checked, 1);
    EXPECT_EQ(t.Files, std::vector<std::string>{"a.PD0"});
    EXPECT_EQ(t.Notes[0]["NoteFileNo"], "3");
    EXPECT_EQ(t.Notes[0]["NoteText"], "Windy, 50 cloud");  // percent signs are dropped
    EXPECT_EQ(t.active_config["Offsets_Transducer_Depth"], 0.07);
  }
  EXPECT_EQ(several.transects[0].Notes.size(), 2u);
  EXPECT_EQ(several.transects[1].Files[0], "b%1.PD0");  // but never from a file name
  EXPECT_EQ(several.transects[1].Checked, 0);
  // A lone entry is kept even without a file.
  EXPECT_EQ(MMTtrdi(mmt(transect("", 0, config(1))), "/d").transects.size(), 1u);
  EXPECT_EQ(single.site_info["Name"], "River");
  EXPECT_EQ(single.site_info["Type"], "1");
  EXPECT_EQ(single.site_info["Water_Temperature"], 6.1);
  EXPECT_EQ(single.site_info["Remarks"], "");
  EXPECT_EQ(single.path, "/data");
}

TEST(MmtReader, ConfigurationTable) {
  const MMTtrdi m(mmt(transect("a.PD0", 1, config(1))), "/d");
  const nlohmann::json& c = m.transects[0].active_config;
  EXPECT_EQ(m.transects[0].field_config, c);  // only an active configuration
  EXPECT_EQ(c["Fixed_Commands"], nlohmann::json::parse(R"(["CR1", ["WS10", "WS20"]])"));
  EXPECT_EQ(c["User_Commands"], nlohmann::json::array());
  EXPECT_EQ(c["DS_Use_Process"], -1);  // element missing
  EXPECT_EQ(c["DS_Cor_Spd_Sound"], 1);
  EXPECT_EQ(c["Ext_Heading_Use"], false);
  EXPECT_FALSE(c.contains("GPS_Time_Delay"));
  EXPECT_EQ(c["Q_Bottom_Method"], 2.0);
  EXPECT_EQ(c["Edge_Begin_Shore_Distance"], "8.2");
  EXPECT_EQ(c["Edge_Begin_Left_Bank"], 1);
  EXPECT_FALSE(c.contains("Edge_Begin_Manual_Discharge"));
  EXPECT_EQ(c["Offsets_Magnetic_Variation"], -3.5);
  EXPECT_EQ(c["Rec_Root_Directory"], nullptr);
  EXPECT_EQ(c["Wiz_Firmware"], 44.19);
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& k : {Case{"YES", 1.0}, Case{"NO", 0.0}, Case{"1.5", 1.5}, Case{"maybe", 0.0}}) {
    const MMTtrdi p(mmt(transect("a.PD0", 1,
                                 config(1, std::string("<Use_3_Beam_Solution_For_WT>") + k.text +
                                               "</Use_3_Beam_Solution_For_WT>"))),
                    "/d");
    EXPECT_EQ(p.transects[0].active_config["Proc_Use_3_Beam_WT"], k.value) << k.text;
  }
  EXPECT_EQ(c["Proc_Use_3_Beam_BT"], 1.0);
  EXPECT_EQ(c["Proc_BT_Error_Vel_Threshold"], 1.5);
}

TEST(MmtReader, UnenteredTemperatureAndMovingBedTypes) {
  EXPECT_EQ(MMTtrdi(mmt(transect("a.PD0", 1, config(1)), "", "-999"), "/d")
                .site_info["Water_Temperature"],
            "");
  const std::string qa =
      "<QA_QC><RG_Test><TestResult><Text>PASS</Text><TimeStamp>10:00</TimeStamp></TestResult></"
      "RG_Test>"
      "<Moving_Bed_Test>" +
      transect("m_SBT.PD0", 0, config(1)) + transect("m_LBT.PD0", 0, config(1)) +
      transect("m_XYZ.PD0", 0, config(1)) + transect("m.PD0", 0, config(1), " MBTType=\"0\"") +
      transect("m_LBT.PD0", 0, config(1), " MBTType=\"1\"") + "</Moving_Bed_Test></QA_QC>";
  const MMTtrdi m(mmt(transect("a.PD0", 1, config(1)), qa), "/d");
  ASSERT_EQ(m.mbt_transects.size(), 5u);
  const char* expected[] = {"Stationary", "Loop", "Stationary", "Loop", "Stationary"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(*m.mbt_transects[i].moving_bed_type, expected[i]) << i;
  EXPECT_EQ(m.qaqc["RG_Test"], nlohmann::json::array({"PASS"}));
  EXPECT_EQ(m.qaqc["RG_Test_TimeStamp"], nlohmann::json::array({"10:00"}));
  EXPECT_FALSE(m.qaqc.contains("Compass_Calibration"));
}

TEST(MmtReader, ErrorsNameTheFileAndTheProblem) {
  test::TempDir dir;
  struct Case {
    std::string text;
    std::string fragment;
  };
  std::string no_offsets = config(1);
  no_offsets.erase(no_offsets.find("<Offsets>"),
                   no_offsets.find("</Offsets>") + 10 - no_offsets.find("<Offsets>"));
  std::string bad_number = config(1);
  bad_number.replace(bad_number.find("0.1667"), 6, "abc");
  const Case cases[] = {
      {"<WinRiver><Project>", "not a readable XML file"},
      {"<Other/>", "not a WinRiver II measurement file"},
      {mmt(transect("a.PD0", 1, no_offsets)), "Configuration/Offsets"},
      {mmt(transect("a.PD0", 1, bad_number)), "Power_Curve_Coef is not a number"},
      {mmt(transect("a.PD0", 1, config(1)), "", "warm"), "Water_Temperature"},
      {"<WinRiver><Project><Site_Information/></Project></WinRiver>", "Site_Discharge"},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "bad.mmt";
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
  EXPECT_THROW(MMTtrdi(dir.path() / "missing.mmt"), MmtError);
  // Control characters are removed before parsing.
  EXPECT_NO_THROW(MMTtrdi(mmt(transect("a.PD0", 1, config(1) + std::string("\x01\x1f", 2))), "/d"));
}

TEST(MmtRealFiles, TransectsFilesAndStoredTotals) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Case {
    const char* file;
    std::vector<std::string> first_files;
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
    std::vector<double> q = m.summary["BT"]["TotalQ"].get<std::vector<double>>();
    EXPECT_EQ(q, c.total_q) << c.file;
    EXPECT_EQ(m.mbt_transects.size(), c.mbt);
    for (const MMTtransect& t : m.transects) {
      EXPECT_EQ(t.Checked, 1);
      EXPECT_TRUE(std::filesystem::exists(m.path / t.Files[0])) << t.Files[0];
    }
  }
  const MMTtrdi sj(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  EXPECT_EQ(*sj.mbt_transects[0].moving_bed_type, "Stationary");
  EXPECT_EQ(sj.site_info["Water_Temperature"], 6.1);
  EXPECT_EQ(sj.transects[0].active_config["Offsets_Transducer_Depth"], 0.073152);
  EXPECT_EQ(sj.qaqc["RG_Test"].size(), sj.qaqc["RG_Test_TimeStamp"].size());
}

}  // namespace
}  // namespace vadora
