// Expected values are worked by hand from the definitions (degree trigonometry, the azimuth
// convention 0 = north clockwise, the (k - 0.5)/n quantile rule, 1 ft = 0.3048 m exactly).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "numeric/common_functions.h"
#include "test_support.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

TEST(CommonFunctions, DegreeTrigonometry) {
  struct Case {
    double (*f)(double);
    double in, expected;
  };
  const std::array<Case, 8> cases{{
      {cosd, 60, 0.5},
      {cosd, 180, -1},
      {sind, 30, 0.5},
      {sind, -90, -1},
      {tand, 45, 1},
      {arctand, 1, 45},
      {arctand, -std::numeric_limits<double>::infinity(), -90},
      {arctand, 0, 0},
  }};
  for (const Case& c : cases) EXPECT_NEAR(c.f(c.in), c.expected, 1e-12) << c.in;
  EXPECT_TRUE(std::isnan(cosd(NaN)));
  EXPECT_TRUE(std::isnan(arctand(NaN)));
}

TEST(CommonFunctions, AzimuthToArithmeticAngle) {
  // azimuth (deg, clockwise from north) -> arithmetic angle (rad, counter-clockwise from east)
  const std::array<std::pair<double, double>, 6> cases{{
      {0, pi / 2},
      {90, 0},
      {180, 3 * pi / 2},
      {270, pi},
      {45, pi / 4},
      {360, pi / 2},
  }};
  for (auto [az, rad] : cases) EXPECT_NEAR(azdeg2rad(az), rad, 1e-12) << az;
  EXPECT_TRUE(std::isnan(azdeg2rad(NaN)));
}

TEST(CommonFunctions, ArithmeticAngleToAzimuth) {
  const std::array<std::pair<double, double>, 6> cases{{
      {pi / 2, 0},
      {pi, 270},
      {-pi / 2, 180},
      {0, 90},
      {-pi, 270},
      {pi / 4, 45},
  }};
  for (auto [rad, az] : cases) EXPECT_NEAR(rad2azdeg(rad), az, 1e-12) << rad;
  // Round trip over the whole circle stays in [0, 360).
  for (double az = 0; az < 360; az += 7.5) {
    double back = rad2azdeg(azdeg2rad(az));
    EXPECT_NEAR(back, az, 1e-9);
    EXPECT_GE(back, 0.0);
    EXPECT_LT(back, 360.0);
  }
}

TEST(CommonFunctions, PolarCartesian) {
  auto [phi, rho] = cart2pol(0, 1);
  EXPECT_NEAR(phi, pi / 2, 1e-15);
  EXPECT_NEAR(rho, 1, 1e-15);
  std::tie(phi, rho) = cart2pol(-1, 0);  // upper limit of (-pi, pi]
  EXPECT_NEAR(phi, pi, 1e-15);
  std::tie(phi, rho) = cart2pol(3, -4);
  EXPECT_NEAR(rho, 5, 1e-15);
  EXPECT_NEAR(phi, -std::atan(4.0 / 3.0), 1e-15);
  // Angle first, magnitude second, both ways.
  auto [x, y] = pol2cart(pi / 2, 2);
  EXPECT_NEAR(x, 0, 1e-15);
  EXPECT_NEAR(y, 2, 1e-15);
  std::tie(x, y) = pol2cart(phi, rho);
  EXPECT_NEAR(x, 3, 1e-12);
  EXPECT_NEAR(y, -4, 1e-12);
}

TEST(CommonFunctions, ArrayFormsKeepShape) {
  ArrayD az({2, 3});
  const double values[] = {0, 90, 180, 270, NaN, 45};
  std::copy(std::begin(values), std::end(values), az.begin());
  ArrayD rad = azdeg2rad(az);
  ASSERT_EQ(rad.shape(), az.shape());
  for (std::size_t i = 0; i < az.size(); ++i)
    EXPECT_TRUE(test::nan_equal(rad[i], azdeg2rad(az[i])));
  ArrayD east({2, 3}, 1.0), north({2, 3}, 1.0);
  auto [phi, rho] = cart2pol(east, north);
  EXPECT_EQ(phi.shape(), east.shape());
  EXPECT_NEAR(rho(1, 2), std::sqrt(2.0), 1e-15);
  EXPECT_THROW(cart2pol(east, ArrayD({3, 2})), std::invalid_argument);
}

