#pragma once

// A transect of a river of known flow, boat motion and bed motion, built the way the instrument
// sees it: bottom track measures the boat relative to the (possibly moving) bed, the water
// profiles are relative to the boat. For tests of discharge, moving-bed tests and corrections.

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "transect/TransectData.h"

namespace vadora::test {

struct River {
  std::size_t n = 60;                       // ensembles
  std::size_t cells = 8;                    // depth cells
  double depth_m = 4.0;                     // water depth, flat bed
  double first_cell_m = 0.6, cell_m = 0.4;  // centre depth of cell 1, cell height
  double dt_sec = 1.0;
  // True water velocity (east, north), m/s, at height z above the bed in ensemble e.
  std::function<std::pair<double, double>(double z, std::size_t e)> water = [](double z,
                                                                               std::size_t) {
    return std::pair<double, double>{0.0, std::pow(z / 4.0, 1.0 / 6.0)};
  };
  // True boat velocity (east, north) in ensemble e.
  std::function<std::pair<double, double>(std::size_t e)> boat = [](std::size_t) {
    return std::pair<double, double>{1.0, 0.0};
  };
  std::pair<double, double> bed{0.0, 0.0};  // velocity of the bed surface, m/s
  std::string start_edge = "Left";
  std::vector<std::size_t> bt_invalid;  // ensembles without bottom track
};

inline TransectData make_transect(const River& r) {
  TransectData t;
  t.adcp.manufacturer = "TRDI";
  t.adcp.beam_angle_deg = 20;
  t.checked = true;
  t.start_edge = t.orig_start_edge = r.start_edge;
  const std::size_t n = r.n;
  // Bottom track: the bed relative to the instrument, bed - boat (the record stores its negative
  // as the boat velocity).
  ArrayD bt({4, n}, 0.0);
  for (std::size_t e = 0; e < n; ++e) {
    const auto [bu, bv] = r.boat(e);
    bt(0, e) = r.bed.first - bu;
    bt(1, e) = r.bed.second - bv;
  }
  for (std::size_t e : r.bt_invalid)
    for (std::size_t k = 0; k < 4; ++k) bt(k, e) = kNaN;
  t.boat_vel.add_boat_object("TRDI", bt, ArrayD({n}, 600.0), "Earth", "BT");
  t.boat_vel.composite_tracks(ArrayD({n}, r.dt_sec), "Off");
  t.boat_vel.bt_vel->interpolate = "Linear";
  t.date_time.populate_data("", 0, r.dt_sec * static_cast<double>(n), ArrayD({n}, r.dt_sec));
  for (std::size_t e = 0; e < n; ++e) t.in_transect_idx.push_back(e);
  ArrayD cell_depth({r.cells, n}), cell_size({r.cells, n}, r.cell_m);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < r.cells; ++c)
      cell_depth(c, e) = r.first_cell_m + r.cell_m * static_cast<double>(c);
  t.depths.add_depth_object(ArrayD({4, n}, r.depth_m), "BT", ArrayD({n}, 600.0), 0.0, cell_depth,
                            cell_size);
  // Water relative to the instrument: true water minus true boat.
  ArrayD vel({4, r.cells, n}, 0.0);
  for (std::size_t e = 0; e < n; ++e) {
    const auto [bu, bv] = r.boat(e);
    for (std::size_t c = 0; c < r.cells; ++c) {
      const auto [wu, wv] = r.water(r.depth_m - cell_depth(c, e), e);
      vel(0, c, e) = wu - bu;
      vel(1, c, e) = wv - bv;
    }
  }
  WaterData::Input in;
  in.vel_in = vel;
  in.coord_sys_in = "Earth";
  in.freq_in = ArrayD({n}, 600.0);
  in.rssi_in = ArrayD({4, r.cells, n}, 30.0);
  in.cells_above_sl_in = ArrayB({r.cells, n}, true);
  t.w_vel.populate_data(in);
  Sensors s;
  s.heading_deg.internal.emplace();
  s.heading_deg.internal->populate_data(ArrayD({n}, 0.0), "internal");
  t.sensors = s;
  t.w_vel.change_coord_sys("Earth", s, t.adcp);
  t.boat_vel.bt_vel->apply_interpolation(t.date_time.ens_duration_sec);
  t.w_vel.set_nav_reference(t.boat_vel);
  t.w_vel.apply_interpolation(t, "None", "None");
  t.extrap.populate_data("Power", "Power", 1.0 / 6.0);
  t.edges.populate_data("Fixed", "MeasMag");
  t.edges.left.populate_data("Triangular", 0.0, 10, std::nullopt, std::nullopt);
  t.edges.right.populate_data("Triangular", 0.0, 10, std::nullopt, std::nullopt);
  return t;
}

}  // namespace vadora::test
