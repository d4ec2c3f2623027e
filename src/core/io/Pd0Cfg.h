#pragma once

#include <string>

#include "numeric/Array.h"
#include "numeric/RunArray.h"
#include "numeric/TextArray.h"

namespace vadora {

// Instrument configuration per ensemble, from the fixed leader, the bottom-track block and the
// variable leader. Units are as the suffixes say; fields without suffix are counts or codes.
struct Pd0Cfg {
  RunArray n_beams, wn, wp, ws_cm, wf_cm, wm, wc, code_reps, wg_per, we_mmps, tp_sec;
  TextArray ex,
      coord_sys;            // coordinate transformation byte as bits; "Beam"/"Inst"/"Ship"/"Earth"
  RunArray ea_deg, eb_deg;  // heading alignment and bias, degrees
  TextArray ez, sos_src, xdcr_dep_srs, head_src, pitch_src, roll_src, sal_src, temp_src;
  TextArray sensor_avail;
  RunArray dist_bin1_cm, xmit_pulse_cm, ref_lay_str_cell, ref_lay_end_cell, wa, cx, lag_cm;
  TextArray cpu_ser_no;  // CPU board serial number as hexadecimal text
  RunArray wb, cq;
  RunArray bp, bc, ba, bg, bm, be_mmps;  // bottom-track settings
  RunArray lag_near_bottom;

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("n_beams", s.n_beams);
    f("wn", s.wn);
    f("wp", s.wp);
    f("ws_cm", s.ws_cm);
    f("wf_cm", s.wf_cm);
    f("wm", s.wm);
    f("wc", s.wc);
    f("code_reps", s.code_reps);
    f("wg_per", s.wg_per);
    f("we_mmps", s.we_mmps);
    f("tp_sec", s.tp_sec);
    f("ex", s.ex);
    f("coord_sys", s.coord_sys);
    f("ea_deg", s.ea_deg);
    f("eb_deg", s.eb_deg);
    f("ez", s.ez);
    f("sos_src", s.sos_src);
    f("xdcr_dep_srs", s.xdcr_dep_srs);
    f("head_src", s.head_src);
    f("pitch_src", s.pitch_src);
    f("roll_src", s.roll_src);
    f("sal_src", s.sal_src);
    f("temp_src", s.temp_src);
    f("sensor_avail", s.sensor_avail);
    f("dist_bin1_cm", s.dist_bin1_cm);
    f("xmit_pulse_cm", s.xmit_pulse_cm);
    f("ref_lay_str_cell", s.ref_lay_str_cell);
    f("ref_lay_end_cell", s.ref_lay_end_cell);
    f("wa", s.wa);
    f("cx", s.cx);
    f("lag_cm", s.lag_cm);
    f("cpu_ser_no", s.cpu_ser_no);
    f("wb", s.wb);
    f("cq", s.cq);
    f("bp", s.bp);
    f("bc", s.bc);
    f("ba", s.ba);
    f("bg", s.bg);
    f("bm", s.bm);
    f("be_mmps", s.be_mmps);
    f("lag_near_bottom", s.lag_near_bottom);
  }
};

}  // namespace vadora
