// A local quadratic (loess) and a least-squares cubic (Savitzky-Golay) reproduce any polynomial of
// their order exactly; that is the independent reference used here, together with the robustness
// property that an isolated spike gets zero weight.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/non_uniform_savgol.h"
#include "numeric/robust_loess.h"
#include "test_support.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// An uneven, increasing abscissa such as ensemble times with irregular pings.
std::vector<double> uneven_x(std::size_t n) {
  std::vector<double> x(n);
  double t = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = t;
    t +=
        0.6 + 0.5 * std::sin(1.7 * static_cast<double>(i)) * std::sin(1.7 * static_cast<double>(i));
  }
  return x;
}

std::vector<double> apply(const std::vector<double>& x, double (*f)(double)) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = f(x[i]);
  return y;
}

TEST(RobustLoess, ReproducesPolynomialsUpToQuadratic) {
  const auto x = uneven_x(100);
  for (auto f :
       {+[](double v) { return 2 * v + 1; }, +[](double v) { return 0.3 * v * v - 4 * v + 2; }}) {
    const auto y = apply(x, f);
    for (int span : {10, 20}) EXPECT_TRUE(test::NanNear(rloess(x, y, span), y, 1e-8)) << span;
  }
}

TEST(RobustLoess, SpikeIsRemoved) {
  std::vector<double> x(100), y(100);
  for (std::size_t i = 0; i < 100; ++i) {
    x[i] = static_cast<double>(i);
    y[i] = 2 * x[i] + 1;
  }
  y[50] += 40.0;
  const auto s = rloess(x, y, 10);
  EXPECT_NEAR(s[50], 101.0, 1e-6);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(s[i], 2 * x[i] + 1, 1e-6) << i;
}

TEST(RobustLoess, NaNValuesGetSmoothedFromNeighbours) {
  // An exact line with gaps: the gaps receive the line, and the exact fit (zero residuals) keeps
  // every point at full weight rather than wiping the series out.
  std::vector<double> x(60), y(60);
  for (std::size_t i = 0; i < 60; ++i) {
    x[i] = static_cast<double>(i);
    y[i] = 3 - 0.5 * x[i];
  }
  for (std::size_t i : {0u, 7u, 8u, 30u, 59u}) y[i] = NaN;
  const auto s = rloess(x, y, 10);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_NEAR(s[i], 3 - 0.5 * x[i], 1e-9) << i;
}

TEST(RobustLoess, EqualAbscissaSharesValue) {
  std::vector<double> x{0, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<double> y{0, 1, 3, 2, 5, 4, 3, 6, 7, 5, 9, 8, 11, 10};
  const auto s = rloess(x, y, 5);
  EXPECT_EQ(s[3], s[2]);
  EXPECT_EQ(s[4], s[2]);
}

// Positions out of order (a clock that steps back) or missing: the same smooth curve at the same
// positions as with the points in order; a point without a finite position gets none.
TEST(RobustLoess, PositionsOutOfOrderOrMissing) {
  std::vector<double> x(40), y(40);
  for (std::size_t i = 0; i < 40; ++i) {
    x[i] = static_cast<double>((i * 7) % 40);  // a permutation of 0..39
    y[i] = std::sin(x[i] / 5.0) + (i % 3 == 0 ? 0.2 : 0.0);
  }
  std::vector<double> xs(40), ys(40);
  for (std::size_t i = 0; i < 40; ++i)
    xs[static_cast<std::size_t>(x[i])] = x[i], ys[static_cast<std::size_t>(x[i])] = y[i];
  const auto sorted = rloess(xs, ys, 10);
  const auto shuffled = rloess(x, y, 10);
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_NEAR(shuffled[i], sorted[static_cast<std::size_t>(x[i])], 1e-12) << i;
  x[5] = NaN;
  x[6] = std::numeric_limits<double>::infinity();
  const auto gaps = rloess(x, y, 10);
  EXPECT_TRUE(std::isnan(gaps[5]));
  EXPECT_TRUE(std::isnan(gaps[6]));
  EXPECT_FALSE(std::isnan(gaps[7]));
}

TEST(RobustLoess, DegenerateInputs) {
  std::vector<double> x{0, 1, 2, 3}, y{1, NaN, 3, 4};
  EXPECT_TRUE(test::NanNear(rloess(x, y, 1), y, 0.0));  // span <= 1: unchanged
  std::vector<double> none(4, NaN);
  EXPECT_TRUE(test::NanNear(rloess(x, none, 10), none, 0.0));
  EXPECT_TRUE(rloess({}, {}, 10).empty());
  EXPECT_THROW(rloess(x, std::vector<double>{1, 2}, 10), std::invalid_argument);
}

TEST(NonUniformSavgol, ReproducesCubicBordersIncluded) {
  auto cubic = [](double v) { return 0.01 * v * v * v - 0.2 * v * v + v - 3; };
  for (std::size_t n : {15u, 16u, 40u}) {  // n == window: one window serves both borders
    const auto x = uneven_x(n);
    const auto y = apply(x, +cubic);
    EXPECT_TRUE(test::NanNear(non_uniform_savgol(x, y, 15, 3), y, 1e-8)) << n;
  }
}

TEST(NonUniformSavgol, SmoothsNoiseTowardsTheTrend) {
  const auto x = uneven_x(200);
  std::vector<double> y(x.size());
  double err_raw = 0, err_smooth = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    y[i] = 5 + ((i % 2) ? 0.4 : -0.4);  // alternating noise
  const auto s = non_uniform_savgol(x, y, 15, 3);
  for (std::size_t i = 7; i + 7 < x.size(); ++i) {
    err_raw += std::abs(y[i] - 5);
    err_smooth += std::abs(s[i] - 5);
  }
  EXPECT_LT(err_smooth, 0.35 * err_raw);
}

TEST(NonUniformSavgol, RejectsBadWindows) {
  const auto x = uneven_x(20);
  const auto y = apply(
      x, +[](double v) { return v; });
  const std::vector<double> x14(x.begin(), x.begin() + 14), y14(y.begin(), y.begin() + 14);
  EXPECT_THROW(non_uniform_savgol(x14, y14, 15, 3),
               std::invalid_argument);                                   // fewer points than window
  EXPECT_THROW(non_uniform_savgol(x, y, 14, 3), std::invalid_argument);  // even window
  EXPECT_THROW(non_uniform_savgol(x, y, 0, 0), std::invalid_argument);
  EXPECT_THROW(non_uniform_savgol(x, y, 5, 5), std::invalid_argument);  // order not below window
  EXPECT_THROW(non_uniform_savgol(x, y, 5, -1), std::invalid_argument);
  EXPECT_THROW(non_uniform_savgol(x14, y, 5, 2), std::invalid_argument);  // lengths differ
}

TEST(NonUniformSavgol, SingularWindowsKeepRawBorders) {
  // Only two distinct abscissae: a cubic cannot be fitted anywhere.
  std::vector<double> x(15), y(15);
  for (std::size_t i = 0; i < 15; ++i) {
    x[i] = i < 8 ? 0.0 : 1.0;
    y[i] = static_cast<double>(i);
  }
  const auto s = non_uniform_savgol(x, y, 15, 3);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s[i], y[i]);
  EXPECT_TRUE(std::isnan(s[7]));
  for (std::size_t i = 8; i < 15; ++i) EXPECT_EQ(s[i], y[i]);
}

}  // namespace
}  // namespace vadora
