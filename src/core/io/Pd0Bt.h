#pragma once

#include "numeric/Array.h"

namespace vadora {

// Bottom track, beam x ensemble (4 x n).
struct Pd0Bt {
  ArrayD depth_m;  // slant range to the bottom along each beam, m; 0 where none was detected
  ArrayD vel_mps;  // velocity (beam or components, per coordinate system), m/s
  ArrayD corr, eval_amp, pergd, rssi;

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("depth_m", s.depth_m);
    f("vel_mps", s.vel_mps);
    f("corr", s.corr);
    f("eval_amp", s.eval_amp);
    f("pergd", s.pergd);
    f("rssi", s.rssi);
  }
};

}  // namespace vadora
