// Transect assembly. Synthetic ensembles (Pd0Writer) carry the edge cases; the real measurement
// files are checked against the acquisition software's own discharge summary (start and end
// times, ensemble counts, edge distances, start bank).

#include <gtest/gtest.h>

#include <cmath>

#include "Pd0Writer.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "mmt_fixture.h"
#include "processing/AlongTrack.h"
#include "test_support.h"
#include "transect/TransectData.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using test::Pd0Block;

Pd0Block bottom_track(unsigned range_cm) {
  Pd0Block bt(0x0600, 81);
  for (unsigned b = 0; b < 4; ++b) bt.u16(16 + 2 * b, range_cm).i16(24 + 2 * b, 100);
  return bt;
}

struct Clock {
  unsigned number, hour, minute, second, hundredths;
};

Pd0TRDI ensembles(const test::FixedLeader& fl, const std::vector<Clock>& clocks, unsigned century,
                  unsigned year, const std::vector<std::vector<Pd0Block>>& extra = {}) {
  test::Bytes file;
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    test::VariableLeader vl;
    vl.number = clocks[i].number;
    vl.hour = clocks[i].hour, vl.minute = clocks[i].minute, vl.second = clocks[i].second;
    vl.hundredths = clocks[i].hundredths;
    vl.century = century;
    vl.y2k_year = year;
    std::vector<Pd0Block> blocks{fl.block(), vl.block(),
                                 test::profile(0x0100, std::vector<int>(8, 100), 2),
                                 bottom_track(500)};
    if (i < extra.size()) blocks.insert(blocks.end(), extra[i].begin(), extra[i].end());
    file = test::concat({file, test::ensemble(blocks)});
  }
  return Pd0TRDI(file);
}

TransectData build(const Pd0TRDI& pd0, const std::string& cfg) {
  const MMTtrdi m(test::mmt(test::transect("a.PD0", 1, cfg)), "/d");
  TransectData t;
  t.trdi(m.transects[0], pd0, m);
  return t;
}

TEST(TransectAssembly, MidnightY2kStartEdgeAndRiverPro) {
  test::FixedLeader riverpro;
  riverpro.firmware = 56;
  riverpro.revision = 2;
  const Pd0TRDI pd0 =
      ensembles(riverpro, {{1, 23, 59, 59, 50}, {2, 0, 0, 0, 50}, {3, 0, 0, 1, 50}}, 20, 21);
  std::string cfg = test::config(1);
  const std::string yes = "<Begin_Left_Bank>YES</Begin_Left_Bank>";
  cfg.replace(cfg.find(yes), yes.size(), "<Begin_Left_Bank>NO</Begin_Left_Bank>");
  const TransectData t = build(pd0, cfg);
  EXPECT_TRUE(std::isnan(t.date_time.ens_duration_sec[0]));
  EXPECT_DOUBLE_EQ(t.date_time.ens_duration_sec[1], 1.0);  // across midnight
  EXPECT_EQ(t.date_time.date, "02/27/2021");               // century 20, year 21
  EXPECT_DOUBLE_EQ(t.date_time.start_serial_time,
                   1614470399.5);  // 2021-02-27 23:59:59.50 UTC (calendar.timegm)
  EXPECT_EQ(t.start_edge, "Right");
  EXPECT_EQ(t.edges.left.distance_m, 1.8);  // the end distance goes to the left bank
  EXPECT_EQ(t.edges.right.distance_m, 8.2);
  EXPECT_EQ(t.edges.right.type, "Rectangular");
  EXPECT_EQ(t.adcp.model, "RiverPro");
  EXPECT_EQ(t.w_vel.excluded_dist_m, 0.25);  // no vertical beam
  EXPECT_EQ(t.extrap.top_method, "Constant");
  EXPECT_EQ(t.extrap.bot_method, "No Slip");
  EXPECT_NEAR(t.sensors.heading_deg.internal->data[0], 114.36 - 3.5, 1e-9);  // magnetic variation
}

TEST(TransectAssembly, TwoDigitYearAndNominalMatrix) {
  test::FixedLeader rio;  // firmware 10.17: Rio Grande
  const Pd0TRDI pd0 = ensembles(rio, {{1, 10, 0, 0, 0}, {2, 10, 0, 1, 0}}, 0, 0);
  // The two-digit clock says 18 (Pd0Writer default); without a four-digit year: 2000 + 18.
  const TransectData t = build(pd0, test::config(1));
  EXPECT_EQ(t.date_time.date, "02/27/2018");
  EXPECT_EQ(t.adcp.model, "Rio Grande");
  EXPECT_EQ(t.adcp.t_matrix.source, "Nominal");
  EXPECT_EQ(t.adcp.t_matrix.matrix(0, 0), 1.4619);
  EXPECT_EQ(t.start_edge, "Left");
  EXPECT_EQ(t.adcp.configuration_commands,
            (std::vector<std::string>{"Fixed", "CR1", "WS10", "WS20", "User"}));
}

