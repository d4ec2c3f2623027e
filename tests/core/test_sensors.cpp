// Heading corrections, heading fill, speed of sound and transformation matrices. Expected values
// are worked by hand from the definitions (Medwin's equation, linear interpolation by position).

#include <gtest/gtest.h>

#include <cmath>

#include "instrument/HeadingData.h"
#include "instrument/Sensors.h"
#include "instrument/TransformationMatrix.h"
#include "io/MMTtrdi.h"
#include "test_support.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

ArrayD arr(std::vector<double> v) { return ArrayD::from_vector(v); }

TEST(Sensors, SpeedOfSound) {
  // 1449.2 + 4.6*20 - 0.055*400 + 0.00029*8000 + (1.34 - 0.2)(0 - 35) = 1481.62
  EXPECT_NEAR(Sensors::speed_of_sound(20, 0), 1481.62, 1e-9);
  // 1449.2 + 46 - 5.5 + 0.29 + 0 = 1489.99
  EXPECT_NEAR(Sensors::speed_of_sound(10, 35), 1489.99, 1e-9);
  const ArrayD s = Sensors::speed_of_sound(arr({20, 10, NaN}), arr({0, 35, 0}));
  EXPECT_NEAR(s[1], 1489.99, 1e-9);
  EXPECT_TRUE(std::isnan(s[2]));
  EXPECT_NEAR(Sensors::speed_of_sound(arr({20, 20}), arr({0}))[1], 1481.62,
              1e-9);  // one salinity for all
}

TEST(HeadingData, MagneticVariationAndAlignment) {
  struct Case {
    double heading, magvar;
    const char* source;
    double align, expected;
  };
  const Case cases[] = {
      {355, 10, "internal", 0, 5},  {355, -10, "internal", 0, 345},
      {5, -10, "internal", 0, 355},                                 // kept an azimuth in [0, 360)
      {355, 5, "internal", 0, 0},   {100, 10, "external", 3, 103},  // external: alignment only
      {100, 10, "user", -2, 98},
  };
  for (const Case& c : cases) {
    HeadingData h;
    h.populate_data(arr({c.heading}), c.source, c.magvar, c.align);
    EXPECT_NEAR(h.data[0], c.expected, 1e-12) << c.heading << " " << c.magvar;
    EXPECT_EQ(h.mag_var_orig_deg, c.magvar);
  }
  // A new variation re-derives internal headings from the originals, without filling gaps.
  HeadingData h;
  h.populate_data(arr({10, NaN, 30}), "internal", 0);
  EXPECT_EQ(h.data[1], 20.0);  // filled at load
  h.set_mag_var(2, "internal");
  EXPECT_EQ(h.data[0], 12.0);
  EXPECT_TRUE(std::isnan(h.data[1]));
  h.set_mag_var(5, "external");  // not the heading in use: data unchanged
  EXPECT_EQ(h.data[0], 12.0);
  EXPECT_EQ(h.mag_var_deg, 5.0);
  h.set_align_correction(4, "external");
  EXPECT_EQ(h.data[0], 14.0);
}

TEST(HeadingData, FillAcrossNorth) {
  struct Case {
    std::vector<double> in, out;
  };
  const std::vector<Case> cases{
      {{350, NaN, 10}, {350, 360, 10}},  // 350 + (10 - 350 + 360) / 2; 360 is not above 360
      {{350, NaN, NaN, NaN, 10}, {350, 355, 360, 5, 10}},
      {{NaN, NaN, 20, 30}, {20, 20, 20, 30}},
      {{20, 30, NaN}, {20, 30, 30}},
      {{10, NaN, 350}, {10, 0, 350}},  // the short way round, the other direction
      {{100, NaN, NaN, 200}, {100, 100 + 100.0 / 3, 100 + 200.0 / 3, 200}},
      {{170, NaN, 190}, {170, 180, 190}},  // through south, not round by north
      {{190, NaN, 170}, {190, 180, 170}},
      {{NaN, NaN}, {NaN, NaN}},
  };
  for (const Case& c : cases) {
    HeadingData h;
    h.data = arr(c.in);
    h.interp_heading();
    EXPECT_TRUE(test::NanNear({h.data.data(), h.data.size()}, c.out, 1e-9));
  }
}

TEST(TransformationMatrix, TextsAndFallbacks) {
  TransformationMatrix t;
  t.populate_data_trdi("Rio Grande", "A test without the matrix");
  EXPECT_EQ(t.source, "Nominal");
  EXPECT_EQ(t.matrix(0, 0), 1.4619);
  EXPECT_EQ(t.matrix(3, 3), -1.0337);

  const std::string rio =
      "Instrument Transformation Matrix (Down):    Q14:\n"
      "  1.4564 -1.4564  0.0000  0.0000   1.4564 -1.4564  0.0000  0.0000\n"
      "  0.0000  0.0000 -1.4564  1.4564   0.0000  0.0000 -1.4564  1.4564\n"
      "  0.2660  0.2660  0.2660  0.2660   0.2660  0.2660  0.2660  0.2660\n"
      "  1.0300  1.0300 -1.0300 -1.0300   1.0300  1.0300 -1.0300 -1.0300\nBeam Angle";
  t.populate_data_trdi("Rio Grande", rio);
  EXPECT_EQ(t.source, "ADCP");
  EXPECT_EQ(t.matrix(0, 0), 1.4564);
  EXPECT_EQ(t.matrix(1, 2), -1.4564);
  EXPECT_EQ(t.matrix(3, 3), -1.03);

  // A negative number directly after the previous one still reads as two numbers.
  t.populate_data_trdi("StreamPro",
                       ">PS3\n 1.4619-1.4619 0.0000 0.0000\n 0.0000 0.0000-1.4619 1.4619\n"
                       " 0.2661 0.2661 0.2661 0.2661\n 1.0337 1.0337-1.0337-1.0337\n>");
  EXPECT_EQ(t.source, "ADCP");
  EXPECT_EQ(t.matrix(0, 1), -1.4619);
  EXPECT_EQ(t.matrix(3, 2), -1.0337);
  t.populate_data_trdi("StreamPro", ">PS3\n 1 2 3\n>");  // not 16 numbers
  EXPECT_EQ(t.source, "Nominal");

  t.populate_data_trdi("RiverRay", "Nominal");
  EXPECT_EQ(t.matrix(0, 0), 1.0);
  EXPECT_EQ(t.matrix(2, 0), 0.2887);
}

TEST(TransformationMatrix, RiverRaySystemTest) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const MMTtrdi mmt(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  TransformationMatrix t;
  t.populate_data_trdi("RiverRay", mmt.rg_test->texts.at(0));
  EXPECT_EQ(t.source, "ADCP");
  // As printed in the test: 1 -1 0 0 / 0 0 -1 1 / 0.2887 x4 / 0.7071 0.7071 -0.7071 -0.7071
  const double expected[4][4] = {{1, -1, 0, 0},
                                 {0, 0, -1, 1},
                                 {0.2887, 0.2887, 0.2887, 0.2887},
                                 {0.7071, 0.7071, -0.7071, -0.7071}};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(t.matrix(r, c), expected[r][c]);
}

}  // namespace
}  // namespace vadora
