// What a user named as a measurement, decided by one rule for the window, the command line and the
// Python module: the kind of each selection, or the reason it is refused.

#include <gtest/gtest.h>

#include <fstream>

#include "io/MatValue.h"
#include "measurement/MeasurementSelection.h"
#include "test_support.h"

namespace vadora {
namespace {

TEST(Selection, KindOrReasonForEachSelection) {
  test::TempDir dir;
  const auto d = dir.path();
  auto touch = [&](const char* name, const std::string& bytes) {
    std::ofstream(d / name, std::ios::binary) << bytes;
    return d / name;
  };
  // Files told apart by their contents, as the instruments' software writes them.
  write_mat_file(d / "t1.mat", {{"Setup", MatValue::number(1)}});
  write_mat_file(d / "t2.mat", {{"Setup", MatValue::number(1)}});
  write_mat_file(
      d / "n1.mat",
      {{"System", MatValue::structure({{"InstrumentModel", MatValue::text("Signature1000")}})}});
  write_mat_file(d / "m_Vadora.mat", {{"version", MatValue::text("Vadora 4.29")}});
  const auto mmt = touch("m.mmt", "<?xml version=\"1.0\"?>");
  const auto empty = touch("empty.mat", "");
  const auto notes = touch("notes.txt", "not a measurement");
  std::filesystem::create_directories(d / "transects");
  write_mat_file(d / "transects/a.mat", {{"Setup", MatValue::number(1)}});
  write_mat_file(d / "transects/b.mat", {{"Setup", MatValue::number(1)}});
  write_mat_file(d / "transects/Loop_c.mat",
                 {{"Setup", MatValue::number(1)}});  // a moving-bed test
  std::filesystem::create_directories(d / "nothing");

  struct Case {
    const char* what;
    std::vector<std::filesystem::path> names;
    const char* source;      // "" when refused
    std::size_t files;       // files of the measurement
    const char* error_part;  // a part of the reason
  };
  const Case cases[] = {
      {"WinRiver II file", {mmt}, "TRDI", 1, ""},
      {"saved measurement", {d / "m_Vadora.mat"}, "Vadora", 1, ""},
      {"one SonTek transect", {d / "t1.mat"}, "SonTek", 1, ""},
      {"one Nortek transect", {d / "n1.mat"}, "Nortek", 1, ""},
      {"two transects", {d / "t1.mat", d / "t2.mat"}, "SonTek", 2, ""},
      {"folder of transects", {d / "transects"}, "SonTek", 2, ""},
      {"empty file", {empty}, "", 1, "Selected file is empty."},
      {"empty folder", {d / "nothing"}, "", 0, "holds no RiverSurveyor transect file"},
      {"mmt among several", {mmt, d / "t1.mat"}, "", 2, "An mmt file must be loaded separately"},
      {"mmt after a transect", {d / "t1.mat", mmt}, "", 2, "An mmt file must be loaded separately"},
      {"saved among several",
       {d / "m_Vadora.mat", d / "t1.mat"},
       "",
       2,
       "A Vadora file must be opened separately"},
      {"foreign file among transects",
       {d / "t1.mat", notes},
       "",
       2,
       "notes.txt: only RiverSurveyor transect files"},
      {"no measurement at all", {notes, notes}, "", 2, "neither a measurement file"},
      {"nothing", {}, "", 0, "Nothing was selected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MeasurementSelection s = classify_selection(c.names);
    EXPECT_EQ(s.source, c.source);
    EXPECT_EQ(s.files.size(), c.files);
    if (*c.error_part)
      EXPECT_NE(s.error.find(c.error_part), std::string::npos) << s.error;
    else
      EXPECT_EQ(s.error, "");
  }
  // A file that is neither: its reader's message names it.
  try {
    classify_selection({notes});
    ADD_FAILURE() << "a text file was taken for a measurement";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("notes.txt"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vadora
