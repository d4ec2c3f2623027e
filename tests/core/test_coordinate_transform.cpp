// Coordinate transformation. Independent references: beam velocities are produced from a known
// instrument velocity by inverting the beam matrix (so a 3-beam solution must give the velocity
// back), and the instrument-to-earth rotation is rebuilt from elementary rotations (heading
// clockwise about the vertical, pitch about the starboard x axis, roll about the forward y axis).

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <numbers>

#include "instrument/CoordError.h"
#include "instrument/InstrumentData.h"
#include "instrument/Sensors.h"
#include "instrument/coordinate_transform.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "numeric/common_functions.h"
#include "test_support.h"
#include "transect/BoatData.h"
#include "transect/BoatStructure.h"
#include "transect/WaterData.h"

namespace vadora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Eigen::Matrix4d to_eigen(const ArrayD& m) {
  Eigen::Matrix4d t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      t(r, c) = m(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
  return t;
}

// Instrument to earth from elementary rotations.
Eigen::Matrix3d rotation_from_first_principles(double h, double p, double r) {
  const double d = std::numbers::pi / 180.0;
  return (Eigen::AngleAxisd(-h * d, Eigen::Vector3d::UnitZ()) *
          Eigen::AngleAxisd(p * d, Eigen::Vector3d::UnitX()) *
          Eigen::AngleAxisd(r * d, Eigen::Vector3d::UnitY()))
      .toRotationMatrix();
}

Sensors level_sensors(std::vector<double> heading, double pitch = 0, double roll = 0) {
  Sensors s;
  s.heading_deg.internal.emplace();
  s.heading_deg.internal->populate_data(ArrayD::from_vector(heading), "internal");
  s.pitch_deg.internal.emplace();
  s.pitch_deg.internal->populate_data(ArrayD::from_vector({pitch}), "Int. Sensor");
  s.roll_deg.internal.emplace();
  s.roll_deg.internal->populate_data(ArrayD::from_vector({roll}), "Int. Sensor");
  return s;
}

InstrumentData instrument(const std::string& model) {
  InstrumentData adcp;
  adcp.manufacturer = "TRDI";
  adcp.model = model;
  adcp.t_matrix.populate_data_trdi(model, "Nominal");
  return adcp;
}

TEST(CoordinateTransform, AttitudeMatrixIsTheElementaryRotations) {
  for (double h : {0.0, 37.5, 181.0, 359.0})
    for (double p : {-8.0, 0.0, 3.3})
      for (double r : {-4.0, 0.0, 11.0})
        EXPECT_TRUE(
            attitude_matrix(h, p, r).isApprox(rotation_from_first_principles(h, p, r), 1e-13));
  // Level instrument heading east: instrument forward (y) points east.
  const Eigen::Vector3d east = attitude_matrix(90, 0, 0) * Eigen::Vector3d(0, 1, 0);
  EXPECT_NEAR(east(0), 1.0, 1e-15);
  EXPECT_NEAR(east(1), 0.0, 1e-15);
}

TEST(CoordinateTransform, ThreeBeamSolutionsRecoverTheVelocity) {
  const Eigen::Vector4d truth(0.31, -0.22, 0.05, 0.0);  // x, y, z, no error velocity
  for (const char* model : {"Rio Grande", "RiverRay"}) {
    const Eigen::Matrix4d t = to_eigen(TransformationMatrix::nominal(model));
    const Eigen::Vector4d beams = t.inverse() * truth;
    for (int missing = -1; missing < 4; ++missing) {
      Vec4 b{beams(0), beams(1), beams(2), beams(3)};
      if (missing >= 0) b[missing] = NaN;
      const Vec4 v = beam_to_instrument(t, b);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[k], truth(k), 1e-12) << model << " missing " << missing;
      EXPECT_EQ(std::isnan(v[3]), missing >= 0);  // no error velocity from three beams
      if (missing < 0) {
        EXPECT_NEAR(v[3], 0.0, 1e-12);
      }
      if (missing >= 0 && std::string(model) == "RiverRay") {
        // The RiverRay bottom-track solution: horizontal components exact; the vertical uses
        // 1/sqrt(3) for the nominal 0.2887 x 2, a relative difference of 1e-4.
        const Vec4 rr = riverray_bt_3beam(t, b);
        EXPECT_NEAR(rr[0], truth(0), 1e-12) << missing;
        EXPECT_NEAR(rr[1], truth(1), 1e-12) << missing;
        EXPECT_NEAR(rr[2], truth(2), 2e-4 * std::abs(truth(2)));
        EXPECT_TRUE(std::isnan(rr[3]));
      }
    }
    const Vec4 two_missing = beam_to_instrument(t, {beams(0), NaN, beams(2), NaN});
    for (double x : two_missing) EXPECT_TRUE(std::isnan(x));
  }
  // A matrix whose error row cannot solve for the missing beam, or no matrix at all: NaN.
  Eigen::Matrix4d zero_error = to_eigen(TransformationMatrix::nominal("Rio Grande"));
  zero_error.row(3).setZero();
  for (const Eigen::Matrix4d& t : {zero_error, Eigen::Matrix4d(Eigen::Matrix4d::Constant(NaN))})
    for (double x : beam_to_instrument(t, {0.1, 0.2, NaN, 0.3})) EXPECT_TRUE(std::isnan(x));
}

