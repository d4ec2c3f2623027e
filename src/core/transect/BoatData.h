#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "numeric/Array.h"
#include "settings/FilterThreshold.h"
#include "transect/ValidLayers.h"

namespace vadora {

class Sensors;
class InstrumentData;
class GPSData;

// Boat velocity from one reference: bottom track ("BT") or GPS ("GGA", "VTG"). Velocities in m/s,
// east (u), north (v), up (w) and error (d), one value per ensemble.
class BoatData {
 public:
  ArrayD raw_vel_mps;    // BT: 4 x n (beams, or x, y, z, error of the bottom relative to the
                         // instrument); GPS: 2 x n (east, north boat velocity)
  ArrayD frequency_khz;  // per ensemble (bottom track)
  std::string orig_coord_sys, coord_sys;
  std::string nav_ref;  // "BT", "GGA" or "VTG"
  ArrayD corr, rssi;    // bottom-track correlation and signal strength, 4 x n, or empty
  std::string bottom_mode = "Variable";
  ArrayD u_mps, v_mps, w_mps, d_mps;
  ArrayD u_processed_mps, v_processed_mps;
  std::vector<std::string> processed_source;  // "BT", "GGA", "VTG", "INT" or "INV" per ensemble
  ArrayB valid_data;                          // boat_layer rows x ensembles
  std::size_t num_invalid = 0;

  // Filter settings (bottom track)
  int beam_filter = 3;
  std::string d_filter = "Off";
  FilterThreshold d_filter_thresholds;
  std::string w_filter = "Off";
  FilterThreshold w_filter_thresholds;
  std::string smooth_filter = "Off";
  ArrayD smooth_speed, smooth_upper_limit, smooth_lower_limit;
  std::string interpolate = "None";
  ClassThresholds d_meas_thresholds, w_meas_thresholds;  // measurement-wide, per frequency
  bool use_measurement_thresholds = false;
  // Filter settings (GPS)
  double gps_diff_qual_filter = 2;
  std::string gps_altitude_filter = "Off";
  double gps_altitude_filter_change = 3;
  std::string gps_HDOP_filter = "Off";
  double gps_HDOP_filter_max = 2.5;
  double gps_HDOP_filter_change = 1;

  // Stores raw velocities of one reference. `source` is the manufacturer ("TRDI", "SonTek");
  // SonTek bottom track is screened for repeated or all-zero ensembles first.
  void populate_data(const std::string& source, const ArrayD& vel_in, const ArrayD& freq_in,
                     const std::string& coord_sys_in, const std::string& nav_ref_in,
                     int beam_filter_in = 3, const std::string& bottom_mode_in = "Variable",
                     const ArrayD& corr_in = {}, const ArrayD& rssi_in = {});

  // Transforms bottom-track velocities from the original coordinate system to a higher-ranked
  // one; a request of equal or lower rank changes nothing. Throws CoordError for a coordinate
  // system name that is not Beam, Inst, Ship or Earth.
  void change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                        const InstrumentData& adcp);

  // Rotates the velocities clockwise by the heading change (degrees; one value, or one per
  // ensemble).
  void change_heading(const ArrayD& heading_change);
  // Scales u and v by new / old speed of sound (one value, or one per ensemble).
  void sos_correction(const ArrayD& ratio);

  // Bottom-track filters. Beam (row 5): 3 or 4 raw values required, or -1 automatic: 3-beam
  // solutions are kept unless both components differ by more than 50 % from the mean of the
  // neighbouring valid ensembles (the first two ensembles stay invalid).
  void filter_beam(int setting);
  // Error velocity (row 2) and vertical velocity (row 3): "Off", "Manual" (|value| above the
  // threshold, m/s, is invalid) or "Auto" (iterative IQR limits per frequency, or the
  // measurement's limits when `use_measurement_thresholds`). NaN values are never invalid.
  void filter_diff_vel(const std::string& setting, std::optional<double> threshold = std::nullopt);
  void filter_vert_vel(const std::string& setting, std::optional<double> threshold = std::nullopt);
  // Smooth filter on boat speed (row 4): robust loess over time (span 10); three passes of
  // limits at 9 running trimmed standard deviations of the residuals.
  void filter_smooth(const ArrayD& ens_duration_sec, const std::string& setting);

