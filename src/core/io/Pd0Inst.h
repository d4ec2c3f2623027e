#pragma once

#include <limits>
#include <string>

#include "numeric/Array.h"
#include "numeric/RunArray.h"
#include "numeric/TextArray.h"

namespace vadora {

// Instrument description from the fixed leader and the transformation-matrix block.
struct Pd0Inst {
  RunArray firm_ver;            // firmware version + revision / 100 (n)
  RunArray freq;                // system frequency, kHz (n)
  TextArray pat;                // beam pattern "Concave"/"Convex" (n)
  RunArray beam_ang;            // beam angle from vertical, degrees (n)
  RunArray beams;               // number of beams (n)
  RunArray demod;               // demodulation variant of 5-beam systems (n)
  TextArray data_type;          // "Real" or "Simu" (n)
  double serial_number = kNaN;  // instrument serial number (last ensemble's)
  ArrayD t_matrix;  // 4 x 4 beam-to-instrument matrix as stored; NaN when the file has none

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("firm_ver", s.firm_ver);
    f("freq", s.freq);
    f("pat", s.pat);
    f("beam_ang", s.beam_ang);
    f("beams", s.beams);
    f("demod", s.demod);
    f("data_type", s.data_type);
    f("serial_number", s.serial_number);
    f("t_matrix", s.t_matrix);
  }
};

}  // namespace vadora
