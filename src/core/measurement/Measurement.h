#pragma once

#include <string>

namespace vadora {

// One discharge measurement: its transects, tests, settings and results.
class Measurement {
 public:
  std::string station_name;
  std::string station_number;
  bool run_oursin = false;    // compute the Oursin uncertainty model
  bool use_weighted = false;  // discharge-weighted extrapolation fit
  bool export_xs = true;      // compute and export the mean cross-section when saving
};

}  // namespace vadora