TEST(BoatData, BottomTrackValidityAndTransformation) {
  const Eigen::Matrix4d t = to_eigen(TransformationMatrix::nominal("Rio Grande"));
  const Eigen::Vector4d beams =
      t.inverse() * Eigen::Vector4d(0.4, 0.1, 0.0, 0.0);  // bottom moves +x
  ArrayD raw({4, 3});
  for (std::size_t b = 0; b < 4; ++b)
    raw(b, 0) = raw(b, 1) = raw(b, 2) = beams(static_cast<int>(b));
  raw(2, 1) = raw(3, 1) = NaN;  // beams 3 and 4 missing
  raw(3, 2) = NaN;              // beam 4 missing: 3-beam solution
  BoatData bt;
  bt.populate_data("TRDI", raw, ArrayD({3}, 600.0), "Beam", "BT");
  EXPECT_TRUE(bt.valid_data(boat_layer::original, 0));
  EXPECT_FALSE(bt.valid_data(boat_layer::original, 1));
  EXPECT_TRUE(bt.valid_data(boat_layer::original, 2));
  EXPECT_EQ(bt.num_invalid, 1u);
  EXPECT_EQ(bt.processed_source[1], "INT");

  const Sensors heading_north = level_sensors({0.0, 0.0, 0.0});
  bt.change_coord_sys("Earth", heading_north, instrument("Rio Grande"));
  EXPECT_EQ(bt.coord_sys, "Earth");
  EXPECT_NEAR(bt.u_mps[0], -0.4, 1e-12);  // boat moves opposite to the bottom
  EXPECT_NEAR(bt.v_mps[0], -0.1, 1e-12);
  EXPECT_NEAR(bt.d_mps[0], 0.0, 1e-12);
  EXPECT_TRUE(std::isnan(bt.u_mps[1]));
  EXPECT_NEAR(bt.u_mps[2], -0.4, 1e-12);
  EXPECT_TRUE(std::isnan(bt.d_mps[2]));

  // Already in earth coordinates: a lower-ranked request changes nothing.
  BoatData earth;
  earth.populate_data("TRDI", raw, ArrayD({3}, 600.0), "Earth", "BT");
  const double u0 = earth.u_mps[0];
  earth.change_coord_sys("Inst", heading_north, instrument("Rio Grande"));
  EXPECT_EQ(earth.u_mps[0], u0);
  EXPECT_EQ(earth.coord_sys, "Earth");

  // A heading change of 90 degrees turns a northward velocity eastward; speed of sound scales.
  BoatData gps;
  ArrayD north({2, 1});
  north(0, 0) = 0.0, north(1, 0) = 1.0;
  gps.populate_data("TRDI", north, {}, "Earth", "GGA");
  gps.change_heading(ArrayD::from_vector({90.0}));
  EXPECT_NEAR(gps.u_mps[0], 1.0, 1e-15);
  EXPECT_NEAR(gps.v_mps[0], 0.0, 1e-15);
  EXPECT_NEAR(gps.u_processed_mps[0], 1.0, 1e-15);
  gps.sos_correction(ArrayD::from_vector({1.01}));
  EXPECT_NEAR(gps.u_mps[0], 1.01, 1e-15);
  EXPECT_NEAR(gps.u_processed_mps[0], 1.0, 1e-15);  // processed values wait for reprocessing

  EXPECT_THROW(bt.change_coord_sys("Enu", heading_north, instrument("Rio Grande")), CoordError);
  try {
    BoatData odd;
    odd.populate_data("TRDI", raw, ArrayD({3}, 600.0), "Xyz", "BT");
    odd.change_coord_sys("Earth", heading_north, instrument("Rio Grande"));
    ADD_FAILURE();
  } catch (const CoordError& e) {
    EXPECT_NE(e.text.find("Xyz"), std::string::npos);
  }
}

