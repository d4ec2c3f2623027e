#pragma once

#include <array>
#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class TransectData;

// The measured velocity profiles of a transect (or of the checked transects together) made
// dimensionless for the choice of an extrapolation law: every valid cell at its relative depth
// (cell depth / ensemble depth: 0 at the surface, 1 at the bed) with its unit discharge (or
// velocity) relative to the mean of its ensemble, and the medians and quartiles of these values in
// 20 layers of 5 % of the depth.
class NormData {
 public:
  static constexpr std::size_t kLayers = 20;

  std::string file_name;         // "Measurement" for the composite
  ArrayD cell_depth_normalized;  // cells x ensembles
  ArrayD unit_normalized;        // cells x ensembles
  // Per layer (0 next to the surface); NaN for a layer without points.
  std::vector<double> unit_normalized_med, unit_normalized_no, unit_normalized_z,
      unit_normalized_25, unit_normalized_75;
  std::string data_type = "q";                    // "q" unit discharge or "v" velocity
  std::array<double, 2> data_extent{0.0, 100.0};  // percent of cumulative discharge used
  std::vector<std::size_t> valid_data;            // valid layers, ascending
  ArrayD weights;                                 // cells x ensembles
  bool use_weighted = true, use_q = false, sub_from_left = false;

  // Normalises the in-transect ensembles of a transect. `extent` limits them to those whose
  // cumulative discharge (use_q) or cumulative unit value lies strictly between the two
  // percentages of the total, counted from the left bank with `sub_from_left`.
  void populate_data(const TransectData& transect, const std::string& data_type, double threshold,
                     std::array<double, 2> extent = {0.0, 100.0}, bool use_weighted = true,
                     bool sub_from_left = true, bool use_q = true);
  // Layer statistics; a layer is valid when it holds more points than `threshold` percent of the
  // median count of the non-empty layers.
  void compute_stats(double threshold);
  // The checked transects' points side by side; each transect's weights sum to 1, so each weighs
  // the same whatever its number of ensembles.
  void create_composite(const std::vector<TransectData>& transects,
                        const std::vector<NormData>& norm_data, double threshold);

  // Quantiles of values with weights: sorted ascending, each value sits at (cumulative weight up to
  // and including it - half its weight) / total weight; linear between those positions, the first
  // value below the first and the last above the last.
  static std::vector<double> weighted_quantile(const std::vector<double>& values,
                                               const std::vector<double>& quantiles,
                                               const std::vector<double>& weights);
};

}  // namespace vadora
