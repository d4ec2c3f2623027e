// Hostile and odd inputs: files that are not files, deeply nested XML, PD0 layouts that would make
// a few bytes claim gigabytes, data files named with folders, and measurement files whose
// referenced data cannot all be used. Each must give a clear message or a smaller result that says
// what was left out, never a crash, a hang or unbounded memory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Pd0Writer.h"
#include "io/FileAccess.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "measurement/Measurement.h"
#include "mmt_fixture.h"
#include "test_support.h"
#include "transect/TransectData.h"

namespace vadora {
namespace {

using test::Bytes;

void write(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A few ensembles of both leaders, a 2-cell profile and bottom track: enough for a transect.
Bytes small_pd0(unsigned ensembles) {
  Bytes out;
  for (unsigned i = 1; i <= ensembles; ++i) {
    test::VariableLeader vl;
    vl.number = i;
    vl.second = i;
    test::Pd0Block bt(0x0600, 81);
    for (unsigned b = 0; b < 4; ++b) bt.u16(16 + 2 * b, 500).i16(24 + 2 * b, 100);
    out = test::concat(
        {out, test::ensemble({test::FixedLeader{}.block(), vl.block(),
                              test::profile(0x0100, {1, 2, 3, 4, 5, 6, 7, 8}, 2), bt})});
  }
  return out;
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(HostileInput, OnlyRegularFilesAreRead) {
  test::TempDir dir;
  const auto folder = dir.path() / "a.mmt";
  std::filesystem::create_directory(folder);
  const auto fifo = dir.path() / "pipe.PD0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path file;
    const char* cause;
  };
  const Case cases[] = {
      {dir.path() / "none.mmt", "no such file"},
      {folder, "is a folder"},
      {fifo, "not a regular file"},         // would block forever when opened
      {"/dev/zero", "not a regular file"},  // would grow until memory runs out
  };
  for (const Case& c : cases) {
    for (const std::string& msg :
         {message_of([&] { MMTtrdi m(c.file); }), message_of([&] { Pd0TRDI p(c.file); })}) {
      EXPECT_EQ(msg, c.file.string() + ": " + c.cause);
    }
  }
  // A size bound names itself.
  const auto big = dir.path() / "big.PD0";
  write(big, Bytes(3000, 0));
  EXPECT_EQ(message_of([&] { check_regular_file(big, 2048); }),
            big.string() + ": is larger than 0 MB, more than this kind of file holds");
  if (::geteuid() != 0) {  // the superuser reads every file
    const auto locked = dir.path() / "locked.mmt";
    write(locked, Bytes(10, 'x'));
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(message_of([&] { MMTtrdi m(locked); }),
              locked.string() + ": cannot be read (permission denied)");
  }
}

TEST(HostileInput, DeeplyNestedMeasurementFileIsAnErrorNotACrash) {
  // 300 000 nested elements: a recursive walk of the tree would exhaust the stack.
  const std::size_t depth = 300000;
  std::string text = "<WinRiver>";
  text.reserve(depth * 8 + 32);
  for (std::size_t i = 0; i < depth; ++i) text += "<a>";
  text += "%";
  for (std::size_t i = 0; i < depth; ++i) text += "</a>";
  text += "</WinRiver>";
  EXPECT_EQ(message_of([&] { MMTtrdi m(text, "/d"); }), "missing element WinRiver/Project");
}

TEST(HostileInput, EnsembleWithoutCells) {
  // The first ensemble of a real file with the cell count set to 0: a leader-only profile.
  test::FixedLeader fl;
  fl.n_cells = 0;
  const Bytes b =
      test::ensemble({fl.block(), test::VariableLeader{}.block(), test::profile(0x0100, {}, 2)});
  const Pd0TRDI pd0(b);
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.n_cells(), 0u);
  EXPECT_EQ(pd0.Wt->vel_mps.size(), 0u);
}

TEST(HostileInput, BlockOffsetsOutsideTheirEnsembleClaimNothing) {
  // Ensembles of 12 bytes whose two offsets point past their own end, into one shared ensemble
  // whose fixed leader claims 255 cells but holds a profile of 2. Read literally, every tiny
  // ensemble would get 4 x 255 cells of arrays.
  test::FixedLeader fl;
  fl.n_cells = 255;
  Bytes file;
  const std::size_t tiny = 2000;
  const Bytes shared = test::ensemble({fl.block(), test::VariableLeader{}.block(),
                                       test::profile(0x0100, std::vector<int>(8, 5), 2)});
  // The shared ensemble's own offsets of its fixed and variable leaders.
  const std::size_t fixed_at = shared[6] | shared[7] << 8, variable_at = shared[8] | shared[9] << 8;
  for (std::size_t i = 0; i < tiny; ++i) {
    const std::size_t to_shared = (tiny - i) * 12;  // from this ensemble to the shared one
    Bytes e(12, 0);
    e[0] = e[1] = 0x7F;
    e[2] = 10;  // bytes without checksum
    e[5] = 2;   // two blocks
    const std::size_t off = to_shared + fixed_at, var = to_shared + variable_at;
    ASSERT_LE(var, 0xFFFFu);
    e[6] = off & 0xFF, e[7] = off >> 8;
    e[8] = var & 0xFF, e[9] = var >> 8;
    unsigned sum = 0;
    for (int k = 0; k < 10; ++k) sum += e[k];
    e[10] = sum & 0xFF, e[11] = (sum >> 8) & 0xFF;
    file.insert(file.end(), e.begin(), e.end());
  }
  file.insert(file.end(), shared.begin(), shared.end());
  const Pd0TRDI pd0(file);
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.n_ensembles(), 1u);  // only the complete ensemble
  // Its fixed leader claims 255 cells, but the ensemble has room for the velocities of only
  // (its bytes) / (2 x 4 beams) of them.
  EXPECT_LE(pd0.n_cells(), shared.size() / 8);
  EXPECT_EQ(pd0.skipped_bytes(), tiny * 12);
  EXPECT_EQ(pd0.damaged_ensembles(), 1u);  // one run of unusable bytes, starting at a header
}

TEST(HostileInput, FewWideProfilesAmongManyEmptyOnesAreRefused) {
  // One ensemble with 200 cells of velocities, then 5 000 ensembles of leaders alone: as dense
  // arrays that would be 5 000 x 200 x 4 values (32 MB a component) for 0.7 MB of file.
  test::FixedLeader wide;
  wide.n_cells = 200;
  Bytes file = test::ensemble({wide.block(), test::VariableLeader{}.block(),
                               test::profile(0x0100, std::vector<int>(800, 5), 2)});
  for (unsigned i = 2; i <= 5001; ++i) {
    test::VariableLeader vl;
    vl.number = i;
    test::FixedLeader none;
    none.n_cells = 0;
    file = test::concat({file, test::ensemble({none.block(), vl.block()})});
  }
  EXPECT_FALSE(Pd0TRDI(file).has_data());
}

TEST(HostileInput, CutOffAndDamagedEnsemblesAreCounted) {
  const Bytes a = test::simple_ensemble(1), b = test::simple_ensemble(2),
              c = test::simple_ensemble(3);
  Bytes damaged = b;
  damaged[20] ^= 0xFF;  // checksum no longer matches
  Bytes cut = c;
  cut.resize(c.size() - 7);
  const Pd0TRDI pd0(test::concat({a, damaged, c, cut}));
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.damaged_ensembles(), 2u);
  EXPECT_EQ(pd0.skipped_bytes(), damaged.size() + cut.size());
}