TEST(BoatData, SonTekRepeatedBottomTrackIsScreened) {
  ArrayD raw({4, 4});
  const double values[4][4] = {
      {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}, {0.5, 0.2, 0.3, 0.4}};
  for (std::size_t e = 0; e < 4; ++e)
    for (std::size_t c = 0; c < 4; ++c) raw(c, e) = values[e][c];
  BoatData bt;
  bt.populate_data("SonTek", raw, ArrayD({4}, 1000.0), "Earth", "BT");
  EXPECT_FALSE(std::isnan(bt.raw_vel_mps(0, 0)));
  EXPECT_TRUE(std::isnan(bt.raw_vel_mps(0, 1)));   // all four unchanged
  EXPECT_TRUE(std::isnan(bt.raw_vel_mps(0, 2)));   // compared with the (raw) previous one
  EXPECT_FALSE(std::isnan(bt.raw_vel_mps(0, 3)));  // one component changed
}

WaterData::Input water_input(const ArrayD& vel, const std::string& coord) {
  WaterData::Input in;
  in.vel_in = vel;
  in.coord_sys_in = coord;
  in.freq_in = ArrayD({vel.dim(2)}, 600.0);
  in.rssi_in = ArrayD(vel.shape(), 50.0);
  in.cells_above_sl_in = ArrayB({vel.dim(1), vel.dim(2)}, true);
  return in;
}

TEST(WaterData, ReferencingHeadingAndZeros) {
  ArrayD vel({4, 2, 1}, 0.0);
  vel(0, 0, 0) = 0.5, vel(1, 0, 0) = 0.0, vel(2, 0, 0) = 0.1,
            vel(3, 0, 0) = 0.02;  // north exactly 0
  vel(0, 1, 0) = 0.6, vel(1, 1, 0) = 0.8, vel(2, 1, 0) = 0.01, vel(3, 1, 0) = 0.01;
  WaterData w;
  w.populate_data(water_input(vel, "Earth"));
  w.change_coord_sys("Earth", level_sensors({0}), instrument("Rio Grande"));
  EXPECT_EQ(w.u_mps(0, 0), 0.5);
  EXPECT_TRUE(std::isnan(w.v_mps(0, 0)));  // only the zero component is lost
  EXPECT_EQ(w.w_mps(0, 0), 0.1);

  BoatStructure boats;
  ArrayD boat({2, 1});
  boat(0, 0) = 0.2, boat(1, 0) = -0.1;
  boats.gga_vel.emplace();
  boats.gga_vel->populate_data("TRDI", boat, {}, "Earth", "GGA");
  boats.selected = "gga_vel";
  w.set_nav_reference(boats);
  EXPECT_EQ(w.nav_ref, "GGA");
  EXPECT_NEAR(w.u_mps(1, 0), 0.8, 1e-15);
  EXPECT_NEAR(w.v_mps(1, 0), 0.7, 1e-15);

  w.change_heading(boats, ArrayD::from_vector({90.0}));  // clockwise: (0.6, 0.8) -> (0.8, -0.6)
  EXPECT_NEAR(w.u_earth_no_ref_mps(1, 0), 0.8, 1e-15);
  EXPECT_NEAR(w.v_earth_no_ref_mps(1, 0), -0.6, 1e-15);
  EXPECT_NEAR(w.u_mps(1, 0), 1.0, 1e-15);
  EXPECT_NEAR(w.v_mps(1, 0), -0.7, 1e-15);

  boats.selected = "vtg_vel";  // no such record: nothing can be referenced
  w.set_nav_reference(boats);
  EXPECT_EQ(w.nav_ref, "VTG");
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_TRUE(std::isnan(w.u_mps(c, 0)));
    EXPECT_FALSE(w.valid_data(water_layer::original, c, 0));
    EXPECT_FALSE(w.valid_data(water_layer::composite, c, 0));
  }

  WaterData s;
  s.populate_data(water_input(vel, "Earth"));
  s.change_coord_sys("Earth", level_sensors({0}), instrument("Rio Grande"));
  s.sos_correction(ArrayD::from_vector({2.0}));
  EXPECT_EQ(s.u_mps(0, 0), 1.0);
  EXPECT_EQ(s.u_earth_no_ref_mps(0, 0), 1.0);
  EXPECT_EQ(s.w_mps(0, 0), 0.1);  // vertical velocity is not scaled
}

