#pragma once

#include <string>

#include "numeric/Array.h"

namespace vadora {

// Timing of a transect: start date, start and end as seconds since 1970-01-01 UTC, duration, and
// the duration of each ensemble (s).
class DateTime {
 public:
  std::string date;  // "mm/dd/yyyy" of the start
  double start_serial_time = kNaN;
  double end_serial_time = kNaN;
  double transect_duration_sec = kNaN;
  ArrayD ens_duration_sec;

  void populate_data(const std::string& date_in, double start, double end, const ArrayD& ens_dur) {
    date = date_in;
    start_serial_time = start;
    end_serial_time = end;
    transect_duration_sec = end - start;
    ens_duration_sec = ens_dur;
  }
};

}  // namespace vadora
