/*
 * Loads a discharge measurement from a WinRiver II file, RiverSurveyor transect files or a saved
 * file, and reprocesses it when the user changes something. Raw data pass through a loader into
 * transects and tests, then through process_loaded, which ends with discharge, uncertainty and
 * quality assessment. The change methods share one pattern: take the current settings, alter the
 * transects, then hand the settings to apply_settings. Results build on each other in a fixed
 * order: discharge feeds the uncertainty, which feeds the Oursin model, and the quality assessment
 * reads them all. Much of the state is kept in vectors parallel to the transects, so their indices
 * must stay in step.
 */
#include "measurement/Measurement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "io/MMTtrdi.h"
#include "numeric/common_functions.h"
#include "numeric/parallel.h"
#include "settings/vocabulary.h"

namespace vadora {

// The options of a measurement about to be loaded, and a check of the processing asked for.
Measurement::Measurement(const LoadOptions& options, const std::string& proc_type)
    : run_oursin(options.run_oursin),
      oursin_seed(options.oursin_seed),
      use_weighted(options.use_weighted),
      use_measurement_thresholds(options.use_measurement_thresholds),
      use_ping_type(options.use_ping_type),
      export_xs(options.export_xs) {
  // The public loading constructors for files delegate here first, so a wrong processing type is
  // refused before any file is opened.
  if (proc_type != processing::kVadora && proc_type != processing::kOriginal &&
      proc_type != processing::kNone)
    throw std::invalid_argument(fmt::format("\"{}\" is not a processing type", proc_type));
}

Measurement::Measurement(const std::filesystem::path& in_file, const std::string& source,
                         const std::string& proc_type, const LoadOptions& options)
    : Measurement(options, proc_type) {
  if (source != source::kTRDI && source != source::kVadora)
    throw std::invalid_argument(
        fmt::format("\"{}\" is not a source of measurements this program reads", source));
  // A saved file is built as a separate Measurement and moved over this one, replacing the members
  // the delegated constructor set.
  if (source == source::kVadora) {
    try {
      *this = Measurement(read_saved_file(in_file), proc_type, options);
    } catch (const MatFileError& e) {
      // Every refusal names the file.
      const std::string name = in_file.filename().string();
      // A message from read_saved_file already starts with the file name and is rethrown
      // unchanged. One raised while decoding does not, so for a.mat it becomes "a.mat: not a
      // complete saved measurement: ...".
      if (std::string_view(e.what()).starts_with(name)) throw;
      throw MatFileError(fmt::format("{}: {}", name, e.what()));
    }
    // process_loaded is for raw data; the saved-measurement constructor has already done whatever
    // processing was asked for.
    return;
  }
  load_trdi(in_file, options.checked);
  process_loaded(proc_type);
}

Measurement::Measurement(const std::vector<std::filesystem::path>& in_files,
                         const std::string& source, const std::string& proc_type,
                         const LoadOptions& options)
    : Measurement(options, proc_type) {
  // Both accepted sources go through the same loader; the source is not passed on to it.
  if (source != source::kSonTek && source != source::kNortek)
    throw std::invalid_argument(
        fmt::format("\"{}\" is not a source of transect files this program reads", source));
  load_sontek(in_files);
  process_loaded(proc_type);
}

// Without transects nothing is processed: initial settings, discharge, uncertainty and quality
// assessment stay unset, and callers have to allow for that.
void Measurement::process_loaded(const std::string& proc_type) {
  if (transects.empty()) return;

  // Taken before apply_settings changes the transects; afterwards the settings found in the data
  // could no longer be read back.
  initial_settings = current_settings();
  // The tests to correct with are chosen first, because compute_discharge hands mb_tests to the
  // discharge of each transect.
  if (!mb_tests.empty()) MovingBedTests::auto_use_2_correct(mb_tests, nav_ref_code());
  if (proc_type == processing::kVadora) {
    ProcessingSettings s = vadora_default_settings(true, use_weighted);
    s.Processing = "Vadora";
    s.UseMeasurementThresholds = use_measurement_thresholds;
    s.UsePingType = use_ping_type;
    apply_settings(s);
  } else if (proc_type == processing::kNone) {
    // No filters and no interpolation: the water-track interpolation stays "None" too.
    ProcessingSettings s = no_filter_interp_settings();
    // With force_abba left at its default, apply_settings would turn both water-track
    // interpolations into "abba" and undo the "None" chosen here.
    s.Processing = "None";
    apply_settings(s, /*force_abba=*/false);
  } else {
    // The processing recorded in the file: the extrapolation analysis is made for review only;
    // the transects keep their recorded extrapolation.
    extrap_fit.emplace();
    extrap_fit->populate_data(transects, true, use_weighted);
    // The uncertainty reads both the discharge and the sensitivity held by extrap_fit, so it comes
    // last of the three steps.
    compute_discharge();
    compute_uncertainty();
  }
  // The default and no-filter processing computed uncertainty, quality and the Oursin model
  // already (apply_settings); doing it again would only run the Bayesian sampler twice.
}

// Unlike the file constructors this one does not delegate, so the options are copied into the
// members by hand, and just for the "Vadora" processing; otherwise the members keep what
// load_vadora_mat gave them.
Measurement::Measurement(const MatValue& meas_struct, const std::string& proc_type,
                         const LoadOptions& options) {
  // An incomplete structure can raise various standard exceptions while it is decoded. They are
  // turned into MatFileError, so a caller has one type to catch, while a MatFileError passes
  // through with its own message.
  try {
    load_vadora_mat(meas_struct);
  } catch (const MatFileError&) {
    throw;
  } catch (const std::exception& e) {
    throw MatFileError(fmt::format("not a complete saved measurement: {}", e.what()));
  }
  if (proc_type != processing::kVadora) return;  // as saved
  run_oursin = options.run_oursin;
  oursin_seed = options.oursin_seed;
  use_weighted = options.use_weighted;
  use_measurement_thresholds = options.use_measurement_thresholds;
  // Read after loading, so the choices saved with the measurement carry over; the interpolation
  // methods, the processing name and the threshold flag are then overridden.
  ProcessingSettings s = current_settings();
  s.WTEnsInterpolation = s.WTCellInterpolation = "abba";
  s.Processing = "Vadora";
  s.UseMeasurementThresholds = use_measurement_thresholds;
  apply_settings(s);
}

// The first variable named "meas_struct" is moved out of the decoded file and the others are
// dropped.
MatValue Measurement::read_saved_file(const std::filesystem::path& file) {
  for (auto& [name, value] : read_mat_file(file))
    if (name == "meas_struct") return std::move(value);
  throw MatFileError(file.filename().string() +
                     ": not a measurement saved by this program (no \"meas_struct\")");
}

// Takes the loaded transects by value because it moves them into the tests. Skipped files are
// recorded even when no test could be read, in which case mb_tests is left as it was.
void Measurement::load_trdi_moving_bed_tests(const MMTtrdi& mmt, AllocatedTransects loaded) {
  for (auto& s : loaded.skipped) skipped_files.push_back(std::move(s));
  if (loaded.transects.empty()) return;
  mb_tests.clear();
  for (std::size_t i = 0; i < loaded.transects.size(); ++i) {
    // entry_index leads from a loaded transect back to its file entry, since skipped entries shift
    // the positions. If entries 0 and 2 were loaded, entry_index is {0, 2} and transect 1 belongs
    // to entry 2.
    const MMTtransect& entry = mmt.mbt_transects[loaded.entry_index[i]];
    // The type decides how a test is processed, so an entry without one is listed as skipped, and
    // its notes are not added to the comments either.
    if (!entry.moving_bed_type) {
      skipped_files.push_back({entry.Files.front(), "moving-bed test of an unknown type"});
      continue;
    }
    MovingBedTests test;
    test.populate_data("TRDI", std::move(loaded.transects[i]), *entry.moving_bed_type);
    mb_tests.push_back(std::move(test));
    for (const MMTtransect::Note& note : entry.Notes)
      comments.push_back(fmt::format(" File: {} {}: {}", note.file_no, note.date, note.text));
  }
}

void Measurement::load_trdi(const std::filesystem::path& mmt_file, bool checked) {
  const MMTtrdi mmt(mmt_file);
  station_name = mmt.site_info.get("Name");
  load_notes = mmt.notes;
  station_number = mmt.site_info.get("Number");
  processing = "WR2";
  // Reads the transects and the moving-bed tests together; the two parts are moved out separately
  // below.
  AllocatedMeasurement all = allocate_measurement(mmt, checked);
  AllocatedTransects& loaded = all.transects;
  transects = std::move(loaded.transects);
  // This assignment replaces the list, so it has to come before load_trdi_moving_bed_tests, which
  // appends to it.
  skipped_files = std::move(loaded.skipped);
  checked_transect_idx = checked_transects(*this);
  // The measurement-file entry each transect was read from.
  std::vector<const MMTtransect*> entry;
  // Kept parallel to transects. The pointers refer into mmt, which lives until this method
  // returns.
  for (std::size_t i : loaded.entry_index) entry.push_back(&mmt.transects[i]);

  // Tests recorded with the measurement.
  auto tests = [&](const std::optional<MMTtrdi::TestTexts>& t, const char* type,
                   std::vector<PreMeasurement>& out) {
    if (!t) return;
    for (std::size_t i = 0; i < t->texts.size(); ++i) {
      PreMeasurement p;
      // There may be fewer time stamps than texts: with two texts and one stamp, the second test
      // gets an empty stamp.
      p.populate_data(i < t->time_stamps.size() ? t->time_stamps[i] : "", t->texts[i], type);
      out.push_back(std::move(p));
    }
  };
  tests(mmt.rg_test, "TST", system_tst);
  // Calibrations and evaluations share a type code and are read alike; the list they go into tells
  // them apart.
  tests(mmt.compass_calibration, "TCC", compass_cal);
  tests(mmt.compass_evaluation, "TCC", compass_eval);

  // The comments follow a fixed order: remarks, transect notes, then the moving-bed test notes
  // added by the call below.
  comments.push_back("MMT Remarks: " + mmt.site_info.get("Remarks"));
  for (const MMTtransect* e : entry)
    for (const MMTtransect::Note& note : e->Notes)
      comments.push_back(fmt::format(" File: {} {}: {}", note.file_no, note.date, note.text));
  load_trdi_moving_bed_tests(mmt, std::move(all.moving_bed_tests));
  if (mmt.site_info.water_temperature_c)
    ext_temp_chk.user = ext_temp_chk.user_orig = *mmt.site_info.water_temperature_c;
  // The code below indexes entry[ref], which needs at least one transect.
  if (transects.empty()) return;

  // Filter thresholds of the reference transect (first checked, else first), applied to all.
  const std::size_t ref = checked_transect_idx.empty() ? 0 : checked_transect_idx.front();
  // Stands in for a reference transect without an active configuration, so that the fallbacks
  // below apply. It is static because cfg may refer to it.
  static const MmtConfig kDefaults;
  const MmtConfig& cfg = entry[ref]->active_config ? *entry[ref]->active_config : kDefaults;
  // A recorded 0 demands all 4 beams; any other value, or none, accepts 3.
  const int wt_beam = cfg.proc.use_3_beam_wt.value_or(1) == 0 ? 4 : 3;
  const int bt_beam = cfg.proc.use_3_beam_bt.value_or(1) == 0 ? 4 : 3;
  // Thresholds missing from the file are passed on as NaN.
  const double wt_d = cfg.proc.wt_error_velocity_threshold_mps.value_or(kNaN);
  const double wt_w = cfg.proc.wt_up_vel_threshold_mps.value_or(kNaN);
  BoatData::BtFilterSettings bt;
  bt.beam = bt_beam;
  bt.difference = "Manual";
  bt.difference_threshold = cfg.proc.bt_error_vel_threshold_mps.value_or(kNaN);
  bt.vertical = "Manual";
  bt.vertical_threshold = cfg.proc.bt_up_vel_threshold_mps.value_or(kNaN);
  const std::string avg = cfg.proc.use_weighted_mean_depth.value_or(1) == 0 ? "Simple" : "IDW";
  // The two fallbacks differ: without a record the depth average is "IDW", but depth screening is
  // off.
  const std::string screening = cfg.proc.screen_depth.value_or(0) == 0 ? "None" : "TRDI";

  // Navigation reference of the file, unless a transect lacks it.
  std::string nav = mmt.site_info.get("Reference");
  // Any reference other than GGA or VTG, including an empty one, becomes bottom track.
  if (nav != nav_ref::kGGA && nav != nav_ref::kVTG) nav = "BT";
  // One transect without the GPS velocity moves the whole measurement to bottom track, so all
  // transects share one reference.
  for (const TransectData& t : transects) {
    if ((nav == nav_ref::kGGA && !t.boat_vel.gga_vel) ||
        (nav == nav_ref::kVTG && !t.boat_vel.vtg_vel))
      nav = "BT";
  }

  // Each transect on a core of its own: they share only the settings read above.
  for_each_transect(transects.size(), [&](std::size_t i) {
    // Each task writes to its own transect alone; the captured settings must stay unchanged while
    // the loop runs.
    TransectData& t = transects[i];
    t.change_coord_sys("Earth");
    t.change_nav_reference(false, nav);
    // Water-track filter settings recorded in the file; they are applied once the water data
    // are referenced to the boat velocity below (referencing resets every filter layer).
    t.w_vel.d_filter = "Manual";
    t.w_vel.d_filter_thresholds.set_value(wt_d);
    t.w_vel.w_filter = "Manual";
    t.w_vel.w_filter_thresholds.set_value(wt_w);
    t.w_vel.beam_filter = wt_beam;
    t.boat_filters(false, bt);
    t.process_depths(false, screening, "", "", avg, "TRDI");
    t.boat_interpolations(false, "BT", "None");
    if (t.gps) t.boat_interpolations(false, "GPS", "HoldLast");
    t.w_vel.set_nav_reference(t.boat_vel);
    t.w_vel.apply_filter(t);
    t.w_vel.filter_wt_depth(t, "On");
    // Invalid cells inside a profile are filled from its power-law (or no-slip) fit, as the
    // acquisition software does for its own discharge.
    t.w_vel.apply_interpolation(t, "None", "TRDI");
    // The configuration of the transect itself counts here, not that of the reference transect
    // used for the filters. If the fixed speed is missing, NaN is passed.
    if (const auto& c = entry[i]->active_config; c && c->proc.speed_of_sound_correction == 2.0)
      t.change_sos("sosSrc", std::nullopt, std::nullopt, "user",
                   c->proc.fixed_speed_of_sound_mps.value_or(kNaN));
  });
}

// Covers unchecked transects too, so discharge[k] belongs to transects[k]. Slots are allocated
// beforehand, letting each task fill its own, and the old results stay in place until all new ones
// are ready.
void Measurement::compute_discharge() {
  std::vector<QComp> q(transects.size());
  for_each_transect(transects.size(),
                    [&](std::size_t k) { q[k].populate_data(transects[k], &mb_tests); });
  discharge = std::move(q);
}

std::string Measurement::nav_ref_code() const {
  const std::string nav = transects.empty() ? "bt_vel" : transects.front().boat_vel.selected;
  // Any selection other than GGA or VTG, and a measurement without transects, gives "BT".
  return nav == boat_ref::kGGA ? "GGA" : nav == boat_ref::kVTG ? "VTG" : "BT";
}

// The input holds pointers into this measurement, so it has to be used before the measurement is
// moved or destroyed. Settings and temperatures are copies; build a new input after changing them.
QAData::Input Measurement::qa_input() const {
  QAData::Input in;
  in.transects = &transects;
  in.discharge = &discharge;
  in.mb_tests = &mb_tests;
  in.system_tst = &system_tst;
  in.compass_cal = &compass_cal;
  in.compass_eval = &compass_eval;
  in.extrap_fit = extrap_fit ? &*extrap_fit : nullptr;
  in.station_name = station_name;
  in.station_number = station_number;
  in.ext_temp_user = ext_temp_chk.user;
  in.ext_temp_adcp = ext_temp_chk.adcp;
  in.ext_temp_user_orig = ext_temp_chk.user_orig;
  in.ext_temp_adcp_orig = ext_temp_chk.adcp_orig;
  in.observed_no_moving_bed = observed_no_moving_bed;
  in.use_weighted = use_weighted;
  in.current = current_settings();
  in.defaults = vadora_default_settings();
  for (const auto& s : skipped_files) in.skipped_files.emplace_back(s.file_name, s.reason);
  in.load_notes = &load_notes;
  return in;
}

void Measurement::compute_uncertainty() {
  Uncertainty::UserValues user;
  // The user's own values live in the result about to be replaced, so they are copied out first
  // and passed to the new computation.
  if (uncertainty) {
    user.cov_95 = uncertainty->cov_95_user;
    user.invalid_95 = uncertainty->invalid_95_user;
    user.edges_95 = uncertainty->edges_95_user;
    user.extrapolation_95 = uncertainty->extrapolation_95_user;
    user.moving_bed_95 = uncertainty->moving_bed_95_user;
    user.systematic = uncertainty->systematic_user;
  }
  Uncertainty::Input in;
  in.transects = &transects;
  in.discharge = &discharge;
  // Null when there is no extrapolation analysis, or one without a sensitivity result.
  in.sensitivity = extrap_fit && extrap_fit->q_sensitivity ? &*extrap_fit->q_sensitivity : nullptr;
  in.mb_tests = &mb_tests;
  in.observed_no_moving_bed = observed_no_moving_bed;
  Uncertainty u;
  u.compute_uncertainty(in, user);
  uncertainty = std::move(u);
  // Runs before update_qa, which reads the transects whose boat error the Oursin model could not
  // determine. With the model switched off, an older result is dropped so that it cannot outlive
  // its data.
  if (run_oursin)
    compute_oursin();
  else
    oursin.reset();
  update_qa();
}

Oursin::Input Measurement::oursin_input() const {
  Oursin::Input in;
  in.transects = &transects;
  in.discharge = &discharge;
  in.extrap_fit = extrap_fit ? &*extrap_fit : nullptr;
  in.mb_tests = &mb_tests;
  in.observed_no_moving_bed = observed_no_moving_bed;
  in.checked = checked_transects(*this);
  const auto props = compute_measurement_properties(*this);
  // at() throws std::out_of_range if a property is missing, rather than quietly supplying an empty
  // list.
  in.boat_speed_mps = props.at("avg_boat_speed");
  in.water_speed_mps = props.at("avg_water_speed");
  return in;
}

// A new result at every reprocessing, carrying the user's advanced settings, component values
// and user results over.
void Measurement::compute_oursin() {
  // The model needs a checked transect and a discharge for each transect; otherwise no result is
  // kept, and the user's entries held in it go too.
  if (checked_transects(*this).empty() || discharge.size() != transects.size()) {
    oursin.reset();
    return;
  }
  Oursin next;
  next.seed = oursin_seed;
  const std::map<std::string, double>* user_advanced = nullptr;
  const OursinTable* user_results = nullptr;
  // user_advanced and user_results point into the old result, so it may be replaced only after the
  // computation has finished.
  if (oursin) {
    next.user_specified_u = oursin->user_specified_u;
    user_advanced = &oursin->user_advanced_settings;
    user_results = &oursin->u_measurement_user;
  }
  next.compute_oursin(oursin_input(), user_advanced, user_results);
  oursin = std::move(next);
}

// The assessment is rebuilt from scratch, which clears messages added earlier; the Oursin messages
// therefore have to be added again after each rebuild.
void Measurement::update_qa() {
  qa.emplace(qa_input());
  if (!oursin) return;
  // A GPS reference without an error estimate leaves the boat error out of the Oursin
  // measured-area component: say so in the reference's category, transect by transect.
  for (std::size_t i : oursin->boat_error_unknown) {
    if (i >= transects.size()) continue;
    const TransectData& t = transects[i];
    const bool vtg = t.boat_vel.selected == boat_ref::kVTG;
    InterpolationQA& q = vtg ? qa->vtg_vel : qa->gga_vel;
    q.add(fmt::format("{}: Boat-velocity error unknown for {} (no GPS data); its Oursin "
                      "measured-area uncertainty leaves it out;",
                      vtg ? "vtg" : "gga", t.file_name),
          Severity::caution, QAModule::boat);
    // Raises the category to caution but leaves a warning already found by the assessment in
    // place.
    if (q.status != qa_status::kWarning) q.status = "caution";
  }
}

// Indices beyond the last transect have no effect, and an empty list unchecks everything.
void Measurement::selected_transects_changed(const std::vector<std::size_t>& selected) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    transects[i].checked = std::find(selected.begin(), selected.end(), i) != selected.end();
  // The flags are set first because both the index list and the composite thresholds are derived
  // from the checked transects.
  checked_transect_idx = checked_transects(*this);
  create_filter_composites();
  ProcessingSettings s = current_settings();
  apply_settings(s);
}

