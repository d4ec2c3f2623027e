// Transect assembly. Synthetic ensembles (Pd0Writer) carry the edge cases; the real measurement
// files are checked against the acquisition software's own discharge summary (start and end
// times, ensemble counts, edge distances, start bank).

#include <gtest/gtest.h>

#include <cmath>

#include "Pd0Writer.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "mmt_fixture.h"
#include "test_support.h"
#include "transect/AlongTrack.h"
#include "transect/TransectData.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using test::Pd0Block;

// Builds a bottom-track block with the same range for all four beams. The values take two bytes
// each, so the ranges fill bytes 16 to 23 and the signed values follow from byte 24. A range_cm of
// 500 reads back as 5 m.
Pd0Block bottom_track(unsigned range_cm) {
  Pd0Block bt(0x0600, 81);
  for (unsigned b = 0; b < 4; ++b) bt.u16(16 + 2 * b, range_cm).i16(24 + 2 * b, 100);
  return bt;
}

struct Clock {
  unsigned number, hour, minute, second, hundredths;
};

// Writes one ensemble per clock into a byte buffer and parses it with the real reader, so the
// tests below start from what a data file would give. Century and year hold for the whole file; a
// century and year of 0 stand for a recording without the four-digit year.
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
    // extra may be shorter than clocks: ensembles past its end get the standard blocks only.
    if (i < extra.size()) blocks.insert(blocks.end(), extra[i].begin(), extra[i].end());
    file = test::concat({file, test::ensemble(blocks)});
  }
  return Pd0TRDI(file);
}

// Puts cfg into a measurement text with a single transect, parses it and assembles that transect
// from the ensembles.
TransectData build(const Pd0TRDI& pd0, const std::string& cfg) {
  const MMTtrdi m(test::mmt(test::transect("a.PD0", 1, cfg)), "/d");
  TransectData t;
  // A copy of the ensembles is handed over, so the caller's object stays usable.
  t.trdi(m.transects[0], Pd0TRDI(pd0), m);
  return t;
}

TEST(TransectAssembly, MidnightY2kStartEdgeAndRiverPro) {
  test::FixedLeader riverpro;
  riverpro.firmware = 56;
  riverpro.revision = 2;
  // The three ensembles are one second apart, with midnight between the first and the second.
  const Pd0TRDI pd0 =
      ensembles(riverpro, {{1, 23, 59, 59, 50}, {2, 0, 0, 0, 50}, {3, 0, 0, 1, 50}}, 20, 21);
  std::string cfg = test::config(1);
  const std::string yes = "<Begin_Left_Bank>YES</Begin_Left_Bank>";
  // If the fixture's text changed and the tag were no longer found, replace would throw on npos,
  // so the test cannot quietly run with the left bank as start.
  cfg.replace(cfg.find(yes), yes.size(), "<Begin_Left_Bank>NO</Begin_Left_Bank>");
  const TransectData t = build(pd0, cfg);
  // The first ensemble has no earlier one to measure from, hence NaN. For the second, 0.5 s less
  // 86399.5 s is -86399 s, and adding a day of 86400 s gives 1.0 s.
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
  // The recorded heading and the variation of -3.5 degrees come from the fixtures' defaults; the
  // variation is added, giving 110.86.
  EXPECT_NEAR(t.sensors.heading_deg.internal->data[0], 114.36 - 3.5, 1e-9);  // magnetic variation
}

