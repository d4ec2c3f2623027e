#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "settings/ProcessingSettings.h"

namespace vadora {

class TransectData;
class QComp;
class MovingBedTests;
class PreMeasurement;
class ComputeExtrap;

// How serious a quality message is. The saved files hold the integer.
enum class Severity : int {
  warning = 1,
  caution = 2,
  setting = 3,  // a setting differs from its default
};

// The part of the measurement a quality message is about. The saved files hold the integer.
enum class QAModule : int {
  transects = 0,
  site = 2,
  system_test = 3,
  compass = 4,      // compass, pitch and roll
  temperature = 5,  // temperature and speed of sound
  moving_bed = 6,
  bt_interpolation = 7,
  boat = 8,     // GPS and bottom-track settings
  depths = 10,  // depths and edge settings
  water = 11,
  extrapolation = 12,
  edges = 13,
};

// One quality message: its text, how serious it is and the part it is about.
struct QAMessage {
  std::string text;
  Severity severity = Severity::caution;
  QAModule module = QAModule::transects;
  friend bool operator==(const QAMessage&, const QAMessage&) = default;
};

// A category's result: "good", "caution", "warning", "inactive" (nothing to check) or "default"
// (compass checks not required and no compass data).
struct QACategory {
  std::string status = "good";
  std::vector<QAMessage> messages;
  void add(std::string text, Severity severity, QAModule module) {
    messages.push_back({std::move(text), severity, module});
  }
};

// Discharge in interpolated data per transect (1-D, depths) or per transect and filter row (2-D,
// boat and water velocity), with the flags of the 3/5 % (one run) and 10/25 % (all) thresholds.
struct InterpolationQA : QACategory {
  ArrayD q_total, q_max_run;
  ArrayB q_total_caution, q_total_warning, q_max_run_caution, q_max_run_warning;
  std::vector<bool> all_invalid;
  void reset(std::vector<std::size_t> shape);
};

// Evaluates a processed measurement against fixed rules: per category a status and messages, and
// per review tab whether the user changed a setting from its default.
class QAData {
 public:
  // What the assessment reads of a measurement.
  struct Input {
    const std::vector<TransectData>* transects = nullptr;
    const std::vector<QComp>* discharge = nullptr;  // one per transect
    const std::vector<MovingBedTests>* mb_tests = nullptr;
    const std::vector<PreMeasurement>* system_tst = nullptr;
    const std::vector<PreMeasurement>* compass_cal = nullptr;
    const std::vector<PreMeasurement>* compass_eval = nullptr;
    const ComputeExtrap* extrap_fit = nullptr;
    std::optional<std::string> station_name, station_number;
    // Independent (user) and ADCP check temperatures, degrees C, and their values as loaded.
    double ext_temp_user = kNaN, ext_temp_adcp = kNaN, ext_temp_user_orig = kNaN,
           ext_temp_adcp_orig = kNaN;
    bool observed_no_moving_bed = false;
    bool use_weighted = false;
    ProcessingSettings current, defaults;
    // Referenced data files that could not be loaded, and why.
    std::vector<std::pair<std::string, std::string>> skipped_files;
    // Entries of the measurement file that could not be read, and the values used.
    const std::vector<std::string>* load_notes = nullptr;
  };

  double q_run_threshold_caution = 3, q_run_threshold_warning = 5;
  double q_total_threshold_caution = 10, q_total_threshold_warning = 25;

  struct Transects : QACategory {
    int recip = 0, sign = 0, duration = 0, number = 0, uncertainty = 0;
  } transects;
  QACategory system_tst;
  struct Compass : QACategory {
    std::string status1 = "good", status2 = "good";
    int magvar = 0;
    std::optional<int> align;
    std::vector<std::size_t> magvar_idx, mag_error_idx, pitch_mean_warning_idx,
        pitch_mean_caution_idx, pitch_std_caution_idx, roll_mean_warning_idx, roll_mean_caution_idx,
        roll_std_caution_idx;
  } compass;
  QACategory temperature;
  struct MovingBed : QACategory {
    int code = 0;  // 0 not decided, 1 good, 2 caution, 3 warning
  } movingbed;
  struct User : QACategory {
    bool sta_name = false, sta_number = false;
  } user;
  struct Depths : InterpolationQA {
    int draft = 0;  // 0 consistent, 1 inconsistent, 2 too shallow
  } depths;
  QACategory boat;
  InterpolationQA bt_vel, gga_vel, vtg_vel, w_vel;
  QACategory extrapolation;
  struct Edges : QACategory {
    int left_q = 0, right_q = 0, left_sign = 0, right_sign = 0, left_zero = 0, right_zero = 0,
        left_type = 0, right_type = 0;
    std::vector<std::size_t> left_q_idx, right_q_idx, left_dist_moved_idx, right_dist_moved_idx,
        invalid_transect_left_idx, invalid_transect_right_idx, left_zero_idx, right_zero_idx;
  } edges;
  // Per review tab ("tab_compass", "tab_tempsal", "tab_mbt", "tab_bt", "tab_gps", "tab_depth",
  // "tab_wt", "tab_extrap", "tab_edges"): "Default" or "Custom".
  std::map<std::string, std::string> settings_dict;

  QAData();
  // Runs every check in order.
  explicit QAData(const Input& in);

  void transects_qa(const Input& in);
  void system_tst_qa(const Input& in);
  void compass_qa(const Input& in);
  void temperature_qa(const Input& in);
  void moving_bed_qa(const Input& in);
  void user_qa(const Input& in);
  void depths_qa(const Input& in);
  void boat_qa(const Input& in);
  void water_qa(const Input& in);
  void extrapolation_qa(const Input& in);
  void edges_qa(const Input& in);
  void check_bt_setting(const Input& in);
  void check_wt_settings(const Input& in);
  void check_depth_settings(const Input& in);
  void check_gps_settings(const Input& in);
  void check_edge_settings(const Input& in);
  void check_extrap_settings(const Input& in);
  void check_tempsal_settings(const Input& in);
  void check_mbt_settings(const Input& in);
  void check_compass_settings(const Input& in);

  // The GPS status a tab shows: the worse of the GGA and VTG results (a warning of either ranks
  // above a caution of the other).
  std::string gps_status() const;

  // Interpolated discharge of the invalid ensembles: (all of them, the largest single run when
  // there are at least two runs (else 0), the number of invalid ensembles). `valid` and
  // `discharge` cover the in-transect ensembles.
  struct Invalid {
    double q_total = 0.0, q_max_run = 0.0;
    std::size_t count = 0;
  };
  static Invalid invalid_qa(const std::vector<bool>& valid, const QComp& discharge);
  // Boat movement during the right-edge and left-edge ensembles, and the distance made good of
  // the transect, m.
  struct EdgeMovement {
    double right_m = kNaN, left_m = kNaN, dmg_m = kNaN;
  };
  static EdgeMovement edge_distance_moved(const TransectData& transect);

  // The tooltip of a flagged table cell (column < 0: a one-dimensional table).
  std::string q_qa_message(const InterpolationQA& table, int column, std::size_t transect) const;
};

// A status of higher rank: "warning" > "caution" > "good" > others.
int status_rank(const std::string& status);

}  // namespace vadora