TEST(WaterData, PopulateValidityAndInvalidEnsembles) {
  ArrayD vel({4, 2, 4}, 0.1);
  for (std::size_t b = 0; b < 4; ++b) vel(b, 0, 1) = vel(b, 1, 1) = NaN;  // ensemble 1 empty
  vel(0, 1, 2) = vel(1, 1, 2) = NaN;  // two beams missing in a cell
  vel(0, 0, 3) = NaN;                 // one beam missing: still valid
  WaterData w;
  WaterData::Input in = water_input(vel, "Beam");
  in.cells_above_sl_in(1, 0) = false;
  in.blank_in = 0.25;
  w.populate_data(in);
  EXPECT_FALSE(w.valid_data(water_layer::original, 1, 0));  // below the side-lobe cutoff
  EXPECT_TRUE(w.valid_data(water_layer::original, 0, 0));
  EXPECT_FALSE(w.valid_data(water_layer::original, 1, 2));
  EXPECT_TRUE(w.valid_data(water_layer::original, 0, 3));
  EXPECT_EQ(w.invalid_index, std::vector<std::size_t>{1});
  EXPECT_EQ(w.num_invalid, std::vector<double>{1.0});  // the one earlier ensemble had 1 valid cell
  EXPECT_EQ(w.blanking_distance_m, 0.25);
  EXPECT_EQ(w.ping_type(0, 0), "U");
  EXPECT_TRUE(std::isnan(w.corr(0, 0, 0)));  // no correlation supplied

  // Side-lobe flags with more rows than the velocities (surface-cell rows of an instrument that
  // does not merge them) are cut to the velocity rows; the filters stay within the arrays.
  WaterData extra;
  WaterData::Input in_extra = water_input(ArrayD({4, 2, 1}, 0.1), "Earth");
  in_extra.cells_above_sl_in = ArrayB({3, 1}, true);
  extra.populate_data(in_extra);
  EXPECT_EQ(extra.cells_above_sl.dim(0), 2u);
  extra.change_coord_sys("Earth", level_sensors({0}), instrument("Rio Grande"));
  extra.filter_diff_vel("Manual", 0.05);
  EXPECT_FALSE(
      extra.valid_data(water_layer::error_velocity, 1, 0));  // error velocity 0.1 above 0.05

  // Without a heading series the rotation is unknown: NaN velocities, no crash.
  WaterData no_heading;
  no_heading.populate_data(water_input(ArrayD({4, 2, 1}, 0.1), "Beam"));
  no_heading.change_coord_sys("Earth", Sensors{}, instrument("Rio Grande"));
  EXPECT_TRUE(std::isnan(no_heading.u_mps(0, 0)));

  // A raw record that does not have 4 rows cannot be transformed: NaN, no crash.
  WaterData three;
  WaterData::Input in3 = water_input(ArrayD({3, 2, 2}, 0.1), "Beam");
  three.populate_data(in3);
  EXPECT_NO_THROW(three.change_coord_sys("Earth", level_sensors({0, 0}), instrument("Rio Grande")));
  EXPECT_TRUE(std::isnan(three.u_mps(0, 0)));
}

TEST(WaterData, SurfaceCellsGoAboveRegularCells) {
  ArrayD vel({4, 2, 2}, 0.3), surf({4, 5, 2}, NaN);
  for (std::size_t b = 0; b < 4; ++b) surf(b, 0, 0) = 0.9;  // ensemble 0 has 1 surface cell
  WaterData::Input in = water_input(vel, "Beam");
  in.cells_above_sl_in = ArrayB({3, 2}, true);  // 1 surface row + 2 regular
  in.surface_vel_in = surf;
  in.surface_num_cells_in = ArrayD::from_vector({1, 0});
  WaterData w;
  w.populate_data(in);
  ASSERT_EQ(w.raw_vel_mps.dim(1), 3u);
  EXPECT_EQ(w.raw_vel_mps(0, 0, 0), 0.9);
  EXPECT_EQ(w.raw_vel_mps(0, 1, 0), 0.3);
  EXPECT_EQ(w.raw_vel_mps(0, 0, 1), 0.3);  // no surface cell: regular cells start at the top
  EXPECT_TRUE(std::isnan(w.raw_vel_mps(0, 2, 1)));
  EXPECT_EQ(w.ping_type(0, 1), "S");
}