TEST(CommonFunctions, InterquartileRange) {
  struct Case {
    std::vector<double> values;
    double expected;
  };
  const std::vector<Case> cases{
      {{1, 2, 3, 4}, 2.0},            // quartiles 1.5 and 3.5
      {{1, 2, 3, 4, 5}, 2.5},         // 1.75 and 4.25
      {{4, 1, 5, 2, 3}, 2.5},         // order does not matter
      {{1, 5}, 4.0},                  // h = 1 and h = 2: the two extremes
      {{1, 2, 10}, 6.75},             // 1.25 and 8
      {{7}, 0.0},                     // one value
      {{}, 0.0},                      // no value
      {{NaN, NaN, 3, NaN}, 0.0},      // all NaN but one
      {{NaN, 1, 2, NaN, 3, 4}, 2.0},  // NaN dropped
      {{NaN, NaN}, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(iqr(c.values), c.expected);
  ArrayD a({2, 2});
  a(0, 0) = 1, a(1, 0) = 2, a(0, 1) = 3, a(1, 1) = 4;
  EXPECT_DOUBLE_EQ(iqr(a), 2.0);  // a 2-D array as its flattened values
}

// Long runs are sorted by their bit patterns: the result is std::sort's, value for value, over
// signs, magnitudes from denormal to infinite, repeats and bytes shared by every value.
TEST(CommonFunctions, SortValuesAsStdSort) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> velocity(0.0, 0.05);
  const double inf = std::numeric_limits<double>::infinity();
  auto check = [](std::vector<double> v) {
    std::vector<double> expected = v;
    std::sort(expected.begin(), expected.end());
    sort_values(v);
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], expected[i]) << i;
  };
  for (const std::size_t n : {0, 1, 255, 256, 1000, 9000}) {
    std::vector<double> v(n);
    for (double& x : v) x = velocity(random);
    check(v);
    for (std::size_t i = 0; i < n; i += 7) v[i] = std::round(v[i] * 1000.0) / 1000.0;  // repeats
    if (n > 10) v[1] = inf, v[2] = -inf, v[3] = 4.9e-324, v[4] = -4.9e-324, v[5] = 0.0, v[6] = -0.0;
    check(v);
  }
  check(std::vector<double>(3000, 2.5));  // every byte shared
  std::vector<double> positive(3000);
  for (std::size_t i = 0; i < positive.size(); ++i) positive[i] = 1.0 + double(i % 97) * 0x1p-52;
  check(positive);  // only the low bytes differ
  // -0 before +0 (equal to std::sort, which may leave them in either order).
  std::vector<double> zeros(600, 0.0);
  for (std::size_t i = 0; i < zeros.size(); i += 2) zeros[i] = -0.0;
  sort_values(zeros);
  EXPECT_TRUE(std::signbit(zeros[299]));
  EXPECT_FALSE(std::signbit(zeros[300]));
  // A NaN among them: std::sort's behaviour, whatever it is, not a radix order of NaN's bits.
  std::vector<double> with_nan(400, 1.0);
  with_nan[10] = NaN;
  std::vector<double> by_std = with_nan;
  std::sort(by_std.begin(), by_std.end());
  sort_values(with_nan);
  for (std::size_t i = 0; i < with_nan.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(with_nan[i]), std::bit_cast<std::uint64_t>(by_std[i]));
}

