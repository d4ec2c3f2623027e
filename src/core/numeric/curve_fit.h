#pragma once

// Small nonlinear least-squares fits of y = f(x; p) with the parameter covariance, for the
// velocity-profile laws of the extrapolation analysis (one or two parameters).

#include <Eigen/Dense>
#include <functional>
#include <limits>
#include <vector>

namespace vadora {

struct LeastSquaresFit {
  Eigen::VectorXd p;           // fitted parameters
  Eigen::MatrixXd covariance;  // inv(J'J) SSR / (n - p) at the solution; NaN when undefined
  double ssr = std::numeric_limits<double>::quiet_NaN();  // residual sum of squares
  int iterations = 0;
};

// The model value at x and its derivatives with respect to each parameter.
using ModelFn = std::function<double(double x, const Eigen::VectorXd& p)>;
// `d` receives one derivative per parameter.
using JacobianFn = std::function<void(double x, const Eigen::VectorXd& p, double* d)>;

// Levenberg-Marquardt from p0, each parameter kept within [lower, upper] (use +-infinity for
// none): a step that leaves the box is cut back onto its face, so a minimum on a bound is found as
// the trust-region reflective method finds it. Stops when the relative change of the residual
// sum of squares falls below 1e-14, or after 500 iterations.
LeastSquaresFit least_squares(const ModelFn& f, const JacobianFn& jac, const std::vector<double>& x,
                              const std::vector<double>& y, Eigen::VectorXd p0,
                              const Eigen::VectorXd& lower, const Eigen::VectorXd& upper);

// The power law y = a x^b: with b fixed (one parameter a, from a = 1), or with a and b (from a0,
// b0; b within [b_lower, b_upper], a free).
LeastSquaresFit fit_power_coefficient(const std::vector<double>& z, const std::vector<double>& y,
                                      double exponent);
LeastSquaresFit fit_power_law(const std::vector<double>& z, const std::vector<double>& y, double a0,
                              double b0, double b_lower, double b_upper);

// Student's t quantile at probability q with `dof` degrees of freedom; NaN for dof < 1.
double student_t_quantile(double q, double dof);

}  // namespace vadora
