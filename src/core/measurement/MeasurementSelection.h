#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "measurement/Measurement.h"
#include "settings/vocabulary.h"

namespace vadora {

// What a user named as one measurement: a WinRiver II measurement file, RiverSurveyor transect
// files (or the folder holding them) or a saved measurement, or a reason it is none of these.
struct MeasurementSelection {
  std::string source;  // "TRDI", "Vadora", "SonTek" or "Nortek"; empty when refused
  std::vector<std::filesystem::path> files;
  std::string shown;  // the name as given, for messages
  std::string error;  // why the selection was refused ("NAME: reason")
  bool riversurveyor() const { return source == source::kSonTek || source == source::kNortek; }
};

// One rule for the window, the command line and the Python module. A folder stands for its
// RiverSurveyor transect files. One file: ".mmt" is a WinRiver II measurement; an empty file is
// refused ("Selected file is empty."); any other is read as a MATLAB file whose contents say
// whether it is a saved measurement or SonTek or Nortek transects (throws MatFileError or
// FileError when it cannot be read as one). Several files: an ".mmt" among them is refused; the
// first ".mat" decides, a saved measurement is refused, and so is any file that is not ".mat".
MeasurementSelection classify_selection(const std::vector<std::filesystem::path>& names);

// Loads the selection (which must not be refused) with `proc_type` "Vadora", "Original" or "None".
Measurement open_selection(const MeasurementSelection& selection, const std::string& proc_type,
                           const Measurement::LoadOptions& options = {});

}  // namespace vadora
