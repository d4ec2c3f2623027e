// The processing settings of a measurement and the pipeline that applies them.

#include <algorithm>
#include <cmath>
#include <limits>

#include "measurement/Measurement.h"
#include "numeric/common_functions.h"
#include "numeric/parallel.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

// The reference transect: the first checked one, or the first.
const TransectData& reference(const std::vector<TransectData>& ts) {
  for (const TransectData& t : ts)
    if (t.checked) return t;
  // With nothing checked, the first transect still supplies the settings. The callers test for an
  // empty measurement first, because front() on an empty vector is undefined.
  return ts.front();
}

// Short codes become record names and anything else passes through unchanged, so a name already in
// record form survives a second call. apply_settings relies on this: "GGA" comes back as "gga_vel"
// and differs from its input, while "gga_vel" comes back equal, which tells it whether the
// reference was named outright.
std::string record_name(const std::string& nav) {
  if (nav == nav_ref::kBT) return "bt_vel";
  if (nav == nav_ref::kGGA) return "gga_vel";
  if (nav == nav_ref::kVTG) return "vtg_vel";
  return nav;
}

// Accepts either form of the name because it goes through record_name first. Whatever is neither
// GGA nor VTG falls back to "BT".
std::string nav_code(const std::string& nav) {
  const std::string r = record_name(nav);
  return r == boat_ref::kGGA ? "GGA" : r == boat_ref::kVTG ? "VTG" : "BT";
}

// A threshold is copied only when its filter is set to manual. In other modes the number in the
// table is ignored and the argument struct keeps its own default, so a leftover manual value has
// no effect.
BoatData::BtFilterSettings bt_filter_args(const ProcessingSettings& s) {
  BoatData::BtFilterSettings b;
  b.beam = s.BTbeamFilter;
  b.difference = s.BTdFilter;
  if (s.BTdFilter == setting::kManual) b.difference_threshold = s.BTdFilterThreshold.value_mps;
  b.vertical = s.BTwFilter;
  if (s.BTwFilter == setting::kManual) b.vertical_threshold = s.BTwFilterThreshold.value_mps;
  b.other = s.BTsmoothFilter == setting::kOn;
  return b;
}

// GGA: every GPS filter; VTG: the HDOP and smooth filters only.
BoatData::GpsFilterSettings gps_filter_args(const ProcessingSettings& s, bool gga) {
  BoatData::GpsFilterSettings g;
  // For VTG these fields keep the defaults of GpsFilterSettings; the table's differential and
  // altitude keys are not consulted.
  if (gga) {
    g.differential = s.ggaDiffQualFilter;
    g.altitude = s.ggaAltitudeFilter;
    if (s.ggaAltitudeFilter == setting::kManual) g.altitude_threshold = s.ggaAltitudeFilterChange;
  }
  g.hdop = s.GPSHDOPFilter;
  // One switch governs both HDOP limits, so the maximum and the change are handed over together or
  // not at all.
  if (s.GPSHDOPFilter == setting::kManual) {
    g.hdop_max_threshold = s.GPSHDOPFilterMax;
    g.hdop_change_threshold = s.GPSHDOPFilterChange;
  }
  g.other = s.GPSSmoothFilter == setting::kOn;
  return g;
}

// Same rule as for bottom track: thresholds travel only with a manual filter. The smooth setting
// is passed on as the table's own value here, whereas the bottom-track and GPS versions reduce it
// to an on/off flag.
WaterData::FilterSettings wt_filter_args(const ProcessingSettings& s) {
  WaterData::FilterSettings w;
  w.difference = s.WTdFilter;
  if (s.WTdFilter == setting::kManual) w.difference_threshold = s.WTdFilterThreshold.value_mps;
  w.vertical = s.WTwFilter;
  if (s.WTwFilter == setting::kManual) w.vertical_threshold = s.WTwFilterThreshold.value_mps;
  w.beam = s.WTbeamFilter;
  w.other = s.WTsmoothFilter;
  w.snr = s.WTsnrFilter;
  w.wt_depth = s.WTwtDepthFilter;
  w.excluded = s.WTExcludedDistance;
  return w;
}

