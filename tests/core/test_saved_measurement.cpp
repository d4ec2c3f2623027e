// The saved measurement: every real measurement saved and reopened as saved gives every result
// back exactly; reopened for reprocessing it equals processing the instrument files; the layout
// is the one other readers of these files expect (checked with scipy when installed).

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>

#include "io/FileAccess.h"
#include "io/MatValue.h"
#include "measurement_snapshot.h"
#include "persistence/Meas2Matlab.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

// A shell status of 0 means that this interpreter started and the import worked. A missing
// interpreter gives a nonzero status too, so it counts as scipy being absent. The path is the one
// the check script is later run with, so the probe and the run use the same Python.
bool have_scipy() {
  return std::system("/usr/bin/python3 -c 'import scipy.io' >/dev/null 2>&1") == 0;
}

TEST(SavedMeasurementRealFiles, RoundTripAsSavedAndReprocessed) {
  VADORA_REQUIRE_SHARED_DATA(data);
  test::TempDir dir;
  for (const char* file : test::kTrdiMeasurements) {
    SCOPED_TRACE(file);
    const Measurement meas(data / file, "TRDI", "Vadora");
    // The name is given without an extension here, and the next check shows that saving adds it:
    // m_Vadora becomes m_Vadora.mat. The returned path is the one to reopen.
    const auto path = Meas2Matlab::save_matlab_file(meas, dir.path() / "m_Vadora", "Vadora 4.29");
    EXPECT_EQ(path.filename(), "m_Vadora.mat");

    // The last argument picks the way of reopening: "None" takes the results as stored, while
    // "Vadora", used further down on the same file, processes the stored data again. Both must
    // match the measurement in memory.
    const Measurement as_saved(path, "Vadora", "None");
    EXPECT_TRUE(test::Snapshot(as_saved) == test::Snapshot(meas));
    // This has to stop the test on a mismatch, because the loop indexes both lists with the same
    // i.
    ASSERT_EQ(as_saved.transects.size(), meas.transects.size());
    for (std::size_t i = 0; i < meas.transects.size(); ++i) {
      const TransectData &a = meas.transects[i], &b = as_saved.transects[i];
      EXPECT_EQ(b.file_name, a.file_name);
      EXPECT_EQ(b.in_transect_idx, a.in_transect_idx);
      // Not compared exactly, because the file holds a day number and memory holds seconds. Near
      // day 737000 neighbouring doubles lie about 1.2e-10 day apart, roughly 1e-5 s, so the
      // conversion there and back can shift the time by about that much, well inside 1e-4 s.
      EXPECT_NEAR(b.date_time.start_serial_time, a.date_time.start_serial_time, 1e-4);
      EXPECT_EQ(b.boat_vel.selected, a.boat_vel.selected);
      EXPECT_EQ(b.depths.selected, a.depths.selected);
      EXPECT_EQ(b.w_vel.raw_vel_mps.shape(), a.w_vel.raw_vel_mps.shape());
      EXPECT_EQ(b.w_vel.valid_data.shape(), a.w_vel.valid_data.shape());
      EXPECT_TRUE(std::equal(a.w_vel.valid_data.begin(), a.w_vel.valid_data.end(),
                             b.w_vel.valid_data.begin()));
      EXPECT_EQ(b.w_vel.ping_type.shape(), a.w_vel.ping_type.shape());
    }
    EXPECT_EQ(as_saved.mb_tests.size(), meas.mb_tests.size());
    EXPECT_EQ(as_saved.comments, meas.comments);
    EXPECT_EQ(as_saved.system_tst.size(), meas.system_tst.size());
    EXPECT_EQ(as_saved.compass_eval.size(), meas.compass_eval.size());
    // In memory caution is 10 and warning is 25, but the file stores 10 as qTotalThresholdWarning
    // and 25 as qTotalThresholdCaution, as the scipy script below asserts. Reading must swap them
    // back; a change to one side alone breaks this pair of checks.
    EXPECT_EQ(as_saved.qa->q_total_threshold_caution, 10);  // the crossed names undone
    EXPECT_EQ(as_saved.qa->q_total_threshold_warning, 25);
    EXPECT_EQ(as_saved.initial_settings.has_value(), meas.initial_settings.has_value());

    const Measurement reprocessed(path, "Vadora", "Vadora");
    EXPECT_TRUE(test::Snapshot(reprocessed) == test::Snapshot(meas));
  }
}

