#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discharge/ExtrapQSensitivity.h"
#include "discharge/NormData.h"
#include "discharge/SelectFit.h"

namespace vadora {

class TransectData;

// The extrapolation analysis of a measurement: the normalised profile of every transect and of
// the checked transects together (last), the law selected for each, and how much the discharge
// depends on that choice. The composite's selection is the one the measurement applies.
class ComputeExtrap {
 public:
  double threshold = 20.0;                       // percent of the median layer count
  std::array<double, 2> subsection{0.0, 100.0};  // percent of cumulative discharge
  std::string fit_method = "Automatic";          // or "Manual"
  std::vector<NormData> norm_data;               // transects in order, then the composite
  std::vector<SelectFit> sel_fit;                // same order
  std::optional<ExtrapQSensitivity> q_sensitivity;
  std::vector<std::string> messages;  // advice on the current fit
  bool use_weighted = false, use_q = true, sub_from_left = true;
  // Manual laws the user chose on single transects (by transect index). They are for review:
  // each stays with its transect through every new analysis, while the measurement applies the
  // composite's law (`fit_method`).
  struct ManualLaw {
    std::string top_method, bot_method;
    double exponent = 0.1667;
  };
  std::map<std::size_t, ManualLaw> transect_manual;

  void populate_data(const std::vector<TransectData>& transects, bool compute_sensitivity = true,
                     bool use_weighted = false, bool use_q = true, bool sub_from_left = true);
  // Rebuilds the profiles and the fits. Without `use_weighted`, the composite's weighting of the
  // previous run is kept.
  void process_profiles(const std::vector<TransectData>& transects, const std::string& data_type,
                        std::optional<bool> use_weighted = std::nullopt, bool use_q = true,
                        bool sub_from_left = true);
  // The fit of entry `idx`: a transect's (kept with it, see `transect_manual`) or, for the last
  // entry, the measurement's.
  void change_fit_method(const std::vector<TransectData>& transects, const std::string& new_method,
                         std::size_t idx, std::optional<std::string> top = std::nullopt,
                         std::optional<std::string> bot = std::nullopt,
                         std::optional<double> exponent = std::nullopt,
                         bool compute_sensitivity = true);
  void change_threshold(const std::vector<TransectData>& transects, const std::string& data_type,
                        double threshold);
  void change_extents(const std::vector<TransectData>& transects, const std::string& data_type,
                      std::array<double, 2> extents, bool use_q, bool sub_from_left);
  void change_data_type(const std::vector<TransectData>& transects, const std::string& data_type);
  void change_data_auto(const std::vector<TransectData>& transects);
  void update_q_sensitivity(const std::vector<TransectData>& transects);
};

}  // namespace vadora