// Ping types of one class "U" and bottom-track frequencies of one class 0.
void single_filter_class(TransectData& t) {
  // Overwrites the classes in place and keeps no copy, so turning the ping-type switch back on
  // later does not bring the former values back through this function.
  t.w_vel.ping_type.fill(ShortText("U"));
  if (t.boat_vel.bt_vel) t.boat_vel.bt_vel->frequency_khz.fill(0.0);
}

// The GGA and VTG filters of a transect that has GPS data.
void gps_filters(TransectData& t, const ProcessingSettings& s) {
  // Dereferences t.gps without a test; both callers check that the transect has GPS data before
  // calling.
  if (t.boat_vel.gga_vel)
    t.boat_vel.gga_vel->apply_gps_filter(*t.gps, t.date_time.ens_duration_sec,
                                         gps_filter_args(s, true));
  if (t.boat_vel.vtg_vel)
    t.boat_vel.vtg_vel->apply_gps_filter(*t.gps, t.date_time.ens_duration_sec,
                                         gps_filter_args(s, false));
}

// One moving-bed test processed with the measurement's settings and rated again; `source` is the
// instrument's manufacturer.
void reprocess_movingbed_test(MovingBedTests& m, const ProcessingSettings& s, bool force_abba,
                              const std::string& source) {
  TransectData& t = m.transect;
  // apply_settings fills this switch before the tests are processed; the fallback to true only
  // matters for a table where it is still absent.
  if (!s.UsePingType.value_or(true)) single_filter_class(t);
  if (s.Processing) t.change_q_ensembles(*s.Processing);
  const bool loop = m.type == mbt::kLoop;
  if (t.boat_vel.bt_vel)
    t.boat_vel.bt_vel->use_measurement_thresholds = s.UseMeasurementThresholds.value_or(false);
  t.boat_filters(false, bt_filter_args(s));
  // Only loop tests have gaps in the boat velocity interpolated, here and for GPS below. The
  // filters run for every type of test.
  if (loop) t.boat_interpolations(false, "BT", s.BTInterpolation);
  if (t.gps) {
    gps_filters(t, s);
    if (loop) t.boat_interpolations(false, "GPS", s.GPSInterpolation);
  }
  t.set_depth_reference(false, s.depthReference);
  t.process_depths(false, s.depthFilterType, s.depthInterpolation, s.depthComposite,
                   s.depthAvgMethod, s.depthValidMethod, /*refilter_water=*/false);
  // Has to follow the boat filters and interpolation, since the water data are referenced to the
  // boat velocities those steps leave behind.
  t.w_vel.set_nav_reference(t.boat_vel);
  // The stored method names are set to match the methods passed to apply_interpolation below, so
  // the test's record agrees with what was done to it.
  if (force_abba) t.w_vel.interpolate_cells = t.w_vel.interpolate_ens = "abba";
  t.w_vel.use_measurement_thresholds = s.UseMeasurementThresholds.value_or(false);
  t.w_vel.apply_filter(t, wt_filter_args(s));
  t.w_vel.apply_interpolation(t, force_abba ? "abba" : s.WTEnsInterpolation,
                              force_abba ? "abba" : s.WTCellInterpolation);
  // A test the user chose to use despite its rating keeps that override through re-rating.
  const bool overridden = m.test_quality == mbt::kManual;
  // Rating comes last so that it sees the filtered and interpolated data. It may replace
  // test_quality, which is why the override was read beforehand and is written back afterwards.
  m.process_mb_test(source);
  if (overridden) {
    m.test_quality = "Manual";
    m.moving_bed = "Yes";
  }
}

}  // namespace

