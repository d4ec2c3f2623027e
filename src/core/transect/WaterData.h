#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numeric/Array.h"
#include "numeric/ShortText.h"
#include "numeric/abba_2d_interpolation.h"
#include "settings/FilterThreshold.h"
#include "transect/ValidLayers.h"

namespace vadora {

class Sensors;
class InstrumentData;
class BoatStructure;
class TransectData;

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
    double sl_cutoff_per_in = kNaN;
    double sl_cutoff_num_in = kNaN;
    std::string sl_cutoff_type_in;
    ArrayD sl_lag_effect_in;                                  // per ensemble, m
    std::string wm_in;                                        // water mode
    double blank_in = kNaN;                                   // blanking distance, m
    ArrayD corr_in;                                           // 4 x cells x ensembles
    ArrayD surface_vel_in, surface_rssi_in, surface_corr_in;  // 4 x surface cells x ensembles
    ArrayD sl_cutoff_m;                                       // per ensemble
    ArrayD surface_num_cells_in;                              // per ensemble, or empty
    Array<ShortText> ping_type;                               // per ensemble, or empty ("U")
    bool use_measurement_thresholds = false;
  };

  ArrayD raw_vel_mps;
  ArrayD frequency_khz;  // per ensemble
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
  ArrayB valid_data;           // water_layer layers x cells x ensembles
  std::vector<std::size_t> invalid_index;
  std::vector<double> num_invalid;

  // Filter and interpolation settings
  int beam_filter = 3;
  std::string d_filter = "Off";
  FilterThreshold d_filter_thresholds;
  std::string w_filter = "Off";
  FilterThreshold w_filter_thresholds;
  std::string smooth_filter = "Off";
  ArrayD smooth_speed, smooth_upper_limit, smooth_lower_limit;
  std::string snr_filter = "Off";
  ArrayD snr_rng;
  std::string wt_depth_filter = "On";
  std::string interpolate_ens = "None", interpolate_cells = "None";
  ClassThresholds d_meas_thresholds, w_meas_thresholds;  // measurement-wide, per ping type
  bool use_measurement_thresholds = false;

  // Takes `in` by value: pass it with std::move and its arrays are taken over, not copied.
  void populate_data(Input in);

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

  // Filter settings given to `apply_filter`; only the given ones are applied.
  struct FilterSettings {
    std::optional<int> beam;
    std::optional<std::string> difference, vertical;
    std::optional<double> difference_threshold, vertical_threshold;  // for "Manual", m/s
    std::optional<std::string> other;  // smooth filter "On"/"Auto" or "Off"
    std::optional<double> excluded;    // m
    std::optional<std::string> snr;
    std::optional<std::string> wt_depth;
    bool any() const {
      return beam || difference || vertical || other || excluded || snr || wt_depth;
    }
  };
  // Filters, each writing one layer (all start from `cells_above_sl`). With settings given, those
  // filters run in the order difference, vertical, smooth, excluded distance, SNR, valid depth,
  // beam. With none, difference, vertical, smooth, excluded distance, SNR and beam run with the
  // stored settings; the valid-depth layer keeps its last result.
  void apply_filter(const TransectData& transect, const FilterSettings& settings = {});
  // Beam (layer 5): 3 or 4 beams required (a cell with 2 < beams < setting is invalid), or -1:
  // 3-beam cells are kept when both components lie within 50 % of their ABBA estimate.
  void filter_beam(int setting, const TransectData& transect);
  // Error (layer 2) and vertical (layer 3) velocity: "Off", "Manual" (threshold, m/s) or "Auto"
  // (iterative IQR limits per ping type, or the measurement's tables).
  void filter_diff_vel(const std::string& setting, std::optional<double> threshold = std::nullopt);
  void filter_vert_vel(const std::string& setting, std::optional<double> threshold = std::nullopt);
  // Smooth (layer 4): "Auto" tests the mean water speed of each ensemble like the boat speed.
  void filter_smooth(const TransectData& transect, const std::string& setting);
  // Excluded distance (layer 6): cells whose top is within `setting` m below the transducer.
  void filter_excluded(const TransectData& transect, double setting);
  // SNR (layer 7): "Auto" rejects ensembles whose beam-mean SNR range exceeds 12 dB.
  void filter_snr(const std::string& setting);
  // Valid depth (layer 8): "On" rejects ensembles without a processed depth.
  void filter_wt_depth(const TransectData& transect, const std::string& setting);
  // Side-lobe cutoff from the processed depths (after every depth processing), then the filters
  // with the stored settings (unless the caller applies its own right after: `refilter` false).
  void adjust_side_lobe(const TransectData& transect, bool refilter = true);
  // The side-lobe lag effect of ensemble e: one value may stand for every ensemble; none is 0.
  double sl_lag_effect(std::size_t e) const;
  void compute_snr_rng();

  // Iterative water IQR limits (no minimum window): the (cell, ensemble) indices outside and the
  // pair (upper, lower). `meas_iqr_filter` returns the pair for pooled data.
  static std::pair<std::vector<std::size_t>, std::pair<double, double>> iqr_filter(
      const std::vector<double>& data, double multiplier = 5.0);
  static std::pair<double, double> meas_iqr_filter(const std::vector<double>& data,
                                                   double multiplier = 5.0);

  // Fills invalid cells: ensemble method ("None", "ExpandedT", "HoldLast", "Hold9", "TRDI",
  // "abba") then cell method ("None", "TRDI", "abba"); "None" as argument keeps the stored one.
  void apply_interpolation(const TransectData& transect, const std::string& ens_interp = "None",
                           const std::string& cells_interp = "None");
  // `search` limits the neighbours used (above, below, before, after).
  void interpolate_abba(const TransectData& transect, AbbaSearch search = {});

  // Mean east and north processed velocity of the cells of ensemble `e` valid in the composite
  // layer, each over the cells that have it; NaN without any.
  std::pair<double, double> mean_valid_velocity(std::size_t e) const;
  // Mean east and north processed velocity over the cells of ensemble `e` that have both (filtered
  // cells filled by interpolation count): the depth-averaged vector the ship tracks draw. NaN
  // without any.
  std::pair<double, double> mean_processed_velocity(std::size_t e) const;

  std::size_t n_cells() const { return u_mps.dim(0); }
  std::size_t n_ensembles() const { return u_mps.dim(1); }

 private:
  void reset_from_raw(bool trdi);
  void filter_threshold(std::size_t layer, const ArrayD& values, const std::string& setting,
                        std::optional<double> threshold, FilterThreshold& thresholds,
                        const ClassThresholds& meas);
  void interpolate_linear(const TransectData& transect, bool ensemble_method);
  // While several filters run together each writes only its own layer; the composite of them
  // all is formed once when the last has run.
  bool composite_deferred_ = false;

 public:
  // Invalid cells between the first and last valid cell of each profile from a power-law fit of
  // the profile (linearly in depth for a no-slip bottom); the other cells keep their values.
  void interpolate_cells_trdi(const TransectData& transect);
  // Cells to fill: the valid cells, plus in each ensemble without a valid cell the cells above the
  // deeper of the deepest valid cells of the neighbouring valid ensembles; within layer 6.
  ArrayB estimate_processed_valid_cells(const TransectData& transect) const;
  void update_composite();
};

}  // namespace vadora
