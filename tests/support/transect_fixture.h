#pragma once

// A small synthetic transect for tests of filters, interpolation and reprocessing.

#include "transect/TransectData.h"

namespace vadora::test {

// A level transect in earth coordinates: `cells` cells of 0.5 m from 1.0 m depth, bed at 5 m,
// boat 1 m/s east, one ensemble per second, water (u, v) = (1, 0.5) everywhere.
inline TransectData transect(std::size_t cells, std::size_t n) {
  TransectData t;
  t.adcp.manufacturer = "TRDI";
  t.adcp.beam_angle_deg = 20;
  ArrayD bt({4, n}, 0.0);
  for (std::size_t e = 0; e < n; ++e) bt(0, e) = -1.0;
  t.boat_vel.add_boat_object("TRDI", bt, ArrayD({n}, 600.0), "Earth", "BT");
  t.boat_vel.composite_tracks(ArrayD({n}, 1.0), "Off");
  t.date_time.populate_data("", 0, static_cast<double>(n), ArrayD({n}, 1.0));
  for (std::size_t e = 0; e < n; ++e) t.in_transect_idx.push_back(e);
  ArrayD cell_depth({cells, n}), cell_size({cells, n}, 0.5);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) cell_depth(c, e) = 1.0 + 0.5 * static_cast<double>(c);
  t.depths.add_depth_object(ArrayD({4, n}, 5.0), "BT", ArrayD({n}, 600.0), 0.3, cell_depth,
                            cell_size);
  ArrayD vel({4, cells, n}, 0.0);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      vel(0, c, e) = 1.0, vel(1, c, e) = 0.5, vel(2, c, e) = 0.01, vel(3, c, e) = 0.02;
  WaterData::Input in;
  in.vel_in = vel;
  in.coord_sys_in = "Earth";
  in.freq_in = ArrayD({n}, 600.0);
  in.rssi_in = ArrayD({4, cells, n}, 30.0);
  in.cells_above_sl_in = ArrayB({cells, n}, true);
  t.w_vel.populate_data(in);
  Sensors s;
  s.heading_deg.internal.emplace();
  s.heading_deg.internal->populate_data(ArrayD({n}, 0.0), "internal");
  t.w_vel.change_coord_sys("Earth", s, t.adcp);
  return t;
}

}  // namespace vadora::test