TEST(TransectAssembly, TwoDigitYearAndNominalMatrix) {
  test::FixedLeader rio;  // firmware 10.17: Rio Grande
  const Pd0TRDI pd0 = ensembles(rio, {{1, 10, 0, 0, 0}, {2, 10, 0, 1, 0}}, 0, 0);
  // The two-digit clock says 18 (Pd0Writer default); without a four-digit year: 2000 + 18.
  const TransectData t = build(pd0, test::config(1));
  EXPECT_EQ(t.date_time.date, "02/27/2018");
  EXPECT_EQ(t.adcp.model, "Rio Grande");
  // This configuration brings no matrix for the instrument, so the nominal one of the detected
  // model is used.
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
  // The surface block announces 3 cells of 10 cm with the first centre at 15 cm, which gives the
  // centres 0.15, 0.25 and 0.35 m. The regular 20 cm cells continue below them: 0.35 + 0.05 + 0.10
  // = 0.50 m, then 0.70 m.
  Pd0Block surface(0x0010, 7);
  surface.u8(2, 3).u16(3, 10).u16(5, 15);
  const Pd0TRDI pd0 = ensembles(riverray, {{1, 10, 0, 0, 0}}, 20, 18, {{surface}});
  const TransectData::CellData cells = TransectData::compute_cell_data(pd0);
  const double expected[] = {0.15, 0.25, 0.35, 0.50, 0.70};
  for (std::size_t j = 0; j < 5; ++j)
    EXPECT_NEAR(cells.cell_depth_m(j, 0), expected[j], 1e-12) << j;
  EXPECT_NEAR(cells.cell_size_m(0, 0), 0.10, 1e-12);
  // Row 3 is the first regular cell, where the size changes within the same column.
  EXPECT_NEAR(cells.cell_size_m(3, 0), 0.20, 1e-12);
  EXPECT_NEAR(cells.sl_cutoff_percent, 6.03, 0.005);  // (1 - cos 20) x 100

  // Side lobe: shallowest beam 5 m, draft 0.5, coefficient 0.9, lag 0.1: cutoff 0.5 + 4.05 - 0.1.
  ArrayD depth({4, 1}, 6.0);
  // One beam is shallower than the rest. The coefficient applies to the range below the
  // transducer, (5 - 0.5) x 0.9 = 4.05 m. Taking a 6 m beam instead would put the cutoff at 0.5 +
  // 4.95 - 0.1 = 5.35 m and let both cells through.
  depth(2, 0) = 5.0;
  ArrayD cell_depth({2, 1});
  // The two cells lie 5 cm either side of the 4.45 m cutoff, so one must pass and the other must
  // not.
  cell_depth(0, 0) = 4.4, cell_depth(1, 0) = 4.5;
  const auto sl =
      TransectData::side_lobe_cutoff(depth, 0.5, cell_depth, ArrayD({1}, 0.1), "Percent", 0.9);
  EXPECT_NEAR(sl.sl_cutoff_m[0], 4.45, 1e-12);
  EXPECT_TRUE(sl.cells_above_sl(0, 0));
  EXPECT_FALSE(sl.cells_above_sl(1, 0));

  // A gap takes the last valid frequency before it, and gaps at the start take the first valid one
  // after them. The NaN between 600 and 1200 therefore becomes 600, not a mean of 900.
  const ArrayD f =
      TransectData::valid_frequencies(ArrayD::from_vector({NaN, NaN, 600, NaN, 1200, NaN}));
  EXPECT_TRUE(test::NanNear({f.data(), 6}, std::vector<double>{600, 600, 600, 600, 1200, 1200}, 0));
}

TEST(TransectAssembly, DepthSounderAndDepthReference) {
  test::FixedLeader fl;
  // The first ensemble has two readings, 4.2 and 4.3 m, so using the first or the mean would show
  // up as 4.3 or 4.35 m once the transducer depth is added. The second begins with an empty
  // sentence, which must be passed over and not read as 0 m.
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

  // The same configuration still asks for the sounder, but now the data hold no sounder sentence.
  const Pd0TRDI plain = ensembles(fl, {{1, 10, 0, 0, 0}, {2, 10, 0, 1, 0}}, 20, 18);
  const TransectData no_ds =
      build(plain, test::config(1, "<River_Depth_Source>1</River_Depth_Source>"));
  EXPECT_EQ(no_ds.depths.selected, "bt_depths");  // no sounder: bottom track
  // 5 m slant ranges plus the 0.07 m draft, averaged.
  EXPECT_NEAR(no_ds.depths.bt_depths->depth_processed_m[0], 5.07, 1e-12);
}