// Without an index every transect changes. An index out of range changes none, yet the measurement
// is still reprocessed.
void Measurement::change_sos(std::optional<std::size_t> idx, const std::string& parameter,
                             std::optional<double> salinity, std::optional<double> temperature,
                             const std::string& selected, std::optional<double> speed) {
  ProcessingSettings s = current_settings();
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i)
      transects[i].change_sos(parameter, salinity, temperature, selected, speed);
  apply_settings(s);
}

namespace {

// Magnetic variation and heading offset are changed alike: on the chosen transects and, when all
// are chosen, on the moving-bed tests (whose results follow the change). The measurement is
// reprocessed when a changed transect uses that heading (`source`), else only the compass checks
// run again.
template <class ChangeTransect, class ChangeTest>
void change_heading_correction(Measurement& meas, std::optional<std::size_t> idx,
                               std::string_view source, ChangeTransect change_transect,
                               ChangeTest change_test) {
  // Taken before any transect changes, so the reprocessing uses the settings that were in force.
  ProcessingSettings s = meas.current_settings();
  bool reprocess = false;
  for (std::size_t i = 0; i < meas.transects.size(); ++i) {
    if (idx && *idx != i) continue;
    TransectData& t = meas.transects[i];
    // Changing the magnetic variation of a transect that uses its external heading leaves this
    // false; one changed transect using the internal heading is enough to reprocess everything.
    reprocess = reprocess || t.sensors.heading_deg.selected == source;
    change_transect(t);
  }
  // The tests belong to the measurement as a whole, so a change to a single transect leaves them
  // alone.
  if (!idx)
    for (MovingBedTests& m : meas.mb_tests) change_test(m);
  if (reprocess) {
    meas.apply_settings(s);
  } else if (meas.qa) {
    // Discharge and uncertainty are unaffected here, so they are kept; without an existing
    // assessment there is nothing to refresh.
    const QAData::Input in = meas.qa_input();
    meas.qa->compass_qa(in);
    meas.qa->check_compass_settings(in);
  }
}

}  // namespace

