#pragma once

#include <string>

#include "numeric/Array.h"
#include "transect/TransformationMatrix.h"

namespace vadora {

// The instrument that recorded a transect.
class InstrumentData {
 public:
  std::string manufacturer;  // "TRDI", "SonTek" or "Nortek"
  std::string model;         // "Rio Grande", "StreamPro", "RiverRay", "RiverPro", "RioPro", "M9", ...
  std::string serial_num;
  std::string firmware;
  ArrayD frequency_khz;       // per ensemble
  double beam_angle_deg = std::numeric_limits<double>::quiet_NaN();
  std::string beam_pattern;
  TransformationMatrix t_matrix;
};

}  // namespace vadora