// Discharge-weighted extrapolation turned on after loading is the measurement's setting from then
// on: the analysis records it, the XML summary says so, the saved file carries it, and neither a
// reprocess nor the file reopened changes the discharge. The same measurement loaded weighted
// from the start is the independent value.
TEST(SavedMeasurementRealFiles, WeightingTurnedOnTravelsWithTheMeasurement) {
  VADORA_REQUIRE_SHARED_DATA(data);
  test::TempDir dir;
  const auto file = data / "trdi/st-joseph-riverray/04180500_235.mmt";
  auto totals = [](const Measurement& m) {
    std::vector<double> q;
    for (const QComp& d : m.discharge) q.push_back(d.total);
    return q;
  };
  Measurement::LoadOptions weighted_options;
  weighted_options.use_weighted = true;
  const Measurement weighted_at_load(file, "TRDI", "Vadora", weighted_options);

  Measurement meas(file, "TRDI", "Vadora");
  // Starting from the current settings and changing one field keeps the rest as loaded, so a
  // difference in discharge can come from the weighting alone.
  ProcessingSettings s = meas.current_settings();
  s.UseWeighted = true;
  meas.apply_settings(s);
  ASSERT_TRUE(meas.extrap_fit.has_value());
  EXPECT_TRUE(meas.extrap_fit->use_weighted);
  EXPECT_TRUE(test::NanNear(totals(meas), totals(weighted_at_load), 1e-9));
  // The search starts at the closing bracket of the opening tag, so attributes on that tag do not
  // matter.
  EXPECT_NE(meas.xml_summary("Vadora", "m").find(">Yes</UseWeighted>"), std::string::npos);

  // The settings are handed back unedited. If current_settings still reported the value from
  // loading, this second call would turn the weighting off again and the totals would move.
  ProcessingSettings again = meas.current_settings();
  meas.apply_settings(again);
  EXPECT_TRUE(test::NanNear(totals(meas), totals(weighted_at_load), 1e-9));

  const auto path = Meas2Matlab::save_matlab_file(meas, dir.path() / "w_Vadora", "Vadora");
  const Measurement as_saved(path, "Vadora", "None");
  EXPECT_TRUE(as_saved.use_weighted);
  EXPECT_TRUE(test::NanNear(totals(as_saved), totals(weighted_at_load), 1e-9));
  // The first change after reopening reprocesses with the measurement's own settings.
  Measurement changed = as_saved;
  // As_saved is const, so a copy is reprocessed. Nothing is edited in between, which means the
  // weighting can only come from what the file carried.
  ProcessingSettings after = changed.current_settings();
  changed.apply_settings(after);
  EXPECT_TRUE(changed.extrap_fit->use_weighted);
  EXPECT_TRUE(test::NanNear(totals(changed), totals(weighted_at_load), 1e-9));
}

TEST(SavedMeasurementRealFiles, CheckedSubsetInGivenOrder) {
  VADORA_REQUIRE_SHARED_DATA(data);
  test::TempDir dir;
  const Measurement meas(data / "trdi/st-joseph-riverray/04180500_235.mmt", "TRDI", "Vadora");
  // Index 2 is used below, so fewer than three transects would make the rest meaningless.
  ASSERT_GE(meas.transects.size(), 3u);
  // The indices are zero-based and deliberately neither sorted nor complete: saved transect 0 is
  // original 2, saved transect 1 is original 0, and original 1 is left out. A writer that sorted
  // them or saved everything would fail the checks that follow.
  const auto path = Meas2Matlab::save_matlab_file(meas, dir.path() / "two_Vadora.mat",
                                                  "Vadora 4.29", std::vector<std::size_t>{2, 0});
  const Measurement as_saved(path, "Vadora", "None");
  ASSERT_EQ(as_saved.transects.size(), 2u);
  EXPECT_EQ(as_saved.transects[0].file_name, meas.transects[2].file_name);
  EXPECT_EQ(as_saved.transects[1].file_name, meas.transects[0].file_name);
  // Exact equality is intended: discharge must follow its transect into the new order and come
  // back bit for bit, since nothing is recomputed on this way of opening.
  EXPECT_EQ(as_saved.discharge[0].total, meas.discharge[2].total);
  EXPECT_EQ(as_saved.discharge[1].total, meas.discharge[0].total);
  // The extrapolation analysis keeps the saved transects and the composite.
  ASSERT_TRUE(as_saved.extrap_fit);
  // Two saved transects plus the composite make 3, with the composite last.
  EXPECT_EQ(as_saved.extrap_fit->norm_data.size(), 3u);
  EXPECT_EQ(as_saved.extrap_fit->norm_data.back().file_name, "Measurement");
}

