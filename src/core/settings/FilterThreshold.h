#pragma once

#include <limits>
#include <map>
#include <optional>
#include <string>

namespace vadora {

// Limits of a velocity filter for one class of data, m/s: ping type for water track ("I", "C",
// "S", "U" or a SonTek code), frequency in kHz truncated to an integer for bottom track ("600").
struct ClassLimits {
  double upper_mps = kNaN;
  double lower_mps = kNaN;
  friend bool operator==(const ClassLimits&, const ClassLimits&) = default;
};
using ClassThresholds = std::map<std::string, ClassLimits>;

// The threshold a difference- or vertical-velocity filter last used: one value for "Manual" (and,
// for water track, the largest value + 1 for "Off"), or limits per class for "Auto".
struct FilterThreshold {
  std::optional<double> value_mps;
  ClassThresholds by_class;

  void set_value(std::optional<double> v) {
    value_mps = v;
    by_class.clear();
  }
  void set_table(ClassThresholds t) {
    value_mps.reset();
    by_class = std::move(t);
  }
};

}  // namespace vadora
