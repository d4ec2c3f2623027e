// The least-squares solvers behind the extrapolation fits, checked against closed forms, an
// independent one-dimensional minimisation, a finite-difference covariance and a printed
// Student t table.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numeric/curve_fit.h"

namespace vadora {
namespace {

// Heights of the 20 layer centres of a normalised profile.
std::vector<double> layer_heights(std::size_t n = 20) {
  std::vector<double> z;
  for (std::size_t i = 0; i < n; ++i) z.push_back(0.975 - 0.05 * static_cast<double>(i));
  return z;
}

// For a fixed exponent the best coefficient is linear: a = sum(y z^b) / sum(z^2b). The residual
// sum of squares of the best a, as a function of b alone.
double profile_ssr(const std::vector<double>& z, const std::vector<double>& y, double b,
                   double* a_out = nullptr) {
  double num = 0, den = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    num += y[i] * std::pow(z[i], b);
    den += std::pow(z[i], 2 * b);
  }
  const double a = num / den;
  if (a_out) *a_out = a;
  double ssr = 0;
  for (std::size_t i = 0; i < z.size(); ++i) ssr += std::pow(y[i] - a * std::pow(z[i], b), 2);
  return ssr;
}

// Golden-section minimum of profile_ssr over [lo, hi]: an independent route to the 2-parameter fit.
double golden_b(const std::vector<double>& z, const std::vector<double>& y, double lo, double hi) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
  for (int i = 0; i < 200; ++i) {
    if (profile_ssr(z, y, c) < profile_ssr(z, y, d))
      hi = d;
    else
      lo = c;
    c = hi - g * (hi - lo);
    d = lo + g * (hi - lo);
  }
  return (lo + hi) / 2;
}

TEST(CurveFit, PowerLawParametersRecovered) {
  const std::vector<double> z = layer_heights();
  struct Case {
    const char* name;
    double a, b, noise;
  };
  // An exact 1/6 law, a steeper exact law, the same with noise, and a profile flatter than the
  // lower bound 0.01 of the exponent (the fit must end on the bound).
  const Case cases[] = {{"exact 1/6", 1.1, 1.0 / 6.0, 0.0},
                        {"exact 0.3", 0.9, 0.3, 0.0},
                        {"noisy 0.25", 1.0, 0.25, 0.02},
                        {"on the bound", 1.0, 0.002, 0.0}};
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (const Case& c : cases) {
    std::vector<double> y;
    for (double zz : z) y.push_back(c.a * std::pow(zz, c.b) + c.noise * noise(rng));
    const LeastSquaresFit fit = fit_power_law(z, y, y.back(), 1.0 / 6.0, 0.01, 1.0);
    const double b_ref = golden_b(z, y, 0.01, 1.0);
    double a_ref;
    profile_ssr(z, y, b_ref, &a_ref);
    EXPECT_NEAR(fit.p(1), b_ref, 1e-6) << c.name;
    EXPECT_NEAR(fit.p(0), a_ref, 1e-6) << c.name;
    if (c.noise == 0.0 && c.b >= 0.01) {
      EXPECT_NEAR(fit.p(1), c.b, 1e-8) << c.name;
      EXPECT_NEAR(fit.p(0), c.a, 1e-8) << c.name;
    }
  }
  // With the exponent fixed, the coefficient is the linear least-squares one.
  std::vector<double> y;
  for (double zz : z) y.push_back(0.8 * std::pow(zz, 0.2) + 0.01 * std::sin(10 * zz));
  double a_ref;
  profile_ssr(z, y, 0.3, &a_ref);
  EXPECT_NEAR(fit_power_coefficient(z, y, 0.3).p(0), a_ref, 1e-10);
}

TEST(CurveFit, CovarianceMatchesFiniteDifferences) {
  const std::vector<double> z = layer_heights(12);
  std::vector<double> y;
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 0.03);
  for (double zz : z) y.push_back(1.2 * std::pow(zz, 0.2) + noise(rng));
  const LeastSquaresFit fit = fit_power_law(z, y, y.back(), 1.0 / 6.0, 0.01, 1.0);
  // Jacobian of the model by central differences at the solution, then inv(J'J) SSR / (n - 2).
  const double a = fit.p(0), b = fit.p(1), h = 1e-6;
  Eigen::MatrixXd J(z.size(), 2);
  double ssr = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    J(i, 0) = ((a + h) * std::pow(z[i], b) - (a - h) * std::pow(z[i], b)) / (2 * h);
    J(i, 1) = (a * std::pow(z[i], b + h) - a * std::pow(z[i], b - h)) / (2 * h);
    ssr += std::pow(y[i] - a * std::pow(z[i], b), 2);
  }
  const Eigen::MatrixXd cov =
      (J.transpose() * J).inverse() * (ssr / static_cast<double>(z.size() - 2));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_NEAR(fit.covariance(r, c), cov(r, c), 1e-6 * std::abs(cov(r, c)));
}

TEST(CurveFit, StudentTQuantilesFromTheTable) {
  // Two-sided 95 % critical values of Student's t (printed tables).
  const std::pair<double, double> cases[] = {{1, 12.706}, {5, 2.571}, {10, 2.228}, {30, 2.042}};
  for (const auto& [dof, t] : cases) EXPECT_NEAR(student_t_quantile(0.975, dof), t, 0.0005) << dof;
  EXPECT_TRUE(std::isnan(student_t_quantile(0.975, 0)));
}

}  // namespace
}  // namespace vadora