// Rebuilds the table from the state of the transects instead of returning a stored one. The keys
// come from up to three different transects: the reference for boat and water, the first checked
// ones with GGA and VTG for GPS, and the last of these used for depths and edges. An empty
// measurement gives the default table.
ProcessingSettings Measurement::current_settings() const {
  ProcessingSettings s;
  if (transects.empty()) return s;
  const TransectData& ref = reference(transects);
  // This is the record form of the name, so a table read here and handed back to apply_settings
  // does not by itself ask for a new automatic choice of tests.
  s.NavRef = ref.boat_vel.selected;
  s.CompTracks = ref.boat_vel.composite;
  const WaterData& w = ref.w_vel;
  s.WTbeamFilter = w.beam_filter;
  s.WTdFilter = w.d_filter;
  s.WTdFilterThreshold = w.d_filter_thresholds;
  s.WTwFilter = w.w_filter;
  s.WTwFilterThreshold = w.w_filter_thresholds;
  s.WTsmoothFilter = w.smooth_filter;
  s.WTsnrFilter = w.snr_filter;
  s.WTwtDepthFilter = w.wt_depth_filter;
  s.WTExcludedDistance = w.excluded_dist_m;
  s.WTEnsInterpolation = w.interpolate_ens;
  s.WTCellInterpolation = w.interpolate_cells;
  // Without bottom track, the BT keys keep the defaults of ProcessingSettings.
  if (ref.boat_vel.bt_vel) {
    const BoatData& b = *ref.boat_vel.bt_vel;
    s.BTbeamFilter = b.beam_filter;
    s.BTdFilter = b.d_filter;
    s.BTdFilterThreshold = b.d_filter_thresholds;
    s.BTwFilter = b.w_filter;
    s.BTwFilterThreshold = b.w_filter_thresholds;
    s.BTsmoothFilter = b.smooth_filter;
    s.BTInterpolation = b.interpolate;
  }
  // GGA keys from the first checked transect with GGA, then HDOP, smooth and interpolation from
  // the first checked transect with VTG.
  const TransectData* gga = nullptr;
  const TransectData* vtg = nullptr;
  // Unchecked transects are skipped, and the two pointers may end up on different transects.
  // Either stays null when no checked transect has that kind of data.
  for (const TransectData& t : transects) {
    if (!t.checked) continue;
    if (!gga && t.boat_vel.gga_vel) gga = &t;
    if (!vtg && t.boat_vel.vtg_vel) vtg = &t;
  }
  if (gga) {
    const BoatData& g = *gga->boat_vel.gga_vel;
    s.ggaDiffQualFilter = g.gps_diff_qual_filter;
    s.ggaAltitudeFilter = g.gps_altitude_filter;
    s.ggaAltitudeFilterChange = g.gps_altitude_filter_change;
    s.GPSHDOPFilter = g.gps_HDOP_filter;
    s.GPSHDOPFilterMax = g.gps_HDOP_filter_max;
    s.GPSHDOPFilterChange = g.gps_HDOP_filter_change;
    s.GPSSmoothFilter = g.smooth_filter;
    s.GPSInterpolation = g.interpolate;
  } else {
    // Without GGA the GPS keys are set to no filtering. The VTG block below can still replace the
    // HDOP, smooth and interpolation keys, but not the differential and altitude ones.
    s.ggaDiffQualFilter = 1;
    s.ggaAltitudeFilter = "Off";
    s.ggaAltitudeFilterChange.reset();
    s.ggaSmoothFilter = "Off";
    s.GPSHDOPFilter = "Off";
    s.GPSHDOPFilterMax.reset();
    s.GPSHDOPFilterChange.reset();
    s.GPSSmoothFilter = "Off";
    s.GPSInterpolation = "None";
  }
  // VTG wins where both exist: with an HDOP filter "Off" on the GGA data and "Manual" on the VTG
  // data, the table says "Manual".
  if (vtg) {
    const BoatData& v = *vtg->boat_vel.vtg_vel;
    s.GPSHDOPFilter = v.gps_HDOP_filter;
    s.GPSHDOPFilterMax = v.gps_HDOP_filter_max;
    s.GPSHDOPFilterChange = v.gps_HDOP_filter_change;
    s.GPSSmoothFilter = v.smooth_filter;
    s.GPSInterpolation = v.interpolate;
  }
  // Depth, extrapolation, edge and threshold keys from the transect used last.
  const TransectData& last = vtg ? *vtg : gga ? *gga : ref;
  // These may not describe the reference transect. If transects 0 and 1 are checked and only 1 has
  // VTG data, the water filters come from 0 but the depths and edges from 1.
  s.depthReference = last.depths.selected;
  s.depthComposite = last.depths.composite;
  // The averaging, validity and filter methods are read from bt_depths even when another depth
  // reference is selected; only the interpolation comes from the selected one.
  if (last.depths.bt_depths) {
    s.depthAvgMethod = last.depths.bt_depths->avg_method;
    s.depthValidMethod = last.depths.bt_depths->valid_data_method;
    s.depthFilterType = last.depths.bt_depths->filter_type;
  }
  if (const DepthData* d = last.depths.selected_data()) s.depthInterpolation = d->interp_type;
  // The last entry of sel_fit takes precedence over the law stored in a transect. apply_settings
  // reads the same entry when extrapolation keys are absent.
  if (extrap_fit && !extrap_fit->sel_fit.empty()) {
    const SelectFit& f = extrap_fit->sel_fit.back();
    s.extrapTop = f.top_method;
    s.extrapBot = f.bot_method;
    s.extrapExp = f.exponent;
  } else {
    s.extrapTop = last.extrap.top_method;
    s.extrapBot = last.extrap.bot_method;
    s.extrapExp = last.extrap.exponent;
  }
  s.edgeVelMethod = last.edges.vel_method;
  s.edgeRecEdgeMethod = last.edges.rec_edge_method;
  s.UseMeasurementThresholds = last.w_vel.use_measurement_thresholds;
  s.UseWeighted = use_weighted;
  s.UsePingType = use_ping_type;
  return s;
}

