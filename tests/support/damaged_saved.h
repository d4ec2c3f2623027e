#pragma once

// Saved measurements damaged one field at a time, as an edited or fuzzed archive holds them: the
// fields processing and the window read, each emptied, cut short or given a value it cannot hold.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "io/MatValue.h"

namespace vadora::test {

// The field at a '/'-separated path of a structure tree (first record of structure arrays), or
// null when the tree has no such field.
inline MatValue* find_field(MatValue& root, const std::string& path) {
  MatValue* v = &root;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, end - at);
    if (!v->is_struct()) return nullptr;
    const auto it = std::find(v->field_names.begin(), v->field_names.end(), name);
    if (it == v->field_names.end()) return nullptr;
    v = &v->elements[static_cast<std::size_t>(it - v->field_names.begin())];
    at = end + 1;
  }
  return v;
}

struct Damage {
  const char* path;
  const char* how;  // "empty", "short", "text", or a number ("nan" too)
  std::string name() const {
    std::string n = std::string(path) + "_" + how;
    for (char& c : n)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
  }
  void apply(MatValue& field) const {
    const std::string h = how;
    if (h == "empty")
      field = MatValue::empty();
    else if (h == "short")
      field = MatValue::row({1.0, 2.0, 3.0});
    else if (h == "text")
      field = MatValue::text("Power");
    else
      field =
          MatValue::number(h == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(h));
  }
};

inline constexpr Damage kDamages[] = {
    {"transects/wVel/uProcessed_mps", "empty"},
    {"transects/wVel/vProcessed_mps", "empty"},
    {"transects/wVel/uEarthNoRef_mps", "empty"},
    {"transects/wVel/vEarthNoRef_mps", "empty"},
    {"transects/wVel/w_mps", "empty"},
    {"transects/wVel/d_mps", "empty"},
    {"transects/wVel/cellsAboveSLbt", "empty"},
    {"transects/wVel/uProcessed_mps", "short"},
    {"transects/boatVel/btVel/u_mps", "empty"},
    {"transects/boatVel/btVel/v_mps", "empty"},
    {"transects/boatVel/btVel/vProcessed_mps", "empty"},
    {"transects/depths/btDepths/depthOrig_m", "empty"},
    {"transects/depths/btDepths/depthSourceEns", "empty"},
    {"transects/depths/btDepths/depthSourceEns", "1e9"},
    {"transects/depths/btDepths/depthSourceEns", "nan"},
    {"transects/depths/btDepths/depthCellDepth_m", "empty"},
    {"transects/depths/btDepths/depthCellSize_m", "empty"},
    {"transects/depths/btDepths/depthProcessed_m", "short"},
    {"transects/dateTime/ensDuration_sec", "short"},
    {"discharge/leftidx", "220"},
    {"discharge/rightidx", "5000"},
    {"discharge/leftidx", "1e9"},
    {"discharge/rightidx", "nan"},
    {"qa/depths/qRunCaution", "empty"},
    {"qa/btVel/qTotalCaution", "empty"},
    {"qa/wVel/qRunWarning", "empty"},
    {"qa/depths/qTotalWarning", "short"},
    {"extrapFit/qSensitivity/manTop", "text"},
    {"mbTests/transect/boatVel/btVel/uProcessed_mps", "empty"},
    {"mbTests/transect/wVel/uProcessed_mps", "empty"},
    {"oursin/u", "empty"},
    {"oursin/u_measurement", "short"},
};

}  // namespace vadora::test
