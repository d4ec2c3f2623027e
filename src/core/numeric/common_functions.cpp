/*
 * Gives the scalar conversions, statistics and parsing shared by the numeric code; the
 * element-wise array forms apply the scalar ones to each element, so the two cannot drift apart.
 * The interquartile range is a chain: NaN values are dropped, the rest sorted, then two quantiles
 * read from the sorted copy. Missing values travel as NaN, and most statistics skip them and
 * return NaN when nothing is left. No function keeps state between calls.
 */
#include "numeric/common_functions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

namespace vadora {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
}  // namespace

// The factor is a rounded pi / 180, so exact angles give nearly exact results: cosd(90) is about
// 6e-17, not 0.
double cosd(double angle_deg) { return std::cos(angle_deg * kDegToRad); }
double sind(double angle_deg) { return std::sin(angle_deg * kDegToRad); }
double tand(double angle_deg) { return std::tan(angle_deg * kDegToRad); }
double arctand(double ratio) { return std::atan(ratio) / kDegToRad; }

std::pair<double, double> cart2pol(double x, double y) {
  return {std::atan2(y, x), std::hypot(x, y)};
}

std::pair<double, double> pol2cart(double phi_rad, double rho) {
  return {rho * std::cos(phi_rad), rho * std::sin(phi_rad)};
}

double azdeg2rad(double azimuth_deg) {
  // At most one turn is added. Azimuth 180 gives -90 degrees and so 3 pi / 2, but an azimuth above
  // 450 still comes out negative.
  double a = (90.0 - azimuth_deg) * kDegToRad;
  return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

double rad2azdeg(double angle_rad) {
  // An angle of pi (west) gives 90 - 180 = -90, then 270.
  double az = 90.0 - angle_rad / kDegToRad;
  return az < 0.0 ? az + 360.0 : az;
}

ArrayD cosd(const ArrayD& a) {
  // The lambda picks the scalar overload; the bare name stands for both overloads and could not be
  // deduced as an argument of map.
  return map(a, [](double v) { return cosd(v); });
}
ArrayD sind(const ArrayD& a) {
  return map(a, [](double v) { return sind(v); });
}
ArrayD tand(const ArrayD& a) {
  return map(a, [](double v) { return tand(v); });
}
ArrayD arctand(const ArrayD& a) {
  return map(a, [](double v) { return arctand(v); });
}
ArrayD azdeg2rad(const ArrayD& a) {
  return map(a, [](double v) { return azdeg2rad(v); });
}
ArrayD rad2azdeg(const ArrayD& a) {
  return map(a, [](double v) { return rad2azdeg(v); });
}

std::pair<ArrayD, ArrayD> cart2pol(const ArrayD& x, const ArrayD& y) {
  // One flat index reads both arrays below, so their shapes must agree first.
  require_same_shape(x, y, "cart2pol");
  ArrayD phi(x.shape()), rho(x.shape());
  for (std::size_t i = 0; i < x.size(); ++i) std::tie(phi[i], rho[i]) = cart2pol(x[i], y[i]);
  return {std::move(phi), std::move(rho)};
}

std::pair<ArrayD, ArrayD> pol2cart(const ArrayD& phi, const ArrayD& rho) {
  require_same_shape(phi, rho, "pol2cart");
  ArrayD x(phi.shape()), y(phi.shape());
  for (std::size_t i = 0; i < phi.size(); ++i) std::tie(x[i], y[i]) = pol2cart(phi[i], rho[i]);
  return {std::move(x), std::move(y)};
}

void sort_values(std::vector<double>& values) {
  const std::size_t n = values.size();
  // Below a few hundred values comparisons are cheaper than the passes' fixed costs.
  if (n < 256) {
    std::sort(values.begin(), values.end());
    return;
  }
  // Least-significant-digit radix sort, a byte per pass, on keys whose unsigned order is the
  // numeric order: a positive double with its sign bit set, a negative one with every bit flipped.
  std::vector<std::uint64_t> keys(n), spare(n);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(values[i])) {
      std::sort(values.begin(), values.end());
      return;
    }
    const auto u = std::bit_cast<std::uint64_t>(values[i]);
    // As an example, 1.0 (0x3FF0...) becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F...
    // and -2.0 (0xC000...) becomes 0x3FFF..., so the keys rise from -2 to -1 to 1.
    keys[i] = u & kSign ? ~u : u | kSign;
  }
  std::array<std::array<std::size_t, 256>, 8> count{};
  // One read of the keys counts the bytes for all eight passes, since a pass only reorders the
  // keys and leaves the counts as they are.
  for (const std::uint64_t k : keys)
    for (std::size_t pass = 0; pass < 8; ++pass) ++count[pass][(k >> (8 * pass)) & 0xff];
  for (std::size_t pass = 0; pass < 8; ++pass) {
    std::array<std::size_t, 256>& c = count[pass];
    // Testing the first key is enough: if its byte value occurs n times, all keys share it. A
    // skipped pass makes no swap, so `keys` holds the latest order either way.
    if (c[(keys[0] >> (8 * pass)) & 0xff] == n) continue;  // one byte value throughout
    std::size_t start = 0;
    // Turns counts into the first output position of each byte value: 3, 0, 2 become 0, 3, 3.
    for (std::size_t& slot : c) start += std::exchange(slot, start);
    // Keys with equal bytes must keep their order here, or the work of the earlier passes on lower
    // bytes is lost.
    for (const std::uint64_t k : keys) spare[c[(k >> (8 * pass)) & 0xff]++] = k;
    keys.swap(spare);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = keys[i];
    values[i] = std::bit_cast<double>(k & kSign ? k & ~kSign : ~k);
  }
}

