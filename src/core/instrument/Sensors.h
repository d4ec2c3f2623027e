#pragma once

#include <vector>

#include "instrument/HeadingData.h"
#include "instrument/SensorData.h"
#include "instrument/SensorStructure.h"
#include "numeric/Array.h"

namespace vadora {

// The attitude and environment sensors of one transect.
class Sensors {
 public:
  SensorStructure<HeadingData> heading_deg;
  SensorStructure<SensorData> pitch_deg, roll_deg, temperature_deg_c, salinity_ppt,
      speed_of_sound_mps;

  // Speed of sound in water, m/s, from temperature (degrees C) and salinity (ppt): Medwin's
  // equation without the depth term. 20 C, 0 ppt gives 1481.62; 10 C, 35 ppt gives 1489.99.
  static double speed_of_sound(double temperature_c, double salinity_ppt);
  static ArrayD speed_of_sound(const ArrayD& temperature_c, const ArrayD& salinity_ppt);

  // Mean, ignoring NaN, of the internal temperature of every checked transect; NaN when none.
  // `Transect` has `checked` and `sensors`.
  template <typename Transects>
  static double avg_temperature(const Transects& transects) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const auto& t : transects) {
      if (!t.checked || !t.sensors.temperature_deg_c.internal) continue;
      for (double v : t.sensors.temperature_deg_c.internal->data)
        if (!std::isnan(v)) {
          sum += v;
          ++n;
        }
    }
    return n ? sum / static_cast<double>(n) : kNaN;
  }
};

}  // namespace vadora
