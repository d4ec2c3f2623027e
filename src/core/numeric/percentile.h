#pragma once

#include <vector>

namespace vadora {

// The p-th percentile (0..100) of the values (NaN left out), linear between the order statistics
// at positions p/100 * (n - 1): the rule of the colour limits of the contour graphs. NaN without
// values.
double percentile_linear(std::vector<double> values, double p);

}  // namespace vadora