TEST(SavedMeasurementRealFiles, IndependentReaderSeesTheLayout) {
  VADORA_REQUIRE_SHARED_DATA(data);
  if (!have_scipy()) GTEST_SKIP() << "python3-scipy not installed";
  test::TempDir dir;
  const Measurement meas(data / "trdi/st-joseph-riverray/04180500_235.mmt", "TRDI", "Vadora");
  const auto path = Meas2Matlab::save_matlab_file(meas, dir.path() / "s_Vadora.mat", "Vadora 4.29");
  // Independent expectations: day number of the first transect's start from its seconds since
  // 1970 (86400 s a day, day 719529 is 1970-01-01), 1-based in-transect indices.
  const TransectData& t0 = meas.transects[0];
  // For example, 1500000000 s / 86400 = 17361.1111 days, and adding 719529 gives day 736890.1111.
  const double day = t0.date_time.start_serial_time / 86400.0 + 719529.0;
  const auto script = dir.path() / "check.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python reads it. Its arguments after the MAT path are the start day, the first 1-based
  // in-transect index, the first transect's total discharge and the number of comments. Because
  // squeeze_me turns one-element arrays into scalars, atleast_1d is needed before indexing or
  // counting.
  std::ofstream(script) << R"(import sys, scipy.io, numpy as np
d = scipy.io.loadmat(sys.argv[1], squeeze_me=True, struct_as_record=False)
assert set(k for k in d if not k.startswith('__')) == {'meas_struct', 'version'}, d.keys()
assert d['version'] == 'Vadora 4.29'
m = d['meas_struct']
names = m._fieldnames
assert names[:5] == ['stationName', 'stationNumber', 'processing', 'extTempChk', 'userRating'], names
assert names[-1] == 'run_oursin' and 'qa' in names and 'extrapFit' in names, names
t = m.transects[0]
assert abs(t.dateTime.startSerialTime - float(sys.argv[2])) < 1e-6, t.dateTime.startSerialTime
idx = np.atleast_1d(t.inTransectIdx)
assert idx[0] >= 1 and np.all(np.diff(idx) == 1), idx[:5]
assert int(sys.argv[3]) == idx[0], (idx[0], sys.argv[3])
assert t.boatVel.selected == 'btVel', t.boatVel.selected
assert t.wVel.rawVel_mps.ndim == 3 and t.wVel.rawVel_mps.shape[2] == 4, t.wVel.rawVel_mps.shape
assert t.wVel.validData.shape[:2] == t.wVel.rawVel_mps.shape[:2]
assert t.depths.selected in ('btDepths', 'vbDepths', 'dsDepths'), t.depths.selected
assert m.qa.qTotalThresholdWarning == 10 and m.qa.qTotalThresholdCaution == 25
assert isinstance(m.qa.qRunThresholdCaution, int)
assert abs(m.discharge[0].total - float(sys.argv[4])) < 1e-9 * abs(float(sys.argv[4]))
assert np.atleast_1d(m.comments).size == int(sys.argv[5]), m.comments
assert m.initialSettings.NavRef in ('bt_vel', 'btVel'), m.initialSettings.NavRef
print('ok')
)";
  // Seventeen significant digits carry a double through text unchanged, and ten decimals of a day
  // are far finer than the script's 1e-6 tolerance.
  const std::string out =
      test::run_command("/usr/bin/python3 " + script.string() + " " + path.string() + " " +
                        fmt::format("{:.10f} {} {:.17g} {}", day, t0.in_transect_idx.front() + 1,
                                    meas.discharge[0].total, meas.comments.size()));
  // A failed assert ends the script before its print, so this exact output means that every check
  // passed.
  EXPECT_EQ(out, "ok\n");
}

TEST(SavedMeasurementRealFiles, OursinResultsTravelWithTheFile) {
  VADORA_REQUIRE_SHARED_DATA(data);
  test::TempDir dir;
  Measurement::LoadOptions options;
  // The uncertainty model's results are asked for at load; the test needs them present before
  // saving, and both optionals are checked before they are dereferenced.
  options.run_oursin = true;
  const Measurement meas(data / "trdi/sauer-2019-05-15-morning/Group8 (b)_0.mmt", "TRDI", "Vadora",
                         options);
  ASSERT_TRUE(meas.oursin);
  const auto path = Meas2Matlab::save_matlab_file(meas, dir.path() / "o_Vadora.mat", "Vadora 4.29");
  const Measurement as_saved(path, "Vadora", "None");
  ASSERT_TRUE(as_saved.oursin);
  const Oursin &a = *meas.oursin, &b = *as_saved.oursin;
  EXPECT_EQ(b.u_measurement.rows, a.u_measurement.rows);
  EXPECT_EQ(b.u.rows, a.u.rows);
  EXPECT_EQ(b.sim_edge_max.rows, a.sim_edge_max.rows);
  EXPECT_EQ(b.u_contribution_meas.columns, a.u_contribution_meas.columns);
  EXPECT_EQ(b.cov_68, a.cov_68);
  EXPECT_EQ(b.checked_idx, a.checked_idx);
  // The summary reports the model's total.
  const std::string xml = meas.xml_summary("Vadora 4.29", "o_Vadora");
  // The expected text is built from the total_95 column in row 0 of the measurement's table,
  // rounded to two decimals as the summary prints it.
  EXPECT_NE(xml.find(fmt::format("<AutoTotal95 type=\"double\">{:.2f}</AutoTotal95>",
                                 a.u_measurement.at(0, "total_95"))),
            std::string::npos);
  EXPECT_NE(xml.find("<ExtrapPPMin type=\"char\">computed</ExtrapPPMin>"), std::string::npos);
}

