/*
 * Finds the shift at which two equally long series match best without summing every shift in full.
 * Short series are searched directly. Longer ones are zero-padded and multiplied in the frequency
 * domain for a rounded estimate of each term, and only the near-largest are summed exactly. Both
 * routes judge candidates by the same exact sum in rising k, so ties resolve alike.
 */
#include "numeric/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <unsupported/Eigen/FFT>

namespace vadora {

std::size_t cross_correlation_peak(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size();
  auto exact = [&](std::size_t k) {
    double z = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      // With n = 3, k = 2 pairs equal indices (no shift), while k = 0 pairs only a[0] with b[2].
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(k) +
                               static_cast<std::ptrdiff_t>(n) - 1;
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(n)) z += a[j] * b[static_cast<std::size_t>(i)];
    }
    return z;
  };
  double best = -std::numeric_limits<double>::infinity();
  std::size_t k_max = 0;
  auto consider = [&](std::size_t k) {
    const double z = exact(k);
    // The strict comparison keeps the smallest k among equal sums.
    if (z > best) best = z, k_max = k;
  };
  if (n < 64) {
    for (std::size_t k = 0; k + 1 < 2 * n; ++k) consider(k);
    return k_max;
  }
  // At least 2n slots keep the 2n - 1 lags from wrapping onto each other.
  std::size_t size = 1;
  while (size < 2 * n) size *= 2;
  std::vector<double> pa(size, 0.0), pb(size, 0.0);
  std::copy(a.begin(), a.end(), pa.begin());
  std::copy(b.begin(), b.end(), pb.begin());
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> fa, fb;
  fft.fwd(fa, pa);
  fft.fwd(fb, pb);
  for (std::size_t i = 0; i < fa.size(); ++i) fa[i] *= std::conj(fb[i]);
  std::vector<double> c;
  fft.inv(c, fa);
  // c(s) = sum_j a(j) b(j - s), s = k - (n - 1), negative s wrapped to the end.
  auto estimate = [&](std::size_t k) {
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(n) + 1;
    // With n = 100 and size = 256, k = 0 means s = -99 and reads c[157].
    return c[static_cast<std::size_t>(s >= 0 ? s : static_cast<std::ptrdiff_t>(size) + s)];
  };
  double top = -std::numeric_limits<double>::infinity(), sum_abs_a = 0.0, max_abs_b = 0.0;
  for (std::size_t k = 0; k + 1 < 2 * n; ++k) top = std::max(top, estimate(k));
  for (double v : a) sum_abs_a += std::abs(v);
  for (double v : b) max_abs_b = std::max(max_abs_b, std::abs(v));
  // Every |z(k)| is at most sum|a| max|b|; the FFT's error is some 1e-13 of that at most.
  const double tolerance = 1e-7 * sum_abs_a * max_abs_b;
  for (std::size_t k = 0; k + 1 < 2 * n; ++k)
    if (estimate(k) >= top - tolerance) consider(k);
  return k_max;
}

}  // namespace vadora