TEST(HostileInput, MeasurementSaysWhatItCouldNotUse) {
  test::TempDir dir;
  const auto here = dir.path() / "meas";
  std::filesystem::create_directories(here);
  write(here / "good1.PD0", small_pd0(4));
  write(here / "good2.PD0", small_pd0(4));
  write(here / "empty.PD0", {});
  write(here / "foreign.PD0", Bytes(4000, 'x'));
  std::filesystem::create_directory(here / "folder.PD0");
  // A file named with folders is looked for in the measurement's own folder: "../outside.PD0"
  // must not reach the file beside the folder, and "C:\...\good1.PD0" finds good1.PD0 here.
  write(dir.path() / "outside.PD0", small_pd0(4));
  std::string no_config = test::transect("good2.PD0", 1, "");
  const std::string text = test::mmt(test::transect("good1.PD0", 1, test::config(1)) + no_config +
                                     test::transect("empty.PD0", 1, test::config(1)) +
                                     test::transect("foreign.PD0", 1, test::config(1)) +
                                     test::transect("folder.PD0", 1, test::config(1)) +
                                     test::transect("../outside.PD0", 1, test::config(1)) +
                                     test::transect("C:\\field\\good1.PD0", 0, test::config(1)) +
                                     test::transect("missing.PD0", 1, test::config(1)));
  std::ofstream(here / "m.mmt") << text;
  const MMTtrdi mmt(here / "m.mmt");
  const AllocatedTransects loaded = allocate_transects(mmt);
  ASSERT_EQ(loaded.transects.size(), 3u);
  EXPECT_EQ(loaded.entry_index, (std::vector<std::size_t>{0, 1, 6}));
  EXPECT_EQ(loaded.transects[2].file_name, "good1.PD0");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"empty.PD0", "is empty"},
      {"foreign.PD0", "holds no PD0 ensemble"},
      {"folder.PD0", "is a folder"},
      {"../outside.PD0", "no such file"},
      {"missing.PD0", "no such file"}};
  ASSERT_EQ(loaded.skipped.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(loaded.skipped[i].file_name, expected[i].first);
    EXPECT_EQ(loaded.skipped[i].reason, expected[i].second);
  }
  // The transect recorded without a configuration says that defaults were used.
  ASSERT_EQ(loaded.transects[1].load_report.notes.size(), 1u);
  EXPECT_NE(loaded.transects[1].load_report.notes[0].find("no configuration"), std::string::npos);
  EXPECT_TRUE(loaded.transects[0].load_report.notes.empty());

  // The measurement keeps the list.
  const Measurement meas(here / "m.mmt", "TRDI", "Original");
  EXPECT_EQ(meas.transects.size(), 3u);
  EXPECT_EQ(meas.skipped_files.size(), expected.size());
}

TEST(HostileInput, UnknownSourceIsAnError) {
  EXPECT_THROW(Measurement("/d/x", "Acme"), std::invalid_argument);
}

}  // namespace
}  // namespace vadora
