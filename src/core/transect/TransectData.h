#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instrument/DateTime.h"
#include "instrument/InstrumentData.h"
#include "instrument/Sensors.h"
#include "numeric/Array.h"
#include "transect/BoatStructure.h"
#include "transect/DepthStructure.h"
#include "transect/Edges.h"
#include "transect/ExtrapData.h"
#include "transect/GPSData.h"
#include "transect/WaterData.h"

namespace vadora {

class Pd0TRDI;
class MMTtransect;
class MMTtrdi;
class MatSonTek;
class AlongTrack;
struct MmtConfig;

// One transect (a crossing of the river, or a moving-bed test) with everything its discharge
// needs: instrument, sensors, boat velocities, GPS, depths, water velocities, edges, extrapolation
// settings and timing.
class TransectData {
 public:
  InstrumentData adcp;
  std::string file_name;
  WaterData w_vel;
  BoatStructure boat_vel;
  std::optional<GPSData> gps;
  Sensors sensors;
  DepthStructure depths;
  Edges edges;
  ExtrapData extrap;
  std::string start_edge, orig_start_edge;  // "Left" or "Right", looking downstream
  DateTime date_time;
  bool checked = false;
  std::vector<std::size_t> in_transect_idx;

  // What loading could not use: ensembles of the data file that were damaged or cut off and the
  // bytes skipped to find the next ensemble, and notes on settings the measurement file lacked or
  // gave in a form that could not be used (each naming the value used instead).
  struct LoadReport {
    std::size_t skipped_ensembles = 0, skipped_bytes = 0;
    std::vector<std::string> notes;
    // Steps of the instrument clock, with the recorded time (s since 1970) of the ensemble
    // before each; their durations were taken from the neighbouring ensembles.
    struct ClockStep {
      double time = 0.0, step_sec = 0.0;
    };
    std::vector<ClockStep> clock_steps;
  };
  LoadReport load_report;

  // Builds the transect from its decoded PD0 file and its measurement-file entry. The surface
  // cells' velocities are taken over from `pd0`; the profiles, which it holds as recorded
  // (2-byte velocities, 1-byte counts), become doubles.
  void trdi(const MMTtransect& mmt_transect, Pd0TRDI&& pd0, const MMTtrdi& mmt);
  // Builds the transect from a RiverSurveyor export. Throws CoordError for velocities recorded
  // in beam or instrument coordinates and MatFileError for a file without usable ensembles.
  void sontek(const MatSonTek& rs, const std::string& file_name);
  // Ping type of each ensemble of a RiverSurveyor transect: "PC", "BB" or "PC/BB" from the
  // expected velocity spread (4 x cells x n) when given, else "1C", "1I", "3C", "3I" from the
  // correlations (4 x cells x n, empty when absent) and the water-track frequency (kHz).
  static Array<ShortText> sontek_ping_type(const ArrayD& corr, const ArrayD& freq,
                                           const ArrayD& expected_std = {});

  // The depth source of a WinRiver II transect and whether gaps are filled from the other sources
  // ("On"/"Off"), from its configuration and the sources the data file holds.
  struct DepthReference {
    std::string selected;   // "bt_depths", "vb_depths" or "ds_depths"
    std::string composite;  // "On" or "Off"
  };
  static DepthReference trdi_depth_reference(const MmtConfig& cfg, bool has_vb, bool has_ds,
                                             bool any_bt);
  // The start bank and the two edges of a WinRiver II transect from its configuration; `notes`
  // names a setting that could not be used and the value taken instead.
  struct TrdiEdges {
    std::string start_edge;  // "Left" or "Right"
    EdgeData left, right;
    std::vector<std::string> notes;
  };
  static TrdiEdges trdi_edges(const MmtConfig& cfg);

  // The along-track coordinate of the ensembles for the depth filters and interpolations.
  AlongTrack along_track() const;

  // Reprocessing operations. `update` brings the water data up to date at the end.
  void update_water();
  void change_coord_sys(const std::string& new_coord_sys);
  void change_nav_reference(bool update, const std::string& new_nav_ref);
  // Magnetic variation (degrees, east positive): rotates velocities when the internal heading is
  // in use. The caller reprocesses the water data.
  void change_mag_var(double magvar);
  // Alignment of an external heading (degrees): rotates velocities when it is in use.
  void change_offset(double h_offset);
  // "internal", "external" or "user" (a user heading of 0 is created when absent).
  void change_heading_source(const std::string& h_source);
  // target "BT" or "GPS".
  void boat_interpolations(bool update, const std::string& target, const std::string& method = "");
  void composite_tracks(bool update, const std::string& setting = "");
  void boat_filters(bool update, const BoatData::BtFilterSettings& settings = {});
  void set_depth_reference(bool update, const std::string& setting);
  // Empty arguments keep the stored methods. `refilter_water` false leaves the water-track
  // filters to the caller, who applies them next (the side-lobe cutoff is still adjusted).
  void process_depths(bool update, const std::string& filter_method = "",
                      const std::string& interpolation_method = "",
                      const std::string& composite_setting = "", const std::string& avg_method = "",
                      const std::string& valid_method = "", bool refilter_water = true);
  void change_draft(double draft_in);
  // parameter "temperatureSrc", "salinity" or "sosSrc"; values as the parameter needs them.
  void change_sos(const std::string& parameter, std::optional<double> salinity = std::nullopt,
                  std::optional<double> temperature = std::nullopt,
                  const std::string& selected = "", std::optional<double> speed = std::nullopt);
  // "RSL" leaves out the edge ensembles; any other method uses all ensembles.
  void change_q_ensembles(const std::string& proc_method);

