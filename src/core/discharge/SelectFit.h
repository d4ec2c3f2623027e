#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "discharge/FitData.h"

namespace vadora {

class NormData;

// The extrapolation law chosen for a normalised profile, automatically by fixed rules or by the
// user, with the diagnostics of the automatic choice.
class SelectFit {
 public:
  std::string fit_method = "Automatic";  // or "Manual"
  std::string top_method = "Power", bot_method = "Power";
  double exponent = 0.1667;
  std::string exp_method;
  double coef = 0.0;
  std::vector<double> residuals;
  std::vector<double> u, z;            // curve of the applied fit
  std::vector<double> u_auto, z_auto;  // curve of the automatic fit
  std::string top_method_auto = "Power", bot_method_auto = "Power";
  double exponent_auto = 0.1667;
  double pp_exponent = 0.1667;  // optimised power exponent
  double ns_exponent = 0.1667;  // optimised no-slip exponent
  double rsqr = 0.0;            // r squared of the optimised power fit
  std::array<double, 2> exponent_95_ci{0.0, 0.0};
  double top_fit_r2 = 0.0, top_r2 = 0.0, top_max_diff = 0.0;
  double bot_diff = 0.0, bot_r2 = 0.0, fit_r2 = 0.0;
  std::string data_type = "q";

  // "Automatic" chooses power/power or constant/no slip and the exponent; "Manual" fits the given
  // methods and exponent (absent ones keep the record's current values).
  void populate_data(const NormData& norm, const std::string& fit_method,
                     std::optional<std::string> top = std::nullopt,
                     std::optional<std::string> bot = std::nullopt,
                     std::optional<double> exponent_in = std::nullopt);

  // The shape of a profile that the power law does not follow (any of them selects a constant top
  // and a no-slip bottom):
  //  - top: the power law at the surface departs from the line through the four topmost layers
  //    by more than 0.1, upwards, or with the topmost median more than 0.05 from the law;
  //  - bottom: the power and no-slip laws differ by more than 0.1 at 10 % of the depth and the
  //    no-slip law fits (r^2 > 0.6);
  //  - bidirectional: the topmost and lowest medians differ in sign;
  //  - C shape: the residuals of the two lowest and two topmost layers have the sign of the two
  //    middle ones and together exceed 0.1.
  struct Shape {
    double top_max_diff = 0.0;                  // power law at the surface minus the top line there
    double top_residual = 0.0;                  // topmost median minus the power law at the surface
    double bot_diff = 0.0;                      // power minus no-slip law at z = 0.1
    double bot_r2 = 0.0;                        // r^2 of the no-slip fit
    double y_top = 0.0, y_bot = 0.0;            // topmost and lowest medians
    double bot2 = 0.0, top2 = 0.0, mid2 = 0.0;  // residual sums of the power fit
  };
  static bool needs_no_slip(const Shape& s);
  // An optimised power fit that is poor (r^2 < 0.8) or cannot be told from the 1/6 law (0.1667
  // strictly inside its 95 % interval), on a profile whose top is not straight either
  // (line r^2 < 0.8 or correlation^2 < 0.9), gives way to the 1/6 law.
  static bool use_default_exponent(double r_squared, const std::array<double, 2>& ci,
                                   double top_fit_r2, double top_r2);

 private:
  void take_final(const FitData& fit);
};

}  // namespace vadora
