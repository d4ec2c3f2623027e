#pragma once

#include <string>
#include <vector>

#include "numeric/Array.h"
#include "transect/TransectData.h"

namespace vadora {

// One moving-bed test: a loop (the boat crosses and comes back to its start; the apparent closure
// error of the bottom-track path is the bed's displacement) or a stationary test (the boat holds
// its position; the apparent upstream drift is the bed's). It classifies the bed as moving or not,
// rates the test, and compares bottom track with GPS when the test has GPS data.
class MovingBedTests {
 public:
  std::string type;  // "Loop" or "Stationary"
  TransectData transect;
  double duration_sec = kNaN;
  double percent_invalid_bt = kNaN;
  double compass_diff_deg = kNaN;  // loop: flow direction out minus back
  double flow_dir = kNaN;          // mean flow direction, azimuth, degrees
  double mb_dir = kNaN;            // closure (bed displacement) direction, azimuth, degrees
  double dist_us_m = kNaN;         // upstream distance, m
  double flow_spd_mps = kNaN;      // mean water speed corrected for the moving bed
  double mb_spd_mps = kNaN;
  double percent_mb = kNaN;  // moving-bed speed as percent of the flow speed
  std::string moving_bed;    // "Yes", "No" or "Unknown"
  bool user_valid = true;
  std::string test_quality;  // "Good", "Warnings" or "Errors"
  bool use_2_correct = false;
  bool selected = false;
  std::vector<std::string> messages;
  double near_bed_speed_mps = kNaN;  // stationary: mean near-bed water speed
  std::vector<double> stationary_us_track, stationary_cs_track;  // m, by ensemble
  std::vector<double> stationary_mb_vel;                         // running mean, m/s
  std::string ref = "BT";  // result set reported: "BT" or "GPS"
  double bt_percent_mb = kNaN, bt_dist_us_m = kNaN, bt_mb_dir = kNaN, bt_mb_spd_mps = kNaN,
         bt_flow_spd_mps = kNaN;
  double gps_percent_mb = kNaN, gps_dist_us_m = kNaN, gps_mb_dir = kNaN, gps_mb_spd_mps = kNaN,
         gps_flow_spd_mps = kNaN;

  // Stores the test transect (TRDI; the caller built it) and processes the test. Throws
  // std::invalid_argument for a type other than "Loop" or "Stationary".
  void populate_data(const std::string& source, TransectData test_transect,
                     const std::string& test_type);
  // Earth coordinates and bottom-track reference, then the loop or stationary computation.
  void process_mb_test(const std::string& source);

  // `ens_duration_sec` replaces the transect's durations (the expanded durations of a TRDI loop).
  void loop_test(const std::vector<double>* ens_duration_sec = nullptr,
                 const std::string& ref = "BT");
  void stationary_test(const std::string& ref = "BT");
  void compute_mb_gps();
  // Reports the "BT" or "GPS" result set and classifies the bed again from it.
  void change_ref(const std::string& new_ref);
  // The caller has applied the change to the test transect; directions follow it when the heading
  // in use is the internal (magnetic variation) or external (offset) one.
  void magvar_change(double magvar, double old_magvar);
  void h_offset_change(double h_offset, double old_h_offset);

  // Chooses the tests used for correction (`selected`, `use_2_correct`): the last usable loop
  // with flow above 0.25 m/s, else all usable stationary tests, else the last usable loop; none
  // unless the boat reference is "BT". A test is usable when the user accepts it and it is not
  // rated "Errors".
  static std::vector<MovingBedTests>& auto_use_2_correct(std::vector<MovingBedTests>& tests,
                                                         const std::string& boat_ref = "BT");
  // The same choice, returned rather than applied (one entry per test).
  struct Choice {
    bool selected = false;
    bool use_2_correct = false;
  };
  static std::vector<Choice> automatic_choice(const std::vector<MovingBedTests>& tests,
                                              const std::string& boat_ref = "BT");
  // Whether the tests' `selected` and `use_2_correct` are what the automatic choice gives for
  // their present ratings (false once the user has chosen by hand).
  static bool choice_is_automatic(const std::vector<MovingBedTests>& tests,
                                  const std::string& boat_ref = "BT");

  // Bottom-track durations of a TRDI loop: the time of ensembles without bottom track is carried
  // by the next ensemble that has it; those without get NaN.
  static std::vector<double> expanded_durations(const TransectData& transect);

  // Bottom track and GPS disagreeing (by more than 2 % of the flow, or on whether the bed moves)
  // is a warning; a test already rated "Errors" stays so.
  void gps_comparison();

 private:
  void report(const std::string& which);
  void classify_loop();
  void set_quality(const std::string& q);
};

}  // namespace vadora
