#pragma once

#include "io/CountProfile.h"
#include "io/Pd0Wt.h"
#include "numeric/Array.h"
#include "numeric/RunArray.h"

namespace vadora {

// Surface cells of instruments that profile close to the transducer (beam x 5 x n).
struct Pd0Surface {
  RunArray no_cells;        // number of surface cells (0 where none)
  RunArray cell_size_cm;    // surface cell size, cm
  RunArray dist_bin1_cm;    // distance to the middle of surface cell 1, cm
  VelocityProfile vel_mps;  // m/s, as recorded
  CountProfile corr, rssi, pergd;

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("no_cells", s.no_cells);
    f("cell_size_cm", s.cell_size_cm);
    f("dist_bin1_cm", s.dist_bin1_cm);
    f("vel_mps", s.vel_mps);
    f("corr", s.corr);
    f("rssi", s.rssi);
    f("pergd", s.pergd);
  }
};

}  // namespace vadora
