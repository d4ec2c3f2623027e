#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "processing/BoatStructure.h"
#include "processing/DepthStructure.h"
#include "processing/GPSData.h"
#include "processing/WaterData.h"
#include "transect/DateTime.h"
#include "transect/Edges.h"
#include "transect/ExtrapData.h"
#include "transect/InstrumentData.h"
#include "transect/Sensors.h"

namespace vadora {

class Pd0TRDI;
class MMTtransect;
class MMTtrdi;
class AlongTrack;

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

  // Builds the transect from its decoded PD0 file and its measurement-file entry.
  void trdi(const MMTtransect& mmt_transect, const Pd0TRDI& pd0, const MMTtrdi& mmt);

  // The along-track coordinate of the ensembles for the depth filters and interpolations.
  AlongTrack along_track() const;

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
};

// Reads and builds the transects of a measurement file: "Q" discharge transects (all, or only the
// checked ones) or "MB" moving-bed tests, in file order. Missing files and files without data are
// skipped; `kept` receives the measurement-file index of each transect returned.
std::vector<TransectData> allocate_transects(const MMTtrdi& mmt,
                                             const std::string& transect_type = "Q",
                                             bool checked = false,
                                             std::vector<std::size_t>* kept = nullptr);

}  // namespace vadora
