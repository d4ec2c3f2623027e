// The review tabs' filter statistics, counted by hand on small tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "transect/BoatData.h"
#include "transect/DepthData.h"
#include "transect/WaterData.h"
#include "transect/cell_fields.h"
#include "transect/filter_statistics.h"

namespace vadora {
namespace {

TEST(FilterStatistics, BoatRowsCountedOverTheInTransectEnsembles) {
  BoatData b;
  // Five ensembles; the transect is ensembles 1 to 4 (0 is an edge ensemble).
  b.valid_data = ArrayB({boat_layer::count, 5}, true);
  b.d_mps = ArrayD({5}, 0.01);
  b.d_mps[0] = kNaN;  // outside the transect: not counted
  b.d_mps[2] = kNaN;  // a 3-beam solution
  b.valid_data(boat_layer::error_velocity, 3) = false;
  b.valid_data(boat_layer::composite, 3) = false;
  b.valid_data(boat_layer::composite, 0) = false;  // outside: not counted
  const BoatFilterStatistics s = boat_filter_statistics(b, {1, 2, 3, 4});
  EXPECT_EQ(s.ensembles, 4u);
  EXPECT_DOUBLE_EQ(s.three_beam_percent, 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[boat_layer::composite], 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[boat_layer::error_velocity], 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[boat_layer::smooth], 0.0);
  // An index past the record (a damaged file) is not read, and no transect gives zeros.
  EXPECT_DOUBLE_EQ(boat_filter_statistics(b, {1, 9}).three_beam_percent, 0.0);
  EXPECT_DOUBLE_EQ(boat_filter_statistics(b, {}).invalid_percent[0], 0.0);
}

TEST(FilterStatistics, WaterLayersOverTheUsableCells) {
  WaterData w;
  // Three cells, two ensembles; cell 0 lies in the excluded distance in both.
  w.valid_data = ArrayB({water_layer::count, 3, 2}, true);
  w.u_mps = ArrayD({3, 2}, 0.5);
  w.d_mps = ArrayD({3, 2}, 0.0);
  for (std::size_t e = 0; e < 2; ++e) w.valid_data(water_layer::excluded_distance, 0, e) = false;
  w.d_mps(1, 0) = kNaN;                               // 3-beam solution
  w.d_mps(2, 1) = kNaN;                               // no velocity at all:
  w.valid_data(water_layer::original, 2, 1) = false;  //   not a 3-beam solution
  w.valid_data(water_layer::composite, 2, 1) = false;
  w.valid_data(water_layer::snr, 1, 1) = false;
  w.valid_data(water_layer::composite, 1, 1) = false;
  const WaterFilterStatistics s = water_filter_statistics(w, {0, 1});
  EXPECT_EQ(s.usable_cells, 4u);
  EXPECT_DOUBLE_EQ(s.three_beam_percent, 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[water_layer::composite], 50.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[water_layer::original], 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[water_layer::snr], 25.0);
  EXPECT_DOUBLE_EQ(s.invalid_percent[water_layer::excluded_distance], 0.0);
}

TEST(FilterStatistics, SatelliteChanges) {
  const ArrayD sats = ArrayD::from_vector({7, 7, kNaN, 8, 8, 6});
  // Over ensembles 0..5: changes 7 -> 8 (across the gap) and 8 -> 6, of six ensembles.
  EXPECT_DOUBLE_EQ(*satellite_change_percent(sats, {0, 1, 2, 3, 4, 5}), 100.0 * 2 / 6);
  EXPECT_FALSE(satellite_change_percent(ArrayD::from_vector({kNaN, kNaN}), {0, 1}));
  EXPECT_FALSE(satellite_change_percent(sats, {}));
}

TEST(FilterStatistics, DepthBeamsInvalid) {
  DepthData d;
  d.valid_beams = ArrayB({4, 4}, true);
  d.valid_beams(2, 1) = false;
  d.valid_beams(2, 3) = false;
  d.valid_beams(0, 0) = false;  // outside the transect
  EXPECT_DOUBLE_EQ(depth_invalid_percent(d, 2, {1, 2, 3}), 100.0 * 2 / 3);
  EXPECT_DOUBLE_EQ(depth_invalid_percent(d, 0, {1, 2, 3}), 0.0);
  EXPECT_TRUE(std::isnan(depth_invalid_percent(d, 0, {})));
  // A beam the record does not have counts as invalid, not as a read past the table.
  EXPECT_DOUBLE_EQ(depth_invalid_percent(d, 7, {1, 2}), 100.0);
}

// The depth-averaged vector of the ship tracks: every cell with both processed components,
// interpolated ones included; the composite-valid mean of the exports leaves filtered cells out.
TEST(FilterStatistics, DepthAveragedVectors) {
  WaterData w;
  w.u_mps = ArrayD({3, 2}, 0.0);
  w.u_processed_mps = ArrayD({3, 2});
  w.v_processed_mps = ArrayD({3, 2});
  const double u[] = {1.0, 2.0, kNaN, 0.5, 0.7, 0.9}, v[] = {0.0, 1.0, 5.0, kNaN, kNaN, kNaN};
  std::copy(std::begin(u), std::end(u), w.u_processed_mps.data());
  std::copy(std::begin(v), std::end(v), w.v_processed_mps.data());
  w.valid_data = ArrayB({water_layer::count, 3, 2}, true);
  w.valid_data(water_layer::composite, 1, 0) = false;  // cell 1 was filtered, then interpolated
  const auto [pu, pv] = w.mean_processed_velocity(0);
  EXPECT_DOUBLE_EQ(pu, 1.5);  // cells 0 and 1; cell 2 lacks u
  EXPECT_DOUBLE_EQ(pv, 0.5);
  const auto [vu, vv] = w.mean_valid_velocity(0);
  EXPECT_DOUBLE_EQ(vu, 1.0);                                    // cell 0 only
  EXPECT_DOUBLE_EQ(vv, 2.5);                                    // cells 0 and 2
  EXPECT_TRUE(std::isnan(w.mean_processed_velocity(1).first));  // no cell has both
  EXPECT_TRUE(std::isnan(w.mean_processed_velocity(5).first));  // past the record
}

TEST(CellFields, FlowAzimuthAndBeamMean) {
  // Azimuths clockwise from north: north 0, east 90, south 180, west 270, north-west 315.
  EXPECT_DOUBLE_EQ(flow_azimuth_deg(0.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(flow_azimuth_deg(1.0, 0.0), 90.0);
  EXPECT_DOUBLE_EQ(flow_azimuth_deg(0.0, -1.0), 180.0);
  EXPECT_DOUBLE_EQ(flow_azimuth_deg(-1.0, 0.0), 270.0);
  EXPECT_DOUBLE_EQ(flow_azimuth_deg(-1.0, 1.0), 315.0);
  EXPECT_TRUE(std::isnan(flow_azimuth_deg(kNaN, 1.0)));

  ArrayD corr({4, 2, 1}, kNaN);
  corr(0, 0, 0) = 100, corr(1, 0, 0) = 110, corr(2, 0, 0) = 120, corr(3, 0, 0) = 130;
  corr(2, 1, 0) = 90;  // one beam only
  const ArrayD m = beam_mean(corr);
  ASSERT_EQ(m.dim(0), 2u);
  EXPECT_DOUBLE_EQ(m(0, 0), 115.0);
  EXPECT_DOUBLE_EQ(m(1, 0), 90.0);
  EXPECT_TRUE(beam_mean(ArrayD()).empty());
}

}  // namespace
}  // namespace vadora
