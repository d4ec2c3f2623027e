// RiverSurveyor (SonTek, Nortek) transects: the MAT export read with its units, the transect built
// from it, the measurement with the tests kept beside the transect files, and the real M9
// measurements against the acquisition software's own discharges.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "instrument/CoordError.h"
#include "io/FileAccess.h"
#include "io/MatSonTek.h"
#include "measurement/Measurement.h"
#include "persistence/Meas2Matlab.h"
#include "riversurveyor_fixture.h"
#include "test_support.h"

namespace vadora {
namespace {

using test::RiverSurveyorFixture;

TransectData build(const RiverSurveyorFixture& f, const std::filesystem::path& file) {
  f.write(file);
  const MatSonTek rs(file);
  TransectData t;
  t.sontek(rs, file.filename().string());
  return t;
}

// Runs with the process in a time zone west of Greenwich, where local midnight of 1 January 2000
// UTC is still 31 December 1999.
class WestOfGreenwich {
 public:
  WestOfGreenwich() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    setenv("TZ", "PST8", 1);
    tzset();
  }
  ~WestOfGreenwich() {
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

TEST(RiverSurveyorTransect, EdgeCasesOfTheExport) {
  struct Case {
    const char* name;
    std::function<void(RiverSurveyorFixture&)> change;
    std::function<void(const TransectData&)> check;
  };
  const double ft = 0.3048;
  const std::vector<Case> cases = {
      {"English units: depths, draft and temperature converted, transmit length in metres",
       [](RiverSurveyorFixture& f) {
         f.unit("BottomTrack", "BT_Depth", "ft");
         f.unit("BottomTrack", "BT_Beam_Depth", "ft");
         f.unit("Setup", "sensorDepth", "ft");
         f.unit("System", "Temperature", "degF");
         f.set("BottomTrack", "BT_Beam_Depth",
               f.rows4([](std::size_t, std::size_t) { return 10.0; }));
         f.set("System", "Temperature", f.series([](std::size_t) { return 68.0; }));
         // Labelled feet, recorded in metres (a 2 cm pulse, not 6 mm).
         f.set("Summary", "Transmit_Length", f.series([](std::size_t) { return 0.02; }));
         f.unit("Summary", "Transmit_Length", "ft");
       },
       [&](const TransectData& t) {
         EXPECT_NEAR(t.depths.bt_depths->depth_orig_m(0, 0), 10 * ft, 1e-12);
         EXPECT_NEAR(t.depths.bt_depths->draft_orig_m, 0.1 * ft, 1e-12);
         EXPECT_NEAR(t.sensors.temperature_deg_c.internal->data[0], 20.0, 1e-9);
         // Side-lobe lag: (transmit length + cell size) / 2, the cells of 0.25 m.
         EXPECT_NEAR(t.w_vel.sl_lag_effect_m[0], (0.02 + 0.25) / 2, 1e-12);
       }},
      {"bottom-track frequency in Hz",
       [](RiverSurveyorFixture& f) {
         f.set("BottomTrack", "BT_Frequency", f.series([](std::size_t) { return 3000000.0; }));
       },
       [](const TransectData& t) { EXPECT_DOUBLE_EQ(t.boat_vel.bt_vel->frequency_khz[0], 3000); }},
      {"bottom-track frequency in MHz",
       [](RiverSurveyorFixture& f) {
         f.set("BottomTrack", "BT_Frequency", f.series([](std::size_t) { return 3.0; }));
       },
       [](const TransectData& t) { EXPECT_DOUBLE_EQ(t.boat_vel.bt_vel->frequency_khz[0], 3000); }},
      {"bottom-track frequency in kHz", [](RiverSurveyorFixture&) {},
       [](const TransectData& t) { EXPECT_DOUBLE_EQ(t.boat_vel.bt_vel->frequency_khz[0], 1000); }},
      {"clock origin 2000-01-01 UTC, dated in UTC",
       [](RiverSurveyorFixture& f) {
         f.set("System", "Time", f.series([](std::size_t e) { return static_cast<double>(e); }));
       },
       [](const TransectData& t) {
         EXPECT_DOUBLE_EQ(t.date_time.start_serial_time, 946684800.0);
         EXPECT_EQ(t.date_time.date, "01/01/2000");
         EXPECT_DOUBLE_EQ(t.date_time.ens_duration_sec[0], 0.0);
         EXPECT_DOUBLE_EQ(t.date_time.ens_duration_sec[1], 1.0);
       }},
      {"edge phases with the start at the right bank",
       [](RiverSurveyorFixture& f) {
         f.set("System", "Step", f.values({2, 2, 3, 3, 3, 4}));
         f.set("Setup", "startEdge", MatValue::number(1));
       },
       [](const TransectData& t) {
         EXPECT_EQ(t.start_edge, "Right");
         EXPECT_EQ(t.edges.right.number_ensembles, 2);
         EXPECT_EQ(t.edges.left.number_ensembles, 1);
         EXPECT_EQ(t.in_transect_idx, (std::vector<std::size_t>{2, 3, 4}));
         EXPECT_EQ(t.edges.left.type, "Triangular");
         EXPECT_EQ(t.edges.right.type, "Rectangular");
       }},
      {"screening distance above the transducer",
       [](RiverSurveyorFixture& f) {
         f.set("Setup", "screeningDistance", MatValue::number(0.2));
         f.set("Setup", "sensorDepth", MatValue::number(0.3));
       },
       [](const TransectData& t) { EXPECT_DOUBLE_EQ(t.w_vel.excluded_dist_m, 0.0); }},
      {"firmware text, model from the frequencies", [](RiverSurveyorFixture&) {},
       [](const TransectData& t) {
         EXPECT_EQ(t.adcp.firmware, "3.05");
         EXPECT_EQ(t.adcp.model, "M9");
         EXPECT_EQ(t.adcp.manufacturer, "SonTek");
       }},
      {"an unknown edge method leaves the default type on that edge only",
       [](RiverSurveyorFixture& f) { f.set("Setup", "Edges_0__Method", MatValue::number(7)); },
       [](const TransectData& t) {
         EXPECT_EQ(t.edges.left.type, "Triangular");
         EXPECT_EQ(t.edges.right.type, "Rectangular");
         EXPECT_FALSE(t.load_report.notes.empty());
       }},
      {"user edge discharge",
       [](RiverSurveyorFixture& f) {
         f.set("Setup", "Edges_1__Method", MatValue::number(0));
         f.set("Setup", "Edges_1__EstimatedQ", MatValue::number(0.7));
       },
       [](const TransectData& t) {
         EXPECT_EQ(t.edges.right.type, "User Q");
         EXPECT_EQ(t.edges.right.user_discharge_cms, 0.7);
         EXPECT_FALSE(t.edges.left.user_discharge_cms.has_value());
       }},
      {"older firmware stores half the error velocity",
       [](RiverSurveyorFixture& f) {
         std::vector<double> m(48, 0.0);
         for (std::size_t i = 0; i < 4; ++i) m[i + 4 * i] = 1.0;
         m[3] = 0.3;
         f.set("Transformation_Matrices", "Matrix", MatValue::numeric(m, {4, 4, 3}));
         f.set("WaterTrack", "Velocity",
               f.cube([](std::size_t, std::size_t b, std::size_t) { return b == 3 ? 0.1 : 0.0; }));
       },
       [](const TransectData& t) {
         // 2 x 0.1 / (sqrt(2) tan 25 deg) = 0.2 / 0.6594600 (tan 25 deg = 0.4663077)
         EXPECT_NEAR(t.w_vel.d_mps(0, 0), 0.303279, 1e-6);
       }},
      {"compass limits of 90 degrees or more are dropped",
       [](RiverSurveyorFixture& f) {
         for (auto [k, v] : std::vector<std::pair<const char*, double>>{{"Maximum_Pitch", 95},
                                                                        {"Minimum_Pitch", -10},
                                                                        {"Maximum_Roll", 10},
                                                                        {"Minimum_Roll", -10},
                                                                        {"Magnetic_error", 1}})
           f.set("Compass", k, MatValue::number(v));
         f.set("Compass", "Pitch", f.series([](std::size_t) { return 1.0; }));
         f.set("Compass", "Roll", f.series([](std::size_t) { return 2.0; }));
       },
       [](const TransectData& t) {
         EXPECT_FALSE(t.sensors.heading_deg.internal->pitch_limit.has_value());
         EXPECT_FALSE(t.sensors.heading_deg.internal->roll_limit.has_value());
         EXPECT_DOUBLE_EQ(t.sensors.roll_deg.internal->data[0], 2.0);
       }},
  };
  test::TempDir dir;
  WestOfGreenwich zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RiverSurveyorFixture f;
    c.change(f);
    c.check(build(f, dir.path() / "t.mat"));
  }
}

// The export stores water velocity over the bottom; the transect holds it relative to the
// instrument and the processing takes the boat velocity away again.
// A RiverSurveyor clock stepped forward and back by an hour: neither step is a duration.
TEST(RiverSurveyorTransect, ClockStepsAreNotDurations) {
  test::TempDir dir;
  for (double step : {3600.0, -3600.0}) {
    RiverSurveyorFixture f(12);
    f.set("System", "Time", MatValue::row([&] {
            std::vector<double> t;
            for (std::size_t e = 0; e < 12; ++e)
              t.push_back(600000000.0 + e + (e >= 6 ? step : 0.0));
            return t;
          }()));
    const TransectData t = build(f, dir.path() / "step.mat");
    for (std::size_t e = 1; e < 12; ++e) EXPECT_EQ(t.date_time.ens_duration_sec[e], 1.0) << e;
    ASSERT_EQ(t.load_report.clock_steps.size(), 1u);
    EXPECT_EQ(t.load_report.clock_steps[0].step_sec, step + 1.0);
    EXPECT_DOUBLE_EQ(t.date_time.transect_duration_sec, 11.0);
  }
}

TEST(RiverSurveyorTransect, WaterOverTheBottomComesBackAfterReferencing) {
  test::TempDir dir;
  RiverSurveyorFixture f;
  const TransectData t = build(f, dir.path() / "t.mat");
  EXPECT_EQ(t.w_vel.nav_ref, "BT");
  EXPECT_EQ(t.w_vel.water_mode, "HD");
  EXPECT_EQ(t.w_vel.rssi_units, "SNR");
  EXPECT_DOUBLE_EQ(t.boat_vel.bt_vel->u_mps[2], RiverSurveyorFixture::boat_speed(2));
  // Cell centres (j - 0.5) x 0.25 + 0.4 m; the bed at 2 m with a 10 % side-lobe allowance keeps
  // the cells above about 1.7 m.
  EXPECT_DOUBLE_EQ(t.depths.bt_depths->depth_cell_depth_m(0, 0), 0.525);
  EXPECT_DOUBLE_EQ(t.depths.bt_depths->depth_cell_depth_m(3, 0), 1.275);
  for (std::size_t c = 0; c < f.cells(); ++c) {
    EXPECT_NEAR(t.w_vel.u_mps(c, 2), 0.5, 1e-12);
    EXPECT_NEAR(t.w_vel.v_mps(c, 2), 1.0, 1e-12);
  }
  // Speed of sound from 20 C fresh water.
  EXPECT_NEAR(t.sensors.speed_of_sound_mps.internal->data[0], 1481.62, 0.01);
  EXPECT_EQ(t.sensors.salinity_ppt.selected, "user");
}

TEST(RiverSurveyorTransect, PingTypes) {
  const ArrayD freq1({2}, 1000.0), freq3({2}, 3000.0);
  ArrayD corr({4, 3, 2}, 0.0);
  corr(1, 1, 1) = 50;  // the second ensemble is coherent
  const auto a = TransectData::sontek_ping_type(corr, freq1);
  EXPECT_EQ(a[0], ShortText("1I"));
  EXPECT_EQ(a[1], ShortText("1C"));
  const auto b = TransectData::sontek_ping_type(corr, freq3);
  EXPECT_EQ(b[0], ShortText("3I"));
  EXPECT_EQ(b[1], ShortText("3C"));
  for (auto [std, want] :
       std::vector<std::pair<double, const char*>>{{0.005, "PC"}, {0.02, "PC/BB"}, {0.03, "BB"}}) {
    const auto c = TransectData::sontek_ping_type(corr, freq1, ArrayD({4, 3, 2}, std));
    EXPECT_EQ(c[0], ShortText(want)) << std;
  }
}

// An export in instrument coordinates is processed as the acquisition software does: referenced
// to bottom track, rotated by heading only. The same velocities as an Earth export give the
// same discharge however the instrument was tilted (pitch and roll are not applied), GPS cannot
// be the reference, and the load report says so.
TEST(RiverSurveyorTransect, InstrumentCoordinateExportsAreRotatedByHeadingOnly) {
  test::TempDir dir;
  RiverSurveyorFixture earth;
  const Measurement reference(std::vector<std::filesystem::path>{[&] {
                                earth.write(dir.path() / "earth.mat");
                                return dir.path() / "earth.mat";
                              }()},
                              "SonTek", "None");
  ASSERT_EQ(reference.transects.size(), 1u);
  for (double tilt : {0.0, 10.0}) {
    SCOPED_TRACE(tilt);
    RiverSurveyorFixture inst;
    inst.set("Setup", "coordinateSystem", MatValue::number(1));
    inst.set("Setup", "trackReference", MatValue::number(2));  // GGA asked, none possible
    inst.set("System", "Pitch", inst.series([&](std::size_t) { return tilt; }));
    inst.set("System", "Roll", inst.series([&](std::size_t) { return -tilt; }));
    const std::filesystem::path file = dir.path() / (tilt == 0.0 ? "inst0.mat" : "inst10.mat");
    inst.write(file);
    const Measurement meas(std::vector<std::filesystem::path>{file}, "SonTek", "None");
    ASSERT_EQ(meas.transects.size(), 1u);
    const TransectData& t = meas.transects[0];
    EXPECT_EQ(t.boat_vel.selected, "bt_vel");
    EXPECT_FALSE(t.boat_vel.gga_vel.has_value());
    ASSERT_FALSE(t.load_report.notes.empty());
    EXPECT_NE(t.load_report.notes.front().find("exported in instrument coordinates"),
              std::string::npos);
    EXPECT_NE(t.load_report.notes.front().find("pitch and roll are not corrected"),
              std::string::npos);
    EXPECT_GT(std::abs(reference.discharge[0].total), 0.0);
    EXPECT_NEAR(meas.discharge[0].total, reference.discharge[0].total,
                1e-9 * std::abs(reference.discharge[0].total));
    ASSERT_TRUE(meas.qa.has_value());
    bool cautioned = false;
    for (const auto& m : meas.qa->transects.messages)
      cautioned |= m.text.find("exported in instrument coordinates") != std::string::npos;
    EXPECT_TRUE(cautioned);
  }
}

// The vector-profile edge velocity is projected on the course made good from the first
// in-transect ensemble through the closing edge. A boat that runs north in its closing-edge
// ensembles turns that course: the start edge's discharge scales by the projection of the water
// velocity (0.5, 1.0) on the new normal, (De - 0.5 Dn) / |(De, Dn)|, with De and Dn the east and
// north distances from the first in-transect ensemble to the end (1 s ensembles).
TEST(RiverSurveyorTransect, VectorProfileEdgeFollowsTheCourseThroughTheClosingEdge) {
  test::TempDir dir;
  auto left_edge = [&](bool north, const char* name) {
    RiverSurveyorFixture f(8, 4);
    f.set("System", "Step", f.series([](std::size_t e) {
      return e == 0 ? 2.0 : e >= 6 ? 4.0 : 3.0;
    }));
    auto bt = [north](std::size_t e, std::size_t b) {
      if (b == 0) return -RiverSurveyorFixture::boat_speed(e);
      if (b == 1 && north && e >= 6) return -(5.0 + 0.01 * static_cast<double>(e));
      return 0.0;
    };
    f.set("BottomTrack", "BT_Vel", f.rows4(bt));
    f.set("Summary", "Boat_Vel", f.rows4(bt));
    f.write(dir.path() / name);
    const Measurement meas(std::vector<std::filesystem::path>{dir.path() / name}, "SonTek",
                           "Original");
    EXPECT_EQ(meas.transects.at(0).edges.vel_method, "VectorProf");
    return meas.discharge.at(0).left;
  };
  const double straight = left_edge(false, "straight.mat");
  const double turned = left_edge(true, "turned.mat");
  double de = 0.0, dn = 0.0;
  for (std::size_t e = 1; e < 8; ++e) de += RiverSurveyorFixture::boat_speed(e);
  for (std::size_t e = 6; e < 8; ++e) dn += 5.0 + 0.01 * static_cast<double>(e);
  ASSERT_GT(std::abs(straight), 0.0);
  EXPECT_NEAR(turned / straight, (de - 0.5 * dn) / std::hypot(de, dn), 1e-9);
}

TEST(RiverSurveyorTransect, FilesThatCannotBeProcessed) {
  test::TempDir dir;
  {
    RiverSurveyorFixture f;
    f.set("Setup", "coordinateSystem", MatValue::number(0));
    try {
      build(f, dir.path() / "beam.mat");
      ADD_FAILURE() << "no error for beam coordinates";
    } catch (const CoordError& e) {
      EXPECT_EQ(e.text,
                "Beam Coordinates are not supported for all RiverSuveyor firmware releases, use "
                "Earth coordinates.");
    }
  }
  // Another program's MAT file, a transect without its velocities, a cut-off file.
  write_mat_file(dir.path() / "other.mat", {{"x", MatValue::number(1)}});
  EXPECT_THROW(
      try { MatSonTek rs(dir.path() / "other.mat"); } catch (const MatFileError& e) {
        EXPECT_NE(std::string(e.what()).find("other.mat"), std::string::npos) << e.what();
        throw;
      },
      MatFileError);
  RiverSurveyorFixture f;
  f.set("WaterTrack", "WT_Frequency", f.series([](std::size_t) { return 1000.0; }));
  f.write(dir.path() / "whole.mat");
  RiverSurveyorFixture g;
  g.erase("WaterTrack");
  g.set("WaterTrack", "WT_Frequency", g.series([](std::size_t) { return 1000.0; }));
  EXPECT_THROW(build(g, dir.path() / "novel.mat"), MatFileError);
  const auto bytes = read_file_bytes(dir.path() / "whole.mat", 1 << 24);
  std::ofstream(dir.path() / "cut.mat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size() / 2));
  EXPECT_THROW(MatSonTek(dir.path() / "cut.mat"), MatFileError);
  // A measurement saved by this program given as a transect.
  write_mat_file(dir.path() / "m_Vadora.mat", {{"version", MatValue::text("Vadora 1")},
                                               {"meas_struct", MatValue::structure({})}});
  EXPECT_EQ(mat_file_source(dir.path() / "m_Vadora.mat"), "Vadora");
  try {
    MatSonTek rs(dir.path() / "m_Vadora.mat");
    ADD_FAILURE() << "a saved measurement read as a transect";
  } catch (const MatFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "m_Vadora.mat: a measurement saved by this program, not a transect file");
  }
}

// Values no instrument writes: a clock that steps back or overflows, arrays of other lengths than
// the ensembles, all processed without a crash.
TEST(RiverSurveyorTransect, HostileValuesAreProcessed) {
  test::TempDir dir;
  RiverSurveyorFixture f;
  f.set("System", "Time", f.values({0, 5, 3, INFINITY, NAN, 6}));
  f.set("System", "Step", f.values({2, 3}));
  f.set("System", "SNR", MatValue::numeric({1, 2, 3}, {3, 1}));
  f.set("WaterTrack", "Correlation", MatValue::numeric({1, 2}, {2, 1}));
  f.set("BottomTrack", "VB_Depth", f.values({1}));
  f.set("Summary", "Boat_Vel", MatValue::numeric({1, 2}, {1, 2}));
  f.set("Setup", "extrapolation_dDiscardPercent", MatValue::number(NAN));
  f.write(dir.path() / "t.mat");
  const Measurement meas(std::vector<std::filesystem::path>{dir.path() / "t.mat"}, "SonTek");
  ASSERT_EQ(meas.transects.size(), 1u);
  EXPECT_EQ(meas.discharge.size(), 1u);
}

TEST(RiverSurveyorMeasurement, CompanionFilesBesideTheTransects) {
  test::TempDir dir;
  const auto& p = dir.path();
  RiverSurveyorFixture f;
  for (const char* name : {"t1.mat", "t2.mat", "Loop_1.mat", "smba_2.mat"}) f.write(p / name);
  std::filesystem::create_directory(p / "CompassCal");
  std::filesystem::create_directory(p / "SystemTest");
  std::ofstream(p / "CompassCal" / "CompassCal_20200101_120000.ccal")
      << "CAL_TIME x\nTotal error: 0.8\n";
  // A system-test report in UTF-16 with a byte-order mark and a degree sign.
  std::u16string report = u"System Test: PASS\r\nPASS PASS PASS PASS FAIL 3.00\u00b0\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : report)
    bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  std::ofstream(p / "SystemTest" / "SystemTest20200101120000.txt", std::ios::binary) << bytes;

  const auto files = Measurement::sontek_transect_files(p);
  ASSERT_EQ(files.size(), 2u);
  const Measurement meas(files, "SonTek", "Vadora");
  EXPECT_EQ(meas.transects.size(), 2u);
  ASSERT_EQ(meas.mb_tests.size(), 2u);
  EXPECT_EQ(meas.mb_tests[0].type, "Loop");
  EXPECT_EQ(meas.mb_tests[1].type, "Stationary");
  ASSERT_EQ(meas.system_tst.size(), 1u);
  EXPECT_EQ(meas.system_tst[0].time_stamp, "20200101120000");
  EXPECT_NE(meas.system_tst[0].data.find("3.00\u00b0"), std::string::npos);
  ASSERT_TRUE(meas.system_tst[0].sys_test.has_value());
  EXPECT_EQ(meas.system_tst[0].sys_test->n_tests, 6u);
  EXPECT_EQ(meas.system_tst[0].sys_test->n_failed, 1u);
  ASSERT_EQ(meas.compass_cal.size(), 1u);
  EXPECT_EQ(meas.compass_cal[0].time_stamp, "CompassCal_20200101");
  ASSERT_TRUE(meas.compass_cal[0].compass.has_value());
  EXPECT_EQ(meas.compass_cal[0].compass->error_deg, 0.8);
  EXPECT_EQ(meas.processing, "Vadora");
  EXPECT_EQ(meas.discharge.size(), 2u);
  EXPECT_TRUE(meas.qa.has_value());

  for (auto [name, stamp] : std::vector<std::pair<const char*, const char*>>{
           {"CompassCal_20200101_120000.ccal", "CompassCal_20200101"},
           {"2018.02.22_13.36.21_sn4721.ccal", "2018.02.22_13.36.21"},
           {"Xl20200101l.txt", "20200101"}})
    EXPECT_EQ(Measurement::compass_cal_time_stamp(name), stamp) << name;

  // Companions that are not files (a pipe, a folder, a link loop) are named with the reason,
  // and the rest still opens.
  ASSERT_EQ(::mkfifo((p / "SystemTest" / "SystemTest20200102000000.txt").c_str(), 0600), 0);
  std::filesystem::create_directory(p / "CompassCal" / "CompassCal_folder.ccal");
  std::filesystem::create_symlink("Loop_9.mat", p / "Loop_9.mat");
  const Measurement odd(files, "SonTek", "Vadora");
  EXPECT_EQ(odd.mb_tests.size(), 2u);
  std::vector<std::string> skipped;
  for (const auto& s : odd.skipped_files) skipped.push_back(s.file_name + ": " + s.reason);
  ASSERT_EQ(skipped.size(), 3u) << ::testing::PrintToString(skipped);
  EXPECT_NE(skipped[0].find("CompassCal_folder.ccal: "), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[0].find("is a folder"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("not a regular file"), std::string::npos) << skipped[1];
  EXPECT_NE(skipped[2].find("Loop_9.mat: "), std::string::npos) << skipped[2];

  // Without the companion folders: no tests, no error.
  test::TempDir bare;
  f.write(bare.path() / "t.mat");
  const Measurement alone(std::vector<std::filesystem::path>{bare.path() / "t.mat"}, "SonTek",
                          "None");
  EXPECT_TRUE(alone.system_tst.empty());
  EXPECT_TRUE(alone.compass_cal.empty());
  EXPECT_TRUE(alone.mb_tests.empty());
}

// RiverSurveyor's own discharge of each transect (last element of "Summary"."Total_Q", in ft3/s
// in the file, read through its unit table) against the recorded processing.
TEST(RiverSurveyorRealFiles, HoustonCreekTotalsMatchTheAcquisitionSoftware) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const auto folder = data / "sontek/houston-creek-m9";
  const auto files = Measurement::sontek_transect_files(folder);
  ASSERT_EQ(files.size(), 4u);
  const Measurement meas(files, "SonTek", "Original");
  ASSERT_EQ(meas.transects.size(), 4u);
  const double cfs = 0.028316846592;
  const double stated_cfs[] = {2240.18, 2468.79, 2193.16, 2261.30};
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const MatSonTek rs(files[i]);
    const double total = rs.numbers("Summary", "Total_Q").back();
    EXPECT_NEAR(total, stated_cfs[i] * cfs, 0.01 * cfs);
    EXPECT_NEAR(meas.discharge[i].total, total, 0.001 * std::abs(total));
  }
  EXPECT_EQ(meas.station_name, "HOUSTON CREEK AT PARIS");
  EXPECT_EQ(meas.station_number, "03251980");
  ASSERT_EQ(meas.mb_tests.size(), 2u);
  EXPECT_EQ(meas.mb_tests[0].type, "Loop");
  EXPECT_EQ(meas.mb_tests[1].type, "Stationary");
  for (const MovingBedTests& t : meas.mb_tests) EXPECT_EQ(t.test_quality, "Good");
  ASSERT_EQ(meas.system_tst.size(), 1u);
  ASSERT_TRUE(meas.system_tst[0].sys_test.has_value());
  EXPECT_GT(meas.system_tst[0].sys_test->n_tests.value_or(0), 0u);
  EXPECT_EQ(meas.system_tst[0].sys_test->n_failed, 0u);
  ASSERT_EQ(meas.compass_cal.size(), 1u);
  EXPECT_EQ(meas.compass_cal[0].time_stamp, "2018.02.22_13.36.21");
  // The section area counts the edges from their own ensembles (recorded outside the transect).
  const auto props = Measurement::compute_measurement_properties(meas);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GT(props.at("area")[i], 50.0) << i;  // about 58 m wide, 1.5 to 2.5 m deep
    EXPECT_LT(props.at("area")[i], 200.0) << i;
  }

