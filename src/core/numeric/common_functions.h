#pragma once

// Shared numerical and unit helpers: trigonometry in degrees, azimuth <-> arithmetic angle,
// polar <-> Cartesian velocity, the interquartile range behind every statistical filter, a
// NaN-aware difference, tolerant number parsing, the display-units table, temperature units.
//
// Two angle conventions are kept apart everywhere:
//  - an azimuth (heading, course, flow direction) is in degrees clockwise from north, [0, 360);
//  - an arithmetic angle is in radians counter-clockwise from east (x), as from atan2.
// Every element-wise function is offered for a scalar and for an Array of any shape; NaN in gives
// NaN out.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

double cosd(double angle_deg);
double sind(double angle_deg);
double tand(double angle_deg);
// Arctangent of a ratio, in degrees in [-90, 90].
double arctand(double ratio);

// Polar form of the vector (x, y): first the arithmetic angle phi in radians, (-pi, pi], then the
// magnitude rho.
std::pair<double, double> cart2pol(double x, double y);
// Cartesian form of a vector given angle first (phi, radians) then magnitude: returns (x, y).
std::pair<double, double> pol2cart(double phi_rad, double rho);

// Azimuth in degrees to arithmetic angle in radians: (90 - az) in radians, plus 2 pi when below 0;
// gives [0, 2 pi) for azimuths in [0, 360).
double azdeg2rad(double azimuth_deg);
// Arithmetic angle in radians to azimuth in degrees: 90 - degrees(angle), plus 360 when below 0;
// gives [0, 360) for angles in (-pi, pi].
double rad2azdeg(double angle_rad);

ArrayD cosd(const ArrayD& angle_deg);
ArrayD sind(const ArrayD& angle_deg);
ArrayD tand(const ArrayD& angle_deg);
ArrayD arctand(const ArrayD& ratio);
ArrayD azdeg2rad(const ArrayD& azimuth_deg);
ArrayD rad2azdeg(const ArrayD& angle_rad);
std::pair<ArrayD, ArrayD> cart2pol(const ArrayD& x, const ArrayD& y);
std::pair<ArrayD, ArrayD> pol2cart(const ArrayD& phi_rad, const ArrayD& rho);

// The text with ASCII letters in lower case (file names and codes; other bytes unchanged).
std::string ascii_lower(std::string text);

// Mean of the values that are not NaN; NaN when there are none.
double nan_mean(std::span<const double> values);
// Mean and sample standard deviation (n - 1) of the values that are not NaN: (NaN, NaN) when there
// are none, the standard deviation NaN for one.
std::pair<double, double> nan_mean_std(std::span<const double> values);

// Interquartile range of the non-NaN values (any shape, flattened). Quantiles use the plotting
// position (k - 0.5)/n, i.e. 1-based position h = n p + 0.5, linearly interpolated and clamped to
// the extreme values. One value or none gives 0; the running filters rely on that.
double iqr(std::span<const double> values);
inline double iqr(const ArrayD& values) {
  return iqr(std::span<const double>(values.data(), values.size()));
}

// Sorts the values ascending, as std::sort does. Long runs (thousands of cells of a transect) go
// by their bit patterns in a few linear passes instead of comparisons; the order is the same,
// except that a -0 comes before a +0 (equal to every comparison). Values with a NaN are sorted by
// std::sort.
void sort_values(std::vector<double>& values);

// Quantile p of values sorted ascending (no NaN) with the plotting position (k - 0.5)/n, linearly
// interpolated between order statistics and clamped to the extremes; one value is its own
// quantile, none gives NaN.
double quantile_sorted(std::span<const double> sorted, double p);

// Difference of each value to the next non-NaN value after it (n values give n - 1 results). A NaN
// value gives NaN; when every later value is NaN the result is NaN. Used for the time between
// ensembles when some ensemble times are missing.
std::vector<double> nandiff(std::span<const double> values);

// A numeric text field as a double, or NaN when it is not a number. Surrounding white space, a sign
// and an exponent are accepted; the decimal separator is always '.', whatever the locale. Empty
// text, trailing characters, hexadecimal and the words inf/nan give NaN.
double valid_number(std::string_view text);
// The same parse, telling "not a number" apart from a number.
std::optional<double> parse_number(std::string_view text);

// Median of the non-NaN values; NaN when there is none.
double nanmedian(std::vector<double> values);

// Value of a per-ensemble series at ensemble e; a single value applies to every ensemble; NaN
// beyond the series.
double per_ensemble(const ArrayD& series, std::size_t e);

// Linear interpolation at x of support points (xs increasing, ys); outside their range NaN, or the
// end values when `hold_ends`.
double interp1(const std::vector<double>& xs, const std::vector<double>& ys, double x,
               bool hold_ends = false);

// Sample of the running statistics around point i of n with half-width w: the indices [lo, hi]
// without i itself. At the start the w points after i; near the end the w points before and all
// after; near the beginning all before and the w after; elsewhere w on each side.
std::pair<std::size_t, std::size_t> running_window(std::size_t i, std::size_t n, std::size_t w);

// A double array of the given shape filled with NaN.
ArrayD nans(std::vector<std::size_t> shape);

// 0-based indices, ascending, of the items whose `checked` flag is set.
template <typename Container>
std::vector<std::size_t> checked_idx(const Container& transects) {
  std::vector<std::size_t> idx;
  std::size_t i = 0;
  for (const auto& t : transects) {
    if (t.checked) idx.push_back(i);
    ++i;
  }
  return idx;
}

// Display-units table. Values are held in SI; the display multiplies an SI value by the factor and
// divides a value the user enters by it.
struct UnitsTable {
  double L;  // length factor
  double Q;  // discharge factor
  double A;  // area factor
  double V;  // velocity factor
  std::string label_L, label_Q, label_A, label_V;
  std::string ID;  // "SI" or "English"
};
// "SI" gives unit factors; any other identifier gives the English (foot) table.
UnitsTable units_conversion(std::string_view units_id = "SI");

// Converts a temperature between "C" and "F". From "C": output "C" leaves the value unchanged and
// any other output unit gives Fahrenheit. From "F": output "C" gives Celsius and any other leaves
// the value unchanged. An input unit other than "C" or "F" gives no result.
std::optional<double> convert_temperature(double t, std::string_view unit_in,
                                          std::string_view unit_out);
std::optional<ArrayD> convert_temperature(const ArrayD& t, std::string_view unit_in,
                                          std::string_view unit_out);

}  // namespace vadora
