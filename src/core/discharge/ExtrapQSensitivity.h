#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class TransectData;
class SelectFit;

// How much the measured discharge depends on the extrapolation law: the mean total of the checked
// transects under six standard combinations of top method, bottom method and exponent (and the
// user's own when the fit is manual), each as a percent difference from the discharge of the
// selected fit.
class ExtrapQSensitivity {
 public:
  double pp_exp = kNaN, ns_exp = kNaN;  // optimised power and no-slip exponents of the composite
  double q_pp_mean = kNaN, q_pp_opt_mean = kNaN, q_cns_mean = kNaN, q_cns_opt_mean = kNaN,
         q_3p_ns_mean = kNaN, q_3p_ns_opt_mean = kNaN;
  double q_pp_per_diff = kNaN, q_pp_opt_per_diff = kNaN, q_cns_per_diff = kNaN,
         q_cns_opt_per_diff = kNaN, q_3p_ns_per_diff = kNaN, q_3p_ns_opt_per_diff = kNaN;
  std::optional<std::string> man_top, man_bot;
  std::optional<double> man_exp;
  double q_man_mean = kNaN, q_man_per_diff = kNaN;
  // Per checked transect, in transect order: total, top and bottom discharge.
  std::vector<double> q_pp_list, q_pp_opt_list, q_cns_list, q_cns_opt_list, q_3p_ns_list,
      q_3p_ns_opt_list;
  std::vector<double> q_top_pp_list, q_top_pp_opt_list, q_top_cns_list, q_top_cns_opt_list,
      q_top_3p_ns_list, q_top_3p_ns_opt_list;
  std::vector<double> q_bot_pp_list, q_bot_pp_opt_list, q_bot_cns_list, q_bot_cns_opt_list,
      q_bot_3p_ns_list, q_bot_3p_ns_opt_list;

  // `sel_fit` ends with the composite fit.
  void populate_data(const std::vector<TransectData>& transects,
                     const std::vector<SelectFit>& sel_fit);
  // The reference (the manual combination, or the automatic selection's) and the differences.
  // Without transects a manual reference keeps the stored mean.
  void compute_percent_diff(const std::vector<SelectFit>& sel_fit,
                            const std::vector<TransectData>* transects = nullptr);

  // One combination by name ("pp", "pp_opt", "cns", "cns_opt", "3p_ns", "3p_ns_opt").
  struct Combination {
    const char* name;
    const char* top;
    const char* bot;
    bool optimised;  // exponent: the optimised one of its law, else 0.1667
  };
  static const Combination kCombinations[6];
};

}  // namespace vadora
