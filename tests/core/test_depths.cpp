// Depth filters, averaging, interpolation and composite. Expected values by hand from the rules
// (inverse-range weights, ratios of beam depths, linear interpolation along the track).

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/common_functions.h"
#include "test_support.h"
#include "transect/AlongTrack.h"
#include "transect/DepthStructure.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

ArrayD beams(std::vector<std::vector<double>> per_ensemble) {  // ensembles of beam depths
  const std::size_t n = per_ensemble.size(), b = per_ensemble[0].size();
  ArrayD a({b, n});
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t k = 0; k < b; ++k) a(k, e) = per_ensemble[e][k];
  return a;
}

DepthData make(const ArrayD& depth, const std::string& source, double draft = 0.5) {
  DepthData d;
  d.populate_data(depth, source, ArrayD({depth.dim(1)}, 600.0), draft,
                  ArrayD({2, depth.dim(1)}, 1.0), ArrayD({2, depth.dim(1)}, 0.25));
  return d;
}

// A boat moving steadily at 1 m/s east, one ensemble per second.
struct SteadyBoat {
  explicit SteadyBoat(std::size_t n) : dur({n}, 1.0) {
    ArrayD vel({4, n}, 0.0);
    for (std::size_t e = 0; e < n; ++e) vel(0, e) = -1.0;  // bottom moves west past the boat
    boats.bt_vel.emplace();
    boats.bt_vel->populate_data("TRDI", vel, ArrayD({n}, 600.0), "Earth", "BT");
  }
  BoatStructure boats;
  ArrayD dur;
};

TEST(DepthData, AveragingMethods) {
  // Ranges 4 and 6 below a 0.5 m draft: IDW 0.5 + (4*0.6 + 6*0.4) = 5.3; simple mean 5.5.
  const ArrayD two = beams({{4.5, 6.5, NaN, NaN}});
  EXPECT_NEAR(DepthData::average_depth(two, 0.5, "IDW")[0], 5.3, 1e-12);
  EXPECT_NEAR(DepthData::average_depth(two, 0.5, "Simple")[0], 5.5, 1e-12);
  const ArrayD one = beams({{4.5, NaN, NaN, NaN}});
  EXPECT_TRUE(std::isnan(DepthData::average_depth(one, 0.5, "IDW")[0]));  // weight 0
  EXPECT_EQ(DepthData::average_depth(one, 0.5, "Simple")[0], 4.5);
  // Four equal beams: every weight 3/4, the depth itself.
  EXPECT_NEAR(DepthData::average_depth(beams({{3, 3, 3, 3}}), 0.5, "IDW")[0], 3.0, 1e-12);
}

TEST(DepthData, TrdiFilterAndValidityRules) {
  DepthData d = make(beams({{10, 10, 10, 20}, {10, NaN, NaN, 20}}), "BT");
  const AlongTrack none(nullptr, ArrayD({2}, 1.0));
  d.apply_filter(none, "TRDI");
  EXPECT_FALSE(d.valid_beams(3, 0));  // 20 / 10 = 2 > 1.75
  EXPECT_TRUE(d.valid_data[0]);
  EXPECT_FALSE(d.valid_data[1]);  // one beam left
  d.valid_data_method = "TRDI";
  d.apply_filter(none, "TRDI");
  EXPECT_TRUE(d.valid_data[0]);  // three beams remain
  EXPECT_NEAR(d.depth_processed_m[0], 10.0, 1e-12);
  d.apply_filter(none, "Off");
  EXPECT_TRUE(d.valid_beams(3, 0));
  EXPECT_EQ(d.filter_type, "None");
  DepthData vb = make(beams({{10}, {30}}), "VB");
  vb.apply_filter(none, "TRDI");  // not defined for one beam: nothing changes
  EXPECT_EQ(vb.filter_type, "None");
}

TEST(DepthData, RunningIqrWindows) {
  // n = 6 < 20: w = 3. Samples: i=0 -> 1..3; i=4 (4+3>6) -> 1..3 and 5; i=1 -> 0 and 2..4.
  const std::vector<double> v{1, 2, 3, 4, 5, 6};
  const std::vector<double> r = DepthData::run_iqr(10, v);
  EXPECT_DOUBLE_EQ(r[0], 1.5);  // {2, 3, 4}: quartiles 2.25 and 3.75
  EXPECT_DOUBLE_EQ(r[1], 2.5);  // {1, 3, 4, 5}: quartiles 2 and 4.5
  EXPECT_DOUBLE_EQ(r[4], 2.5);  // {2, 3, 4, 6}: quartiles 2.5 and 5
  EXPECT_EQ(DepthData::run_iqr(10, std::vector<double>{NaN, NaN, NaN})[0], 0.0);

  // A long series with gaps and repeated values: each point's spread is that of its own sample
  // (the window without the point) sorted afresh.
  std::vector<double> long_series(300);
  for (std::size_t i = 0; i < long_series.size(); ++i)
    long_series[i] = i % 17 == 3 ? NaN : std::round(10.0 * std::sin(0.37 * double(i))) / 4.0;
  const std::vector<double> run = DepthData::run_iqr(10, long_series);
  for (std::size_t i = 0; i < long_series.size(); ++i) {
    std::vector<double> sample;
    for (std::size_t j = i >= 10 ? i - 10 : 0; j <= std::min(i + 10, long_series.size() - 1); ++j)
      if (j != i) sample.push_back(long_series[j]);
    EXPECT_EQ(run[i], iqr(sample)) << i;
  }
}