TEST(TransectAssembly, DepthReferenceFromConfiguration) {
  // Depth source code of the acquisition software and the sources present in the data file.
  struct Case {
    std::optional<double> source;
    int ds_use;
    bool vb, ds, any_bt;
    const char* selected;
    const char* composite;
  };
  // The rows show the order of choice. Codes 1, 2 and 3 fall back to bottom track when the source
  // they ask for is absent, and for code 3 this also turns the composite off. Code 4 starts from
  // bottom track; without any it takes the vertical beam, then the sounder. The older sounder flag
  // is tried here only where no code is given.
  const Case cases[] = {
      {std::nullopt, -1, true, true, true, "bt_depths", "Off"},  // no code, sounder not asked
      {std::nullopt, 1, false, true, true, "ds_depths", "Off"},  // older files: sounder flag
      {std::nullopt, 1, false, false, true, "bt_depths", "Off"},
      {1, -1, true, true, true, "ds_depths", "Off"},
      {1, -1, true, false, true, "bt_depths", "Off"},  // no sounder: bottom track
      {2, -1, true, false, true, "vb_depths", "Off"},
      {2, -1, false, true, true, "bt_depths", "Off"},
      {3, -1, true, false, true, "vb_depths", "On"},
      {3, -1, false, true, true, "bt_depths", "Off"},
      {4, -1, true, false, true, "bt_depths", "On"},
      {4, -1, false, false, true, "bt_depths", "Off"},
      {4, -1, true, true, false, "vb_depths", "On"},  // no bottom track at all: next source
      {4, -1, false, true, false, "ds_depths", "On"},
      {4, -1, false, false, false, "bt_depths", "Off"},
      {7, -1, true, true, true, "bt_depths", "Off"},  // unknown code
  };
  for (const Case& c : cases) {
    // A fresh configuration for each row keeps one case's settings out of the next.
    MmtConfig cfg;
    cfg.proc.river_depth_source = c.source;
    cfg.ds_use_process = c.ds_use;
    const auto r = TransectData::trdi_depth_reference(cfg, c.vb, c.ds, c.any_bt);
    EXPECT_EQ(r.selected, c.selected) << c.source.value_or(-1) << " " << c.vb << c.ds << c.any_bt;
    EXPECT_EQ(r.composite, c.composite) << c.source.value_or(-1) << " " << c.vb << c.ds;
  }
}

TEST(TransectAssembly, EdgesFromConfiguration) {
  MmtConfig cfg;
  // The start distance is held as text and the end distance as a number, so only the start can be
  // something like "zz".
  cfg.edge_begin_shore_distance = "8.2";
  cfg.edge_end_shore_distance_m = 1.8;
  cfg.q_left_edge_type = 2;  // custom
  cfg.q_left_edge_coeff = 0.6;
  cfg.q_right_edge_type = 1;  // rectangular
  cfg.q_shore_pings_avg = 12;
  // Start at the left bank: the start distance is the left edge's.
  TransectData::TrdiEdges e = TransectData::trdi_edges(cfg);
  EXPECT_EQ(e.start_edge, "Left");
  EXPECT_EQ(e.left.type, "Custom");
  EXPECT_EQ(e.left.cust_coef, 0.6);
  EXPECT_EQ(e.left.distance_m, 8.2);
  EXPECT_EQ(e.right.type, "Rectangular");
  EXPECT_EQ(e.right.distance_m, 1.8);
  EXPECT_EQ(e.left.number_ensembles, 12);
  EXPECT_TRUE(e.notes.empty());
  // Start at the right bank, the end edge's discharge entered by hand ("NO" distance method).
  cfg.edge_begin_left_bank = false;
  // The values and methods are also in start, end order. With the start on the right, 0.4 goes to
  // the right edge, whose "YES" keeps it Rectangular, and 0.7 to the left edge, where "NO"
  // replaces the custom type with "User Q".
  cfg.edge_manual = MmtConfig::ManualEdges{0.4, 0.7, "YES", "NO"};
  e = TransectData::trdi_edges(cfg);
  EXPECT_EQ(e.start_edge, "Right");
  EXPECT_EQ(e.right.distance_m, 8.2);
  EXPECT_EQ(e.right.type, "Rectangular");
  EXPECT_EQ(e.right.user_discharge_cms, 0.4);
  EXPECT_EQ(e.left.type, "User Q");
  EXPECT_EQ(e.left.user_discharge_cms, 0.7);
  EXPECT_EQ(e.left.distance_m, 1.8);
  // A start distance that is not a number, or not one an edge can have, and an end distance
  // out of that range, are reported and taken as 0 m.
  for (const char* bad : {"zz", "1e308", "-2", "0,5"}) {
    // For "0,5" a reader that stopped at the comma would also arrive at 0 m, so it is the note
    // that proves the text was refused as a whole.
    cfg.edge_begin_shore_distance = bad;
    e = TransectData::trdi_edges(cfg);
    EXPECT_EQ(e.right.distance_m, 0.0);
    ASSERT_EQ(e.notes.size(), 1u);
    EXPECT_EQ(e.notes[0], std::string("the start edge distance \"") + bad +
                              "\" is not a distance from 0 to 10 000 m; 0 m is used");
  }
  // A valid start distance is put back first, so that the single note left must be about the end
  // edge.
  cfg.edge_begin_shore_distance = "3";
  cfg.edge_end_shore_distance_m = 1e308;
  e = TransectData::trdi_edges(cfg);
  EXPECT_EQ(e.left.distance_m, 0.0);
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0],
            "the end edge distance 1e+308 m is not a distance from 0 to 10 000 m; 0 m is used");
}

