#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "numeric/Array.h"
#include "transect/TransectData.h"
#include "uncertainty/BayesCov.h"

namespace vadora {

// A table of numbers with named columns (one row per checked transect, or one for the
// measurement).
struct OursinTable {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;

  OursinTable() = default;
  explicit OursinTable(std::vector<std::string> cols) : columns(std::move(cols)) {}
  std::size_t column(const std::string& name) const;
  double at(std::size_t row, const std::string& name) const;
  std::vector<double> column_values(const std::string& name) const;
};

// The detailed uncertainty model: for every checked transect twelve relative standard
// uncertainties (fractions of the transect discharge) from the data, from empirical laws and from
// discharges recomputed under other plausible processing choices; the Bayesian coefficient of
// variation between transects; combined into per-transect and measurement totals and the share
// of each component. Every component and advanced parameter can be set by the user; a second set
// of results uses the user's values.
class Oursin {
 public:
  // What the model reads of a measurement.
  struct Input {
    const std::vector<TransectData>* transects = nullptr;
    const std::vector<QComp>* discharge = nullptr;  // one per transect
    const ComputeExtrap* extrap_fit = nullptr;
    const std::vector<MovingBedTests>* mb_tests = nullptr;
    bool observed_no_moving_bed = false;
    std::vector<std::size_t> checked;                     // indices of the checked transects
    std::vector<double> boat_speed_mps, water_speed_mps;  // mean per transect (all transects)
  };

  // Advanced parameters (NaN: computed from the data, or not set by the user).
  std::map<std::string, double> default_advanced_settings, user_advanced_settings;
  // User component values, percent at one standard deviation (NaN until set).
  std::map<std::string, double> user_specified_u;

  // Per checked transect, fractions.
  std::vector<double> u_syst_list, u_compass_list, u_movbed_list, u_ens_list, u_meas_list,
      u_top_list, u_bot_list, u_left_list, u_right_list, u_invalid_boat_list, u_invalid_depth_list,
      u_invalid_water_list;
  std::vector<double> u_syst_mean_user_list, u_compass_user_list, u_movbed_user_list,
      u_meas_mean_user_list, u_ens_user_list, u_top_mean_user_list, u_bot_mean_user_list,
      u_left_mean_user_list, u_right_mean_user_list, u_invalid_boat_user_list,
      u_invalid_depth_user_list, u_invalid_water_user_list;

  std::vector<std::size_t> checked_idx;
  // Checked transects (indices into the measurement's transects) whose navigation reference has
  // no boat-velocity error estimate (GPS reference without GPS data or a user value): their
  // measured-area component leaves the boat error out.
  std::vector<std::size_t> boat_error_unknown;
  std::size_t nb_transects = 0;
  std::vector<std::string> bot_meth;
  std::vector<double> exp_95ic_min, exp_95ic_max, pp_exp, ns_exp;
  double cov_68 = kNaN;
  std::uint64_t seed = BayesCov::kDefaultSeed;
  bool parallel = true;  // run the independent simulation families on their own threads

  // Simulations (m^3/s, one row per checked transect).
  OursinTable sim_original, sim_extrap_pp_16, sim_extrap_pp_opt, sim_extrap_pp_min,
      sim_extrap_pp_max, sim_extrap_cns_16, sim_extrap_cns_opt, sim_extrap_cns_min,
      sim_extrap_cns_max, sim_extrap_3pns_16, sim_extrap_3pns_opt, sim_edge_min, sim_edge_max,
      sim_draft_min, sim_draft_max, sim_cells_trdi, sim_cells_above, sim_cells_below,
      sim_cells_before, sim_cells_after, sim_shallow, sim_depth_hold, sim_depth_next, sim_boat_hold,
      sim_boat_next;
  double exp_pp_min = kNaN, exp_pp_max = kNaN, exp_ns_min = kNaN, exp_ns_max = kNaN;
  std::vector<double> d_right_error_min, d_left_error_min, d_right_error_max, d_left_error_max,
      draft_error_list;

  // Results (percent, except contributions: fractions of variance).
  OursinTable u, u_user, u_measurement, u_measurement_user, u_contribution, u_contribution_user,
      u_contribution_measurement, u_contribution_measurement_user, u_contribution_meas;

  Oursin();

  // Runs the whole model. The optional arguments carry the user's advanced settings and the
  // previous user results over a reprocessing.
  void compute_oursin(const Input& in, const std::map<std::string, double>* user_advanced = nullptr,
                      const OursinTable* u_measurement_user_in = nullptr);

  struct Combined {
    OursinTable u, u_measurement, u_contribution, u_contribution_measurement;
  };
  static Combined compute_combined_uncertainty(const std::vector<std::vector<double>>& components,
                                               double cov_68);

  // The column names of the result tables.
  static const std::vector<std::string>& result_columns();  // ... total, total_95
  static const std::vector<std::string>& component_keys();  // the twelve user keys, in order

  // Exponent extremes (used by the simulations, exposed for tests).
  struct Extremes {
    double min = kNaN, max = kNaN;
    bool skip = false;
  };
  Extremes compute_pp_max_min(double sensitivity_pp_exp) const;
  Extremes compute_ns_max_min(double sensitivity_ns_exp) const;
  // Total, top and bottom of each checked transect with the given laws at the two extreme
  // exponents: (at the minimum, at the maximum).
  std::pair<OursinTable, OursinTable> exponent_extremes(const Input& in, const char* top,
                                                        const char* bot, const Extremes& x) const;
  // The bounds a user value of `key` replaces when set.
  double user_or(const std::string& key, double computed) const;

  // Components from the data.
  void data_prep(const Input& in);
  void compute_measurement_cov(const Input& in);
  void uncertainty_system();
  void uncertainty_moving_bed(const Input& in);
  void uncertainty_compass(const Input& in);
  void uncertainty_measured_discharge(const Input& in);
  void uncertainty_number_ensembles(const Input& in);
  // Components from the simulations (rectangular law over the listed results).
  void run_simulations(const Input& in);
  void uncertainty_from_simulations();
  // Both combinations: with the computed lists and with the user's values where set.
  void combine();

 private:
  void sim_orig(const Input& in);
  void sim_pp_min_max_opt(const Input& in);
  void sim_cns_min_max_opt(const Input& in);
  void sim_edge_min_max(const Input& in);
  void sim_draft_max_min(const Input& in);
  void sim_invalid_cells(const Input& in);
  void sim_shallow_ens(const Input& in);
  void sim_invalid_depth(const Input& in);
  void sim_invalid_boat_velocity(const Input& in);
};

}  // namespace vadora