TEST(TransectAssembly, CellGeometryAndSideLobe) {
  test::FixedLeader riverray;
  riverray.firmware = 44;
  riverray.revision = 19;
  riverray.cell_cm = 20;
  riverray.sys_cfg_high = 0b01000001;  // 20-degree beams
  Pd0Block surface(0x0010, 7);
  surface.u8(2, 3).u16(3, 10).u16(5, 15);
  const Pd0TRDI pd0 = ensembles(riverray, {{1, 10, 0, 0, 0}}, 20, 18, {{surface}});
  const TransectData::CellData cells = TransectData::compute_cell_data(pd0);
  const double expected[] = {0.15, 0.25, 0.35, 0.50, 0.70};
  for (std::size_t j = 0; j < 5; ++j)
    EXPECT_NEAR(cells.cell_depth_m(j, 0), expected[j], 1e-12) << j;
  EXPECT_NEAR(cells.cell_size_m(0, 0), 0.10, 1e-12);
  EXPECT_NEAR(cells.cell_size_m(3, 0), 0.20, 1e-12);
  EXPECT_NEAR(cells.sl_cutoff_percent, 6.03, 0.005);  // (1 - cos 20) x 100

  // Side lobe: shallowest beam 5 m, draft 0.5, coefficient 0.9, lag 0.1: cutoff 0.5 + 4.05 - 0.1.
  ArrayD depth({4, 1}, 6.0);
  depth(2, 0) = 5.0;
  ArrayD cell_depth({2, 1});
  cell_depth(0, 0) = 4.4, cell_depth(1, 0) = 4.5;
  const auto sl =
      TransectData::side_lobe_cutoff(depth, 0.5, cell_depth, ArrayD({1}, 0.1), "Percent", 0.9);
  EXPECT_NEAR(sl.sl_cutoff_m[0], 4.45, 1e-12);
  EXPECT_TRUE(sl.cells_above_sl(0, 0));
  EXPECT_FALSE(sl.cells_above_sl(1, 0));

  const ArrayD f =
      TransectData::valid_frequencies(ArrayD::from_vector({NaN, NaN, 600, NaN, 1200, NaN}));
  EXPECT_TRUE(test::NanNear({f.data(), 6}, std::vector<double>{600, 600, 600, 600, 1200, 1200}, 0));
}

TEST(TransectAssembly, DepthSounderAndDepthReference) {
  test::FixedLeader fl;
  const std::vector<std::vector<Pd0Block>> dbt{
      {test::sentence(206, 0.1, "$SDDBT,13.8,f,4.2,M,2.3,F"),
       test::sentence(206, 0.2, "$SDDBT,14.1,f,4.3,M,2.4,F")},
      {test::sentence(206, 0.1, "$SDDBT,,f,,M,,F"),
       test::sentence(206, 0.2, "$SDDBT,14.1,f,4.3,M,2.4,F")}};
  const Pd0TRDI pd0 = ensembles(fl, {{1, 10, 0, 0, 0}, {2, 10, 0, 1, 0}}, 20, 18, dbt);
  const TransectData t = build(pd0, test::config(1, "<River_Depth_Source>1</River_Depth_Source>"));
  ASSERT_TRUE(t.depths.ds_depths.has_value());
  EXPECT_EQ(t.depths.selected, "ds_depths");
  // The last valid sample of each ensemble, plus the sounder's 0.1 m transducer depth.
  EXPECT_NEAR(t.depths.ds_depths->depth_beams_m(0, 0), 4.4, 1e-12);
  EXPECT_NEAR(t.depths.ds_depths->depth_beams_m(0, 1), 4.4, 1e-12);

  const Pd0TRDI plain = ensembles(fl, {{1, 10, 0, 0, 0}, {2, 10, 0, 1, 0}}, 20, 18);
  const TransectData no_ds =
      build(plain, test::config(1, "<River_Depth_Source>1</River_Depth_Source>"));
  EXPECT_EQ(no_ds.depths.selected, "bt_depths");  // no sounder: bottom track
  // 5 m slant ranges plus the 0.07 m draft, averaged.
  EXPECT_NEAR(no_ds.depths.bt_depths->depth_processed_m[0], 5.07, 1e-12);
}

TEST(TransectAssemblyRealFiles, AgreesWithStoredSummary) {
  VADORA_REQUIRE_SHARED_DATA(data);
  for (const char* file : test::kTrdiMeasurements) {
    const MMTtrdi mmt(data / file);
    std::vector<std::size_t> kept;
    const std::vector<TransectData> transects = allocate_transects(mmt, "Q", false, &kept);
    const nlohmann::json& s = mmt.summary["BT"];
    ASSERT_EQ(transects.size(), s["TotalQ"].size())
        << file;  // the never-recorded one is not listed
    for (std::size_t i = 0; i < transects.size(); ++i) {
      const TransectData& t = transects[i];
      const std::size_t k = kept[i];
      EXPECT_NEAR(t.date_time.start_serial_time, s["StartTime"][k].get<double>(), 0.005)
          << file << " " << i;
      EXPECT_NEAR(t.date_time.end_serial_time, s["EndTime"][k].get<double>(), 0.005);
      EXPECT_EQ(t.w_vel.n_ensembles(), s["TotalNmbEnsembles"][k].get<double>());
      EXPECT_NEAR(t.edges.left.distance_m, s["LeftDistance"][k].get<double>(), 0.0005);
      EXPECT_NEAR(t.edges.right.distance_m, s["RightDistance"][k].get<double>(), 0.0005);
      EXPECT_EQ(t.start_edge, s["Begin_Left"][k].get<double>() == 1.0 ? "Left" : "Right");
      EXPECT_TRUE(t.checked);
    }
  }
  const MMTtrdi sj(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  const std::vector<TransectData> mb = allocate_transects(sj, "MB");
  ASSERT_EQ(mb.size(), 1u);
  EXPECT_EQ(mb[0].w_vel.n_ensembles(), 328u);
}

}  // namespace
}  // namespace vadora