void Measurement::change_magvar(double magvar, std::optional<std::size_t> idx) {
  change_heading_correction(
      *this, idx, sensor_source::kInternal, [&](TransectData& t) { t.change_mag_var(magvar); },
      [&](MovingBedTests& m) {
        const auto& h = m.transect.sensors.heading_deg;
        // Read before the change below overwrites it, since magvar_change needs both the new and
        // the old value. A test without an internal heading counts as 0.
        const double old = h.internal ? h.internal->mag_var_deg : 0.0;
        m.transect.change_mag_var(magvar);
        m.magvar_change(magvar, old);
      });
}

void Measurement::change_h_offset(double h_offset, std::optional<std::size_t> idx) {
  change_heading_correction(
      *this, idx, sensor_source::kExternal, [&](TransectData& t) { t.change_offset(h_offset); },
      [&](MovingBedTests& m) {
        const auto& h = m.transect.sensors.heading_deg;
        // As for the magnetic variation, the old offset has to be read before it is overwritten,
        // with 0 when there is no external heading.
        const double old = h.external ? h.external->align_correction_deg : 0.0;
        m.transect.change_offset(h_offset);
        m.h_offset_change(h_offset, old);
      });
}

// Unlike the two corrections above, a change of source reprocesses the measurement every time.
// When it covers all transects, the moving-bed tests are processed again and the choice of tests
// to correct with is renewed, before apply_settings runs.
void Measurement::change_h_source(const std::string& h_source, std::optional<std::size_t> idx) {
  ProcessingSettings s = current_settings();
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_heading_source(h_source);
  if (!idx) {
    // The tests are processed by the manufacturer of the first transect, or as "TRDI" when there
    // is none.
    const std::string source = transects.empty() ? "TRDI" : transects.front().adcp.manufacturer;
    for (MovingBedTests& m : mb_tests) {
      m.transect.change_heading_source(h_source);
      m.process_mb_test(source);
    }
    const std::string nav = s.NavRef;
    // NavRef is accepted in either spelling, the boat-velocity name or the short code, and reduced
    // to the short code.
    MovingBedTests::auto_use_2_correct(mb_tests,
                                       nav == boat_ref::kGGA || nav == nav_ref::kGGA   ? "GGA"
                                       : nav == boat_ref::kVTG || nav == nav_ref::kVTG ? "VTG"
                                                                                       : "BT");
  }
  apply_settings(s);
}

// Applies to transects alone; the moving-bed tests keep their draft.
void Measurement::change_draft(double draft, std::optional<std::size_t> idx) {
  ProcessingSettings s = current_settings();
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_draft(draft);
  apply_settings(s);
}

// One transect with an external heading is enough, whether or not it is checked.
bool Measurement::h_external_valid(const Measurement& meas) {
  for (const TransectData& t : meas.transects)
    if (t.sensors.heading_deg.external) return true;
  return false;
}

// Indices come out in ascending order, so the first one is the reference transect used by
// load_trdi.
std::vector<std::size_t> Measurement::checked_transects(const Measurement& meas) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < meas.transects.size(); ++i)
    if (meas.transects[i].checked) out.push_back(i);
  return out;
}

// Time between transects is not counted: checked transects of 300 s and 320 s give 620 s, and none
// checked gives 0.
double Measurement::measurement_duration(const Measurement& meas) {
  double s = 0.0;
  for (std::size_t i : checked_transects(meas))
    s += meas.transects[i].date_time.transect_duration_sec;
  return s;
}

}  // namespace vadora
