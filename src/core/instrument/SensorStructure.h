#pragma once

#include <optional>
#include <string>

#include "settings/vocabulary.h"

namespace vadora {

// The variants of one sensor: as recorded by the instrument ("internal"), from an external sensor
// ("external") and entered by the user ("user"); `selected` names the one in use. `Variant` is
// SensorData, or HeadingData for the heading.
template <typename Variant>
class SensorStructure {
 public:
  std::string selected = "internal";
  std::optional<Variant> internal, external, user;

  void set_selected(const std::string& name) { selected = name; }

  // The variant in use, or nullptr when it is absent.
  const Variant* selected_variant() const {
    const std::optional<Variant>& v = selected == sensor_source::kExternal ? external
                                      : selected == sensor_source::kUser   ? user
                                                                           : internal;
    return v ? &*v : nullptr;
  }
  Variant* selected_variant() {
    return const_cast<Variant*>(static_cast<const SensorStructure*>(this)->selected_variant());
  }
};

}  // namespace vadora