// Starts from the defaults of ProcessingSettings and sets only the keys that depend on this
// measurement, its instrument or the arguments.
ProcessingSettings Measurement::vadora_default_settings(bool check_user_excluded_dist,
                                                        bool weighted) const {
  ProcessingSettings s;
  if (transects.empty()) return s;
  const TransectData& ref = reference(transects);
  s.NavRef = ref.boat_vel.selected;
  s.WTsnrFilter = ref.adcp.manufacturer == source::kTRDI ? "Off" : "Auto";
  // The excluded distance: the user's (smallest of the transects) when asked to keep it, raised to
  // the minimum the instrument needs near its transducer.
  double d = 0.0;
  if (check_user_excluded_dist) {
    d = std::numeric_limits<double>::infinity();
    for (const TransectData& t : transects)
      if (!std::isnan(t.w_vel.excluded_dist_m)) d = std::min(d, t.w_vel.excluded_dist_m);
    // If every distance is NaN the minimum is still infinite; it becomes 0 so that the instrument
    // limits below can raise it.
    if (!std::isfinite(d)) d = 0.0;
  }
  // The test limit sits slightly under the value assigned, so a distance just short of it is left
  // alone. For an M9, 0.10 becomes 0.16 but 0.159 stays; for a RioPro, 0.20 becomes 0.25 but 0.249
  // stays. Other models keep the distance as it is.
  if (d < 0.158 && ref.adcp.model == adcp_model::kM9)
    d = 0.16;
  else if (d < 0.248 && ref.adcp.model == adcp_model::kRioPro)
    d = 0.25;
  s.WTExcludedDistance = d;
  s.depthComposite = "Off";
  // checked_transects gives indices into transects, and the emptiness test guards its front().
  // With nothing checked, the composite stays "Off".
  if (const TransectData* first =
          checked_transects(*this).empty() ? nullptr : &transects[checked_transects(*this).front()])
    if (first->depths.vb_depths || first->depths.ds_depths) s.depthComposite = "On";
  s.UseWeighted = weighted;
  return s;
}

