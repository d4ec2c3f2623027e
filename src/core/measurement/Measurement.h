#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "io/PreMeasurement.h"
#include "transect/TransectData.h"

namespace vadora {

class MMTtrdi;

// One discharge measurement: its transects, pre-measurement tests, comments and results.
class Measurement {
 public:
  Measurement() = default;
  // Loads a measurement. `source` "TRDI": `in_file` is a WinRiver II measurement file; any other
  // source throws std::invalid_argument.
  // `proc_type` "Original" keeps the processing recorded in the file and computes discharge;
  // "None" computes discharge without filters or interpolation. With `checked`, only the
  // transects checked in the file are loaded. Throws MmtError for an unreadable measurement file.
  Measurement(const std::filesystem::path& in_file, const std::string& source,
              const std::string& proc_type = "Original", bool checked = false);

  std::string station_name;
  std::string station_number;
  std::vector<TransectData> transects;
  std::vector<QComp> discharge;  // one per transect, same order
  std::vector<MovingBedTests> mb_tests;
  std::optional<ComputeExtrap> extrap_fit;
  std::vector<PreMeasurement> system_tst, compass_cal, compass_eval;
  std::string processing;
  std::vector<std::string> comments;
  std::vector<std::size_t> checked_transect_idx;
  // Data files the measurement file refers to that gave no transect, with the reason.
  std::vector<AllocatedTransects::Skipped> skipped_files;
  double ext_temp_chk_user = kNaN;  // user water temperature, C
  bool run_oursin = false;
  bool use_weighted = false;
  bool export_xs = true;

  void load_trdi(const std::filesystem::path& mmt_file, bool checked = false);
  // The moving-bed tests of a WinRiver II measurement, each processed as recorded.
  void load_trdi_moving_bed_tests(const MMTtrdi& mmt);
  void compute_discharge();
  // Sets `checked` for exactly the listed transects and recomputes.
  void selected_transects_changed(const std::vector<std::size_t>& selected);
  // Changes applied to one transect (index) or all, then discharge recomputed.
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
  // Sum of the durations of the checked transects, s.
  static double measurement_duration(const Measurement& meas);

 private:
  void apply_no_filter_processing();
  void reprocess();
};

}  // namespace vadora
