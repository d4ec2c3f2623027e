/*
 * Computes a percentile by sorting its own copy of the values and blending two neighbours.
 */
#include "numeric/percentile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/common_functions.h"

namespace vadora {

double percentile_linear(std::vector<double> v, double p) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  sort_values(v);
  // For 10, 20, 30, 40 and p = 50, pos is 1.5 and the result 25.
  const double pos = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

}  // namespace vadora
