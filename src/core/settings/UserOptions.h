#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/StickySettings.h"

namespace vadora {

// The user's options kept between runs, each declared once with its key, type and default.
enum class Option {
  UnitsID,      // text: display units, "English" or "SI"
  UseWeighted,  // bool: last discharge-weighted extrapolation toggle (not read at start)
  UseMeasurementThresholds,  // bool: filter thresholds from the whole measurement
  StyleSheet,                // bool: copy the XSL style sheet beside the saved XML summary
  UserRating,                // bool: prompt for a user rating when saving
  XsExport,                  // bool: compute and export the mean cross-section when saving
  ColorMap,                  // text: contour colour map, "viridis" or "jet"
  Oursin,                    // bool: run the Oursin uncertainty model, show its tab
  AllowNoMB,                 // bool: allow "observed no moving bed"
  Folder,                    // text: last folder a measurement was opened from
  RecentFiles,               // list of texts: the measurements opened last, newest first
  Count
};

// Key as stored in the options file.
const char* option_key(Option option);
// Default written when the key is missing ("Folder": the current working folder).
nlohmann::json option_default(Option option);

// Typed access to the options file. Construction adds every missing key with its default and
// leaves existing values untouched; a value of the wrong type reads as the default and is
// rewritten.
class UserOptions {
 public:
  explicit UserOptions(StickySettings& store);

  std::string text(Option option);
  bool flag(Option option);
  std::vector<std::string> list(Option option);
  void set(Option option, const nlohmann::json& value);

  // Display units; an empty stored value reads as "English".
  std::string units_id();

  StickySettings& store() { return store_; }

 private:
  nlohmann::json value(Option option, nlohmann::json::value_t type);

  StickySettings& store_;
};

}  // namespace vadora
