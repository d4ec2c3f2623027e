#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "io/MatValue.h"
#include "io/PreMeasurement.h"
#include "qa/QAData.h"
#include "settings/ProcessingSettings.h"
#include "transect/TransectData.h"
#include "uncertainty/Oursin.h"
#include "uncertainty/Uncertainty.h"

namespace vadora {

class MMTtrdi;

// How a measurement is loaded.
struct MeasurementLoadOptions {
  bool checked = false;  // only the transects checked in the measurement file
  bool run_oursin = false;
  std::uint64_t oursin_seed = BayesCov::kDefaultSeed;  // the Bayesian sampler's generator
  bool use_weighted = false;  // discharge-weighted medians for extrapolation
  bool use_measurement_thresholds = false;
  bool use_ping_type = true;
  bool export_xs = true;
};

// One discharge measurement: its transects, pre-measurement and moving-bed tests, processing
// settings, results (discharge, extrapolation analysis, uncertainty, quality assessment),
// comments and rating.
class Measurement {
 public:
  using LoadOptions = MeasurementLoadOptions;

  Measurement() = default;
  // Loads a measurement. `source` "TRDI": `in_file` is a WinRiver II measurement file; "Vadora":
  // a measurement saved by this program; any other source throws std::invalid_argument.
  // `proc_type`: "Vadora" applies the default processing (a saved measurement: its own settings
  // with today's algorithms), "Original" keeps the processing recorded in the file and only
  // computes discharge, "None" processes without filters or interpolation (a saved measurement:
  // everything exactly as saved). Throws FileError, MmtError or MatFileError for an unreadable
  // file.
  Measurement(const std::filesystem::path& in_file, const std::string& source,
              const std::string& proc_type = "Vadora", const LoadOptions& options = {});
  // RiverSurveyor transect files (`source` "SonTek" or "Nortek"), in the given order, with the
  // compass calibrations, system tests and moving-bed tests of their folder. Throws CoordError for
  // a transect recorded in beam or instrument coordinates and MatFileError for a file that is not
  // a RiverSurveyor transect.
  Measurement(const std::vector<std::filesystem::path>& in_files, const std::string& source,
              const std::string& proc_type = "Vadora", const LoadOptions& options = {});
  // A saved measurement from its decoded "meas_struct".
  Measurement(const MatValue& meas_struct, const std::string& proc_type,
              const LoadOptions& options = {});

  std::string station_name;
  std::string station_number;
  std::vector<TransectData> transects;
  std::vector<MovingBedTests> mb_tests;
  std::vector<PreMeasurement> system_tst, compass_cal, compass_eval;
  std::optional<ComputeExtrap> extrap_fit;
  std::string processing;
  std::vector<QComp> discharge;  // one per transect, same order
  std::optional<Uncertainty> uncertainty;
  std::optional<Oursin> oursin;                        // when run_oursin
  std::optional<ProcessingSettings> initial_settings;  // as found in the data
  std::optional<QAData> qa;
  std::string user_rating = "Not Rated";
  std::vector<std::string> comments;
  // Independent (user) and ADCP check temperatures and their values as loaded, degrees C.
  struct ExtTempChk {
    double user = kNaN;
    std::string units = "C";
    double adcp = kNaN, user_orig = kNaN, adcp_orig = kNaN;
  } ext_temp_chk;
  std::vector<std::size_t> checked_transect_idx;
  bool run_oursin = false;
  std::uint64_t oursin_seed = BayesCov::kDefaultSeed;
  bool use_weighted = false;
  bool use_measurement_thresholds = false;
  bool use_ping_type = true;
  bool observed_no_moving_bed = false;
  bool export_xs = true;
  // Data files the measurement file refers to that gave no transect, with the reason.
  std::vector<AllocatedTransects::Skipped> skipped_files;
  // Entries of the measurement file (outside the transects) that could not be read, each naming
  // the value used instead.
  std::vector<std::string> load_notes;

  void load_trdi(const std::filesystem::path& mmt_file, bool checked = false);
  void load_sontek(const std::vector<std::filesystem::path>& fullnames);
  // Compass calibrations ("CompassCal"), system tests ("SystemTest") and moving-bed tests
  // ("Loop*.mat", "Smba*.mat") in the folder of RiverSurveyor transect files.
  void qaqc_sontek(const std::filesystem::path& folder);
  void sontek_moving_bed_tests(const std::filesystem::path& folder);
  // The RiverSurveyor transect files of a folder: every MAT file except moving-bed tests, in
  // name order.
  static std::vector<std::filesystem::path> sontek_transect_files(
      const std::filesystem::path& folder);
  // Time stamp of a compass calibration file of a RiverSurveyor measurement.
  static std::string compass_cal_time_stamp(const std::string& file_name);
  // Fills the measurement from the "meas_struct" of a saved file. Throws when required parts
  // are missing.
  void load_vadora_mat(const MatValue& meas_struct);
  // The "meas_struct" of a saved measurement file; throws MatFileError naming the file when it
  // has none.
  static MatValue read_saved_file(const std::filesystem::path& file);

