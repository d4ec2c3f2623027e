#pragma once

#include <cmath>
#include <limits>

#include "instrument/Sensors.h"
#include "numeric/Array.h"

namespace vadora {

// The heading, pitch and roll in use for each ensemble, from the selected variant of each sensor.
// A single value (a user entry) applies to every ensemble; a missing series gives NaN.
class AttitudeSeries {
 public:
  explicit AttitudeSeries(const Sensors& s)
      : heading_(data_of(s.heading_deg.selected_variant())),
        pitch_(data_of(s.pitch_deg.selected_variant())),
        roll_(data_of(s.roll_deg.selected_variant())) {}

  double heading(std::size_t e) const { return at(heading_, e); }
  double pitch(std::size_t e) const { return at(pitch_, e); }
  double roll(std::size_t e) const { return at(roll_, e); }

 private:
  template <typename V>
  static const ArrayD* data_of(const V* v) {
    return v ? &v->data : nullptr;
  }
  static double at(const ArrayD* a, std::size_t e) {
    if (!a || a->empty()) return kNaN;
    if (a->size() == 1) return (*a)[0];
    return e < a->size() ? (*a)[e] : kNaN;
  }
  const ArrayD* heading_;
  const ArrayD* pitch_;
  const ArrayD* roll_;
};

}  // namespace vadora
