#include "measurement/Measurement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "io/MMTtrdi.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

double cfg_number(const nlohmann::json& cfg, const char* key, double fallback) {
  if (!cfg.contains(key) || !cfg[key].is_number()) return fallback;
  return cfg[key].get<double>();
}

// The measurement-file entry a transect was read from (its first file is the transect's file).
const MMTtransect* entry_of(const MMTtrdi& mmt, const TransectData& t) {
  for (const MMTtransect& e : mmt.transects)
    if (!e.Files.empty() &&
        std::filesystem::path(e.Files.front()).filename().string() == t.file_name)
      return &e;
  return nullptr;
}

}  // namespace

Measurement::Measurement(const std::filesystem::path& in_file, const std::string& source,
                         const std::string& proc_type, bool checked) {
  if (source != "TRDI") return;
  load_trdi(in_file, checked);
  if (transects.empty()) return;
  if (proc_type == "None") {
    apply_no_filter_processing();
    processing = "None";
  }
  compute_discharge();
}

void Measurement::load_trdi(const std::filesystem::path& mmt_file, bool checked) {
  const MMTtrdi mmt(mmt_file);
  auto text = [&](const char* key) {
    return mmt.site_info.contains(key) && mmt.site_info[key].is_string()
               ? mmt.site_info[key].get<std::string>()
               : std::string();
  };
  station_name = text("Name");
  station_number = text("Number");
  processing = "WR2";
  transects = allocate_transects(mmt, "Q", checked);
  checked_transect_idx = checked_transects(*this);

  // Tests recorded with the measurement.
  auto tests = [&](const char* key, const char* type, std::vector<PreMeasurement>& out) {
    if (!mmt.qaqc.contains(key)) return;
    const nlohmann::json& texts = mmt.qaqc[key];
    const nlohmann::json& stamps = mmt.qaqc[std::string(key) + "_TimeStamp"];
    for (std::size_t i = 0; i < texts.size(); ++i) {
      PreMeasurement p;
      p.populate_data(i < stamps.size() ? stamps[i].get<std::string>() : "",
                      texts[i].get<std::string>(), type);
      out.push_back(std::move(p));
    }
  };
  tests("RG_Test", "TST", system_tst);
  tests("Compass_Calibration", "TCC", compass_cal);
  tests("Compass_Evaluation", "TCC", compass_eval);

  comments.push_back("MMT Remarks: " + text("Remarks"));
  for (const TransectData& t : transects)
    if (const MMTtransect* e = entry_of(mmt, t))
      for (const nlohmann::json& note : e->Notes)
        comments.push_back(fmt::format(" File: {} {}: {}", note["NoteFileNo"].get<std::string>(),
                                       note["NoteDate"].get<std::string>(),
                                       note["NoteText"].get<std::string>()));
  if (mmt.site_info.contains("Water_Temperature") && mmt.site_info["Water_Temperature"].is_number())
    ext_temp_chk_user = mmt.site_info["Water_Temperature"].get<double>();
  if (transects.empty()) return;

  // Filter thresholds of the reference transect (first checked, else first), applied to all.
  const std::size_t ref = checked_transect_idx.empty() ? 0 : checked_transect_idx.front();
  const MMTtransect* ref_entry = entry_of(mmt, transects[ref]);
  const nlohmann::json cfg = ref_entry ? ref_entry->active_config : nlohmann::json::object();
  const int wt_beam = cfg_number(cfg, "Proc_Use_3_Beam_WT", 1) == 0 ? 4 : 3;
  const int bt_beam = cfg_number(cfg, "Proc_Use_3_Beam_BT", 1) == 0 ? 4 : 3;
  const double wt_d = cfg_number(cfg, "Proc_WT_Error_Velocity_Threshold", NAN);
  const double wt_w = cfg_number(cfg, "Proc_WT_Up_Vel_Threshold", NAN);
  BoatData::BtFilterSettings bt;
  bt.beam = bt_beam;
  bt.difference = "Manual";
  bt.difference_threshold = cfg_number(cfg, "Proc_BT_Error_Vel_Threshold", NAN);
  bt.vertical = "Manual";
  bt.vertical_threshold = cfg_number(cfg, "Proc_BT_Up_Vel_Threshold", NAN);
  const std::string avg =
      cfg_number(cfg, "Proc_Use_Weighted_Mean_Depth", 1) == 0 ? "Simple" : "IDW";
  const std::string screening = cfg_number(cfg, "Proc_Screen_Depth", 0) == 0 ? "None" : "TRDI";

  // Navigation reference of the file, unless a transect lacks it.
  std::string nav = text("Reference");
  if (nav != "GGA" && nav != "VTG") nav = "BT";
  for (const TransectData& t : transects) {
    if ((nav == "GGA" && !t.boat_vel.gga_vel) || (nav == "VTG" && !t.boat_vel.vtg_vel)) nav = "BT";
  }

  for (TransectData& t : transects) {
    t.change_coord_sys("Earth");
    t.change_nav_reference(false, nav);
    // Water-track filter settings recorded in the file; they are applied once the water data
    // are referenced to the boat velocity below (referencing resets every filter layer).
    t.w_vel.d_filter = "Manual";
    t.w_vel.d_filter_thresholds = wt_d;
    t.w_vel.w_filter = "Manual";
    t.w_vel.w_filter_thresholds = wt_w;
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
    if (const MMTtransect* e = entry_of(mmt, t))
      if (cfg_number(e->active_config, "Proc_Speed_of_Sound_Correction", 0) == 2)
        t.change_sos("sosSrc", std::nullopt, std::nullopt, "user",
                     cfg_number(e->active_config, "Proc_Fixed_Speed_Of_Sound", NAN));
  }
}

