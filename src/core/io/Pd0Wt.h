#pragma once

#include "io/CountProfile.h"
#include "numeric/Array.h"

namespace vadora {

// Water-track profiles, beam x cell x ensemble (4 x c x n), in the coordinate system the
// instrument recorded (Pd0Cfg::coord_sys).
struct Pd0Wt {
  ArrayD vel_mps;      // velocity, m/s; NaN where the instrument flagged bad velocity
  CountProfile corr;   // correlation, counts
  CountProfile rssi;   // echo intensity, counts
  CountProfile pergd;  // percent good

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("vel_mps", s.vel_mps);
    f("corr", s.corr);
    f("rssi", s.rssi);
    f("pergd", s.pergd);
  }
};

}  // namespace vadora
