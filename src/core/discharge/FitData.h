#pragma once

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace vadora {

class NormData;

// One extrapolation law fitted to the layer medians of a normalised profile: the power law
// u = coef z^exponent (z height above the bed as a fraction of depth) over the valid layers, or a
// no-slip law over the layers near the bed, with a constant or 3-point top.
class FitData {
 public:
  static constexpr double kDefaultExponent = 1.0 / 6.0;

  std::string file_name;
  std::string top_method = "Power", bot_method = "Power";
  double coef = 0.0, exponent = 0.1667;
  std::vector<double> u, z;  // the fitted curve; a NaN point separates the law from the top part
  std::string exp_method = "Power";  // "default", "optimize" or "manual" as used
  std::string data_type;
  std::array<double, 2> exponent_95_ci{0.0, 0.0};
  std::vector<double> residuals;  // one per fitted layer
  double r_squared = 0.0;

  // `exp_method`: "Manual" (the given exponent, coefficient fitted), "Default" (exponent 1/6) or
  // "Optimize" (coefficient and exponent fitted, exponent in [0.01, 1] and at least 0.05); any
  // letter case.
  void populate_data(const NormData& norm, const std::string& top, const std::string& bot,
                     const std::string& exp_method,
                     double exponent_in = std::numeric_limits<double>::quiet_NaN());

  // The power law at height z: coef z^exponent.
  double law(double z_rel) const;
};

}  // namespace vadora
