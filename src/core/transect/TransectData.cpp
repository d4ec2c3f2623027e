#include "transect/TransectData.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>

#include "io/FileAccess.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "numeric/common_functions.h"
#include "numeric/parallel.h"
#include "transect/AlongTrack.h"

namespace vadora {

namespace {

bool firmware_family(const std::string& firmware, const char* prefix) {
  return firmware.rfind(prefix, 0) == 0;
}

double nan_max(const RunArray& a) {
  double m = kNaN;
  a.for_each([&](double v) {
    if (!std::isnan(v) && (std::isnan(m) || v > m)) m = v;
  });
  return m;
}

// Seconds since 1970 of a UTC calendar time.
double serial_time(int year, int month, int day, int hour, int minute, double seconds) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 0;
  return static_cast<double>(timegm(&t)) + seconds;
}

}  // namespace

ArrayD TransectData::valid_frequencies(const ArrayD& f) {
  ArrayD out = f;
  double first = kNaN;
  for (double v : f)
    if (!std::isnan(v)) {
      first = v;
      break;
    }
  double last = first;
  for (double& v : out) {
    if (std::isnan(v))
      v = last;
    else
      last = v;
  }
  return out;
}

Array<ShortText> TransectData::trdi_ping_type(const Pd0TRDI& pd0) {
  const std::size_t n = pd0.n_ensembles();
  Array<ShortText> out({n}, ShortText("I"));
  for (std::size_t e = 0; e < n; ++e)
    if (pd0.Cfg->lag_near_bottom[e] > 0) out[e] = "C";
  return out;
}

TransectData::CellData TransectData::compute_cell_data(const Pd0TRDI& pd0) {
  const std::size_t n = pd0.n_ensembles(), regular = pd0.n_cells();
  const Pd0Cfg& cfg = *pd0.Cfg;
  const Pd0Surface& surf = *pd0.Surface;
  double max_k = 0.0;
  surf.no_cells.for_each([&](double k) {
    if (!std::isnan(k)) max_k = std::max(max_k, k);
  });
  const std::size_t m = static_cast<std::size_t>(max_k) + regular;
  CellData out;
  out.cell_size_m = ArrayD({m, n}, kNaN);
  out.cell_depth_m = ArrayD({m, n}, kNaN);
  out.sl_lag_effect_m = ArrayD({n}, kNaN);
  const std::string firmware = fmt::format("{}", pd0.Inst->firm_ver[0]);
  const bool surface_family = firmware_family(firmware, "44") || firmware_family(firmware, "56");
  for (std::size_t e = 0; e < n; ++e) {
    const double s = cfg.ws_cm[e] == 0.0 ? kNaN : cfg.ws_cm[e] / 100.0;
    const double d1 = cfg.dist_bin1_cm[e] / 100.0;
    const double k = std::isnan(surf.no_cells[e]) ? 0.0 : surf.no_cells[e];
    const auto ki = static_cast<std::size_t>(k);
    const std::size_t n_regular = max_k > 0.0 ? m - ki : m;
    if (k > 0.00001) {
      const double ss = surf.cell_size_cm[e] / 100.0, ds1 = surf.dist_bin1_cm[e] / 100.0;
      for (std::size_t j = 0; j < ki && j < m; ++j) {
        out.cell_depth_m(j, e) = ds1 + static_cast<double>(j) * ss;
        out.cell_size_m(j, e) = ss;
      }
      const double first_regular = ds1 + (k - 1.0) * ss + 0.5 * ss + 0.5 * s;
      for (std::size_t j = 0; j < n_regular && ki + j < m; ++j) {
        out.cell_depth_m(ki + j, e) = first_regular + static_cast<double>(j) * s;
        out.cell_size_m(ki + j, e) = s;
      }
    } else {
      for (std::size_t j = 0; j < n_regular; ++j) {
        out.cell_depth_m(j, e) = d1 + static_cast<double>(j) * s;
        out.cell_size_m(j, e) = s;
      }
    }
    double lag = cfg.lag_cm[e] / 100.0;
    if (surface_family && cfg.lag_near_bottom[e] != 0.0) lag = 0.0;  // NaN counts as not 0
    out.sl_lag_effect_m[e] = (lag + cfg.xmit_pulse_cm[e] / 100.0 + s) / 2.0;
  }
  out.sl_cutoff_percent = (1.0 - cosd(pd0.Inst->beam_ang[0])) * 100.0;
  return out;
}

