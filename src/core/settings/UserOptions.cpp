/*
 * Ties each option to a JSON key, an expected type and a default, and keeps the settings store
 * filled to match. The typed getters go through value(), which asks the store again on each call
 * and writes the default back when the key is missing or holds another type, so even a read can
 * rewrite the options file.
 */
#include "settings/UserOptions.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace vadora {

namespace {

struct OptionDef {
  Option option;
  const char* key;
  nlohmann::json::value_t type;
  nlohmann::json default_value;  // null for "Folder": computed when needed
};

const std::array<OptionDef, static_cast<std::size_t>(Option::Count)>& option_table() {
  using T = nlohmann::json::value_t;
  // def() looks rows up by position, so they must stand in the order of the Option enum; a row out
  // of place would give one option another's key and default.
  static const std::array<OptionDef, static_cast<std::size_t>(Option::Count)> table{{
      {Option::UnitsID, "UnitsID", T::string, "English"},
      {Option::UseWeighted, "UseWeighted", T::boolean, false},
      {Option::UseMeasurementThresholds, "UseMeasurementThresholds", T::boolean, false},
      {Option::StyleSheet, "StyleSheet", T::boolean, false},
      {Option::UserRating, "UserRating", T::boolean, false},
      {Option::XsExport, "XsExport", T::boolean, true},
      {Option::ColorMap, "ColorMap", T::string, "viridis"},
      {Option::Oursin, "Oursin", T::boolean, false},
      {Option::AllowNoMB, "AllowNoMB", T::boolean, false},
      {Option::Folder, "Folder", T::string, nullptr},
      {Option::RecentFiles, "RecentFiles", T::array, nlohmann::json::array()},
  }};
  return table;
}

const OptionDef& def(Option option) { return option_table()[static_cast<std::size_t>(option)]; }

}  // namespace

const char* option_key(Option option) { return def(option).key; }

nlohmann::json option_default(Option option) {
  if (option == Option::Folder) {
    // With an error_code, a working folder that cannot be determined yields an empty string
    // instead of an exception.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
  }
  return def(option).default_value;
}

UserOptions::UserOptions(StickySettings& store) : store_(store) {
  // The returned values are dropped; the calls matter because value() stores the defaults.
  for (const OptionDef& d : option_table()) value(d.option, d.type);
}

nlohmann::json UserOptions::value(Option option, nlohmann::json::value_t type) {
  const char* key = option_key(option);
  try {
    nlohmann::json v = store_.get(key);
    // The match is exact: a number 1 stored for a boolean option is replaced by its default.
    if (v.type() == type) return v;
    nlohmann::json fallback = option_default(option);
    store_.set(key, fallback);
    return fallback;
  } catch (const SettingsKeyError&) {
    nlohmann::json fallback = option_default(option);
    store_.new_(key, fallback);
    return fallback;
  }
}

std::string UserOptions::text(Option option) {
  return value(option, nlohmann::json::value_t::string).get<std::string>();
}

bool UserOptions::flag(Option option) {
  return value(option, nlohmann::json::value_t::boolean).get<bool>();
}

void UserOptions::set(Option option, const nlohmann::json& v) {
  const char* key = option_key(option);
  try {
    // The type is not checked here; a value of the wrong type is stored, then replaced by the
    // default at the next typed read.
    store_.set(key, v);
  } catch (const SettingsKeyError&) {
    store_.new_(key, v);
  }
}

std::vector<std::string> UserOptions::list(Option option) {
  std::vector<std::string> out;
  for (const nlohmann::json& v : value(option, nlohmann::json::value_t::array))
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::string UserOptions::units_id() {
  std::string units = text(Option::UnitsID);
  if (units.empty()) {
    units = "English";
    set(Option::UnitsID, units);
  }
  return units;
}

}  // namespace vadora
