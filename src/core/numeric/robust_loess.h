#pragma once

#include <span>
#include <vector>

namespace vadora {

// Robust locally weighted quadratic regression (loess) of y(x) over an unevenly spaced,
// non-decreasing abscissa x (cumulative time or distance along the boat track).
//
// Each point is fitted by a quadratic in (x_j - x_i) over its `span` nearest neighbours with the
// square root of the tricube distance weight; four robustness passes then re-weight the points by
// the bisquare of their residual over six times the median absolute residual, so a spike drops out
// of its neighbours' fits. NaN values of y stay out of every fit but still receive a smoothed
// value from their neighbours. Points with equal x share the value of the first of them.
//
// span <= 1 returns y unchanged; a series without any valid value returns all NaN.
// Throws std::invalid_argument when x and y differ in length.
std::vector<double> rloess(std::span<const double> x, std::span<const double> y, int span);

}  // namespace vadora