  // The XML summary of the measurement for archives and browsers; `file_stem` is the summary's
  // file name without its extension. xml_output writes it to `file_name` (through a temporary
  // file renamed into place).
  std::string xml_summary(const std::string& version, const std::string& file_stem) const;
  void xml_output(const std::string& version, const std::filesystem::path& file_name) const;
  // The moving-bed tests of a WinRiver II measurement (read by allocate_measurement), each
  // processed as recorded.
  void load_trdi_moving_bed_tests(const MMTtrdi& mmt, AllocatedTransects loaded);
  // Default, recorded or no processing of a freshly loaded raw measurement, then uncertainty and
  // quality assessment.
  void process_loaded(const std::string& proc_type);

 private:
  Measurement(const LoadOptions& options, const std::string& proc_type);

 public:
  // --- Settings and reprocessing ---
  // The settings as found in the data.
  ProcessingSettings current_settings() const;
  // The default processing; `check_user_excluded_dist` keeps an excluded distance the data carry.
  ProcessingSettings vadora_default_settings(bool check_user_excluded_dist = false,
                                             bool use_weighted = false) const;
  ProcessingSettings no_filter_interp_settings() const;
  // Reprocesses everything with the settings, in a fixed order, and recomputes discharge,
  // uncertainty and quality assessment. With `force_abba` (the rule) both water-track
  // interpolations become "abba", in the table too; missing extrapolation keys are filled in.
  void apply_settings(ProcessingSettings& settings, bool force_abba = true);
  // The measurement-wide filter thresholds (from the checked transects), stored in every transect.
  void create_filter_composites();
  // Automatic or manual extrapolation for every transect.
  void change_extrapolation(const std::string& method, std::optional<std::string> top = {},
                            std::optional<std::string> bot = {}, std::optional<double> exp = {},
                            std::optional<std::array<double, 2>> extents = {},
                            std::optional<double> threshold = {}, bool compute_q = true,
                            bool use_weighted = false);

  void compute_discharge();
  // New classic uncertainty (keeping the user's values), then a new quality assessment.
  // The classic uncertainty, the Oursin model when `run_oursin` (keeping the user's advanced
  // settings and component values), then the quality assessment.
  void compute_uncertainty();
  void compute_oursin();
  Oursin::Input oursin_input() const;
  void update_qa();
  // What the quality assessment reads.
  QAData::Input qa_input() const;

  // Sets `checked` for exactly the listed transects and reprocesses.
  void selected_transects_changed(const std::vector<std::size_t>& selected);
  // Changes applied to one transect (index) or all, then reprocessed.
  void change_sos(std::optional<std::size_t> transect_idx, const std::string& parameter,
                  std::optional<double> salinity = std::nullopt,
                  std::optional<double> temperature = std::nullopt,
                  const std::string& selected = "", std::optional<double> speed = std::nullopt);
  void change_magvar(double magvar, std::optional<std::size_t> transect_idx = std::nullopt);
  void change_h_offset(double h_offset, std::optional<std::size_t> transect_idx = std::nullopt);
  void change_h_source(const std::string& h_source,
                       std::optional<std::size_t> transect_idx = std::nullopt);
  void change_draft(double draft, std::optional<std::size_t> transect_idx = std::nullopt);

  static std::vector<std::size_t> checked_transects(const Measurement& meas);
  static bool h_external_valid(const Measurement& meas);
  // Sum of the durations of the checked transects, s.
  static double measurement_duration(const Measurement& meas);

  // --- Summaries ---
  // Means over the checked transects of total, uncorrected, top, middle, bottom, left, right,
  // interpolated-cell and interpolated-ensemble discharge, m^3/s.
  static std::map<std::string, double> mean_discharges(const Measurement& meas);
  // Per transect and (last entry) for the measurement: width, area, speeds, depths, directions;
  // the coefficients of variation of width and area for the measurement only.
  static std::map<std::string, std::vector<double>> compute_measurement_properties(
      const Measurement& meas);
  // (values, times) over the ensembles of the checked transects: for "Temperature" the internal
  // temperature of each ensemble, degrees C; times in s since 1970.
  static std::pair<std::vector<double>, std::vector<double>> compute_time_series(
      const Measurement& meas, const std::string& variable = "");
  // Equal-discharge-increment stations of one transect for percentages strictly between 0 and
  // 100 (sorted ascending in place); a percentage that no ensemble reaches gives no station.
  struct EdiStation {
    double percent, target_q, actual_q, distance_m, depth_m, velocity_mps;
    double lat_deg = kNaN, lon_deg = kNaN;  // NaN without GGA positions
  };
  static std::vector<EdiStation> compute_edi(const Measurement& meas, std::size_t selected_idx,
                                             std::vector<double>& percents);

 private:
  std::string nav_ref_code() const;  // "BT", "GGA" or "VTG" of the first transect's reference
};

}  // namespace vadora
