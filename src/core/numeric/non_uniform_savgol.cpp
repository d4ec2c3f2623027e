/*
 * Smooths unevenly spaced data by fitting a polynomial in every full window and taking its value
 * at the centre. The fits of the first and last window are kept while the loop runs, because the
 * border points, which have no full window, are evaluated from them afterwards.
 */
#include "numeric/non_uniform_savgol.h"

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "numeric/Array.h"

namespace vadora {

std::vector<double> non_uniform_savgol(std::span<const double> x, std::span<const double> y,
                                       int window, int polynom) {
  if (x.size() != y.size())
    throw std::invalid_argument("non_uniform_savgol: x and y differ in length");
  if (window <= 0 || window % 2 != 1)
    throw std::invalid_argument("non_uniform_savgol: the window must be a positive odd number");
  if (polynom < 0 || polynom >= window)
    throw std::invalid_argument("non_uniform_savgol: the order must be below the window");
  const std::size_t n = x.size();
  const auto win = static_cast<std::size_t>(window);
  if (n < win) throw std::invalid_argument("non_uniform_savgol: fewer points than the window");

  const std::size_t h = win / 2;
  const int m = polynom + 1;
  std::vector<double> out(n, kNaN);
  // These stay empty when their window cannot be solved, which is how the border loops know to
  // fall back to the raw values.
  std::optional<Eigen::VectorXd> first_coef, last_coef;

  Eigen::MatrixXd a(window, m);
  Eigen::VectorXd yw(window);
  for (std::size_t i = h; i + h < n; ++i) {
    for (std::size_t j = 0; j < win; ++j) {
      // Measuring from the centre makes the constant coefficient the smoothed value there.
      double t = x[i + j - h] - x[i];
      double p = 1.0;
      for (int k = 0; k < m; ++k, p *= t) a(static_cast<Eigen::Index>(j), k) = p;
      yw(static_cast<Eigen::Index>(j)) = y[i + j - h];
    }
    // Repeated x values can leave fewer distinct positions than coefficients, which makes this
    // matrix singular.
    Eigen::FullPivLU<Eigen::MatrixXd> lu(a.transpose() * a);
    if (!lu.isInvertible()) continue;
    Eigen::MatrixXd c = lu.inverse() * a.transpose();  // m x window: row k gives coefficient k
    out[i] = c.row(0).dot(yw);
    if (i == h)
      first_coef = c * yw;
    else if (i + h + 1 == n)
      last_coef = c * yw;
  }

  auto poly = [m](const Eigen::VectorXd& coef, double t) {
    // Horner's scheme, from the highest coefficient down.
    double v = 0.0;
    for (int k = m - 1; k >= 0; --k) v = v * t + coef(k);
    return v;
  };
  for (std::size_t i = 0; i < h; ++i) out[i] = first_coef ? poly(*first_coef, x[i] - x[h]) : y[i];
  // The last h points take the last window's polynomial; with n == window the single window is
  // both first and last and its coefficients were kept as the first.
  const std::size_t last_centre = n - h - 1;
  const std::optional<Eigen::VectorXd>& tail = n == win ? first_coef : last_coef;
  for (std::size_t i = last_centre + 1; i < n; ++i)
    out[i] = tail ? poly(*tail, x[i] - x[last_centre]) : y[i];
  return out;
}

}  // namespace vadora
