#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "measurement/Measurement.h"

namespace vadora {

// What a user named as one measurement: a WinRiver II measurement file, RiverSurveyor transect
// files (or the folder holding them) or a saved measurement, or a reason it is none of these.
struct MeasurementSelection {
  std::string source;  // "TRDI", "Vadora", "SonTek" or "Nortek"; empty when refused
  std::vector<std::filesystem::path> files;
  std::string shown;  // the name as given, for messages
  std::string error;  // why the selection was refused ("NAME: reason")
  bool riversurveyor() const { return source == "SonTek" || source == "Nortek"; }
};

// A folder stands for its RiverSurveyor transect files; one file that is not MATLAB is taken as a
// WinRiver II measurement (its reader says when it is not one); MATLAB files are RiverSurveyor
// transects or one saved measurement, as their contents say. Several files must all be
// RiverSurveyor transects.
MeasurementSelection classify_selection(const std::vector<std::filesystem::path>& names);

// Loads the selection (which must not be refused) with `proc_type` "Vadora", "Original" or "None".
Measurement open_selection(const MeasurementSelection& selection, const std::string& proc_type,
                           const Measurement::LoadOptions& options = {});

}  // namespace vadora