TEST(TransectAssemblyRealFiles, AgreesWithStoredSummary) {
  VADORA_REQUIRE_SHARED_DATA(data);
  for (const char* file : test::kTrdiMeasurements) {
    const MMTtrdi mmt(data / file);
    const AllocatedTransects loaded = allocate_transects(mmt, "Q", false);
    const std::vector<TransectData>& transects = loaded.transects;
    const auto& s = mmt.summary.at("BT").columns;
    ASSERT_EQ(transects.size(), s.at("TotalQ").size())
        << file;  // the never-recorded one is not listed
    // ... or, when listed, it is named as not loaded.
    EXPECT_LE(loaded.skipped.size(), 1u) << file;
    for (const auto& skipped : loaded.skipped) EXPECT_EQ(skipped.reason, "no such file");
    for (std::size_t i = 0; i < transects.size(); ++i) {
      const TransectData& t = transects[i];
      // The summary row is taken through entry_index and not assumed to equal i, because a skipped
      // entry would shift the two against each other.
      const std::size_t k = loaded.entry_index[i];
      // The tolerance is half of the hundredth of a second to which the ensemble clock is
      // recorded.
      EXPECT_NEAR(t.date_time.start_serial_time, s.at("StartTime")[k], 0.005) << file << " " << i;
      EXPECT_NEAR(t.date_time.end_serial_time, s.at("EndTime")[k], 0.005);
      EXPECT_EQ(t.w_vel.n_ensembles(), s.at("TotalNmbEnsembles")[k]);
      EXPECT_NEAR(t.edges.left.distance_m, s.at("LeftDistance")[k], 0.0005);
      EXPECT_NEAR(t.edges.right.distance_m, s.at("RightDistance")[k], 0.0005);
      EXPECT_EQ(t.start_edge, s.at("Begin_Left")[k] == 1.0 ? "Left" : "Right");
      EXPECT_TRUE(t.checked);
      // A sound file must be read without passing over a single byte and without a note, so a
      // reader that loses its place shows up here even if the totals still agree.
      EXPECT_EQ(t.load_report.skipped_bytes, 0u);
      EXPECT_TRUE(t.load_report.notes.empty());
    }
  }
  const MMTtrdi sj(data / "trdi/st-joseph-riverray/04180500_235.mmt");
  // The last argument selects which kind of transect is loaded; for "MB" this measurement yields
  // exactly one. The count is asserted first because the next line indexes it.
  const AllocatedTransects mb = allocate_transects(sj, "MB");
  ASSERT_EQ(mb.transects.size(), 1u);
  EXPECT_EQ(mb.transects[0].w_vel.n_ensembles(), 328u);
}

}  // namespace
}  // namespace vadora
