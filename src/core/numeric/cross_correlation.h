#pragma once

#include <cstddef>
#include <vector>

namespace vadora {

// The lag k (0 .. 2n - 2, n the common length) of the largest term of the full cross-correlation
// z(k) = sum_j a(j) b(j - k + n - 1), the first one when several are equal. The terms are
// estimated at once by FFT (O(n log n)); the lags whose estimate lies within a bound far above the
// FFT's rounding of the largest are then summed exactly, in the order of the direct sum, so the
// lag found is the one the direct O(n^2) search finds. 0 for empty series.
std::size_t cross_correlation_peak(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace vadora