ProcessingSettings Measurement::no_filter_interp_settings() const {
  ProcessingSettings s;
  if (!transects.empty()) s.NavRef = reference(transects).boat_vel.selected;
  s.CompTracks = "Off";
  s.WTbeamFilter = 3;
  s.WTdFilter = "Off";
  s.WTwFilter = "Off";
  s.WTsmoothFilter = "Off";
  s.WTsnrFilter = "Off";
  s.WTwtDepthFilter = "Off";
  double d = std::numeric_limits<double>::infinity();
  for (const TransectData& t : transects)
    if (!std::isnan(t.w_vel.excluded_dist_m)) d = std::min(d, t.w_vel.excluded_dist_m);
  // Keeps the smallest distance in use, or 0 when there is none. Unlike the default settings, it
  // applies no instrument minimum.
  s.WTExcludedDistance = std::isfinite(d) ? d : 0.0;
  s.WTEnsInterpolation = s.WTCellInterpolation = "None";
  s.BTbeamFilter = 3;
  s.BTdFilter = s.BTwFilter = "Off";
  s.BTsmoothFilter = "Off";
  s.BTInterpolation = "None";
  s.ggaDiffQualFilter = 1;
  s.ggaAltitudeFilter = "Off";
  s.GPSHDOPFilter = "Off";
  s.GPSSmoothFilter = "Off";
  s.GPSInterpolation = "None";
  s.depthReference = "bt_depths";
  s.depthComposite = "Off";
  s.depthAvgMethod = "IDW";
  s.depthValidMethod = "Vadora";
  s.depthFilterType = "None";
  s.depthInterpolation = "None";
  // The table leaves the extrapolation and the measurement's own switches to the caller.
  s.extrapTop.reset();
  s.extrapBot.reset();
  s.extrapExp.reset();
  // Empty switches are filled by apply_settings from the measurement's own values, and empty
  // extrapolation keys from the last selected fit when the fit is manual.
  s.UseWeighted.reset();
  s.UseMeasurementThresholds.reset();
  s.UsePingType.reset();
  return s;
}

// Pools the difference and vertical velocities of the checked transects by class, derives one pair
// of limits per class, and gives the result to all transects and moving-bed tests. Unchecked
// transects and tests add no samples but still receive the limits.
void Measurement::create_filter_composites() {
  std::map<std::string, std::vector<double>> wd, ww, bd, bw;
  for (const TransectData& t : transects) {
    if (!t.checked) continue;
    if (t.boat_vel.bt_vel) {
      const BoatData& b = *t.boat_vel.bt_vel;
      // The loop is bounded by d_mps but also reads w_mps, so the two must have the same length.
      for (std::size_t e = 0; e < b.d_mps.size(); ++e) {
        // The class is the frequency cut to whole kHz: 1200.7 gives "1200". NaN needs its own key
        // because converting it to an integer is undefined.
        const double f = per_ensemble(b.frequency_khz, e);
        const std::string key =
            std::isnan(f) ? "nan" : std::to_string(static_cast<long long>(std::trunc(f)));
        bd[key].push_back(b.d_mps[e]);
        bw[key].push_back(b.w_mps[e]);
      }
    }
    const WaterData& w = t.w_vel;
    // An array of one element or none carries no type per cell, so all samples then share class
    // "U".
    const bool typed = w.ping_type.size() > 1;
    for (std::size_t e = 0; e < w.n_ensembles(); ++e)
      for (std::size_t c = 0; c < w.n_cells(); ++c) {
        // Cells outside this mask never enter the pool and so cannot widen the limits.
        if (!w.cells_above_sl(c, e)) continue;
        const std::string key = typed ? std::string(w.ping_type(c, e).view()) : "U";
        wd[key].push_back(w.d_mps(c, e));
        ww[key].push_back(w.w_mps(c, e));
      }
  }
  ClassThresholds wdt, wwt, bdt, bwt;
  for (const auto& [k, v] : wd) {
    const auto [up, low] = WaterData::meas_iqr_filter(v, 5.0);
    wdt[k] = {up, low};
  }
  for (const auto& [k, v] : ww) {
    const auto [up, low] = WaterData::meas_iqr_filter(v, 5.0);
    wwt[k] = {up, low};
  }
  for (const auto& [k, v] : bd) {
    const auto [up, low] = BoatData::iqr_filter(v);
    bdt[k] = {up, low};
  }
  for (const auto& [k, v] : bw) {
    const auto [up, low] = BoatData::iqr_filter(v);
    bwt[k] = {up, low};
  }
  // The complete maps are copied into each transect, so one may hold limits for classes that do
  // not occur in its own data.
  auto store = [&](TransectData& t) {
    t.w_vel.d_meas_thresholds = wdt;
    t.w_vel.w_meas_thresholds = wwt;
    if (t.boat_vel.bt_vel) {
      t.boat_vel.bt_vel->d_meas_thresholds = bdt;
      t.boat_vel.bt_vel->w_meas_thresholds = bwt;
    }
  };
  for (TransectData& t : transects) store(t);
  for (MovingBedTests& m : mb_tests) store(m.transect);
}