double iqr(std::span<const double> values) {
  std::vector<double> x;
  x.reserve(values.size());
  for (double v : values)
    if (!std::isnan(v)) x.push_back(v);
  const std::size_t n = x.size();
  if (n < 2) return 0.0;
  // quantile_sorted needs ascending values without NaN. For 1, 2, 3, 4 the quartiles are 3.5 and
  // 1.5, giving 2.
  sort_values(x);
  return quantile_sorted(x, 0.75) - quantile_sorted(x, 0.25);
}

double quantile_sorted(std::span<const double> x, double p) {
  const std::size_t n = x.size();
  if (n == 0) return kNaN;
  if (n == 1) return x[0];
  const double h = static_cast<double>(n) * p + 0.5;  // 1-based position of the (k - 0.5)/n rule
  // Keeping k in 1 .. n - 1 makes both x[k - 1] and x[k] exist. At p = 1, h = n + 0.5 and k = n -
  // 1, so g is cut from 1.5 to 1 and the result is the last value.
  const double k = std::clamp(std::floor(h), 1.0, static_cast<double>(n - 1));
  const double g = std::clamp(h - k, 0.0, 1.0);
  const auto ki = static_cast<std::size_t>(k);
  return (1.0 - g) * x[ki - 1] + g * x[ki];
}

std::vector<double> nandiff(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n < 2) return {};
  std::vector<double> out(n - 1, kNaN);
  // Walk backwards remembering the next non-NaN value, so the whole pass is linear.
  std::size_t next = n - 1;  // index of the next non-NaN value after k, or n - 1 when none
  // Values 1, NaN, 4 give 3, NaN. When every later value is NaN, `next` still points at the last
  // one, and subtracting from it yields the NaN wanted.
  for (std::size_t k = n - 1; k-- > 0;) {
    if (!std::isnan(values[k + 1])) next = k + 1;
    if (!std::isnan(values[k])) out[k] = values[next] - values[k];
  }
  return out;
}

std::optional<double> parse_number(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // from_chars accepts a leading minus but no plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-1"
  }
  if (text.empty()) return std::nullopt;
  // from_chars never consults the locale, so a comma never becomes a decimal separator.
  double value = 0.0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The parse must use up the whole text: "12abc" stops after 12, and "0x10" after the 0. A number
  // out of range, such as "1e999", is reported in `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "inf", "nan": not a measurement
  return value;
}

double valid_number(std::string_view text) { return parse_number(text).value_or(kNaN); }

