// Navigation reference, composite tracks and the boat track, on small hand-made series.

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "transect/BoatStructure.h"
#include "transect/track_sums.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Bottom track moving the boat east at `u` (NaN: no bottom) in earth coordinates.
ArrayD bt_raw(std::vector<double> u) {
  ArrayD raw({4, u.size()}, 0.0);
  for (std::size_t e = 0; e < u.size(); ++e) {
    raw(0, e) = -u[e];
    if (std::isnan(u[e])) raw(1, e) = raw(2, e) = raw(3, e) = NaN;
  }
  return raw;
}

ArrayD gps_raw(std::vector<double> u) {
  ArrayD raw({2, u.size()}, 0.5);
  for (std::size_t e = 0; e < u.size(); ++e) {
    raw(0, e) = u[e];
    if (std::isnan(u[e])) raw(1, e) = NaN;
  }
  return raw;
}

TEST(BoatStructure, CompositeFillsGapsInOrderOfPreference) {
  BoatStructure b;
  const ArrayD dur({4}, 1.0);
  b.add_boat_object("TRDI", bt_raw({1.0, NaN, NaN, 1.3}), ArrayD({4}, 600.0), "Earth", "BT");
  b.add_boat_object("TRDI", gps_raw({2.0, 2.1, NaN, 2.3}), {}, "Earth", "GGA");
  b.add_boat_object("TRDI", gps_raw({3.0, 3.1, NaN, 3.3}), {}, "Earth", "VTG");
  b.composite_tracks(dur, "On");
  const BoatData& bt = *b.bt_vel;
  EXPECT_EQ(bt.u_processed_mps[1], 3.1);  // VTG before GGA for bottom track
  EXPECT_EQ(bt.processed_source[1], "VTG");
  EXPECT_NEAR(bt.u_processed_mps[2], (3.1 + 1.3) / 2, 1e-12);  // no reference: in time
  EXPECT_EQ(bt.processed_source[2], "INV");
  EXPECT_EQ(bt.processed_source[0], "BT");

  b.change_nav_reference("GGA", dur);
  EXPECT_EQ(b.selected, "gga_vel");
  EXPECT_EQ(b.gga_vel->u_processed_mps[1], 2.1);
  EXPECT_EQ(b.gga_vel->processed_source[1], "GGA");
}

TEST(BoatStructure, CompositeWithoutVtgAndLeadingGap) {
  BoatStructure b;
  const ArrayD dur({4}, 1.0);
  b.add_boat_object("TRDI", bt_raw({1.0, 1.1, 1.2, 1.3}), ArrayD({4}, 600.0), "Earth", "BT");
  b.add_boat_object("TRDI", gps_raw({NaN, 2.1, NaN, 2.3}), {}, "Earth", "GGA");
  b.selected = "gga_vel";
  b.composite_tracks(dur, "On");
  EXPECT_EQ(b.gga_vel->u_processed_mps[0], 1.0);  // from bottom track: no VTG record
  EXPECT_EQ(b.gga_vel->processed_source[0], "BT");
  EXPECT_EQ(b.gga_vel->u_processed_mps[2], 1.2);

  BoatStructure lead;
  lead.add_boat_object("TRDI", bt_raw({NaN, NaN, 1.2, 1.4}), ArrayD({4}, 600.0), "Earth", "BT");
  lead.composite_tracks(dur, "On");
  EXPECT_EQ(lead.bt_vel->u_processed_mps[0], 1.2);  // held from the first available value
  EXPECT_EQ(lead.bt_vel->processed_source[0], "INV");
}

TEST(BoatStructure, CompositeOffLabelsAndEqualTimes) {
  BoatStructure b;
  b.add_boat_object("TRDI", bt_raw({1.0, NaN, 2.0, NaN}), ArrayD({4}, 600.0), "Earth", "BT");
  b.bt_vel->interpolate = "Hold9";
  b.composite_tracks(ArrayD({4}, 1.0), "Off");
  EXPECT_EQ(b.bt_vel->processed_source[1], "INT");
  EXPECT_EQ(b.bt_vel->u_processed_mps[1], 1.0);
  BoatStructure none;
  none.add_boat_object("TRDI", bt_raw({NaN, 1.0}), ArrayD({2}, 600.0), "Earth", "BT");
  none.composite_tracks(ArrayD({2}, 1.0), "Off");
  EXPECT_EQ(none.bt_vel->processed_source[0], "INV");

  // A zero-duration ensemble shares its time with the one before: one point at the mean.
  BoatData d;
  d.u_processed_mps = ArrayD::from_vector({1.0, 3.0, NaN, 6.0});
  d.v_processed_mps = ArrayD::from_vector({0.0, 0.0, NaN, 0.0});
  d.interpolate_composite(ArrayD::from_vector({1.0, 0.0, 1.0, 1.0}));
  EXPECT_EQ(d.u_processed_mps[0], 2.0);
  EXPECT_EQ(d.u_processed_mps[1], 2.0);
  EXPECT_EQ(d.u_processed_mps[2], 4.0);  // halfway in time between 2.0 (t=1) and 6.0 (t=3)
}

TEST(BoatStructure, BoatTrack) {
  BoatStructure b;
  b.add_boat_object("TRDI", bt_raw({1.0, 1.0, 1.0}), ArrayD({3}, 600.0), "Earth", "BT");
  const auto t = b.compute_boat_track(ArrayD({3}, 2.0), {0, 1, 2});
  EXPECT_EQ(t.track_x_m, (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(t.distance_m, (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(t.dmg_m.back(), 6.0);
  BoatStructure one;
  one.add_boat_object("TRDI", bt_raw({1.0, NaN}), ArrayD({2}, 600.0), "Earth", "BT");
  const auto single = one.compute_boat_track(ArrayD({2}, 1.0), {0, 1});
  ASSERT_EQ(single.dmg_m.size(), 1u);
  EXPECT_TRUE(std::isnan(single.dmg_m[0]));
  EXPECT_TRUE(std::isnan(single.track_x_m[0]));
}

// The one summing rule of every track: a NaN component holds that coordinate, a step with a NaN
// component adds no distance. Hand sums of 3-4-5 steps.
TEST(TrackSums, NanComponentsHoldTheirCoordinate) {
  struct Case {
    const char* name;
    std::vector<double> dx, dy, x, y, distance;
  };
  const Case cases[] = {
      {"complete", {3, 3, 3}, {4, 4, 4}, {3, 6, 9}, {4, 8, 12}, {5, 10, 15}},
      {"gap in both", {3, NaN, 3}, {4, NaN, 4}, {3, 3, 6}, {4, 4, 8}, {5, 5, 10}},
      {"gap in east only", {3, NaN, 3}, {4, 4, 4}, {3, 3, 6}, {4, 8, 12}, {5, 5, 10}},
      {"leading gap", {NaN, 3}, {NaN, 4}, {0, 3}, {0, 4}, {0, 5}},
      {"empty", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrackSums t = track_sums(c.dx, c.dy);
    EXPECT_EQ(t.x_m, c.x);
    EXPECT_EQ(t.y_m, c.y);
    EXPECT_EQ(t.distance_m, c.distance);
  }
}

}  // namespace
}  // namespace vadora
