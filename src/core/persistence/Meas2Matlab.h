#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/MatValue.h"
#include "measurement/Measurement.h"

namespace vadora {

// The saved measurement: a MATLAB level 5 file with the variables "meas_struct" (the whole
// measurement: settings, transects with their raw and processed data, tests, discharges,
// extrapolation analysis, uncertainty and quality results) and "version" (the program that
// wrote it). The same file reopens the measurement without its instrument files.
class Meas2Matlab {
 public:
  // `checked`: indices of the transects to save, in the order to save them (absent: all).
  Meas2Matlab(const Measurement& meas, const std::optional<std::vector<std::size_t>>& checked = {});

  MatValue matlab_dict;  // the structure saved as "meas_struct"

  // Writes the file (".mat" is added when the name lacks it) under a temporary name first; the
  // target appears only complete. Returns the path written.
  static std::filesystem::path save_matlab_file(
      const Measurement& meas, std::filesystem::path file_name, const std::string& version,
      const std::optional<std::vector<std::size_t>>& checked = {});
  // The MAT file and its XML summary beside it (same name, ".xml"), saved as one: both complete
  // before either replaces a file, so a failure (a full disk) leaves the previous pair as it was
  // and two saves of the same name never mix their files. Returns (MAT path, XML path); throws
  // FileError or MatFileError naming the file and the cause.
  static std::pair<std::filesystem::path, std::filesystem::path> save_with_summary(
      const Measurement& meas, std::filesystem::path file_name, const std::string& version,
      const std::optional<std::vector<std::size_t>>& checked = {});

  // One comment per cell, each a 1 x 1 cell holding its text.
  static MatValue comment2struct(const std::vector<std::string>& comments);
  static MatValue pre_measurement(const std::vector<PreMeasurement>& records);
  static MatValue moving_bed_tests(const std::vector<MovingBedTests>& tests);
};

}  // namespace vadora
