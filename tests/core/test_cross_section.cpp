// The average cross-section: two crossings in opposite directions over the same bed give that
// bed back; the spacing rule; missing depths and positions stay missing.

#include <gtest/gtest.h>

#include <cmath>

#include "discharge/CrossSectionComp.h"
#include "synthetic_river.h"

namespace vadora {
namespace {

double bed(double station_m) { return 2.0 + 0.05 * station_m; }  // a sloping bed, m

// A 60 m crossing at 1 m/s eastward (from the left bank) or westward (from the right bank), the
// depth under each ensemble taken from the bed at its distance from the left bank.
TransectData crossing(bool from_left) {
  test::River r;
  r.start_edge = from_left ? "Left" : "Right";
  r.boat = [from_left](std::size_t) {
    return std::pair<double, double>{from_left ? 1.0 : -1.0, 0.0};
  };
  TransectData t = test::make_transect(r);
  t.edges.left.distance_m = t.edges.right.distance_m = 0.0;
  DepthData& d = *t.depths.bt_depths;
  for (std::size_t e = 0; e < r.n; ++e) {
    // Boat positions after each ensemble: e + 1 m from the start bank.
    const double from_left_bank = from_left ? e + 1.0 : 60.0 - e;
    d.depth_processed_m[e] = bed(from_left_bank);
  }
  return t;
}

TEST(CrossSection, OppositeCrossingsGiveTheBedBack) {
  std::vector<TransectData> ts{crossing(true), crossing(false)};
  const CrossSectionComp xs(ts);
  ASSERT_EQ(xs.cross_section.size(), 3u);
  // Both transects station the same bed point alike.
  const ArrayD &a = xs.cross_section[0], &b = xs.cross_section[1];
  EXPECT_NEAR(a(0, CrossSectionComp::kStation), 1.0, 1e-9);
  EXPECT_NEAR(b(59, CrossSectionComp::kStation), 1.0, 1e-9);
  EXPECT_NEAR(b(0, CrossSectionComp::kStation), 60.0, 1e-9);
  const ArrayD& avg = xs.cross_section.back();
  ASSERT_GT(avg.dim(0), 10u);
  EXPECT_NEAR(avg(0, CrossSectionComp::kStation), 1.0, 1e-9);
  EXPECT_TRUE(std::isnan(avg(0, CrossSectionComp::kDepth)));  // the ends are outside (strictly)
  std::size_t checked = 0;
  for (std::size_t r = 1; r < avg.dim(0); ++r) {
    const double s = avg(r, CrossSectionComp::kStation);
    EXPECT_LT(s, 60.0);
    EXPECT_NEAR(avg(r, CrossSectionComp::kDepth), bed(s), 1e-5) << s;  // single precision
    ++checked;
  }
  EXPECT_GT(checked, 10u);
  EXPECT_FALSE(xs.gps);
  EXPECT_TRUE(std::isnan(avg(1, CrossSectionComp::kNorthing)));
}

TEST(CrossSection, SpacingIsMedianPlusStandardDeviationOfSteps) {
  CrossSectionComp xs;
  // Steps 1, 1, 2 (and 0.5 from the second list): median 1, population sd of {1, 1, 2, -3.5, 0.5}.
  xs.compute_auto_spacing({{0.0, 1.0, 2.0, 4.0}});
  EXPECT_NEAR(xs.rec_spacing, 1.0 + std::sqrt(2.0 / 9.0), 1e-12);
  xs.compute_auto_spacing({{0.0, kNaN, 1.0}});
  EXPECT_NEAR(xs.rec_spacing, 1.0, 1e-12);  // NaN dropped: one step of 1
  // Stations at that spacing from the smallest start, the largest end excluded.
  ArrayD one({4, CrossSectionComp::kColumns}, kNaN);
  for (std::size_t r = 0; r < 4; ++r) one(r, CrossSectionComp::kStation) = static_cast<double>(r);
  xs.rec_spacing = 0.75;
  const ArrayD avg = xs.average_cross_section({one});
  ASSERT_EQ(avg.dim(0), 4u);  // 0, 0.75, 1.5, 2.25 (3 is the end)
  EXPECT_DOUBLE_EQ(avg(3, CrossSectionComp::kStation), 2.25);
}

TEST(CrossSection, MissingDepthStaysMissingAndZoneComesFromValidPositions) {
  TransectData a = crossing(true), b = crossing(false);
  // A missing depth in one crossing: the average there comes from the other alone.
  a.depths.bt_depths->depth_processed_m[29] = kNaN;  // 30 m from the left bank
  b.depths.bt_depths->depth_processed_m[40] = kNaN;  // 20 m from the left bank
  // GGA positions along a parallel of 45.5 N near 73.6 W (UTM zone 18), the first of the second
  // crossing missing (a 0, 0 placeholder there would give zone 31).
  for (TransectData* t : {&a, &b}) {
    t->gps.emplace();
    const bool from_left = t == &a;
    t->gps->gga_lat_ens_deg = ArrayD({60}, 45.5);
    t->gps->gga_lon_ens_deg = ArrayD({60}, kNaN);
    for (std::size_t e = 0; e < 60; ++e)
      t->gps->gga_lon_ens_deg[e] = -73.6 + 1e-5 * (from_left ? e + 1.0 : 60.0 - e);
  }
  b.gps->gga_lat_ens_deg[0] = kNaN;
  std::vector<TransectData> ts{a, b};
  const CrossSectionComp xs(ts);
  EXPECT_TRUE(xs.gps);
  EXPECT_EQ(xs.zone_number, 18);
  EXPECT_EQ(xs.zone_letter, 'T');
  EXPECT_TRUE(std::isnan(xs.cross_section[1](0, CrossSectionComp::kNorthing)));
  EXPECT_FALSE(std::isnan(xs.cross_section[1](1, CrossSectionComp::kNorthing)));
  const ArrayD& avg = xs.cross_section.back();
  for (std::size_t r = 1; r < avg.dim(0); ++r) {
    const double s = avg(r, CrossSectionComp::kStation);
    EXPECT_FALSE(std::isnan(avg(r, CrossSectionComp::kDepth))) << s;
    if (std::abs(s - 30.0) < 0.9 || std::abs(s - 20.0) < 0.9) {
      EXPECT_NEAR(avg(r, CrossSectionComp::kDepth), bed(s), 1e-5) << s;  // the other crossing's
    }
  }
  // Positions of the average convert back onto the parallel.
  const auto [lat, lon] =
      xs.to_lat_lon(avg(5, CrossSectionComp::kNorthing), avg(5, CrossSectionComp::kEasting));
  EXPECT_NEAR(lat, 45.5, 1e-4);
  EXPECT_NEAR(lon, -73.6, 1e-3);
}

}  // namespace
}  // namespace vadora
