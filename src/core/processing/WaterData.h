#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "numeric/ShortText.h"

namespace vadora {

class Sensors;
class InstrumentData;
class BoatStructure;

// Water velocities of a transect, cell x ensemble, in m/s: east (u), north (v), up (w) and error
// (d). Before referencing they are relative to the instrument; after, relative to the earth.
class WaterData {
 public:
  // Inputs of populate_data, as the readers deliver them.
  struct Input {
    ArrayD vel_in;   // 4 x cells x ensembles
    ArrayD freq_in;  // per ensemble, kHz
    std::string coord_sys_in;
    std::string nav_ref_in = "None";
    ArrayD rssi_in;  // 4 x cells x ensembles
    std::string rssi_units_in = "Counts";
    double excluded_dist_in = 0.0;  // m
    ArrayB cells_above_sl_in;       // cells x ensembles, total cells (surface included)
    double sl_cutoff_per_in = std::numeric_limits<double>::quiet_NaN();
    double sl_cutoff_num_in = std::numeric_limits<double>::quiet_NaN();
    std::string sl_cutoff_type_in;
    ArrayD sl_lag_effect_in;                                     // per ensemble, m
    std::string wm_in;                                           // water mode
    double blank_in = std::numeric_limits<double>::quiet_NaN();  // blanking distance, m
    ArrayD corr_in;                                              // 4 x cells x ensembles
    ArrayD surface_vel_in, surface_rssi_in, surface_corr_in;     // 4 x surface cells x ensembles
    ArrayD sl_cutoff_m;                                          // per ensemble
    ArrayD surface_num_cells_in;                                 // per ensemble, or empty
    Array<ShortText> ping_type;                                  // per ensemble, or empty ("U")
    bool use_measurement_thresholds = false;
  };

  ArrayD raw_vel_mps;
  ArrayD frequency;
  std::string orig_coord_sys, coord_sys;
  std::string orig_nav_ref, nav_ref;
  ArrayD corr, rssi;
  std::string rssi_units;
  std::string water_mode;
  double blanking_distance_m = 0.0, excluded_dist_m = 0.0, orig_excluded_dist_m = 0.0;
  ArrayB cells_above_sl, cells_above_sl_bt;
  ArrayD sl_lag_effect_m, sl_cutoff_m;
  double sl_cutoff_percent = 0.0, sl_cutoff_number = 0.0;
  std::string sl_cutoff_type;
  ArrayD u_earth_no_ref_mps, v_earth_no_ref_mps;
  ArrayD u_mps, v_mps, w_mps, d_mps;
  ArrayD u_processed_mps, v_processed_mps;
  Array<ShortText> ping_type;  // "I", "C", "U" (TRDI), "S" surface cell, SonTek codes
  // Validity, 9 x cells x ensembles: 0 composite, 1 original, 2 error velocity, 3 vertical
  // velocity, 4 smooth, 5 beam, 6 excluded distance, 7 SNR, 8 valid depth.
  ArrayB valid_data;
  std::vector<std::size_t> invalid_index;
  std::vector<double> num_invalid;

  // Filter and interpolation settings
  int beam_filter = 3;
  std::string d_filter = "Off";
  nlohmann::json d_filter_thresholds = nlohmann::json::object();
  std::string w_filter = "Off";
  nlohmann::json w_filter_thresholds = nlohmann::json::object();
  std::string smooth_filter = "Off";
  ArrayD smooth_speed, smooth_upper_limit, smooth_lower_limit;
  std::string snr_filter = "Off";
  ArrayD snr_rng;
  std::string wt_depth_filter = "On";
  std::string interpolate_ens = "None", interpolate_cells = "None";
  nlohmann::json d_meas_thresholds = nlohmann::json::object();
  nlohmann::json w_meas_thresholds = nlohmann::json::object();
  bool use_measurement_thresholds = false;

  void populate_data(const Input& in);

  // Transforms from the original coordinate system to a higher-ranked one (the general 3-beam
  // solution where one beam is missing); a request of equal or lower rank resets the velocities
  // to the raw values. Throws CoordError for a coordinate system name it does not know.
  void change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                        const InstrumentData& adcp);
  // Adds the selected boat velocity to every cell and resets every filter layer to the original.
  void set_nav_reference(const BoatStructure& boat_vel);
  // Rotates the unreferenced velocities clockwise by the heading change, then re-references.
  void change_heading(const BoatStructure& boat_vel, const ArrayD& heading_change);
  // Scales the velocities by new / old speed of sound (one value, or one per ensemble).
  void sos_correction(const ArrayD& ratio);

  std::size_t n_cells() const { return u_mps.dim(0); }
  std::size_t n_ensembles() const { return u_mps.dim(1); }

 private:
  void reset_from_raw(bool trdi);
  void update_composite();
};

}  // namespace vadora