// Real beam-coordinate data rotated to earth, compared with the hand-built computation above for
// a few ensembles: T from the system test (RiverRay) or the 20-degree nominal matrix (Workhorse),
// heading, pitch and roll as recorded in each ensemble's variable leader.
TEST(CoordinateTransformRealFiles, BeamToEarthMatchesHandComputation) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Case {
    const char* file;
    const char* model;
    bool matrix_from_test;
  };
  const Case cases[] = {
      {"trdi/st-joseph-riverray/04180500_235_000_20180227110123_654689_0.000000N_0.000000W.PD0",
       "RiverRay", true},
      {"pd0/dolfyn/RDI_test01.000", "Workhorse", false},
  };
  for (const Case& c : cases) {
    const Pd0TRDI pd0(data / c.file);
    ASSERT_TRUE(pd0.has_data());
    ASSERT_EQ(pd0.Cfg->coord_sys[0], "Beam");
    InstrumentData adcp;
    adcp.manufacturer = "TRDI";
    adcp.model = c.model;
    if (c.matrix_from_test) {
      const MMTtrdi mmt(data / "trdi/st-joseph-riverray/04180500_235.mmt");
      adcp.t_matrix.populate_data_trdi(c.model, mmt.rg_test->texts.at(0));
    } else {
      adcp.t_matrix.populate_data_trdi(c.model, "Nominal");
    }
    Sensors s;
    s.heading_deg.internal.emplace();
    s.heading_deg.internal->populate_data(pd0.Sensor->heading_deg.dense(), "internal");
    s.pitch_deg.internal.emplace();
    s.pitch_deg.internal->populate_data(pd0.Sensor->pitch_deg.dense(), "Int. Sensor");
    s.roll_deg.internal.emplace();
    s.roll_deg.internal->populate_data(pd0.Sensor->roll_deg.dense(), "Int. Sensor");

    WaterData w;
    w.populate_data(water_input(pd0.Wt->vel_mps.to_double(), "Beam"));
    w.change_coord_sys("Earth", s, adcp);

    const Eigen::Matrix4d t = to_eigen(adcp.t_matrix.matrix);
    const std::size_t n = pd0.n_ensembles();
    std::size_t compared = 0, three_beam = 0;
    for (std::size_t e : {std::size_t{0}, n / 2, n - 1}) {
      const Eigen::Matrix3d rot = rotation_from_first_principles(
          pd0.Sensor->heading_deg[e], pd0.Sensor->pitch_deg[e], pd0.Sensor->roll_deg[e]);
      for (std::size_t cell = 0; cell < pd0.n_cells(); ++cell) {
        Eigen::Vector4d b;
        int missing = 0, missing_beam = -1;
        for (int k = 0; k < 4; ++k) {
          b(k) = pd0.Wt->vel_mps(static_cast<std::size_t>(k), cell, e);
          if (std::isnan(b(k))) ++missing, missing_beam = k;
        }
        if (missing > 1) {
          EXPECT_TRUE(std::isnan(w.u_mps(cell, e)));
          continue;
        }
        if (missing == 1) {  // solve the error row for the missing beam, by hand
          double s_other = 0.0;
          for (int k = 0; k < 4; ++k)
            if (k != missing_beam) s_other += t(3, k) * b(k);
          b(missing_beam) = -s_other / t(3, missing_beam);
          ++three_beam;
        }
        const Eigen::Vector3d earth = rot * (t * b).head<3>();
        EXPECT_NEAR(w.u_mps(cell, e), earth(0), 1e-12) << c.file << " e " << e << " cell " << cell;
        EXPECT_NEAR(w.v_mps(cell, e), earth(1), 1e-12);
        EXPECT_NEAR(w.w_mps(cell, e), earth(2), 1e-12);
        ++compared;
      }
    }
    EXPECT_GT(compared, 20u) << c.file;
    if (std::string(c.model) == "RiverRay") {
      EXPECT_GT(three_beam, 0u);  // the RiverRay file has cells with one beam missing
    }
  }
}

}  // namespace
}  // namespace vadora