TransectData::SideLobe TransectData::side_lobe_cutoff(const ArrayD& depths, double draft,
                                                      const ArrayD& cell_depth, const ArrayD& lag,
                                                      const std::string& slc_type, double value) {
  const std::size_t n = depths.dim(1), cells = cell_depth.dim(0);
  const double coef = slc_type == "Angle" ? cosd(value) : value;
  SideLobe out{ArrayB({cells, n}, false), ArrayD({n}, kNaN)};
  for (std::size_t e = 0; e < n; ++e) {
    const double cutoff =
        ensemble_side_lobe_cutoff(depths, e, draft, coef, e < lag.size() ? lag[e] : 0.0);
    out.sl_cutoff_m[e] = cutoff;
    for (std::size_t c = 0; c < cells; ++c) out.cells_above_sl(c, e) = cell_depth(c, e) < cutoff;
  }
  return out;
}

double TransectData::ensemble_side_lobe_cutoff(const ArrayD& depths, std::size_t e, double draft,
                                               double coef, double lag) {
  double shallowest = kNaN;
  for (std::size_t b = 0; b < depths.dim(0); ++b)
    if (!std::isnan(depths(b, e)) && (std::isnan(shallowest) || depths(b, e) < shallowest))
      shallowest = depths(b, e);
  return (shallowest - draft) * coef - lag + draft;
}

AlongTrack TransectData::along_track() const {
  return AlongTrack(&boat_vel, date_time.ens_duration_sec);
}

TransectData::DepthReference TransectData::trdi_depth_reference(const MmtConfig& cfg, bool has_vb,
                                                                bool has_ds, bool any_bt) {
  // The acquisition software's depth source: 1 depth sounder, 2 vertical beam, 3 vertical beam
  // with gaps filled from the other sources, 4 bottom track with gaps filled (or the first
  // source that has data). A source the transect lacks falls back to bottom track.
  if (!cfg.proc.river_depth_source)
    return {cfg.ds_use_process > 0 && has_ds ? "ds_depths" : "bt_depths", "Off"};
  const double src = *cfg.proc.river_depth_source;
  if (src == 1) return {has_ds ? "ds_depths" : "bt_depths", "Off"};
  if (src == 2) return {has_vb ? "vb_depths" : "bt_depths", "Off"};
  if (src == 3) return {has_vb ? "vb_depths" : "bt_depths", has_vb ? "On" : "Off"};
  if (src == 4) {
    if (any_bt) return {"bt_depths", has_vb || has_ds ? "On" : "Off"};
    if (has_vb) return {"vb_depths", "On"};
    if (has_ds) return {"ds_depths", "On"};
    return {"bt_depths", "Off"};
  }
  return {"bt_depths", "Off"};
}

