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
// One CSV row per in-transect ensemble of every checked transect, then one row per edge, in SI
// units: transect, ensemble (1-based in its file), time by the instrument's clock (ISO 8601),
// GGA latitude and longitude (empty without GPS, never zero), track x and y and distance made good
// from the first in-transect ensemble (navigation reference), depth, boat and depth-averaged water
// velocity east and north (water referenced to the navigation reference), the ensemble's top,
// middle and bottom discharge, their sum and the running sum, and whether bottom track, water
// track and depth were valid. An edge row carries the edge's distance to the bank and discharge.
// The discharges are before the moving-bed correction; a transect's rows sum to its uncorrected
// total, and the `correction_factor` column gives the factor of its corrected total. The last
// column, `time_utc_gga`, is the UTC of the ensemble's GGA position (ISO 8601 with "Z"; empty
// without one).
std::string ensemble_csv(const Measurement& meas);

// The values of one row of those exports; an edge row holds only its discharge and distance.
struct EnsembleRow {
  std::string transect, ensemble;  // ensemble: "1", "2", ... or "left edge", "right edge"
  bool edge = false;
  double time = kNaN, latitude_deg = kNaN, longitude_deg = kNaN, track_x_m = kNaN, track_y_m = kNaN,
         dmg_m = kNaN, depth_m = kNaN, boat_east_mps = kNaN, boat_north_mps = kNaN,
         water_east_mps = kNaN, water_north_mps = kNaN, q_top = kNaN, q_middle = kNaN,
         q_bottom = kNaN, q = kNaN, q_cumulative = kNaN, edge_distance_m = kNaN,
         correction_factor = kNaN, time_utc = kNaN;
  bool valid_bt = false, valid_water = false, valid_depth = false;
};
std::vector<EnsembleRow> ensemble_rows(const Measurement& meas);

// A CSV cell (RFC 4180): quoted, its quotes doubled, when it holds a separator, quote or line
// break.
std::string csv_quote(const std::string& s);
// A text CSV cell: as csv_quote, and a text that a spreadsheet would run as a formula (=, +, -,
// @, tab, return first) is quoted with a leading apostrophe.
std::string csv_text(const std::string& s);

// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SS.ss" (no zone: the clock is the instrument's);
// empty for NaN.
std::string iso_time(double serial);

// The comment a save adds: "[STAMP, USER]: File Saved Q = " + the mean discharge of the checked
// transects (NaN ignored) times `q_factor`, "{:8.2f}", + " " + `q_label` without its enclosing
// brackets + " (Uncertainty: " + the classic 95 % uncertainty (user values applied) "{:4.1f}" +
// "%)".
std::string file_saved_comment(const Measurement& meas, const std::string& stamp,
                               const std::string& user, double q_factor,
                               const std::string& q_label);

// The UTC (seconds since 1970) of a GGA time of day (s past midnight, UTC) recorded with an
// ensemble the instrument stamped `instrument_time`: that time of day on the instrument clock's
// date, moved by a day where the two differ by more than 12 h (a crossing of midnight between the
// clocks). NaN when either is NaN.
double gga_utc_time(double instrument_time, double utc_seconds_of_day);

// The KML file name of an export made now: "YYYYMMDD_HHMMSS_Vadora.kml" in local time.
std::string kml_file_name();

// Copies the summary style sheet for the display units ("VadoraStylesheet_si.xsl" or
// "VadoraStylesheet_english.xsl" from `data_folder`) beside a saved summary as
// "VadoraStylesheet.xsl", keeping its time stamp and replacing an existing one. Throws
// FileError when the sheet is missing or cannot be written.
void copy_stylesheet(const std::filesystem::path& data_folder, bool si_units,
                     const std::filesystem::path& target_folder);

}  // namespace vadora