// Works in stages: tests and transects in parallel, then the choice of tests, the extrapolation,
// the water interpolation, and finally discharge and uncertainty. The table is changed on the way:
// absent switches, a forced "abba" and absent extrapolation keys are written into it, so the
// caller gets back what was applied.
void Measurement::apply_settings(ProcessingSettings& s, bool force_abba) {
  if (transects.empty()) return;
  // A table without the measurement's own switches (the no-filter table) takes the measurement's.
  if (!s.UsePingType) s.UsePingType = use_ping_type;
  if (!s.UseMeasurementThresholds) s.UseMeasurementThresholds = use_measurement_thresholds;
  if (!s.UseWeighted) s.UseWeighted = use_weighted;
  use_ping_type = *s.UsePingType;
  // The limits are built once, with the first transect's empty map as the sign that they are
  // missing. This must precede the parallel loop, because it pools over all transects and writes
  // to each of them.
  if (transects.front().w_vel.d_meas_thresholds.empty()) create_filter_composites();
  const std::string nav = record_name(s.NavRef);
  // The reference named outright ("BT" rather than the record's "bt_vel"), as the toolbar does,
  // asks for the automatic choice of tests even when it is the reference already in use.
  bool choose_tests = s.NavRef != nav;
  // New settings re-rate the tests. A choice that was the automatic one follows the new
  // ratings; one the user made by hand stays, but a test rated "Errors" never corrects.
  const bool automatic =
      !mb_tests.empty() && MovingBedTests::choice_is_automatic(mb_tests, nav_ref_code());
  if (s.Processing) processing = *s.Processing;
  if (force_abba) s.WTEnsInterpolation = s.WTCellInterpolation = "abba";

  // The moving-bed tests and the transects are reprocessed independently of each other, the
  // tests first (each is the longer piece of work).
  const std::size_t tests = mb_tests.size();
  const std::string source = transects.front().adcp.manufacturer;
  // One char per transect, not vector<bool>: packed bits share bytes, so workers marking
  // neighbouring transects would race.
  std::vector<char> nav_changed(transects.size(), 0);
  // One index covers both lists. With 2 tests and 6 transects, k = 0 and 1 are tests, k = 2 is
  // transect 0 and k = 7 is transect 5. Each worker changes only its own test or transect.
  for_each_transect(tests + transects.size(), [&](std::size_t k) {
    if (k < tests) {
      // The tests are interpolated with "abba" whatever force_abba says; that argument only
      // affects the transects.
      reprocess_movingbed_test(mb_tests[k], s, true, source);
      return;
    }
    TransectData& t = transects[k - tests];
    if (!*s.UsePingType) single_filter_class(t);
    if (s.Processing) t.change_q_ensembles(*s.Processing);
    // Switched only where it differs, because any transect marked here triggers a new choice of
    // moving-bed tests after the loop.
    if (t.boat_vel.selected != nav) {
      t.change_nav_reference(false, nav);
      nav_changed[k - tests] = 1;
    }
    if (t.boat_vel.composite != s.CompTracks) t.composite_tracks(false, s.CompTracks);
    if (t.boat_vel.bt_vel)
      t.boat_vel.bt_vel->use_measurement_thresholds = *s.UseMeasurementThresholds;
    t.boat_filters(false, bt_filter_args(s));
    t.boat_interpolations(false, "BT", s.BTInterpolation);
    if (t.gps) {
      gps_filters(t, s);
      t.boat_interpolations(false, "GPS", s.GPSInterpolation);
    }
    t.set_depth_reference(false, s.depthReference);
    // The depths, then the water referenced to the boat; the filters and interpolation that
    // follow replace every layer a reprocess of the water data would set.
    t.process_depths(false, s.depthFilterType, s.depthInterpolation, s.depthComposite,
                     s.depthAvgMethod, s.depthValidMethod, /*refilter_water=*/false);
    t.w_vel.set_nav_reference(t.boat_vel);
    if (force_abba) t.w_vel.interpolate_cells = t.w_vel.interpolate_ens = "abba";
    t.w_vel.use_measurement_thresholds = *s.UseMeasurementThresholds;
    // The interpolation does not follow here as it does for the tests. A TRDI cell fill needs a
    // law fitted over all transects, so it waits for the second loop, when each of them has been
    // filtered.
    t.w_vel.apply_filter(t, wt_filter_args(s));
    t.edges.rec_edge_method = s.edgeRecEdgeMethod;
    t.edges.vel_method = s.edgeVelMethod;
  });
  if (automatic) {
    choose_tests = true;
  } else {
    for (MovingBedTests& m : mb_tests)
      if (m.test_quality == mbt::kErrors) m.use_2_correct = false;
  }
  // A single transect that changed reference is enough, and the new choice then also replaces one
  // made by hand that the branch above had kept.
  for (char changed : nav_changed) choose_tests = choose_tests || changed;
  if (choose_tests && !mb_tests.empty())
    MovingBedTests::auto_use_2_correct(mb_tests, nav_code(nav));

  // Discharge-weighted medians asked for by a measurement analysed unweighted.
  if (*s.UseWeighted && !use_weighted && extrap_fit && !extrap_fit->norm_data.empty() &&
      extrap_fit->norm_data.back().weights.empty())
    extrap_fit->process_profiles(transects, extrap_fit->norm_data.back().data_type, true);
  // Stored only now because the test above compares the request with the weighting in force until
  // this call.
  use_weighted = *s.UseWeighted;

  // A TRDI cell fill needs the extrapolation law before the interpolation.
  const bool trdi_cells = reference(transects).w_vel.interpolate_cells == interp::kTRDI &&
                          s.WTCellInterpolation == interp::kTRDI;
  // The extrapolation analysis of the data as now processed, and the law every transect applies:
  // the automatic selection, or the user's (absent keys: the last selected fit's).
  auto extrapolation_step = [&] {
    // The first analysis. An automatic fit gives its law to the transects and is done; with any
    // other method control falls through to the manual part below.
    if (!extrap_fit) {
      extrap_fit.emplace();
      extrap_fit->populate_data(transects, false, use_weighted);
      if (extrap_fit->fit_method == extrap_fit::kAutomatic) {
        const SelectFit& f = extrap_fit->sel_fit.back();
        for (TransectData& t : transects)
          t.extrap.set_extrap_data(f.top_method, f.bot_method, f.exponent);
        return;
      }
    }
    if (extrap_fit->fit_method == extrap_fit::kAutomatic) {
      // Discharge is switched off in this call and the manual one below, since apply_settings
      // computes it once at the end.
      change_extrapolation("Automatic", {}, {}, {}, {}, {}, false, use_weighted);
      return;
    }
    const SelectFit& f = extrap_fit->sel_fit.back();
    if (!s.extrapTop) s.extrapTop = f.top_method;
    if (!s.extrapBot) s.extrapBot = f.bot_method;
    if (!s.extrapExp) s.extrapExp = f.exponent;
    change_extrapolation("Manual", s.extrapTop, s.extrapBot, s.extrapExp, {}, {}, false,
                         use_weighted);
  };
  // An early pass that gives the transects a law for the cell fill; the fill changes the data, so
  // the analysis is repeated after the loop.
  if (trdi_cells) extrapolation_step();
  for_each_transect(transects.size(), [&](std::size_t k) {
    TransectData& t = transects[k];
    // The table names the methods outright: "None" here means no interpolation, not "keep".
    t.w_vel.interpolate_ens =
        s.WTEnsInterpolation == interp::kHold ? "HoldLast" : s.WTEnsInterpolation;
    t.w_vel.interpolate_cells = s.WTCellInterpolation;
    t.w_vel.apply_interpolation(t, s.WTEnsInterpolation, s.WTCellInterpolation);
  });
  extrapolation_step();
  // extrap_fit is set by now whatever its earlier state, because extrapolation_step creates it
  // when absent.
  extrap_fit->update_q_sensitivity(transects);
  compute_discharge();
  compute_uncertainty();
}