TEST(CommonFunctions, NanDiff) {
  struct Case {
    std::vector<double> in, out;
  };
  const std::vector<Case> cases{
      {{1, NaN, 4, NaN}, {3, NaN, NaN}},
      {{1, 2}, {1}},
      {{NaN, 1, NaN, NaN, 5}, {NaN, 4, NaN, NaN}},
      {{1, NaN, NaN}, {NaN, NaN}},
      {{0, 1, 3, 6}, {1, 2, 3}},
      {{5}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_TRUE(test::NanNear(nandiff(c.in), c.out, 0.0));
}

TEST(CommonFunctions, ValidNumber) {
  struct Case {
    const char* text;
    double expected;
  };
  const std::array<Case, 17> cases{{
      {"", NaN},
      {" 12.5 ", 12.5},
      {"12.5", 12.5},
      {"-0.5", -0.5},
      {"+3", 3},
      {"1e3", 1000},
      {"2.5E-2", 0.025},
      {".5", 0.5},
      {"5.", 5},
      {"\t7\r\n", 7},
      {"1,5", NaN},  // never a locale's decimal comma
      {"abc", NaN},
      {"12.5x", NaN},
      {"1.2.3", NaN},
      {"0x10", NaN},
      {"inf", NaN},
      {"+-1", NaN},
  }};
  for (const Case& c : cases)
    EXPECT_TRUE(test::nan_equal(valid_number(c.text), c.expected)) << '"' << c.text << '"';
  EXPECT_FALSE(parse_number("nan").has_value());
  EXPECT_EQ(parse_number(" 4 ").value(), 4.0);
}

TEST(CommonFunctions, NansAndCheckedIdx) {
  ArrayD a = nans({3, 2});
  EXPECT_EQ(a.size(), 6u);
  for (double v : a) EXPECT_TRUE(std::isnan(v));
  struct T {
    bool checked;
  };
  EXPECT_EQ(checked_idx(std::vector<T>{{true}, {false}, {true}, {true}}),
            (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_TRUE(checked_idx(std::vector<T>{{false}}).empty());
}

TEST(CommonFunctions, UnitsTable) {
  const UnitsTable si = units_conversion("SI");
  EXPECT_EQ(si.ID, "SI");
  EXPECT_EQ(si.L, 1.0);
  EXPECT_EQ(si.Q, 1.0);
  EXPECT_EQ(si.label_Q, "(m3/s)");
  EXPECT_EQ(units_conversion().ID, "SI");
  // 1 ft = 0.3048 m exactly: factors 1/0.3048 and its square and cube.
  for (const char* id : {"English", "Metric", ""}) {
    const UnitsTable en = units_conversion(id);
    EXPECT_EQ(en.ID, "English");
    EXPECT_DOUBLE_EQ(en.L, 3.280839895013123);
    EXPECT_DOUBLE_EQ(en.V, 3.280839895013123);
    EXPECT_DOUBLE_EQ(en.A, 10.76391041670972);
    EXPECT_DOUBLE_EQ(1.0 * en.Q, 35.31466672148858);  // 1 m3/s shown in ft3/s
    EXPECT_EQ(en.label_L, "(ft)");
    EXPECT_EQ(en.label_Q, "(ft3/s)");
    EXPECT_EQ(en.label_A, "(ft2)");
    EXPECT_EQ(en.label_V, "(ft/s)");
  }
}

TEST(CommonFunctions, ConvertTemperature) {
  struct Case {
    double t;
    const char* in;
    const char* out;
    std::optional<double> expected;
  };
  const std::array<Case, 7> cases{{
      {100, "C", "F", 212},
      {212, "F", "C", 100},
      {-40, "C", "F", -40},
      {20, "C", "C", 20},
      {50, "F", "K", 50},  // unknown output unit: unchanged
      {10, "C", "K", 50},  // any other output from Celsius is Fahrenheit
      {10, "K", "C", std::nullopt},
  }};
  for (const Case& c : cases) {
    auto r = convert_temperature(c.t, c.in, c.out);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.in << "->" << c.out;
    if (r) {
      EXPECT_NEAR(*r, *c.expected, 1e-12);
    }
  }
  auto arr = convert_temperature(ArrayD::from_vector({0, 100, NaN}), "C", "F");
  ASSERT_TRUE(arr);
  EXPECT_TRUE(test::NanNear({arr->data(), arr->size()}, std::vector<double>{32, 212, NaN}, 1e-12));
  EXPECT_FALSE(convert_temperature(ArrayD::from_vector({1}), "X", "C"));
}

}  // namespace
}  // namespace vadora

namespace vadora {
namespace {

TEST(CommonFunctions, NanMeanAndSampleStandardDeviation) {
  // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squared deviations 32, sample variance 32 / 7.
  const std::vector<double> v{2, kNaN, 4, 4, 4, 5, 5, 7, 9, kNaN};
  const auto [m, s] = nan_mean_std(v);
  EXPECT_DOUBLE_EQ(m, 5.0);
  EXPECT_DOUBLE_EQ(s, std::sqrt(32.0 / 7.0));
  const std::vector<double> one{3.5, kNaN}, none{kNaN};
  EXPECT_DOUBLE_EQ(nan_mean_std(one).first, 3.5);
  EXPECT_TRUE(std::isnan(nan_mean_std(one).second));
  EXPECT_TRUE(std::isnan(nan_mean_std(none).first));
}

}  // namespace
}  // namespace vadora
