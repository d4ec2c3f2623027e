/*
 * Evaluates the sound-speed polynomial for one sample or a whole series, the series form calling
 * the scalar one per element.
 */
#include "instrument/Sensors.h"

namespace vadora {

double Sensors::speed_of_sound(double t, double s) {
  return 1449.2 + 4.6 * t - 0.055 * t * t + 0.00029 * t * t * t + (1.34 - 0.01 * t) * (s - 35.0);
}

ArrayD Sensors::speed_of_sound(const ArrayD& t, const ArrayD& s) {
  ArrayD out(t.shape());
  // One salinity serves every temperature, so this precedes the shape check.
  if (s.size() == 1) {
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = speed_of_sound(t[i], s[0]);
    return out;
  }
  require_same_shape(t, s, "speed_of_sound");
  for (std::size_t i = 0; i < t.size(); ++i) out[i] = speed_of_sound(t[i], s[i]);
  return out;
}

}  // namespace vadora