TransectData::TrdiEdges TransectData::trdi_edges(const MmtConfig& cfg) {
  TrdiEdges out;
  const double pings = cfg.q_shore_pings_avg;
  // Edge distances of an edge a boat can measure: a number from 0 to 10 km (an absurd entry,
  // such as 1e308 m, would make the edge the whole discharge).
  auto plausible = [](double d) { return std::isfinite(d) && d >= 0.0 && d <= 10000.0; };
  double begin_dist = valid_number(cfg.edge_begin_shore_distance);
  if (!plausible(begin_dist)) {
    out.notes.push_back(
        fmt::format("the start edge distance \"{}\" is not a distance from 0 to "
                    "10 000 m; 0 m is used",
                    cfg.edge_begin_shore_distance));
    begin_dist = 0.0;
  }
  double end_dist = cfg.edge_end_shore_distance_m;
  if (!plausible(end_dist)) {
    out.notes.push_back(fmt::format(
        "the end edge distance {} m is not a distance from 0 to 10 000 m; 0 m is used", end_dist));
    end_dist = 0.0;
  }
  std::optional<double> begin_q, end_q;
  std::string begin_method = "Yes", end_method = "Yes";
  if (cfg.edge_manual) {
    begin_q = cfg.edge_manual->begin_discharge_cms;
    end_q = cfg.edge_manual->end_discharge_cms;
    begin_method = cfg.edge_manual->begin_method_distance;
    end_method = cfg.edge_manual->end_method_distance;
  }
  struct Side {
    double distance;
    std::optional<double> q;
    std::string method;
  };
  const bool begin_left = cfg.edge_begin_left_bank;
  const Side left =
      begin_left ? Side{begin_dist, begin_q, begin_method} : Side{end_dist, end_q, end_method};
  const Side right =
      begin_left ? Side{end_dist, end_q, end_method} : Side{begin_dist, begin_q, begin_method};
  out.start_edge = begin_left ? "Left" : "Right";
  // A side whose discharge was entered by the user ("NO" distance method) keeps that discharge;
  // the others are triangular (0), rectangular (1) or custom (2) by the recorded edge type.
  auto edge_of = [&](const Side& side, double type, double coef) {
    EdgeData edge;
    if (side.method == "NO")
      edge.populate_data("User Q", side.distance, pings, std::nullopt, side.q);
    else if (type == 1)
      edge.populate_data("Rectangular", side.distance, pings, std::nullopt, side.q);
    else if (type == 2)
      edge.populate_data("Custom", side.distance, pings, coef, side.q);
    else
      edge.populate_data("Triangular", side.distance, pings, std::nullopt, side.q);
    return edge;
  };
  out.left = edge_of(left, cfg.q_left_edge_type, cfg.q_left_edge_coeff);
  out.right = edge_of(right, cfg.q_right_edge_type, cfg.q_right_edge_coeff);
  return out;
}

void TransectData::set_trdi_timing(const Pd0TRDI& pd0) {
  // Time of each ensemble from the instrument clock; the duration of an ensemble is the time since
  // the previous one that has a time (a step through midnight wraps).
  const Pd0Sensor& sensor = *pd0.Sensor;
  const std::size_t n = pd0.n_ensembles();
  ArrayD ens_dur({n}, kNaN);
  std::ptrdiff_t first = -1, last = -1;
  double previous = kNaN;
  for (std::size_t e = 0; e < n; ++e) {
    const double t = sensor.time(e, 0) * 3600 + sensor.time(e, 1) * 60 + sensor.time(e, 2) +
                     sensor.time(e, 3) / 100.0;
    if (std::isnan(t)) continue;
    if (first < 0) first = static_cast<std::ptrdiff_t>(e);
    last = static_cast<std::ptrdiff_t>(e);
    if (!std::isnan(previous)) {
      double d = t - previous;
      // Through midnight the clock of day wraps; a wrap that would give more than a few minutes
      // is the clock set back, left negative for the step check below.
      if (d < 0 && d + 86400.0 < 600.0) d += 86400.0;
      ens_dur[e] = d;
    }
    previous = t;
  }
  const std::vector<DateTime::ClockStep> steps = DateTime::repair_clock_steps(ens_dur);
  auto when = [&](std::size_t e, std::string* date_text) {
    double year = sensor.date(e, 0);
    if (!(year >= 100.0)) year = 2000.0 + sensor.date_not_y2k(e, 0);
    const int y = static_cast<int>(year), mo = static_cast<int>(sensor.date(e, 1)),
              d = static_cast<int>(sensor.date(e, 2));
    const double secs = sensor.time(e, 2) + sensor.time(e, 3) / 100.0;
    const double whole = std::floor(secs);
    const double micro = std::trunc((secs - whole) * 1e6);
    if (date_text) *date_text = fmt::format("{:02d}/{:02d}/{:04d}", mo, d, y);
    return serial_time(y, mo, d, static_cast<int>(sensor.time(e, 0)),
                       static_cast<int>(sensor.time(e, 1)), whole + micro / 1e6);
  };
  if (first >= 0) {
    std::string date;
    const double start = when(static_cast<std::size_t>(first), &date);
    double end = when(static_cast<std::size_t>(last), nullptr);
    // After a clock step the recorded times are off by it: the end is the start plus the time
    // the ensembles took.
    if (!steps.empty()) {
      double spent = 0.0;
      for (std::size_t e = static_cast<std::size_t>(first) + 1; e <= static_cast<std::size_t>(last);
           ++e)
        if (!std::isnan(ens_dur[e])) spent += ens_dur[e];
      end = start + spent;
    }
    for (const DateTime::ClockStep& s : steps) {
      std::size_t before = s.ensemble;
      while (before-- > 0)
        if (!std::isnan(sensor.time(before, 0))) break;
      load_report.clock_steps.push_back({when(before, nullptr), s.step_sec});
    }
    date_time.populate_data(date, start, end, ens_dur);
  } else {
    date_time.populate_data("", kNaN, kNaN, ens_dur);
  }
}

