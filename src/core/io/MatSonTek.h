#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/MatValue.h"
#include "numeric/Array.h"

namespace vadora {

// One transect exported by the RiverSurveyor software (SonTek and Nortek instruments) as a MATLAB
// file: the top-level structures ("BottomTrack", "GPS", "RawGPSData", "Setup", "Summary",
// "System", "WaterTrack", "Transformation_Matrices", and optionally "Compass", "SystemHW",
// "SiteInfo"), with English units converted to SI through the file's own "Units" tables.
class MatSonTek {
 public:
  // Throws MatFileError (naming the file) when it is not a readable RiverSurveyor export.
  explicit MatSonTek(const std::filesystem::path& file);

  std::string file_name;  // without folder
  std::map<std::string, MatValue> structures;

  bool has(const std::string& structure) const;
  bool has(const std::string& structure, const std::string& field) const;
  const MatValue* field(const std::string& structure, const std::string& field) const;

  // Every number of a field, in storage order (singleton dimensions do not matter); empty when
  // the field is missing.
  std::vector<double> numbers(const std::string& structure, const std::string& field) const;
  // The first number of a field; `fallback` when missing or empty.
  double scalar(const std::string& structure, const std::string& field, double fallback) const;
  std::string text(const std::string& structure, const std::string& field) const;
  // An n x k field (one row per ensemble) as k x n.
  ArrayD ensemble_columns(const std::string& structure, const std::string& field, std::size_t n,
                          std::size_t k) const;
  // A cells x 4 x n field as 4 x cells x n (empty when missing or of another size).
  ArrayD beam_cell_ensemble(const std::string& structure, const std::string& field,
                            std::size_t cells, std::size_t n) const;
  // An n x samples field as n x samples; a per-ensemble field as n x 1.
  ArrayD ensemble_samples(const std::string& structure, const std::string& field,
                          std::size_t n) const;

  // A required field; throws naming the file and the field when it is missing.
  const MatValue& require(const std::string& structure, const std::string& field) const;

 private:
  void convert_units();
};

// What a MAT file holds: "Vadora" (a measurement saved by this program), "Nortek" (its "System"
// names the instrument model) or "SonTek" (any other MAT file, to be read as a RiverSurveyor
// transect). Throws MatFileError when the file cannot be read as a MAT file.
std::string mat_file_source(const std::filesystem::path& file);

}  // namespace vadora
