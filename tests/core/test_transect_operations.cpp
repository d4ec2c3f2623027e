// Reprocessing operations of a transect. Expected values by hand: rotations by the heading change,
// ratios of speeds of sound, ensemble ranges, and a delayed copy of a series for the GPS lag.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "io/MMTtrdi.h"
#include "numeric/common_functions.h"
#include "test_support.h"
#include "transect/TransectData.h"
#include "transect_fixture.h"

namespace vadora {
namespace {

using test::transect;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Fills both heading sources with constant values and leaves the internal one selected. The raw 30
// and 31 are distinct so a mix-up of sources shows. The variation is added to the raw value: with
// magvar 10 the internal data become 40. Array lengths come from the water data, so the transect
// must be built first.
void with_headings(TransectData& t, double magvar) {
  const std::size_t n = t.w_vel.n_ensembles();
  t.sensors.heading_deg.internal.emplace();
  t.sensors.heading_deg.internal->populate_data(ArrayD({n}, 30.0), "internal", magvar);
  t.sensors.heading_deg.external.emplace();
  t.sensors.heading_deg.external->populate_data(ArrayD({n}, 31.0), "external", magvar, 0.0);
  t.sensors.heading_deg.set_selected("internal");
}

TEST(TransectOperations, MagneticVariationRotatesOnlyWithInternalHeading) {
  TransectData t = transect(2, 3);
  with_headings(t, 10);
  // Taken before the change, because change_mag_var rewrites the boat velocities. The expected
  // values below treat the original track as due east.
  const double speed =
      std::hypot(t.boat_vel.bt_vel->u_processed_mps[0], t.boat_vel.bt_vel->v_processed_mps[0]);
  t.change_mag_var(12);  // +2 degrees clockwise: east velocity 1 turns south of east
  EXPECT_NEAR(t.boat_vel.bt_vel->u_mps[0], std::cos(2 * std::numbers::pi / 180) * speed, 1e-12);
  EXPECT_NEAR(t.boat_vel.bt_vel->v_mps[0], -std::sin(2 * std::numbers::pi / 180) * speed, 1e-12);
  // The water starts as (1, 0.5). Clockwise rotation gives u' = u cos + v sin, here 0.9994 +
  // 0.0174 = 1.0168.
  const double u_water = t.w_vel.u_earth_no_ref_mps(0, 0);
  EXPECT_NEAR(
      u_water,
      1.0 * std::cos(2 * std::numbers::pi / 180) + 0.5 * std::sin(2 * std::numbers::pi / 180),
      1e-12);
  // The new variation replaces the old one on the raw heading: 30 + 12 = 42, not 40 + 12.
  EXPECT_EQ(t.sensors.heading_deg.internal->data[0], 42.0);

  // With the external heading selected, going from 12 to 20 must leave velocities alone, hence the
  // exact comparison. Both sources still store the new variation.
  t.sensors.heading_deg.set_selected("external");
  const double u_before = t.boat_vel.bt_vel->u_mps[0];
  t.change_mag_var(20);
  EXPECT_EQ(t.boat_vel.bt_vel->u_mps[0], u_before);
  EXPECT_EQ(t.sensors.heading_deg.internal->mag_var_deg, 20.0);
  EXPECT_EQ(t.sensors.heading_deg.external->mag_var_deg, 20.0);
}

TEST(TransectOperations, UserHeadingStartsAtZero) {
  TransectData t = transect(2, 2);
  with_headings(t, 0);              // internal heading 30
  t.change_heading_source("user");  // change = 0 - 30: counter-clockwise 30 degrees
  EXPECT_EQ(t.sensors.heading_deg.selected, "user");
  // Counter-clockwise rotation gives u' = u cos - v sin: 0.866 - 0.25 = 0.616.
  EXPECT_NEAR(t.w_vel.u_earth_no_ref_mps(0, 0),
              1.0 * std::cos(std::numbers::pi / 6) - 0.5 * std::sin(std::numbers::pi / 6), 1e-12);
}

TEST(TransectOperations, SpeedOfSoundAndSalinity) {
  // The two models share the depth correction but differ in the velocity one: the RiverRay keeps
  // its horizontal velocity, the Rio Grande scales it.
  for (const char* model : {"RiverRay", "Rio Grande"}) {
    TransectData t = transect(2, 2);
    t.adcp.model = model;
    // The ratio needs a speed to start from: 1530 / 1500 = 1.02.
    t.sensors.speed_of_sound_mps.internal.emplace();
    t.sensors.speed_of_sound_mps.internal->populate_data(ArrayD({2}, 1500.0), "Calculated");
    const double depth0 = t.depths.bt_depths->depth_processed_m[0];
    t.change_sos("sosSrc", std::nullopt, std::nullopt, "user", 1530.0);  // +2 %
    // Only the range below the transducer scales; the 0.3 m draft is taken off first and put back
    // after. A depth of 5.3 m would become 0.3 + 5 x 1.02 = 5.4 m.
    EXPECT_NEAR(t.depths.bt_depths->depth_processed_m[0], 0.3 + (depth0 - 0.3) * 1.02, 1e-12)
        << model;
    const double expected_u = std::string(model) == "RiverRay" ? 1.0 : 1.02;
    EXPECT_NEAR(t.w_vel.u_earth_no_ref_mps(0, 0), expected_u, 1e-12) << model;
  }
  // Salinity equal to the instrument's own: internal salinity, and the recorded speed of sound.
  TransectData s = transect(2, 2);
  s.sensors.salinity_ppt.internal.emplace();
  s.sensors.salinity_ppt.internal->populate_data(ArrayD({2}, 0.0), "Manual ES");
  s.sensors.temperature_deg_c.internal.emplace();
  s.sensors.temperature_deg_c.internal->populate_data(ArrayD({2}, 20.0), "Int. Sensor");
  s.sensors.speed_of_sound_mps.internal.emplace();
  s.sensors.speed_of_sound_mps.internal->populate_data(ArrayD({2}, 1481.62), "Calculated");
  // 35 differs from the internal salinity of 0, so the user source is selected and the speed is
  // recomputed from 20 degrees and 35 ppt, overwriting the internal speed data.
  s.change_sos("salinity", 35.0);
  EXPECT_EQ(s.sensors.salinity_ppt.selected, "user");
  EXPECT_NEAR(s.sensors.speed_of_sound_mps.internal->data[0], Sensors::speed_of_sound(20, 35),
              1e-9);
  EXPECT_EQ(s.sensors.speed_of_sound_mps.internal->source, "Computed");
  // Run after the change to 35, so this checks that the overwritten speed and its source label
  // both come back.
  s.change_sos("salinity", 0.0);
  EXPECT_EQ(s.sensors.salinity_ppt.selected, "internal");
  EXPECT_EQ(s.sensors.speed_of_sound_mps.internal->source, "Calculated");
  EXPECT_NEAR(s.sensors.speed_of_sound_mps.internal->data[0], 1481.62, 1e-12);
}

TEST(TransectOperations, EnsemblesSideLobeAndGpsLag) {
  TransectData t = transect(2, 100);
  t.edges.left.number_ensembles = 10;
  t.edges.right.number_ensembles = 10;
  t.start_edge = "Left";
  t.change_q_ensembles("RSL");
  // 100 - 10 - 10 = 80, indices 10 to 89. The assertion stops the test before front() and back()
  // could be called on an empty list.
  ASSERT_EQ(t.in_transect_idx.size(), 80u);
  EXPECT_EQ(t.in_transect_idx.front(), 10u);
  EXPECT_EQ(t.in_transect_idx.back(), 89u);
  // Getting all 100 back shows that the selection starts from the whole transect, not from the 80
  // kept before.
  t.change_q_ensembles("Vadora");
  EXPECT_EQ(t.in_transect_idx.size(), 100u);

  // (4.9 - 0.2) 0.9397 - 0.3 + 0.2 = 4.31659
  ArrayD beams({4, 1});
  // The shallowest beam, 4.9, sets the cutoff; the 0.2 is subtracted before scaling and added back
  // at the end.
  beams(0, 0) = 5.0, beams(1, 0) = 5.2, beams(2, 0) = 5.1, beams(3, 0) = 4.9;
  const auto sl = TransectData::side_lobe_cutoff(beams, 0.2, ArrayD({1, 1}, 1.0), ArrayD({1}, 0.3),
                                                 "Percent", 0.9397);
  EXPECT_NEAR(sl.sl_cutoff_m[0], 4.3166, 1e-4);

  // GPS speed = bottom-track speed delayed by 2 ensembles of 1 s.
  TransectData g = transect(2, 40);
  std::vector<double> speed(40);
  // The speed varies between 0.5 and 1.5, since a constant one would match at every shift. The
  // pattern repeats every 17 ensembles.
  for (std::size_t e = 0; e < 40; ++e)
    speed[e] = 1.0 + 0.5 * std::sin(0.7 * static_cast<double>(e * e % 17));
  for (std::size_t e = 0; e < 40; ++e) {
    g.boat_vel.bt_vel->u_processed_mps[e] = speed[e];
    g.boat_vel.bt_vel->v_processed_mps[e] = 0.0;
  }
  ArrayD gps({2, 40}, 0.0);
  // The first two ensembles have no earlier speed to copy; the guard also keeps the unsigned e - 2
  // from wrapping round. Row 1 stays 0, matching the zero north component of the bottom track.
  for (std::size_t e = 0; e < 40; ++e) gps(0, e) = e >= 2 ? speed[e - 2] : NaN;
  g.boat_vel.add_boat_object("TRDI", gps, {}, "Earth", "GGA");
  const auto lag = TransectData::compute_gps_lag(g);
  ASSERT_TRUE(lag.gga.has_value());
  EXPECT_DOUBLE_EQ(*lag.gga, 2.0);
  // Only a GGA object was added, so there is no VTG lag to report.
  EXPECT_FALSE(lag.vtg.has_value());
}

// Re-running every filter and interpolation with the settings it already holds changes nothing.
TEST(TransectOperationsRealFiles, ReapplyingStoredSettingsIsIdempotent) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const MMTtrdi mmt(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  std::vector<TransectData> transects = allocate_transects(mmt).transects;
  // Without this an empty list would skip the loop and pass unchecked.
  ASSERT_FALSE(transects.empty());
  for (TransectData& t : transects) {
    BoatData::BtFilterSettings bt;
    bt.beam = -1;
    bt.difference = "Auto";
    bt.vertical = "Auto";
    bt.other = true;
    t.boat_filters(false, bt);
    t.boat_vel.bt_vel->interpolate = "Linear";
    t.composite_tracks(false, "Off");
    t.process_depths(false, "Smooth", "Linear", "On", "IDW", "Vadora");
    t.w_vel.d_filter = "Auto";
    t.w_vel.w_filter = "Auto";
    t.w_vel.smooth_filter = "Auto";
    t.w_vel.beam_filter = -1;
    t.update_water();
    t.w_vel.apply_interpolation(t, "abba", "abba");
    // Copies, not references: the second run overwrites these arrays in place.
    const ArrayB valid = t.w_vel.valid_data;
    const ArrayD u = t.w_vel.u_processed_mps, depth = t.depths.bt_depths->depth_processed_m;
    const ArrayD boat = t.boat_vel.bt_vel->u_processed_mps;

    // Same order as above, now without settings, so each step must use what it stored.
    // Interpolation is not requested separately: update_water has to reproduce the abba result by
    // itself.
    t.boat_filters(false);
    t.composite_tracks(false);
    t.process_depths(false);
    t.update_water();
    // The three-iterator form reads as many elements as the first range holds, so the second run
    // must keep the array size.
    EXPECT_TRUE(std::equal(valid.begin(), valid.end(), t.w_vel.valid_data.begin()));
    EXPECT_TRUE(test::NanNear({u.data(), u.size()},
                              {t.w_vel.u_processed_mps.data(), t.w_vel.u_processed_mps.size()}, 0));
    EXPECT_TRUE(test::NanNear({depth.data(), depth.size()},
                              {t.depths.bt_depths->depth_processed_m.data(), depth.size()}, 0));
    EXPECT_TRUE(test::NanNear({boat.data(), boat.size()},
                              {t.boat_vel.bt_vel->u_processed_mps.data(), boat.size()}, 0));
  }
}

}  // namespace
}  // namespace vadora
