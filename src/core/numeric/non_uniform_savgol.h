#pragma once

#include <span>
#include <vector>

namespace vadora {

// Savitzky-Golay smoothing of y(x) over an unevenly spaced abscissa: each point of the interior is
// the value at its own x of the least-squares polynomial of order `polynom` through the `window`
// points centred on it. The first and last window//2 points take the polynomial of the first and
// last full window, evaluated at their own x, so a polynomial of that order is reproduced exactly,
// borders included. Where a window's normal matrix cannot be inverted, the interior value is NaN
// and a border point keeps its raw value.
//
// Throws std::invalid_argument when x and y differ in length, when there are fewer points than
// the window, when the window is not a positive odd number, or when the order is negative or not
// smaller than the window.
std::vector<double> non_uniform_savgol(std::span<const double> x, std::span<const double> y,
                                       int window, int polynom);

}  // namespace vadora