  // Ensembles valid in navigation, water and depth at once (in-transect), and the valid water
  // cells (cells x ensembles).
  struct RawValid {
    std::vector<bool> ensembles;
    ArrayB cells;
  };
  static RawValid raw_valid_data(const TransectData& transect);
  // Lag of GGA and VTG behind bottom track (s) from the cross-correlation of boat speeds; absent
  // without data.
  struct GpsLag {
    std::optional<double> gga, vtg;
  };
  static GpsLag compute_gps_lag(const TransectData& transect);
  // Comparison of a GPS boat track with the bottom-track one; empty when not available.
  struct GpsBt {
    double course_deg = kNaN;  // GPS course made good minus the bottom-track one, [0, 360)
    double ratio = kNaN;       // bottom-track over GPS distance made good
    double dir_deg = kNaN;     // azimuth from the GPS track's end to the bottom-track one
    double mag_m = kNaN;       // distance between the two ends
  };
  static std::optional<GpsBt> compute_gps_bt(const TransectData& transect,
                                             const std::string& gps_ref = "gga_vel");

  // Cell geometry of a PD0 file: cell sizes and depths below the transducer (rows: surface cells
  // then regular cells; x ensembles), the side-lobe cutoff percentage and the side-lobe lag effect.
  struct CellData {
    ArrayD cell_size_m, cell_depth_m;
    double sl_cutoff_percent = 0.0;
    ArrayD sl_lag_effect_m;
  };
  static CellData compute_cell_data(const Pd0TRDI& pd0);
  // A NaN frequency takes the last valid one before it; leading NaNs the first valid one.
  static ArrayD valid_frequencies(const ArrayD& frequency);
  // "C" (coherent) where the instrument pinged near the bottom with lag, "I" elsewhere.
  static Array<ShortText> trdi_ping_type(const Pd0TRDI& pd0);

  struct SideLobe {
    ArrayB cells_above_sl;  // cells x ensembles
    ArrayD sl_cutoff_m;     // per ensemble, depth below the surface
  };
  // Cells whose centre lies above the depth where side-lobe echoes from the bed reach the beams:
  // (shallowest range) x coefficient - lag effect + draft. `slc_type` "Percent" takes `value` as
  // the coefficient; "Angle" as the beam angle in degrees.
  static SideLobe side_lobe_cutoff(const ArrayD& depths, double draft, const ArrayD& cell_depth,
                                   const ArrayD& sl_lag_effect, const std::string& slc_type,
                                   double value);
  // That cutoff depth for ensemble e of `depths` (beams x ensembles), with the coefficient itself;
  // NaN when no beam has a depth.
  static double ensemble_side_lobe_cutoff(const ArrayD& depths, std::size_t e, double draft,
                                          double coef, double lag);

 private:
  void set_trdi_timing(const Pd0TRDI& pd0);
  void add_trdi_boat_velocities(const Pd0TRDI& pd0, const MmtConfig& cfg, const ArrayD& freq,
                                const std::string& coord_sys);
  void add_trdi_depths(const Pd0TRDI& pd0, const MmtConfig& cfg, const ArrayD& freq, double draft,
                       const CellData& cells);
  void populate_trdi_water(const Pd0TRDI& pd0, const ArrayD& freq, const std::string& coord_sys,
                           const CellData& cells, const SideLobe& sl);
  void set_trdi_sensors(const Pd0TRDI& pd0, const MmtConfig& cfg);
  void update_sos(const std::string& selected = "", const std::string& source = "",
                  std::optional<double> speed = std::nullopt);
  void apply_sos_change(const ArrayD& old_sos, const ArrayD& new_sos);
};

// The transects read from a measurement file, the measurement-file entry of each, and the
// referenced data files that gave none, with the reason ("no such file", "is empty", "holds no PD0
// ensemble", "cannot be read (...)", ...).
struct AllocatedTransects {
  struct Skipped {
    std::string file_name;  // as written in the measurement file
    std::string reason;
  };
  std::vector<TransectData> transects;
  std::vector<std::size_t> entry_index;  // index into the file's transects or moving-bed tests
  std::vector<Skipped> skipped;
};

// Reads and builds the transects of a measurement file: "Q" discharge transects (all, or only the
// checked ones) or "MB" moving-bed tests, in file order. A data file is looked for by its name in
// the measurement file's folder.
AllocatedTransects allocate_transects(const MMTtrdi& mmt, const std::string& transect_type = "Q",
                                      bool checked = false);

// The discharge transects (all, or only the checked ones) and the moving-bed tests of a
// measurement file, read together.
struct AllocatedMeasurement {
  AllocatedTransects transects, moving_bed_tests;
};
AllocatedMeasurement allocate_measurement(const MMTtrdi& mmt, bool checked = false);

}  // namespace vadora
