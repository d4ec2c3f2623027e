#pragma once

#include <string>

#include "numeric/Array.h"

namespace vadora {

// One variant of a sensor series: values per ensemble (or a single value for a user entry), the
// values as loaded, and where they come from ("Int. Sensor", "Manual EC", "Calculated",
// "Computed", "Manual Input", "mmt", ...).
class SensorData {
 public:
  ArrayD data;       // values used in computations
  ArrayD data_orig;  // values as loaded
  std::string source;

  void populate_data(const ArrayD& data_in, const std::string& source_in) {
    data = data_in;
    data_orig = data_in;
    source = source_in;
  }
  void change_data(const ArrayD& data_in) { data = data_in; }
  void set_source(const std::string& source_in) { source = source_in; }
};

}  // namespace vadora