// A save that runs out of room (here a file-size limit, as a full disk refuses the writes)
// fails with the cause, and the previous MAT file and summary stay as they were, with nothing
// left beside them.
TEST(SavedMeasurement, FailedSaveKeepsThePreviousPair) {
  test::TempDir dir;
  SyntheticOptions o;
  o.transects = 2;
  // Synthetic input lets this test run without the shared data the others require.
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path() / "raw", o);
  const Measurement meas(m.mmt, "TRDI", "Vadora");
  const auto [mat, xml] = Meas2Matlab::save_with_summary(meas, dir.path() / "m_Vadora", "Vadora");
  auto bytes = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string mat_before = bytes(mat), xml_before = bytes(xml);
  // The file must be larger than the 20000-byte limit set below, or the second save of the same
  // measurement would fit and nothing would fail.
  ASSERT_GT(mat_before.size(), 20000u);

  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with EFBIG instead, whose text "File too large" is expected in the message.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Lowering just the soft limit leaves the hard one in place, so an unprivileged process can
  // raise it again afterwards.
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    Meas2Matlab::save_with_summary(meas, dir.path() / "m_Vadora", "Vadora");
  } catch (const std::exception& e) {
    message = e.what();
  }
  // The limit covers the whole process, so it is lifted before the checks and later tests write
  // anything. Catching the exception above is what lets control reach this line.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_NE(message.find("m_Vadora.mat: cannot be saved (File too large)"), std::string::npos)
      << message;
  EXPECT_EQ(bytes(mat), mat_before);
  EXPECT_EQ(bytes(xml), xml_before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  // Directory order is unspecified, hence the sort. A leftover temporary file would appear as an
  // extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"m_Vadora.mat", "m_Vadora.xml"}));
}

TEST(SavedMeasurement, DamagedOrForeignFilesNameTheFile) {
  VADORA_REQUIRE_SHARED_DATA(data);
  test::TempDir dir;
  const Measurement meas(data / "trdi/sauer-2019-05-15-morning/Group 8_0.mmt", "TRDI", "Vadora");
  const auto good = Meas2Matlab::save_matlab_file(meas, dir.path() / "g_Vadora.mat", "Vadora 4.29");

  // A MAT file of another program; a saved file whose transects lack required parts; a saved
  // file cut short.
  write_mat_file(dir.path() / "other.mat",
                 {{"System", MatValue::structure({{"Units", MatValue::text("m")}})}});
  MatValue broken = Meas2Matlab(meas).matlab_dict;
  // Elements are stored struct by struct, so field k of element e sits at e * field count + k:
  // with 5 fields, field 2 of element 3 is at 17. The outer struct has a single element, so f
  // alone finds its transects. Each boatVel keeps its name but loses its value.
  for (std::size_t f = 0; f < broken.field_names.size(); ++f)
    if (broken.field_names[f] == "transects") {
      MatValue& tr = broken.elements[f];
      for (std::size_t k = 0; k < tr.field_names.size(); ++k)
        if (tr.field_names[k] == "boatVel")
          for (std::size_t e = 0; e < tr.numel(); ++e)
            tr.elements[e * tr.field_names.size() + k] = MatValue::empty();
    }
  write_mat_file(dir.path() / "broken_Vadora.mat", {{"meas_struct", broken}});
  const std::string bytes = read_file_text(good, 1 << 28);
  // Keeping the first third leaves the start of a real saved file intact, so the damage shows up
  // only as data that ends too early.
  std::ofstream(dir.path() / "cut_Vadora.mat", std::ios::binary)
      << bytes.substr(0, bytes.size() / 3);

  for (const char* name : {"other.mat", "broken_Vadora.mat", "cut_Vadora.mat"}) {
    try {
      // Loading must throw MatFileError. Success is reported as a failure, and another exception
      // type is not caught here, so it fails the test as well.
      Measurement m(dir.path() / name, "Vadora", "None");
      ADD_FAILURE() << name << " was loaded";
    } catch (const MatFileError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.find(name) != std::string::npos ||
                  what.find("saved measurement") != std::string::npos)
          << what;
    }
  }
}

}  // namespace
}  // namespace vadora