// Sets the extrapolation law of every transect, either the given one or the one the fit selects.
// The top, bot and exp arguments count only for "Manual"; any other method is handled as automatic
// and ignores them.
void Measurement::change_extrapolation(const std::string& method, std::optional<std::string> top,
                                       std::optional<std::string> bot, std::optional<double> exp,
                                       std::optional<std::array<double, 2>> extents,
                                       std::optional<double> threshold, bool compute_q,
                                       bool weighted) {
  if (!extrap_fit) {
    extrap_fit.emplace();
    extrap_fit->populate_data(transects, false, weighted);
  }
  ComputeExtrap& x = *extrap_fit;
  // "Manual" dereferences all three values, so each must come from the caller or from an earlier
  // fit. They are copied out here, before process_profiles runs.
  if (!x.sel_fit.empty()) {
    const SelectFit& f = x.sel_fit.back();
    if (!top) top = f.top_method;
    if (!bot) bot = f.bot_method;
    if (!exp) exp = f.exponent;
  }
  // Absent arguments keep the current subsection and threshold. New ones are stored before
  // process_profiles is called.
  if (extents) x.subsection = *extents;
  if (threshold) x.threshold = *threshold;
  // Keeps the kind of data the last analysis used, or "q" when there has been none.
  const std::string data_type = x.norm_data.empty() ? "q" : x.norm_data.back().data_type;
  if (method == extrap_fit::kManual) {
    x.fit_method = "Manual";
    // The order differs between the branches: a manual law is known in advance and goes to the
    // transects first, while the automatic law only exists once the profiles have been processed.
    for (TransectData& t : transects) t.extrap.set_extrap_data(*top, *bot, *exp);
    x.process_profiles(transects, data_type, weighted);
  } else {
    x.fit_method = "Automatic";
    x.process_profiles(transects, data_type, weighted);
    const SelectFit& f = x.sel_fit.back();
    for (TransectData& t : transects)
      t.extrap.set_extrap_data(f.top_method, f.bot_method, f.exponent);
  }
  if (compute_q) {
    x.update_q_sensitivity(transects);
    compute_discharge();
  }
}

}  // namespace vadora
