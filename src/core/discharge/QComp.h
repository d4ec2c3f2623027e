#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class TransectData;

// Discharge of one transect (m^3/s, positive downstream): the measured middle (every valid cell),
// the extrapolated top and bottom, the two edges, the part that lies in interpolated cells and
// ensembles, and the total with and without moving-bed correction.
class QComp {
 public:
  double top = 0.0, middle = 0.0, bottom = 0.0;
  ArrayD top_ens, middle_cells, middle_ens, bottom_ens;  // in-transect ensembles
  double left = 0.0, right = 0.0;
  std::vector<std::size_t> left_idx, right_idx;
  double total_uncorrected = 0.0, total = 0.0;
  double correction_factor = 1.0;
  double int_cells = 0.0, int_ens = 0.0;

  // Fills every field. Empty methods or an absent exponent take the transect's extrapolation
  // settings (the transect is not changed).
  void populate_data(const TransectData& transect, const std::string& top_method = "",
                     const std::string& bot_method = "",
                     std::optional<double> exponent = std::nullopt);

  // Cross product water x * boat y - water y * boat x (cells x ensembles) below the side-lobe
  // cutoff NaN; positive for flow downstream with the sign of the start edge.
  static ArrayD cross_product(const TransectData& transect);
  static ArrayD cross_product(const ArrayD& w_x, const ArrayD& w_y, const ArrayD& b_x,
                              const ArrayD& b_y, const std::string& start_edge);

  // Power-law coefficient whose integral over each cell matches the measured values in sum.
  static double power_coefficient(const std::vector<double>& x, const std::vector<double>& z,
                                  const std::vector<double>& size, double exponent);

  // Runs of two or more consecutive equal values, as index lists.
  static std::vector<std::vector<std::size_t>> group_consecutives(
      const std::vector<double>& values);
  // Lengths of the runs of false values and of true values, in order of position.
  static std::pair<std::vector<std::size_t>, std::vector<std::size_t>> compute_run_length(
      const std::vector<bool>& v);

  // Edge discharge (m^3/s) and the in-transect positions of the ensembles used; "left"/"right".
  static std::pair<double, std::vector<std::size_t>> discharge_edge(const std::string& edge,
                                                                    const TransectData& transect);
  static std::vector<std::size_t> edge_ensembles(const std::string& edge,
                                                 const TransectData& transect);
  static std::vector<bool> valid_edge_ens(const TransectData& transect);
  // Sign (+1, 0, -1) and magnitude (m/s) of the edge velocity by the measured-magnitude method.
  static std::pair<double, double> edge_velocity(const std::vector<std::size_t>& idx,
                                                 const TransectData& transect);
  static double edge_coef(const std::string& edge, const TransectData& transect);

 private:
  void extrapolate_top(const ArrayD& xprod, const TransectData& t, const std::vector<double>& dt,
                       const std::string& method, double exponent);
  void extrapolate_bot(const ArrayD& xprod, const TransectData& t, const std::vector<double>& dt,
                       const std::string& method, double exponent);
  void interpolate_no_cells(const TransectData& t);
  void discharge_interpolated(const TransectData& t, bool expanded);
};

}  // namespace vadora