void Measurement::apply_no_filter_processing() {
  double excluded = std::numeric_limits<double>::infinity();
  for (const TransectData& t : transects)
    if (!std::isnan(t.w_vel.excluded_dist_m))
      excluded = std::min(excluded, t.w_vel.excluded_dist_m);
  if (!std::isfinite(excluded)) excluded = 0.0;
  for (TransectData& t : transects) {
    BoatData::BtFilterSettings bt;
    bt.beam = 3;
    bt.difference = "Off";
    bt.vertical = "Off";
    bt.other = false;
    if (t.boat_vel.bt_vel) t.boat_vel.bt_vel->interpolate = "None";
    t.boat_filters(false, bt);
    BoatData::GpsFilterSettings gps;
    gps.differential = 1;
    gps.altitude = "Off";
    gps.hdop = "Off";
    gps.other = false;
    for (auto* r : {&t.boat_vel.gga_vel, &t.boat_vel.vtg_vel})
      if (*r) (*r)->interpolate = "None";
    t.gps_filters(false, gps);
    t.composite_tracks(false, "Off");
    t.process_depths(false, "None", "None", "Off", "IDW", "Vadora");
    t.change_q_ensembles("None");
    t.w_vel.beam_filter = 3;
    t.w_vel.d_filter = t.w_vel.w_filter = "Off";
    t.w_vel.smooth_filter = "Off";
    t.w_vel.snr_filter = "Off";
    t.w_vel.excluded_dist_m = excluded;
    t.w_vel.set_nav_reference(t.boat_vel);
    t.w_vel.apply_filter(t);
    t.w_vel.filter_wt_depth(t, "Off");
    t.w_vel.interpolate_ens = t.w_vel.interpolate_cells = "None";
    t.w_vel.apply_interpolation(t);
  }
}

void Measurement::compute_discharge() {
  discharge.clear();
  for (const TransectData& t : transects) {
    QComp q;
    q.populate_data(t);
    discharge.push_back(std::move(q));
  }
}

void Measurement::reprocess() {
  for (TransectData& t : transects) t.update_water();
  compute_discharge();
}

void Measurement::selected_transects_changed(const std::vector<std::size_t>& selected) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    transects[i].checked = std::find(selected.begin(), selected.end(), i) != selected.end();
  checked_transect_idx = checked_transects(*this);
  compute_discharge();
}

void Measurement::change_sos(std::optional<std::size_t> idx, const std::string& parameter,
                             std::optional<double> salinity, std::optional<double> temperature,
                             const std::string& selected, std::optional<double> speed) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i)
      transects[i].change_sos(parameter, salinity, temperature, selected, speed);
  reprocess();
}

void Measurement::change_magvar(double magvar, std::optional<std::size_t> idx) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_mag_var(magvar);
  reprocess();
}

void Measurement::change_h_offset(double h_offset, std::optional<std::size_t> idx) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_offset(h_offset);
  reprocess();
}

void Measurement::change_h_source(const std::string& h_source, std::optional<std::size_t> idx) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_heading_source(h_source);
  reprocess();
}

void Measurement::change_draft(double draft, std::optional<std::size_t> idx) {
  for (std::size_t i = 0; i < transects.size(); ++i)
    if (!idx || *idx == i) transects[i].change_draft(draft);
  reprocess();
}

std::vector<std::size_t> Measurement::checked_transects(const Measurement& meas) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < meas.transects.size(); ++i)
    if (meas.transects[i].checked) out.push_back(i);
  return out;
}

double Measurement::measurement_duration(const Measurement& meas) {
  double s = 0.0;
  for (std::size_t i : checked_transects(meas))
    s += meas.transects[i].date_time.transect_duration_sec;
  return s;
}

}  // namespace vadora