double nanmedian(std::vector<double> v) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
  if (v.empty()) return kNaN;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  double m = *mid;
  // After nth_element everything before `mid` is no larger than it, so the lower middle value is
  // the maximum of that part. For 4, 1, 3, 2 this gives (3 + 2) / 2 = 2.5.
  if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), mid)) / 2.0;
  return m;
}

double per_ensemble(const ArrayD& a, std::size_t e) {
  if (a.size() == 1) return a[0];
  return e < a.size() ? a[e] : kNaN;
}

double interp1(const std::vector<double>& xs, const std::vector<double>& ys, double x,
               bool hold_ends) {
  if (xs.empty() || std::isnan(x)) return kNaN;
  if (x <= xs.front()) return x == xs.front() || hold_ends ? ys.front() : kNaN;
  if (x >= xs.back()) return x == xs.back() || hold_ends ? ys.back() : kNaN;
  // x now lies strictly between the end points, so k is at least 1 and xs[k - 1] exists. The
  // search relies on xs being ascending, and ys must be as long as xs.
  const auto k = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
  if (xs[k] == x) return ys[k];
  const double f = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
  return ys[k - 1] + f * (ys[k] - ys[k - 1]);
}

std::pair<std::size_t, std::size_t> running_window(std::size_t i, std::size_t n, std::size_t w) {
  if (n == 0) return {0, 0};
  if (i == 0) return {0, std::min(n - 1, w)};
  // With n = 10 and w = 3, point 8 gives 5..9, point 2 gives 0..5 and point 5 gives 2..8. The
  // range includes the point itself, which the caller has to leave out.
  if (i + w > n) return {i >= w ? i - w : 0, n - 1};
  if (i + 1 <= w) return {0, std::min(n - 1, i + w)};
  return {i - w, std::min(n - 1, i + w)};
}

ArrayD nans(std::vector<std::size_t> shape) { return ArrayD(std::move(shape), kNaN); }

UnitsTable units_conversion(std::string_view units_id) {
  if (units_id == "SI") return {1.0, 1.0, 1.0, 1.0, "(m)", "(m3/s)", "(m2)", "(m/s)", "SI"};
  constexpr double ft = 1.0 / 0.3048;
  // The values fill the struct by position, so they must follow its member order: length,
  // discharge, area, velocity. Discharge scales with the cube of the foot factor: 10 m3/s shows as
  // about 353 ft3/s.
  return {ft, ft * ft * ft, ft * ft, ft, "(ft)", "(ft3/s)", "(ft2)", "(ft/s)", "English"};
}

std::optional<double> convert_temperature(double t, std::string_view unit_in,
                                          std::string_view unit_out) {
  if (unit_in == "F") return unit_out == "C" ? (t - 32.0) * 0.5555555555555556 : t;
  if (unit_in == "C") return unit_out == "C" ? t : t * 1.8 + 32.0;
  return std::nullopt;
}

std::optional<ArrayD> convert_temperature(const ArrayD& t, std::string_view unit_in,
                                          std::string_view unit_out) {
  // The input unit is checked once here, so the scalar conversion below has a result for every
  // element and can be dereferenced.
  if (unit_in != "F" && unit_in != "C") return std::nullopt;
  return map(t, [&](double v) { return *convert_temperature(v, unit_in, unit_out); });
}

double nan_mean(std::span<const double> values) {
  double sum = 0.0;
  std::size_t n = 0;
  for (double v : values)
    if (!std::isnan(v)) sum += v, ++n;
  return n ? sum / static_cast<double>(n) : kNaN;
}

std::pair<double, double> nan_mean_std(std::span<const double> values) {
  double s = 0;
  std::size_t n = 0;
  for (double v : values)
    if (!std::isnan(v)) s += v, ++n;
  if (n == 0) return {kNaN, kNaN};
  const double m = s / static_cast<double>(n);
  double ss = 0;
  for (double v : values)
    if (!std::isnan(v)) ss += (v - m) * (v - m);
  // Values 2, 4 and NaN give a mean of 3 and a deviation of sqrt(2 / 1), about 1.414.
  return {m, n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : kNaN};
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace vadora
