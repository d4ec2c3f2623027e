// The cross-correlation peak (the GPS lag) found by FFT and exact re-summation is the lag the
// direct search over every lag finds, first one on ties included.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/cross_correlation.h"

namespace vadora {
namespace {

std::size_t direct_peak(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size();
  double best = -INFINITY;
  std::size_t k_max = 0;
  for (std::size_t k = 0; k + 1 < 2 * n; ++k) {
    double z = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(k) +
                               static_cast<std::ptrdiff_t>(n) - 1;
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(n)) z += a[j] * b[static_cast<std::size_t>(i)];
    }
    if (z > best) best = z, k_max = k;
  }
  return k_max;
}

TEST(CrossCorrelation, PeakIsTheDirectSearchsPeak) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> speed(0.2, 2.5), noise(-0.05, 0.05);
  for (std::size_t n : {1u, 2u, 5u, 63u, 64u, 65u, 200u, 1000u, 3001u}) {
    for (int shift : {0, 3, -9}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " shift " << shift);
      // A boat speed and the same speed seen `shift` ensembles later with noise (GPS lag).
      std::vector<double> a(n), b(n);
      for (auto& v : a) v = speed(rng);
      for (std::size_t j = 0; j < n; ++j) {
        const std::ptrdiff_t src = static_cast<std::ptrdiff_t>(j) - shift;
        b[j] = (src >= 0 && src < static_cast<std::ptrdiff_t>(n) ? a[static_cast<std::size_t>(src)]
                                                                 : speed(rng)) +
               noise(rng);
      }
      EXPECT_EQ(cross_correlation_peak(a, b), direct_peak(a, b));
    }
  }
  // Equal terms: the first lag wins, as in the direct search (a spike against a constant).
  std::vector<double> spike(300, 0.0), flat(300, 1.0);
  spike[150] = 1.0;
  EXPECT_EQ(cross_correlation_peak(spike, flat), direct_peak(spike, flat));
  EXPECT_EQ(cross_correlation_peak({}, {}), 0u);
}

}  // namespace
}  // namespace vadora
