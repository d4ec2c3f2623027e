#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "measurement/Measurement.h"

namespace vadora {

// The processed arrays of a transect as a self-describing data set (dimensions, variables with
// units and names after the CF conventions, attributes), built once here and written as NetCDF or
// handed to other programs as they are.
struct DataAttribute {
  std::string name;
  std::variant<std::string, double> value;
};

struct DataVariable {
  std::string name;
  std::vector<std::string> dims;  // slowest varying first; empty for a single value
  // Numbers in the order of `dims` with the last dimension fastest (NaN where there is none), or,
  // for a flag, 0/1 bytes.
  std::vector<double> values;
  std::vector<std::int8_t> flags;
  bool is_flag = false;
  std::vector<DataAttribute> attributes;
  bool is_integer = false;  // whole numbers in `values`, stored as 32-bit integers
};

struct TransectDataset {
  std::string name;  // "transect_N", N the transect's position in the measurement (1-based)
  std::vector<std::pair<std::string, std::size_t>> dims;
  std::vector<DataVariable> variables;
  std::vector<DataAttribute> attributes;

  const DataVariable* find(const std::string& variable) const;
};

// Every ensemble of the transect's file (in-transect ones flagged): dimensions "ensemble" and
// "cell"; the processed water velocities east and north referenced to the navigation reference,
// the vertical and error velocities, the composite water-track validity, cell depths and sizes,
// boat velocities of the navigation reference and of bottom track, processed depths, ensemble
// times (seconds since 1970 by the instrument clock), GGA positions and UTC time where the file
// has GPS (absent otherwise), the track and distance made good, the ensembles' top, middle and
// bottom discharge; the totals and edges as single values. Throws std::out_of_range for an index
// past the transects.
TransectDataset transect_dataset(const Measurement& meas, std::size_t index);

// The measurement's own attributes: conventions, title, station, instrument, processing, the
// settings table, the mean discharge and its uncertainty, program version and creation time.
std::vector<DataAttribute> measurement_attributes(const Measurement& meas);

// Each ensemble's time: the transect's start plus the durations of the ensembles since the first.
std::vector<double> ensemble_times(const TransectData& transect);

// Writes the measurement as NetCDF-4 (CF-1.8): the measurement attributes at the root and one
// group per checked transect. Made in memory and saved through a temporary file renamed into
// place; throws FileError naming the file and the cause.
void write_netcdf(const Measurement& meas, const std::filesystem::path& file);

}  // namespace vadora