  // The spike test of the smooth filters on a speed series over time t: a robust loess (span 10)
  // reference, then three passes of limits at 9 running trimmed standard deviations of the
  // residuals. `marked` holds the ensembles outside the limits of the last pass.
  struct SpeedSmooth {
    std::vector<double> curve, upper, lower;
    std::vector<bool> marked;
  };
  static SpeedSmooth smooth_speed_limits(const std::vector<double>& t,
                                         const std::vector<double>& speed);

  // Iterative IQR limits: median +/- multiplier IQR (at least `minimum_window`), recomputed on the
  // values inside until the IQR no longer changes. Returns (upper, lower); NaN without data.
  static std::pair<double, double> iqr_filter(std::vector<double> data, double multiplier = 5.0,
                                              double minimum_window = 0.01);
  // Running trimmed standard deviation with half-width w (w = n / 2 when n < 20): the sample
  // without its smallest and largest (or a NaN) element, divisor count - 1.
  static std::vector<double> run_std_trim(int half_width, std::span<const double> data);

  // Filter settings given to `apply_filter` / `apply_gps_filter`: only the given ones are applied
  // (in the stated order); with none given, every filter runs with the stored settings.
  struct BtFilterSettings {
    std::optional<int> beam;
    std::optional<std::string> difference, vertical;
    std::optional<double> difference_threshold, vertical_threshold;
    std::optional<bool> other;  // smooth filter on or off
    bool any() const { return beam || difference || vertical || other; }
  };
  struct GpsFilterSettings {
    std::optional<double> differential;
    std::optional<std::string> altitude, hdop;
    std::optional<double> altitude_threshold, hdop_max_threshold, hdop_change_threshold;
    std::optional<bool> other;
    bool any() const { return differential || altitude || hdop || other; }
  };
  // Bottom track: beam, difference, vertical, smooth; then the interpolation.
  void apply_filter(const ArrayD& ens_duration_sec, const BtFilterSettings& settings = {});
  // GPS: differential quality (VTG always 1), altitude (GGA only), HDOP, smooth; then the
  // interpolation.
  void apply_gps_filter(const GPSData& gps, const ArrayD& ens_duration_sec,
                        const GpsFilterSettings& settings = {});

  // GPS filters (GGA and VTG records). Each stores the settings given and leaves the others.
  // Differential quality (row 2): ensembles without a quality, or below the setting (1, 2 or 4),
  // are invalid; a VTG record accepts ensembles without a quality. Resets rows 2 and 5, so the
  // HDOP filter must follow it.
  void filter_diff_qual(const GPSData& gps, std::optional<double> setting = std::nullopt);
  // Altitude (row 3): "Off", "Manual" (with threshold, m) or "Auto" (3 m); ensembles whose
  // altitude differs from the mean altitude of the originally valid ensembles by more are invalid.
  void filter_altitude(const GPSData& gps, const std::string& setting = "",
                       std::optional<double> threshold = std::nullopt);
  // HDOP (row 5): "Off", "Manual" (with maximum and change) or "Auto" (4 and 3): HDOP above the
  // maximum, then (repeatedly) HDOP further than the change from the mean of the valid ones, is
  // invalid. Ensembles without HDOP are never invalidated.
  void filter_hdop(const GPSData& gps, const std::string& setting = "",
                   std::optional<double> max_threshold = std::nullopt,
                   std::optional<double> change_threshold = std::nullopt);

  // Resets the processed velocities to u, v with NaN where row 0 is false, then fills gaps by
  // `method` ("None", "TRDI", "ExpandedT", "HoldLast", "Hold9", "Next", "Linear" or "Smooth"; empty
  // uses the stored `interpolate`). Linear and smooth work in time, the running sum of the ensemble
  // durations (s).
  void apply_interpolation(const ArrayD& ens_duration_sec, const std::string& method = "");
  // Stores a composite series: codes 1 BT, 2 GGA, 3 VTG, 0 INT, -1 INV.
  void apply_composite(const ArrayD& u_composite, const ArrayD& v_composite,
                       const std::vector<int>& composite_source);
  // Fills the remaining gaps of the processed velocities linearly in time, holding the first and
  // last values beyond the ends; ensembles of equal time are one point at their mean.
  void interpolate_composite(const ArrayD& ens_duration_sec);

  // Recomputes the composite validity row and the invalid count.
  void update_composite();

 private:
  void filter_threshold(std::size_t row, const ArrayD& values, const std::string& setting,
                        std::optional<double> threshold, FilterThreshold& thresholds,
                        const ClassThresholds& meas);
};

// Row 0 of a validity table: true where every other row is true.
void composite_validity(ArrayB& valid);

}  // namespace vadora