  // Saved and reopened: the same results.
  const Measurement processed(files, "SonTek", "Vadora");
  test::TempDir dir;
  const auto saved = Meas2Matlab::save_matlab_file(processed, dir.path() / "h_Vadora", "Vadora 1");
  const Measurement reopened(saved, "Vadora", "None");
  const Measurement reprocessed(saved, "Vadora", "Vadora");
  ASSERT_EQ(reopened.discharge.size(), processed.discharge.size());
  for (std::size_t i = 0; i < processed.discharge.size(); ++i) {
    EXPECT_DOUBLE_EQ(reopened.discharge[i].total, processed.discharge[i].total);
    EXPECT_NEAR(reprocessed.discharge[i].total, processed.discharge[i].total,
                1e-9 * std::abs(processed.discharge[i].total));
  }
}

// Houston Creek against RiverSurveyor's own running sums ("Summary", last value):
// - The vector-profile edges as recorded. Six of the eight equal its values to 2e-7. The start
//   edge of the first transect takes its depth from all 33 edge ensembles where RiverSurveyor
//   takes the 27 whose profiles it averages (-3.5e-4); the start edge of the second, 0.0066 m3/s
//   in water of 1 cm/s, is referenced to bottom track this program holds invalid in three
//   ensembles (a value repeated twice, one all zero) where RiverSurveyor used it (+0.6 %).
// - The middle discharge with bottom track as the depth reference (as for the instrument-
//   coordinate files below). It depends on the transmit length being read in metres, as recorded
//   whatever its label: read as feet, the side-lobe cutoff lies up to 3 cm too deep and the middle
//   discharge is 1.5-2.5 % above RiverSurveyor's. In two transects RiverSurveyor leaves out cells
//   above the cutoff in an ensemble or two, which this program estimates: 1.5e-4 there, else 1e-8.
TEST(RiverSurveyorRealFiles, HoustonCreekEdgesAndMiddleEqualTheAcquisitionSoftwares) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const auto files = Measurement::sontek_transect_files(data / "sontek/houston-creek-m9");
  ASSERT_EQ(files.size(), 4u);
  Measurement meas(files, "SonTek", "Original");
  ASSERT_EQ(meas.discharge.size(), 4u);
  const double edge_tol[4][2] = {{4e-4, 2e-7}, {2e-7, 7e-3}, {2e-7, 2e-7}, {2e-7, 2e-7}};
  const double middle_tol[4] = {1.5e-4, 1e-8, 1e-4, 1e-8};
  std::vector<double> middle(4);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const MatSonTek rs(files[i]);
    const double left = rs.numbers("Summary", "Left_Q").back(),
                 right = rs.numbers("Summary", "Right_Q").back();
    EXPECT_EQ(meas.transects[i].edges.vel_method, "VectorProf");
    EXPECT_NEAR(meas.discharge[i].left, left, edge_tol[i][0] * std::abs(left));
    EXPECT_NEAR(meas.discharge[i].right, right, edge_tol[i][1] * std::abs(right));
    middle[i] = rs.numbers("Summary", "Middle_Q").back();
  }
  ProcessingSettings s = meas.current_settings();
  s.depthReference = "bt_depths";
  meas.apply_settings(s);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(meas.discharge[i].middle, middle[i], middle_tol[i] * middle[i]) << i;
}

