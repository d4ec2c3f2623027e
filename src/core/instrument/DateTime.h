#pragma once

#include <string>
#include <vector>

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

  // A step of the instrument's clock found among the ensemble durations: at `ensemble` the
  // recorded time moved by `step_sec` from the previous ensemble (negative: set back).
  struct ClockStep {
    std::size_t ensemble = 0;
    double step_sec = 0.0;
  };
  // Durations that are negative or far beyond the ensembles' usual one (more than 30 times the
  // median positive duration, and more than a minute) are steps of the clock, not time spent: each
  // becomes the mean of the nearest regular durations before and after it. NaN durations stay.
  // Returns the steps, in ensemble order.
  static std::vector<ClockStep> repair_clock_steps(ArrayD& durations);
};

}  // namespace vadora
