// Saved measurements damaged one field at a time, as an edited or fuzzed archive holds them:
// every one is either refused when it is opened, with the file named, or opened whole and then
// shown, reprocessed and saved again without touching memory outside its arrays (the
// AddressSanitizer build of these tests checks that too).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "damaged_saved.h"
#include "io/MatValue.h"
#include "measurement/Measurement.h"
#include "persistence/Meas2Matlab.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

using test::Damage;

class DamagedSavedFile : public ::testing::TestWithParam<Damage> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    SyntheticOptions o;
    o.transects = 2;
    o.moving_bed_mps = 0.1;
    o.gps = true;
    const SyntheticMeasurement m = write_synthetic_measurement(dir_->path() / "raw", o);
    Measurement::LoadOptions options;
    options.run_oursin = true;
    const Measurement meas(m.mmt, "TRDI", "Vadora", options);
    base_ = new MatValue(Meas2Matlab(meas).matlab_dict);
  }
  static void TearDownTestSuite() {
    delete base_;
    delete dir_;
  }
  static test::TempDir* dir_;
  static MatValue* base_;
};
test::TempDir* DamagedSavedFile::dir_ = nullptr;
MatValue* DamagedSavedFile::base_ = nullptr;

TEST_P(DamagedSavedFile, RefusedOrOpenedWhole) {
  const Damage& d = GetParam();
  MatValue damaged = *base_;
  MatValue* field = test::find_field(damaged, d.path);
  ASSERT_NE(field, nullptr) << d.path << " is not in a saved measurement";
  d.apply(*field);
  const std::filesystem::path file = dir_->path() / (d.name() + "_Vadora.mat");
  write_mat_file(file, {{"meas_struct", damaged}, {"version", MatValue::text("Vadora 4.29")}});

  for (const char* proc : {"None", "Vadora"}) {
    SCOPED_TRACE(proc);
    try {
      Measurement meas(file, "Vadora", proc);
      // Opened: it is whole. The window's first change reprocesses it; it saves again.
      ProcessingSettings s = meas.current_settings();
      meas.apply_settings(s);
      for (const QComp& q : meas.discharge) EXPECT_FALSE(std::isinf(q.total));
      Meas2Matlab::save_with_summary(meas, dir_->path() / (d.name() + "_again"), "Vadora 4.29");
    } catch (const MatFileError& e) {
      EXPECT_NE(std::string(e.what()).find(file.filename().string()), std::string::npos)
          << e.what();
    }
  }
}

// Lists of records without fields take no bytes in the file but a whole object each once read:
// 100 000 moving-bed tests or 2 000 000 fits are refused, not built.
TEST_F(DamagedSavedFile, RecordsWithoutFieldsAreCounted) {
  for (const char* path : {"mbTests", "extrapFit/selFit", "discharge", "transects"}) {
    SCOPED_TRACE(path);
    MatValue damaged = *base_;
    MatValue* field = test::find_field(damaged, path);
    ASSERT_NE(field, nullptr);
    MatValue none;
    none.type = MatValue::Type::Struct;
    none.dims = {1, std::string(path) == "extrapFit/selFit" ? 2000000u : 100000u};
    *field = none;
    const std::filesystem::path file = dir_->path() / "records_Vadora.mat";
    write_mat_file(file, {{"meas_struct", damaged}});
    EXPECT_LT(std::filesystem::file_size(file), 2u << 20);
    try {
      Measurement meas(file, "Vadora", "None");
      ADD_FAILURE() << "opened";
    } catch (const MatFileError& e) {
      EXPECT_NE(std::string(e.what()).find("records_Vadora.mat: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("more than any saved measurement holds"),
                std::string::npos)
          << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedSavedFile, ::testing::ValuesIn(test::kDamages),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace vadora
