#pragma once

#include <optional>
#include <string>

#include "processing/BoatData.h"

namespace vadora {

// The boat velocities of a transect, one record per reference, and the one selected for
// referencing water velocities ("bt_vel", "gga_vel" or "vtg_vel").
class BoatStructure {
 public:
  std::optional<BoatData> bt_vel, gga_vel, vtg_vel;
  std::string selected = "bt_vel";

  const BoatData* selected_data() const {
    const std::optional<BoatData>& b = selected == "gga_vel" ? gga_vel : selected == "vtg_vel" ? vtg_vel : bt_vel;
    return b ? &*b : nullptr;
  }
};

}  // namespace vadora