void TransectData::add_trdi_boat_velocities(const Pd0TRDI& pd0, const MmtConfig& cfg,
                                            const ArrayD& freq, const std::string& coord_sys) {
  // Bottom track: 3-beam solutions unless the field configuration asked for 4 beams.
  const int min_beams = cfg.proc.use_3_beam_bt.value_or(1.0) < 0.5 ? 4 : 3;
  const double bm = pd0.Cfg->bm[0];
  boat_vel.add_boat_object("TRDI", pd0.Bt->vel_mps, freq, coord_sys, "BT", min_beams,
                           std::isnan(bm) ? std::string("Variable") : fmt::format("{}", bm),
                           pd0.Bt->corr, pd0.Bt->rssi);
  boat_vel.set_nav_reference("BT");

  // GPS: positions and velocities when any sentence carries a position or a speed.
  const GPSData::Raw raw = GPSData::raw_from_pd0(*pd0.Gps2);
  double lat_sum = 0.0, speed_sum = 0.0;
  for (double v : raw.gga_lat_deg)
    if (!std::isnan(v)) lat_sum += std::abs(v);
  for (double v : raw.vtg_speed_mps)
    if (!std::isnan(v)) speed_sum += std::abs(v);
  if (lat_sum > 0.0 || speed_sum > 0.0) {
    gps.emplace();
    gps->populate_data(raw, "Mindt", "Mindt", "Mindt");
    if (lat_sum > 0.0 && !gps->gga_velocity_ens_mps.empty())
      boat_vel.add_boat_object("TRDI", gps->gga_velocity_ens_mps, {}, "Earth", "GGA");
    if (speed_sum > 0.0 && !gps->vtg_velocity_ens_mps.empty())
      boat_vel.add_boat_object("TRDI", gps->vtg_velocity_ens_mps, {}, "Earth", "VTG");
  }
}

void TransectData::add_trdi_depths(const Pd0TRDI& pd0, const MmtConfig& cfg, const ArrayD& freq,
                                   double draft, const CellData& cells) {
  const std::size_t n = pd0.n_ensembles();
  const Pd0Sensor& sensor = *pd0.Sensor;
  // Bottom-track beam ranges below 1 cm are no detection.
  ArrayD bt_depth = pd0.Bt->depth_m;
  for (double& d : bt_depth) d = d < 0.01 ? kNaN : d + draft;
  depths.add_depth_object(bt_depth, "BT", freq, draft, cells.cell_depth_m, cells.cell_size_m);

  // Vertical beam, when the instrument has one that reported.
  if (nan_max(sensor.vert_beam_status) > 0) {
    ArrayD vb({1, n});
    for (std::size_t e = 0; e < n; ++e) {
      const double r = sensor.vert_beam_range_m[e];
      vb(0, e) = r < 0.01 || std::isnan(r) ? kNaN : r + draft;
    }
    depths.add_depth_object(vb, "VB", freq, draft, cells.cell_depth_m, cells.cell_size_m);
  }

  // Depth sounder: the last valid sample of each ensemble, scaled by the speed of sound (or the
  // recorded factor) and offset by the sounder's own draft and offset.
  const Gps2& g = *pd0.Gps2;
  double ds_sum = 0.0;
  g.depth_m.for_each([&](double v) {
    if (!std::isnan(v)) ds_sum += v;
  });
  if (ds_sum > 0.00001) {
    const double offset = cfg.ds_transducer_depth_m + cfg.ds_transducer_offset_m;
    ArrayD ds({1, n}, kNaN);
    for (std::size_t e = 0; e < n; ++e) {
      double value = kNaN;
      for (std::size_t k = g.depth_m.dim(1); k-- > 0;) {
        const double v = g.depth_m(e, k);
        if (!std::isnan(v) && v >= 0.01) {
          value = v;
          break;
        }
      }
      const double scale = cfg.ds_cor_spd_sound ? sensor.sos_mps[e] / 1500.0 : cfg.ds_scale_factor;
      ds(0, e) = value * scale + offset;
    }
    depths.add_depth_object(ds, "DS", ArrayD({n}, kNaN), draft, cells.cell_depth_m,
                            cells.cell_size_m);
  }
}

