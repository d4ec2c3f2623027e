#pragma once

#include <string>

#include "numeric/Array.h"
#include "numeric/RunArray.h"
#include "numeric/TextArray.h"

namespace vadora {

// Sensor and clock data per ensemble, from the variable leader (and the vertical-beam block).
struct Pd0Sensor {
  RunArray num, num_fact;  // ensemble number low 16 bits and high byte
  RunArray date_not_y2k;   // two-digit-year clock date: year, month, day (n x 3)
  RunArray time;           // hour, minute, second, hundredths (n x 4)
  RunArray bit_test, bit_test_count;
  RunArray sos_mps, xdcr_depth_dm, heading_deg, pitch_deg, roll_deg, salinity_ppt,
      temperature_deg_c;
  RunArray mpt_msc;  // minimum pre-ping wait: minutes, seconds, hundredths (n x 3)
  RunArray heading_std_dev_deg, pitch_std_dev_deg, roll_std_dev_deg;
  RunArray xmit_current, xmit_voltage, ambient_temp, pressure_pos, pressure_neg, attitude_temp,
      attitude, contam_sensor;
  TextArray error_status_word;                    // 32-character bit text
  RunArray pressure_pascal, pressure_var_pascal;  // as stored (decapascal)
  RunArray date_y2k;                              // century, year, month, day (n x 4)
  RunArray time_y2k;                              // hour, minute, second, hundredths (n x 4)
  RunArray date;                                  // year (century x 100 + year), month, day (n x 3)
  TextArray orient;                               // "Down" or "Up"
  RunArray vert_beam_eval_amp, vert_beam_RSSI_amp, vert_beam_range_m, vert_beam_status;
  TextArray vert_beam_gain;  // "L" or "H"

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("num", s.num);
    f("num_fact", s.num_fact);
    f("date_not_y2k", s.date_not_y2k);
    f("time", s.time);
    f("bit_test", s.bit_test);
    f("bit_test_count", s.bit_test_count);
    f("sos_mps", s.sos_mps);
    f("xdcr_depth_dm", s.xdcr_depth_dm);
    f("heading_deg", s.heading_deg);
    f("pitch_deg", s.pitch_deg);
    f("roll_deg", s.roll_deg);
    f("salinity_ppt", s.salinity_ppt);
    f("temperature_deg_c", s.temperature_deg_c);
    f("mpt_msc", s.mpt_msc);
    f("heading_std_dev_deg", s.heading_std_dev_deg);
    f("pitch_std_dev_deg", s.pitch_std_dev_deg);
    f("roll_std_dev_deg", s.roll_std_dev_deg);
    f("xmit_current", s.xmit_current);
    f("xmit_voltage", s.xmit_voltage);
    f("ambient_temp", s.ambient_temp);
    f("pressure_pos", s.pressure_pos);
    f("pressure_neg", s.pressure_neg);
    f("attitude_temp", s.attitude_temp);
    f("attitude", s.attitude);
    f("contam_sensor", s.contam_sensor);
    f("error_status_word", s.error_status_word);
    f("pressure_pascal", s.pressure_pascal);
    f("pressure_var_pascal", s.pressure_var_pascal);
    f("date_y2k", s.date_y2k);
    f("time_y2k", s.time_y2k);
    f("date", s.date);
    f("orient", s.orient);
    f("vert_beam_eval_amp", s.vert_beam_eval_amp);
    f("vert_beam_RSSI_amp", s.vert_beam_RSSI_amp);
    f("vert_beam_range_m", s.vert_beam_range_m);
    f("vert_beam_status", s.vert_beam_status);
    f("vert_beam_gain", s.vert_beam_gain);
  }
};

}  // namespace vadora