// Six transects exported in instrument coordinates (no GPS): processed as recorded, each total
// within 1.5 % of RiverSurveyor's own ("Summary"."Total_Q", SI in these files). What differs:
// the vertical beam's side-lobe rule on the top, middle and bottom (below), and the edges, which
// this program averages and projects after turning each ensemble by its heading, where
// RiverSurveyor stays in the unturned instrument frame.
TEST(RiverSurveyorRealFiles, InstrumentCoordinateTotalsMatchTheAcquisitionSoftware) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const auto files =
      Measurement::sontek_transect_files(data / "sontek/sauer-2019-05-15-afternoon-m9");
  ASSERT_EQ(files.size(), 6u);
  const Measurement meas(files, "SonTek", "Original");
  ASSERT_EQ(meas.transects.size(), 6u);
  const double stated[] = {2.4882, 2.0945, 2.3708, 2.2436, 2.2272, 2.1918};  // the data README
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const double total = MatSonTek(files[i]).numbers("Summary", "Total_Q").back();
    EXPECT_NEAR(total, stated[i], 0.00006);
    EXPECT_NEAR(meas.discharge[i].total, total, 0.015 * total);
  }
}

// The middle discharge of the same transects is 0.3-1.5 % below RiverSurveyor's under the
// recorded processing because the vertical beam, their depth reference, also limits the cells by
// its side-lobe rule, while RiverSurveyor applies the bottom-track rule alone. With bottom track
// as the reference the cells are the same, and so is every middle discharge: a second check of
// the cell selection and the instrument-frame cross product against the acquisition software.
TEST(RiverSurveyorRealFiles, InstrumentCoordinateMiddleEqualsItsOwnWithTheBottomTrackRule) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const auto files =
      Measurement::sontek_transect_files(data / "sontek/sauer-2019-05-15-afternoon-m9");
  ASSERT_EQ(files.size(), 6u);
  Measurement meas(files, "SonTek", "Original");
  ASSERT_EQ(meas.current_settings().depthReference, "vb_depths");
  ProcessingSettings s = meas.current_settings();
  s.depthReference = "bt_depths";
  meas.apply_settings(s);
  ASSERT_EQ(meas.discharge.size(), 6u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const double middle = MatSonTek(files[i]).numbers("Summary", "Middle_Q").back();
    EXPECT_NEAR(meas.discharge[i].middle, middle, 1e-7 * middle);
  }
}

// A lake survey: no river to cross, but it loads and the quality assessment says what is amiss.
TEST(RiverSurveyorRealFiles, LakeSurveyLoads) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const auto folder = data / "sontek/lake-caputh-m9";
  const Measurement meas(Measurement::sontek_transect_files(folder), "SonTek", "Vadora");
  ASSERT_EQ(meas.transects.size(), 1u);
  ASSERT_TRUE(meas.qa.has_value());
  EXPECT_EQ(meas.qa->system_tst.status, "warning");
  EXPECT_EQ(meas.qa->movingbed.status, "warning");
}

}  // namespace
}  // namespace vadora
