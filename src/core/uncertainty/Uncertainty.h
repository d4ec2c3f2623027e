#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class QComp;
class TransectData;
class MovingBedTests;
class ExtrapQSensitivity;

// A quick estimate of the 95 % uncertainty of a measured discharge (the mean of the checked
// transects) from six components, each in percent of the discharge: the random variation between
// transects, the discharge in interpolated cells and ensembles, the edges, the top and bottom
// extrapolation, the moving-bed condition and a fixed systematic term. Each component can be
// replaced by the user's value; a second total uses those values.
class Uncertainty {
 public:
  double cov = kNaN, cov_95 = kNaN, invalid_95 = kNaN, edges_95 = kNaN, extrapolation_95 = kNaN,
         moving_bed_95 = kNaN, systematic = 1.5, total_95 = kNaN;
  std::optional<double> cov_95_user, invalid_95_user, edges_95_user, extrapolation_95_user,
      moving_bed_95_user, systematic_user;
  double total_95_user = kNaN;

  // What the estimate reads of a measurement.
  struct Input {
    const std::vector<TransectData>* transects = nullptr;
    const std::vector<QComp>* discharge = nullptr;  // one per transect
    const ExtrapQSensitivity* sensitivity = nullptr;
    const std::vector<MovingBedTests>* mb_tests = nullptr;
    bool observed_no_moving_bed = false;
  };
  struct UserValues {
    std::optional<double> cov_95, invalid_95, edges_95, extrapolation_95, moving_bed_95, systematic;
  };

  void compute_uncertainty(const Input& in, const UserValues& user = {});
  // The two totals from the stored components and user values.
  void estimate_total_uncertainty();

  // Coefficient of variation of a field of the discharges and its 95 % value (percent).
  static std::pair<double, double> uncertainty_q_random(const std::vector<const QComp*>& q,
                                                        double QComp::*field);
  static double uncertainty_edges(const std::vector<const QComp*>& q);
  static double uncertainty_invalid_data(const std::vector<const QComp*>& q);
  static double uncertainty_extrapolation(const ExtrapQSensitivity* s,
                                          const std::vector<const QComp*>& q);
  static double uncertainty_moving_bed(const Input& in);
};

}  // namespace vadora
