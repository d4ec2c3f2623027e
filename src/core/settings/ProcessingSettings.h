#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "settings/FilterThreshold.h"

namespace vadora {

// Every processing choice of a measurement, applied alike to all its transects and to the
// transects of its moving-bed tests. A change anywhere in the program reads the measurement's
// current settings, changes fields and applies them (Measurement::apply_settings).
//
// The member initialisers are the default processing; the measurement fills the few defaults
// that depend on the data (navigation reference, excluded distance, SNR filter, composite depths).
// Each field is named by its key in saved files (visit_settings below).
struct ProcessingSettings {
  std::string NavRef = "bt_vel";  // "bt_vel", "gga_vel", "vtg_vel" (also "BT", "GGA", "VTG")
  std::string CompTracks = "Off";

  // Water track
  int WTbeamFilter = -1;           // -1 automatic, 3 allow 3-beam solutions, 4 four beams only
  std::string WTdFilter = "Auto";  // "Auto", "Manual", "Off"
  FilterThreshold WTdFilterThreshold{kNaN, {}};  // m/s (manual) or limits per ping type
  std::string WTwFilter = "Auto";
  FilterThreshold WTwFilterThreshold{kNaN, {}};
  std::string WTsmoothFilter = "Off";
  std::string WTsnrFilter = "Off";     // "Auto" for SonTek data
  std::string WTwtDepthFilter = "On";  // cells of ensembles without a depth are invalid
  double WTExcludedDistance = 0.0;     // m below the transducer
  std::string WTEnsInterpolation = "abba";
  std::string WTCellInterpolation = "abba";

  // Bottom track
  int BTbeamFilter = -1;
  std::string BTdFilter = "Auto";
  FilterThreshold BTdFilterThreshold{kNaN, {}};
  std::string BTwFilter = "Auto";
  FilterThreshold BTwFilterThreshold{kNaN, {}};
  std::string BTsmoothFilter = "Off";
  std::string BTInterpolation = "Linear";

  // GPS
  double ggaDiffQualFilter = 2;  // minimum fix quality: 1 autonomous, 2 differential, 4 RTK
  std::string ggaAltitudeFilter = "Auto";
  std::optional<double> ggaAltitudeFilterChange = kNaN;  // m; absent without GGA
  std::string GPSHDOPFilter = "Auto";
  std::optional<double> GPSHDOPFilterMax = kNaN;
  std::optional<double> GPSHDOPFilterChange = kNaN;
  std::string GPSSmoothFilter = "Off";
  std::string GPSInterpolation = "Linear";

  // Depths
  std::string depthReference = "bt_depths";  // "bt_depths", "vb_depths", "ds_depths"
  std::string depthComposite = "Off";
  std::string depthAvgMethod = "IDW";       // "IDW" or "Simple"
  std::string depthValidMethod = "Vadora";  // "Vadora" (2 valid beams) or "TRDI" (3)
  std::string depthFilterType = "Smooth";   // "Smooth", "Off", "TRDI", "None"
  std::string depthInterpolation = "Linear";

  // Extrapolation (absent: the selected fit's)
  std::optional<std::string> extrapTop = "Power", extrapBot = "Power";
  std::optional<double> extrapExp = 0.1667;

  // Edges
  std::string edgeVelMethod = "MeasMag";
  std::string edgeRecEdgeMethod = "Fixed";

  std::optional<bool> UseWeighted = false;
  std::optional<bool> UseMeasurementThresholds = false;
  std::optional<bool> UsePingType = true;
  std::optional<std::string> Processing;  // "Vadora", "None" or a saved file's label

  std::string vtgsmoothFilter = "Off";         // kept for saved files; nothing reads it
  std::optional<std::string> ggaSmoothFilter;  // idem
};

// The keys in the order of saved files and reports.
#define VADORA_SETTINGS_KEYS(X) \
  X(NavRef)                     \
  X(CompTracks)                 \
  X(WTbeamFilter)               \
  X(WTdFilter)                  \
  X(WTdFilterThreshold)         \
  X(WTwFilter)                  \
  X(WTwFilterThreshold)         \
  X(WTsmoothFilter)             \
  X(WTsnrFilter)                \
  X(WTwtDepthFilter)            \
  X(WTExcludedDistance)         \
  X(WTEnsInterpolation)         \
  X(WTCellInterpolation)        \
  X(BTbeamFilter)               \
  X(BTdFilter)                  \
  X(BTdFilterThreshold)         \
  X(BTwFilter)                  \
  X(BTwFilterThreshold)         \
  X(BTsmoothFilter)             \
  X(BTInterpolation)            \
  X(ggaDiffQualFilter)          \
  X(ggaAltitudeFilter)          \
  X(ggaAltitudeFilterChange)    \
  X(GPSHDOPFilter)              \
  X(GPSHDOPFilterMax)           \
  X(GPSHDOPFilterChange)        \
  X(GPSSmoothFilter)            \
  X(GPSInterpolation)           \
  X(depthReference)             \
  X(depthComposite)             \
  X(depthAvgMethod)             \
  X(depthValidMethod)           \
  X(depthFilterType)            \
  X(depthInterpolation)         \
  X(extrapTop)                  \
  X(extrapBot)                  \
  X(extrapExp)                  \
  X(edgeVelMethod)              \
  X(edgeRecEdgeMethod)          \
  X(UseWeighted)                \
  X(UseMeasurementThresholds)   \
  X(UsePingType)                \
  X(Processing)                 \
  X(vtgsmoothFilter)            \
  X(ggaSmoothFilter)

// Calls f(key, field) for every field with the key used in saved files and reports.
template <class Settings, class F>
void visit_settings(Settings& s, F&& f) {
#define VADORA_VISIT_KEY(name) f(#name, s.name);
  VADORA_SETTINGS_KEYS(VADORA_VISIT_KEY)
#undef VADORA_VISIT_KEY
}

// Calls f(key, field of a, field of b) for every field of two tables.
template <class F>
void visit_settings(const ProcessingSettings& a, const ProcessingSettings& b, F&& f) {
#define VADORA_VISIT_KEY(name) f(#name, a.name, b.name);
  VADORA_SETTINGS_KEYS(VADORA_VISIT_KEY)
#undef VADORA_VISIT_KEY
}

// The keys whose values differ (NaN equal to NaN, absent equal to absent).
std::vector<std::string> changed_settings(const ProcessingSettings& a, const ProcessingSettings& b);

}  // namespace vadora