TEST(DepthData, SmoothFilterRemovesSpikeOnlyWithBoatVelocity) {
  const std::size_t n = 60;
  std::vector<std::vector<double>> per(n);
  for (std::size_t e = 0; e < n; ++e) {
    const double d = 3.0 + 0.02 * static_cast<double>(e);
    per[e] = {d, d + 0.05, d - 0.05, d};
  }
  per[30][1] = 9.0;  // a fish or a rock under one beam
  DepthData d = make(beams(per), "BT");
  const AlongTrack no_boat(nullptr, ArrayD({n}, 1.0));
  d.apply_filter(no_boat, "Smooth");
  EXPECT_TRUE(d.valid_beams(1, 30));  // no track to smooth along: nothing flagged
  SteadyBoat boat(n);
  const AlongTrack track(&boat.boats, boat.dur);
  DepthData s = make(beams(per), "BT");
  s.apply_filter(track, "Smooth");
  EXPECT_FALSE(s.valid_beams(1, 30));
  EXPECT_TRUE(s.valid_beams(1, 29));
  EXPECT_TRUE(s.valid_data[30]);  // three beams remain
  const double smooth_curve = s.smooth_depth(1, 30);
  s.apply_filter(track, "SavGol");  // a different filter computes its own curve, not the cached one
  EXPECT_NE(s.smooth_depth(1, 30), smooth_curve);
  EXPECT_EQ(s.filter_type, "SavGol");
}

TEST(DepthData, InterpolationKeepsLeadingGaps) {
  const ArrayD vb = beams({{NaN}, {NaN}, {4.0}, {NaN}, {NaN}, {7.0}, {NaN}});
  SteadyBoat boat(7);
  const AlongTrack track(&boat.boats, boat.dur);
  DepthData hold = make(vb, "VB");
  hold.apply_interpolation(track, "HoldLast");
  EXPECT_TRUE(test::NanNear({hold.depth_processed_m.data(), 7},
                            std::vector<double>{NaN, NaN, 4, 4, 4, 7, 7}, 0));
  EXPECT_EQ(hold.depth_source_ens[3], "IN");
  EXPECT_EQ(hold.depth_source_ens[0], "VB");
  DepthData lin = make(vb, "VB");
  lin.apply_interpolation(track, "Linear");  // 1 m per ensemble along the track
  EXPECT_TRUE(test::NanNear({lin.depth_processed_m.data(), 7},
                            std::vector<double>{NaN, NaN, 4, 5, 6, 7, NaN}, 1e-12));
}

TEST(DepthStructure, CompositePrefersDepthSounderThenVerticalBeam) {
  const std::size_t n = 4;
  SteadyBoat boat(n);
  const AlongTrack track(&boat.boats, boat.dur);
  DepthStructure ds;
  ds.add_depth_object(
      beams({{5, 5, 5, 5}, {NaN, NaN, NaN, NaN}, {NaN, NaN, NaN, NaN}, {6, 6, 6, 6}}), "BT",
      ArrayD({n}, 600.0), 0.5, ArrayD({2, n}, 1.0), ArrayD({2, n}, 0.25));
  ds.add_depth_object(beams({{5.1}, {5.2}, {NaN}, {6.1}}), "VB", ArrayD({n}, 600.0), 0.5,
                      ArrayD({2, n}, 1.0), ArrayD({2, n}, 0.25));
  ds.add_depth_object(beams({{5.3}, {5.4}, {NaN}, {6.2}}), "DS", ArrayD({n}, NaN), 0.5,
                      ArrayD({2, n}, 1.0), ArrayD({2, n}, 0.25));
  ds.composite_depths(track, "On");
  const DepthData& bt = *ds.bt_depths;
  EXPECT_NEAR(bt.depth_processed_m[1], 5.4, 1e-12);
  EXPECT_EQ(bt.depth_source_ens[1], "DS");
  EXPECT_NEAR(bt.depth_processed_m[2], (5.4 + 6.0) / 2, 1e-12);  // no source: along the track
  EXPECT_EQ(bt.depth_source_ens[2], "IN");
  EXPECT_EQ(bt.depth_source_ens[0], "BT");
  ds.composite_depths(track, "Off");
  EXPECT_EQ(ds.bt_depths->depth_source_ens[1], "NA");

  // Draft +0.1: bottom-track and vertical-beam depths move, a depth sounder's only its cells.
  ds.bt_depths->change_draft(0.6);
  ds.ds_depths->change_draft(0.6);
  EXPECT_NEAR(ds.bt_depths->depth_processed_m[0], 5.1, 1e-12);
  EXPECT_NEAR(ds.ds_depths->depth_processed_m[0], 5.3, 1e-12);
  EXPECT_NEAR(ds.ds_depths->depth_cell_depth_m(0, 0), 1.1, 1e-12);
  // Speed of sound 2 % faster: ranges below the draft stretch by 2 %.
  ds.sos_correction(1.02);
  EXPECT_NEAR(ds.bt_depths->depth_beams_m(0, 0), 0.6 + 4.5 * 1.02, 1e-12);
  EXPECT_NEAR(ds.ds_depths->depth_beams_m(0, 0), 5.3, 1e-12);
}

}  // namespace
}  // namespace vadora