void TransectData::populate_trdi_water(const Pd0TRDI& pd0, const ArrayD& freq,
                                       const std::string& coord_sys, const CellData& cells,
                                       const SideLobe& sl) {
  const std::string& firmware = adcp.firmware;
  // Instruments that profile close to the transducer (RiverRay, RiverPro) record surface cells.
  const bool surface_family = firmware_family(firmware, "44") || firmware_family(firmware, "56");
  // A RiverPro without a working vertical beam does not measure the top 0.25 m reliably.
  const double excluded =
      firmware_family(firmware, "56") && nan_max(pd0.Sensor->vert_beam_status) < 0.9 ? 0.25 : 0.0;
  WaterData::Input w;
  // The decoder holds velocities and counts as the instrument records them (2-byte millimetres
  // per second, 1-byte counts); they become doubles here.
  w.vel_in = pd0.Wt->vel_mps.to_double();
  w.freq_in = freq;
  w.coord_sys_in = coord_sys;
  w.nav_ref_in = "None";
  w.rssi_in = pd0.Wt->rssi.to_double();
  w.rssi_units_in = "Counts";
  w.excluded_dist_in = excluded;
  w.cells_above_sl_in = sl.cells_above_sl;
  w.sl_cutoff_per_in = cells.sl_cutoff_percent;
  w.sl_cutoff_num_in = 0;
  w.sl_cutoff_type_in = "Percent";
  w.sl_lag_effect_in = cells.sl_lag_effect_m;
  w.sl_cutoff_m = sl.sl_cutoff_m;
  w.wm_in = fmt::format("{}", pd0.Cfg->wm[0]);
  w.blank_in = pd0.Cfg->wf_cm[0] / 100.0;
  w.corr_in = pd0.Wt->corr.to_double();
  w.ping_type = trdi_ping_type(pd0);
  if (surface_family) {
    w.surface_vel_in = pd0.Surface->vel_mps.to_double();
    w.surface_rssi_in = pd0.Surface->rssi.to_double();
    w.surface_corr_in = pd0.Surface->corr.to_double();
    w.surface_num_cells_in = pd0.Surface->no_cells.dense();
  }
  w_vel.populate_data(std::move(w));
}

