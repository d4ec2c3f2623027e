/*
 * Checks that settings kept in a JSON file stay in step with memory, and that incomplete or
 * damaged files still give usable values. The first tests drive the key store alone. The later
 * ones write the file by hand, open a store on it and lay the typed options over that store, whose
 * construction adds missing keys and replaces unusable values. Results are checked through the
 * accessors and by parsing the file again, so a repair made only in memory would fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "settings/StickySettings.h"
#include "settings/UserOptions.h"
#include "test_support.h"

namespace vadora {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json read_json(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

TEST(StickySettings, CreatesFileAndKeepsKeyRules) {
  test::TempDir dir;
  // The test does not make the folder "sub", so the constructor has to create it before it can
  // write the empty object.
  StickySettings s("Vadora_Settings", dir.path() / "sub");
  EXPECT_EQ(s.settings_file(), dir.path() / "sub" / "Vadora_Settings.json");
  EXPECT_EQ(read_json(s.settings_file()), json::object());
  // new_ only adds a key and set only changes an existing one; each throws in the other's case, so
  // a mistyped key cannot slip in through set.
  s.new_("A", 1);
  EXPECT_THROW(s.new_("A", 2), SettingsKeyError);
  EXPECT_THROW(s.set("B", 2), SettingsKeyError);
  EXPECT_THROW(s.get("B"), SettingsKeyError);
  s.set("A", "x");
  EXPECT_EQ(read_json(s.settings_file()), json({{"A", "x"}}));
  EXPECT_TRUE(s.recovery_note().empty());
  EXPECT_FALSE(fs::exists(dir.path() / "sub" / "Vadora_Settings.json.tmp"));
  try {
    s.new_("A", 0);
  } catch (const SettingsKeyError& e) {
    EXPECT_STREQ(e.what(), "Key already exists in settings");
  }
}

TEST(StickySettings, GetRereadsTheFile) {
  test::TempDir dir;
  StickySettings s("Vadora_Settings", dir.path());
  s.new_("ColorMap", "viridis");
  // The file is changed behind the store's back; answering from memory would still give "viridis".
  write_text(s.settings_file(), R"({"ColorMap": "jet"})");
  EXPECT_EQ(s.get("ColorMap"), "jet");
  // A file damaged meanwhile: the values last known stay in use.
  write_text(s.settings_file(), "{broken");
  EXPECT_EQ(s.get("ColorMap"), "jet");
}

TEST(UserOptions, MissingKeysAreAddedWithDefaultsExistingUntouched) {
  test::TempDir dir;
  write_text(dir.path() / "Vadora_Settings.json",
             R"({"UnitsID": "SI", "Oursin": true, "Custom": [1, 2], "Folder": "/data/rivers"})");
  StickySettings store("Vadora_Settings", dir.path());
  UserOptions opts(store);
  const json file = read_json(store.settings_file());
  // Four keys come from the file, "Custom" among them although no default exists for it, and eight
  // are defaults. Whole objects are compared, so a new default needs an entry here.
  json expected = {
      {"UnitsID", "SI"},          {"Oursin", true},       {"Custom", {1, 2}},
      {"Folder", "/data/rivers"}, {"UseWeighted", false}, {"UseMeasurementThresholds", false},
      {"StyleSheet", false},      {"UserRating", false},  {"XsExport", true},
      {"ColorMap", "viridis"},    {"AllowNoMB", false},   {"RecentFiles", json::array()}};
  EXPECT_EQ(file, expected);
  EXPECT_EQ(opts.units_id(), "SI");
  EXPECT_TRUE(opts.flag(Option::Oursin));
}

TEST(UserOptions, EmptyUnitsAndWrongTypesFallBackToDefaults) {
  test::TempDir dir;
  write_text(dir.path() / "Vadora_Settings.json",
             R"({"UnitsID": "", "XsExport": "yes", "ColorMap": 3})");
  StickySettings store("Vadora_Settings", dir.path());
  UserOptions opts(store);
  EXPECT_EQ(opts.units_id(), "English");
  EXPECT_TRUE(opts.flag(Option::XsExport));
  EXPECT_EQ(opts.text(Option::ColorMap), "viridis");
  const json file = read_json(store.settings_file());
  // The replacements must also reach the file.
  EXPECT_EQ(file["UnitsID"], "English");
  EXPECT_EQ(file["XsExport"], true);
  EXPECT_EQ(file["Folder"], fs::current_path().string());
}

TEST(UserOptions, CorruptFileIsKeptAsideAndDefaultsUsed) {
  // Nested 30 000 levels deep (freeing or writing it back exhausted the stack at every start),
  // and 2 000 levels (written back as 16 MB of indentation).
  auto nested = [](int depth) {
    // The brackets balance, so this is well-formed JSON and only its depth can be the ground for
    // refusing it.
    return "{\"UnitsID\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  for (const std::string& bad :
       {std::string("{\"UnitsID\": \"SI\","), std::string("[1, 2, 3]"), std::string(""),
        std::string("\xff\xfe garbage"), nested(30000), nested(2000)}) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Vadora_Settings.json";
    write_text(file, bad);
    StickySettings store("Vadora_Settings", dir.path());
    UserOptions opts(store);
    EXPECT_FALSE(store.recovery_note().empty()) << bad;
    std::ifstream aside(dir.path() / "Vadora_Settings.json.corrupt", std::ios::binary);
    std::stringstream kept;
    kept << aside.rdbuf();
    // The copy set aside must match byte for byte, hence the binary streams.
    EXPECT_EQ(kept.str(), bad);
    EXPECT_EQ(opts.units_id(), "English");
    EXPECT_EQ(read_json(file)["ColorMap"], "viridis");
    EXPECT_LT(fs::file_size(file), 4096u);
  }
}

TEST(UserOptions, DefaultFolderFollowsAppdata) {
  test::TempDir dir;
  const char* old = std::getenv("APPDATA");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("APPDATA", dir.path().c_str(), 1);
  EXPECT_EQ(default_settings_folder(), dir.path());
  // APPDATA is used as it stands, while the XDG folder gets "Vadora" appended.
  unsetenv("APPDATA");
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(default_settings_folder(), fs::path("/tmp/xdg-test/Vadora"));
  unsetenv("XDG_CONFIG_HOME");
  if (old) setenv("APPDATA", saved.c_str(), 1);
}

}  // namespace
}  // namespace vadora
