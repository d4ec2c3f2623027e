#pragma once

#include <filesystem>
#include <string>

#include "measurement/Measurement.h"

namespace vadora {

// The ship tracks of the checked transects as a KML 2.2 document (opened): one line-string
// placemark per transect with GGA positions, named by its file name without the extension,
// longitude before latitude.
std::string ship_track_kml(const Measurement& meas);
// Writes it through a temporary file renamed into place.
void write_ship_track_kml(const Measurement& meas, const std::filesystem::path& file);
// The KML file name of an export made now: "YYYYMMDD_HHMMSS_Vadora.kml" in local time.
std::string kml_file_name();

// Copies the summary style sheet for the display units ("VadoraStylesheet_si.xsl" or
// "VadoraStylesheet_english.xsl" from `data_folder`) beside a saved summary as
// "VadoraStylesheet.xsl", keeping its time stamp and replacing an existing one. Throws
// FileError when the sheet is missing or cannot be written.
void copy_stylesheet(const std::filesystem::path& data_folder, bool si_units,
                     const std::filesystem::path& target_folder);

}  // namespace vadora