void TransectData::set_trdi_sensors(const Pd0TRDI& pd0, const MmtConfig& cfg) {
  const std::size_t n = pd0.n_ensembles();
  const Pd0Sensor& sensor = *pd0.Sensor;
  const Pd0Cfg& pcfg = *pd0.Cfg;
  const Gps2& g = *pd0.Gps2;
  const double magvar = cfg.magnetic_variation_deg.value_or(0.0);
  const double align = cfg.ext_heading_offset_deg;
  sensors.heading_deg.internal.emplace();
  sensors.heading_deg.internal->populate_data(sensor.heading_deg.dense(), "internal", magvar,
                                              align);
  // External heading: the sample nearest in time to each ping.
  bool external = false;
  g.heading_deg.for_each([&](double h) { external = external || !std::isnan(h); });
  if (external) {
    ArrayD ext({n}, kNaN);
    for (std::size_t e = 0; e < n; ++e) {
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < g.hdt_delta_time.dim(1); ++k) {
        const double dt = std::abs(g.hdt_delta_time(e, k));
        if (!std::isnan(dt) && dt < best) {
          best = dt;
          ext[e] = g.heading_deg(e, k);
        }
      }
    }
    sensors.heading_deg.external.emplace();
    sensors.heading_deg.external->populate_data(ext, "external", magvar, align);
    sensors.heading_deg.set_selected(cfg.ext_heading_use ? "external" : "internal");
  } else {
    sensors.heading_deg.set_selected("internal");
  }
  // The recorded pitch is a gimballed reading; the tilt about the pitch axis is arctan(tan p cos
  // r).
  ArrayD pitch({n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    pitch[e] = arctand(tand(sensor.pitch_deg[e]) * cosd(sensor.roll_deg[e]));
  auto internal = [&](SensorStructure<SensorData>& s, const ArrayD& data,
                      const std::string& source) {
    s.internal.emplace();
    s.internal->populate_data(data, source);
    s.set_selected("internal");
  };
  internal(sensors.pitch_deg, pitch, pcfg.pitch_src[0]);
  internal(sensors.roll_deg, sensor.roll_deg.dense(), pcfg.roll_src[0]);
  internal(sensors.temperature_deg_c, sensor.temperature_deg_c.dense(), pcfg.temp_src[0]);
  internal(sensors.salinity_ppt, sensor.salinity_ppt.dense(), pcfg.sal_src[0]);
  sensors.salinity_ppt.user.emplace();
  sensors.salinity_ppt.user->populate_data(ArrayD({1}, cfg.proc.salinity_ppt.value_or(0.0)), "mmt");
  internal(sensors.speed_of_sound_mps, sensor.sos_mps.dense(), pcfg.sos_src[0]);
}

void TransectData::trdi(const MMTtransect& entry, Pd0TRDI&& pd0, const MMTtrdi& mmt) {
  // A transect recorded without a configuration takes the default of every setting.
  static const MmtConfig kDefaults;
  const MmtConfig& cfg = entry.active_config ? *entry.active_config : kDefaults;
  if (!entry.active_config)
    load_report.notes.push_back(
        "the measurement file records no configuration for this transect; the default settings "
        "are used (draft 0 m, no magnetic variation, triangular edges of 0 m, power-law "
        "extrapolation with exponent 1/6)");
  const double draft = cfg.transducer_depth_m.value_or(0.0);
  const std::size_t n = pd0.n_ensembles();
  load_report.skipped_ensembles = pd0.damaged_ensembles();
  load_report.skipped_bytes = pd0.skipped_bytes();

  file_name = entry.Files.empty() ? std::string() : bare_file_name(entry.Files.front());
  set_trdi_timing(pd0);
  checked = entry.Checked == 1;

  adcp.trdi(pd0, entry, &mmt);
  const ArrayD freq = valid_frequencies(pd0.Inst->freq.dense());
  // The coordinate system the instrument recorded (the first ensemble that has a fixed leader).
  std::string coord_sys;
  for (const std::string& c : pd0.Cfg->coord_sys)
    if (!c.empty()) {
      coord_sys = c;
      break;
    }

  add_trdi_boat_velocities(pd0, cfg, freq, coord_sys);

  // Cell depths below the water surface, bottom-track depths and the side-lobe cutoff they give.
  CellData cells = compute_cell_data(pd0);
  for (double& d : cells.cell_depth_m) d += draft;
  add_trdi_depths(pd0, cfg, freq, draft, cells);
  const SideLobe sl = side_lobe_cutoff(
      depths.bt_depths->depth_orig_m, depths.bt_depths->draft_orig_m, cells.cell_depth_m,
      cells.sl_lag_effect_m, "Percent", 1.0 - cells.sl_cutoff_percent / 100.0);

  bool any_bt = false;
  for (double v : depths.bt_depths->depth_processed_m) any_bt = any_bt || !std::isnan(v);
  const DepthReference ref =
      trdi_depth_reference(cfg, depths.vb_depths.has_value(), depths.ds_depths.has_value(), any_bt);
  depths.selected = ref.selected;
  depths.composite = ref.composite;

  populate_trdi_water(pd0, freq, coord_sys, cells, sl);

  edges.populate_data("Fixed", "MeasMag");
  TrdiEdges e = trdi_edges(cfg);
  edges.left = std::move(e.left);
  edges.right = std::move(e.right);
  start_edge = orig_start_edge = e.start_edge;
  for (std::string& note : e.notes) load_report.notes.push_back(std::move(note));
  for (const std::string& note : cfg.notes) load_report.notes.push_back(note);
  for (const std::string& note : entry.notes) load_report.notes.push_back(note);
  in_transect_idx.resize(n);
  for (std::size_t i = 0; i < n; ++i) in_transect_idx[i] = i;

  const double top = cfg.q_top_method, bot = cfg.q_bottom_method;
  extrap.populate_data(top == 1   ? "Constant"
                       : top == 2 ? "3-Point"
                                  : "Power",
                       bot == 2 ? "No Slip" : "Power", cfg.q_power_curve_coeff);

  set_trdi_sensors(pd0, cfg);

  // Velocities to earth coordinates, boat velocity of the selected reference, water referenced to
  // it; then the composite depths, whose interpolation runs along the (earth) boat track.
  boat_vel.change_coord_sys("Earth", sensors, adcp);
  w_vel.change_coord_sys("Earth", sensors, adcp);
  boat_vel.composite_tracks(date_time.ens_duration_sec, "Off");
  w_vel.set_nav_reference(boat_vel);
  depths.composite_depths(along_track(), ref.composite);
}

namespace {

// The entries of a measurement file to read: all of a list, or only its checked ones.
struct EntryList {
  const std::vector<MMTtransect>* entries;
  bool checked_only;
};

// Reads and builds the transects of the given lists. Each entry's data file is read and its
// transect built independently of the others, on the cores there are; the results are gathered
// in the file's order, so they are the same however the work was shared. Of failures other than
// an unreadable file, the first entry's is raised.
std::vector<AllocatedTransects> read_entries(const MMTtrdi& mmt,
                                             const std::vector<EntryList>& lists) {
  struct Slot {
    std::size_t list = 0, index = 0;
    std::optional<TransectData> transect;
    std::optional<AllocatedTransects::Skipped> skipped;
    std::exception_ptr error;
  };
  std::vector<Slot> slots;
  for (std::size_t l = 0; l < lists.size(); ++l)
    for (std::size_t i = 0; i < lists[l].entries->size(); ++i) {
      const MMTtransect& entry = (*lists[l].entries)[i];
      if (!entry.Files.empty() && (!lists[l].checked_only || entry.Checked == 1))
        slots.push_back({l, i, {}, {}, {}});
    }
  for_each_transect(slots.size(), [&](std::size_t k) {
    Slot& slot = slots[k];
    const MMTtransect& entry = (*lists[slot.list].entries)[slot.index];
    const std::filesystem::path file = mmt.data_file(entry);
    const std::string shown = entry.Files.front();
    if (file.empty()) {
      slot.skipped = {shown, "not a file name"};
      return;
    }
    try {
      Pd0TRDI pd0(file);
      if (!pd0.has_data()) {
        slot.skipped = {shown, pd0.file_bytes() == 0 ? "is empty" : "holds no PD0 ensemble"};
        return;
      }
      slot.transect.emplace();
      slot.transect->trdi(entry, std::move(pd0), mmt);
    } catch (const FileError& e) {
      // The message starts with the path; the reason is what follows it.
      const std::string what = e.what();
      const std::string prefix = file.string() + ": ";
      slot.transect.reset();
      slot.skipped = {shown, what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what};
    } catch (...) {
      slot.error = std::current_exception();
    }
  });
  std::vector<AllocatedTransects> out(lists.size());
  for (Slot& slot : slots) {
    if (slot.error) std::rethrow_exception(slot.error);
    AllocatedTransects& o = out[slot.list];
    if (slot.skipped) o.skipped.push_back(std::move(*slot.skipped));
    if (slot.transect) {
      o.transects.push_back(std::move(*slot.transect));
      o.entry_index.push_back(slot.index);
    }
  }
  return out;
}

}  // namespace

AllocatedTransects allocate_transects(const MMTtrdi& mmt, const std::string& transect_type,
                                      bool checked) {
  const bool mb = transect_type == "MB";
  return std::move(
      read_entries(mmt, {{mb ? &mmt.mbt_transects : &mmt.transects, !mb && checked}}).front());
}

AllocatedMeasurement allocate_measurement(const MMTtrdi& mmt, bool checked) {
  std::vector<AllocatedTransects> both =
      read_entries(mmt, {{&mmt.transects, checked}, {&mmt.mbt_transects, false}});
  return {std::move(both[0]), std::move(both[1])};
}

}  // namespace vadora
