// Reprocessing operations of a transect: each changes one setting and brings the affected
// records up to date.

#include <cmath>
#include <limits>

#include "numeric/common_functions.h"
#include "numeric/cross_correlation.h"
#include "settings/vocabulary.h"
#include "transect/AlongTrack.h"
#include "transect/TransectData.h"

namespace vadora {

namespace {

// Carries a changed setting through the transect's linked records: boat velocities and depths
// first, then the water velocities that depend on both. Heading and speed-of-sound changes are
// applied as a difference or ratio against the value in use, so the old value has to be read
// before the new one is stored. Depth changes run through process_depths, and update_water is the
// shared last step wherever the water must follow. Several operations take an update flag, so a
// caller can make a number of changes and refresh the water once. The static functions at the end
// change nothing; they derive validity, GPS lag and GPS to bottom-track comparisons from the
// current state.
ArrayD difference(const ArrayD& a, const ArrayD& b) {
  ArrayD out(a.shape());
  // A single value in b applies to every element of a. Where a longer b runs out, the result is
  // NaN rather than a read past its end.
  for (std::size_t i = 0; i < a.size(); ++i)
    out[i] = a[i] - (b.size() == 1 ? b[0] : i < b.size() ? b[i] : kNaN);
  return out;
}
}  // namespace

// The order matters: the velocities are referenced to the current boat velocity first, because the
// filters must judge the referenced values, and interpolation comes last so that it sees what the
// filters rejected.
void TransectData::update_water() {
  w_vel.set_nav_reference(boat_vel);
  w_vel.apply_filter(*this);
  w_vel.apply_interpolation(*this);
}

// Water and boat velocities move together because set_nav_reference combines them, which needs
// both in the same frame. The water is not re-referenced here.
void TransectData::change_coord_sys(const std::string& new_coord_sys) {
  w_vel.change_coord_sys(new_coord_sys, sensors, adcp);
  boat_vel.change_coord_sys(new_coord_sys, sensors, adcp);
}

void TransectData::change_nav_reference(bool update, const std::string& new_nav_ref) {
  boat_vel.change_nav_reference(new_nav_ref, date_time.ens_duration_sec);
  if (update) update_water();
}

void TransectData::change_mag_var(double magvar) {
  if (sensors.heading_deg.external) sensors.heading_deg.external->mag_var_deg = magvar;
  HeadingData* internal = sensors.heading_deg.internal ? &*sensors.heading_deg.internal : nullptr;
  if (!internal) return;
  if (sensors.heading_deg.selected == sensor_source::kInternal) {
    // Only the increment is applied to velocities already rotated by the old value: going from 10
    // to 12 degrees turns them by 2. It must be taken before set_mag_var replaces the old value.
    const ArrayD change({1}, magvar - internal->mag_var_deg);
    internal->set_mag_var(magvar, "internal");
    if (boat_vel.bt_vel) boat_vel.bt_vel->change_heading(change);
    // The water rotation is handed boat_vel, so bottom track has to be turned first.
    w_vel.change_heading(boat_vel, change);
  } else {
    // The internal heading is not in use, so its variation is recorded without turning any
    // velocity.
    internal->set_mag_var(magvar, "internal");
  }
}

void TransectData::change_offset(double h_offset) {
  if (sensors.heading_deg.internal) sensors.heading_deg.internal->align_correction_deg = h_offset;
  // The offset is stored for both compasses, but velocities turn only when the external heading is
  // the one in use. The change is computed here, ahead of set_align_correction below, which would
  // otherwise make it zero.
  if (sensors.heading_deg.selected == sensor_source::kExternal && sensors.heading_deg.external) {
    const ArrayD change({1}, h_offset - sensors.heading_deg.external->align_correction_deg);
    if (boat_vel.bt_vel) boat_vel.bt_vel->change_heading(change);
    w_vel.change_heading(boat_vel, change);
  }
  if (sensors.heading_deg.external)
    sensors.heading_deg.external->set_align_correction(h_offset, "external");
  update_water();
}

void TransectData::change_heading_source(const std::string& h_source) {
  const std::size_t n = w_vel.n_ensembles();
  // A user heading that does not exist yet is created as zero degrees for each ensemble; an
  // existing one is kept.
  if (h_source == sensor_source::kUser && !sensors.heading_deg.user) {
    sensors.heading_deg.user.emplace();
    sensors.heading_deg.user->populate_data(ArrayD({n}, 0.0), "user", 0.0, 0.0);
  }
  const HeadingData* current = sensors.heading_deg.selected_variant();
  // A copy of the heading in use, taken before the selection moves. With no current heading it is
  // all NaN, and so is the change derived from it.
  const ArrayD old = current ? current->data : ArrayD({n}, kNaN);
  sensors.heading_deg.set_selected(h_source);
  const HeadingData* next = sensors.heading_deg.selected_variant();
  // The new source stays selected even when it holds no data, but the velocities are then left as
  // they were.
  if (!next) return;
  const ArrayD change = difference(next->data, old);
  if (boat_vel.bt_vel) boat_vel.bt_vel->change_heading(change);
  w_vel.change_heading(boat_vel, change);
  update_water();
}

void TransectData::boat_interpolations(bool update, const std::string& target,
                                       const std::string& method) {
  const ArrayD& dur = date_time.ens_duration_sec;
  if (target == nav_ref::kBT && boat_vel.bt_vel) boat_vel.bt_vel->apply_interpolation(dur, method);
  // The GPS target covers both GGA and VTG, whichever of them exist.
  if (target == nav_ref::kGPS) {
    if (boat_vel.gga_vel) boat_vel.gga_vel->apply_interpolation(dur, method);
    if (boat_vel.vtg_vel) boat_vel.vtg_vel->apply_interpolation(dur, method);
  }
  // Composite tracks draw on the individual references, so they are rebuilt after any of these is
  // interpolated and before the water is referenced to the result.
  boat_vel.composite_tracks(dur);
  if (update) update_water();
}

void TransectData::composite_tracks(bool update, const std::string& setting) {
  boat_vel.composite_tracks(date_time.ens_duration_sec, setting);
  if (update) update_water();
}

void TransectData::boat_filters(bool update, const BoatData::BtFilterSettings& settings) {
  if (boat_vel.bt_vel) boat_vel.bt_vel->apply_filter(date_time.ens_duration_sec, settings);
  // The water is recomputed only when bottom track is the selected reference, since this filter
  // touches no other boat velocity.
  if (update && boat_vel.selected == boat_ref::kBT) update_water();
}

void TransectData::set_depth_reference(bool update, const std::string& setting) {
  depths.selected = setting;
  // Without update only the selection changes; depths, side lobe and water keep their values from
  // the previous reference.
  if (update) {
    process_depths(update);
    w_vel.adjust_side_lobe(*this);
  }
}

void TransectData::process_depths(bool update, const std::string& filter_method,
                                  const std::string& interpolation_method,
                                  const std::string& composite_setting,
                                  const std::string& avg_method, const std::string& valid_method,
                                  bool refilter_water) {
  // An empty argument means "keep the present setting": filter and interpolation are read from the
  // selected depth data, or fall back to "None" when there is none.
  const DepthData* sel = depths.selected_data();
  const std::string filter = !filter_method.empty() ? filter_method
                             : sel                  ? sel->filter_type
                                                    : "None";
  const std::string interp = !interpolation_method.empty() ? interpolation_method
                             : sel                         ? sel->interp_type
                                                           : "None";
  const std::string comp = !composite_setting.empty() ? composite_setting : depths.composite;
  // Averaging and validity methods are set only on the bottom-track depths, and before filtering,
  // so the steps below run with the new methods in place.
  if (depths.bt_depths) {
    if (!avg_method.empty()) depths.bt_depths->avg_method = avg_method;
    if (!valid_method.empty()) depths.bt_depths->valid_data_method = valid_method;
  }
  const AlongTrack track = along_track();
  // Each step works on the result of the one before: filter, fill gaps, then combine sources. The
  // side-lobe limit follows because it depends on the final depths, and the water comes last.
  depths.depth_filter(track, filter);
  depths.depth_interpolation(track, interp);
  depths.composite_depths(track, comp);
  w_vel.adjust_side_lobe(*this, refilter_water || update);
  if (update) update_water();
}

// Only the depth records change here. The side lobe and the water are not refreshed;
// process_depths handles those.
void TransectData::change_draft(double draft_in) {
  if (depths.vb_depths) depths.vb_depths->change_draft(draft_in);
  if (depths.bt_depths) depths.bt_depths->change_draft(draft_in);
}

void TransectData::change_sos(const std::string& parameter, std::optional<double> salinity,
                              std::optional<double> temperature, const std::string& selected,
                              std::optional<double> speed) {
  const std::size_t n = w_vel.n_ensembles();
  if (parameter == "temperatureSrc") {
    if (selected == sensor_source::kUser) {
      if (!sensors.temperature_deg_c.user) sensors.temperature_deg_c.user.emplace();
      sensors.temperature_deg_c.user->populate_data(ArrayD({n}, temperature.value_or(kNaN)),
                                                    "Manual Input");
    }
    sensors.temperature_deg_c.set_selected(selected.empty() ? "internal" : selected);
    update_sos();
  } else if (parameter == "salinity") {
    if (!salinity) return;
    if (!sensors.salinity_ppt.user) sensors.salinity_ppt.user.emplace();
    sensors.salinity_ppt.user->change_data(ArrayD({1}, *salinity));
    const SensorData* internal =
        sensors.salinity_ppt.internal ? &*sensors.salinity_ppt.internal : nullptr;
    // A missing recorded salinity becomes NaN, which equals nothing, so the user value is
    // selected. Entering exactly the recorded value returns to the internal source.
    const double recorded = internal && !internal->data.empty() ? internal->data[0] : kNaN;
    sensors.salinity_ppt.set_selected(recorded == *salinity ? "internal" : "user");
    update_sos();
  } else if (parameter == "sosSrc") {
    if (selected == sensor_source::kUser)
      update_sos("user", "Manual Input", speed);
    else
      update_sos();
  }
}

void TransectData::update_sos(const std::string& selected, const std::string& source,
                              std::optional<double> speed) {
  const std::size_t n = w_vel.n_ensembles();
  const SensorData* current = sensors.speed_of_sound_mps.selected_variant();
  // Copied before any selection or data changes, because the correction at the end is the ratio of
  // new to old speed.
  const ArrayD old = current ? current->data : ArrayD({n}, kNaN);
  ArrayD updated;
  if (selected == sensor_source::kUser && source == "Manual Input") {
    sensors.speed_of_sound_mps.set_selected("user");
    sensors.speed_of_sound_mps.user.emplace();
    updated = ArrayD({n}, speed.value_or(kNaN));
    sensors.speed_of_sound_mps.user->populate_data(updated, "Manual Input");
  } else {
    sensors.speed_of_sound_mps.set_selected("internal");
    if (!sensors.speed_of_sound_mps.internal) return;
    SensorData& internal = *sensors.speed_of_sound_mps.internal;
    // One user-supplied input, temperature or salinity, is enough to require recomputing the speed
    // of sound instead of restoring the recorded one.
    const bool user_inputs = sensors.temperature_deg_c.selected == sensor_source::kUser ||
                             sensors.salinity_ppt.selected == sensor_source::kUser;
    internal.set_source(user_inputs ? "Computed" : "Calculated");
    if (internal.source == "Calculated") {
      // Back to what the instrument recorded.
      updated = internal.data_orig;
      sensors.temperature_deg_c.set_selected("internal");
      sensors.salinity_ppt.set_selected("internal");
    } else {
      const SensorData* t = sensors.temperature_deg_c.selected_variant();
      const SensorData* s = sensors.salinity_ppt.selected_variant();
      if (!t || !s) return;
      updated = Sensors::speed_of_sound(t->data, s->data);
    }
    internal.change_data(updated);
  }
  apply_sos_change(old, updated);
}

void TransectData::apply_sos_change(const ArrayD& old_sos, const ArrayD& new_sos) {
  // Velocities and ranges scale with the speed of sound the instrument assumed; a RiverRay
  // computes its velocities with the actual speed of sound already, so only its depths change.
  ArrayD ratio(new_sos.shape());
  // A change from 1500 to 1515 m/s gives a ratio of 1.01. A single old value serves all ensembles,
  // and an ensemble without an old value gets NaN.
  for (std::size_t i = 0; i < new_sos.size(); ++i)
    ratio[i] = new_sos[i] / (old_sos.size() == 1  ? old_sos[0]
                             : i < old_sos.size() ? old_sos[i]
                                                  : kNaN);
  if (adcp.model != adcp_model::kRiverRay) {
    w_vel.sos_correction(ratio);
    if (boat_vel.bt_vel) boat_vel.bt_vel->sos_correction(ratio);
  }
  // Depths take one ratio per transect (the ensemble ratios agree except at missing values).
  double r = kNaN;
  // The first ratio that is not NaN stands for the transect; if there is none, the depths stay
  // untouched.
  for (double v : ratio)
    if (!std::isnan(v)) {
      r = v;
      break;
    }
  if (!std::isnan(r)) depths.sos_correction(r);
}

void TransectData::change_q_ensembles(const std::string& proc_method) {
  const std::size_t n = w_vel.n_ensembles();
  in_transect_idx.clear();
  std::size_t first = 0, end = n;
  if (proc_method == processing::kRSL) {
    // Edge counts are clamped at zero before the unsigned conversion; a NaN count also becomes
    // zero, because std::max keeps its first argument when the comparison fails.
    const auto left = static_cast<std::size_t>(std::max(0.0, edges.left.number_ensembles));
    const auto right = static_cast<std::size_t>(std::max(0.0, edges.right.number_ensembles));
    // Ensembles run in time order, so the starting bank's edge is cut from the front. With 100
    // ensembles, left 10, right 5 and a right start, indices 5 to 89 remain. Edges that use up the
    // whole transect leave the list empty.
    first = start_edge == bank::kRight ? right : left;
    const std::size_t last_cut = start_edge == bank::kRight ? left : right;
    end = n > last_cut ? n - last_cut : 0;
  }
  for (std::size_t e = first; e < end; ++e) in_transect_idx.push_back(e);
}

TransectData::RawValid TransectData::raw_valid_data(const TransectData& t) {
  const std::size_t n = t.w_vel.n_ensembles(), cells = t.w_vel.n_cells();
  // Everything starts as invalid, so ensembles outside in_transect_idx stay false in both results.
  RawValid out{std::vector<bool>(n, false), ArrayB({cells, n}, false)};
  const BoatData* boat = t.boat_vel.selected_data();
  bool boat_has_data = false;
  if (boat)
    for (double u : boat->u_processed_mps) boat_has_data = boat_has_data || !std::isnan(u);
  const DepthData* depth = t.depths.selected_data();
  for (std::size_t e : t.in_transect_idx) {
    if (e >= n) continue;
    const bool nav = boat_has_data && boat->valid_data(boat_layer::composite, e);
    bool water = false;
    for (std::size_t c = 0; c < cells; ++c) {
      out.cells(c, e) = t.w_vel.valid_data(water_layer::composite, c, e);
      water = water || out.cells(c, e);
    }
    bool dep = false;
    if (depth) {
      // With composite depths on, an ensemble counts only if a real source supplied its depth, not
      // interpolation. Otherwise the valid flag and a non-NaN processed depth decide.
      if (t.depths.composite == setting::kOn)
        dep = depth->depth_source_ens[e] != depth_source::kNone &&
              depth->depth_source_ens[e] != depth_source::kInterpolated;
      else
        dep = depth->valid_data[e] && !std::isnan(depth->depth_processed_m[e]);
    }
    out.ensembles[e] = nav && water && dep;
  }
  return out;
}

TransectData::GpsLag TransectData::compute_gps_lag(const TransectData& t) {
  GpsLag lag;
  if (!t.boat_vel.bt_vel) return lag;
  const BoatData& bt = *t.boat_vel.bt_vel;
  double dur_sum = 0.0;
  std::size_t dur_n = 0;
  for (double d : t.date_time.ens_duration_sec)
    if (!std::isnan(d)) dur_sum += d, ++dur_n;
  // With no usable duration the mean is NaN, and a lag computed from it is NaN too, which differs
  // from the empty result for missing GPS data.
  const double mean_dur = dur_n ? dur_sum / static_cast<double>(dur_n) : kNaN;
  auto one = [&](const std::optional<BoatData>& gps) -> std::optional<double> {
    if (!gps) return std::nullopt;
    std::vector<double> a, b;
    for (std::size_t e = 0; e < bt.u_processed_mps.size() && e < gps->u_processed_mps.size(); ++e) {
      const double sb = std::hypot(bt.u_processed_mps[e], bt.v_processed_mps[e]);
      const double sg = std::hypot(gps->u_processed_mps[e], gps->v_processed_mps[e]);
      // Speeds are kept only in pairs, so both series stay aligned and equally long; ensembles
      // missing either one are closed up, not left as gaps.
      if (!std::isnan(sb) && !std::isnan(sg)) a.push_back(sb), b.push_back(sg);
    }
    const std::size_t n = a.size();
    if (n == 0) return std::nullopt;
    const std::size_t k_max = cross_correlation_peak(a, b);
    // A peak at index n - 1 means no lag. With 100 pairs, a peak at 97 and 1 s ensembles, the lag
    // is (100 - 1 - 97) * 1 = 2 s; a peak beyond 99 gives a negative lag.
    return (static_cast<double>(n) - 1.0 - static_cast<double>(k_max)) * mean_dur;
  };
  lag.gga = one(t.boat_vel.gga_vel);
  lag.vtg = one(t.boat_vel.vtg_vel);
  return lag;
}

std::optional<TransectData::GpsBt> TransectData::compute_gps_bt(const TransectData& t,
                                                                const std::string& gps_ref) {
  // Any reference other than VTG is compared as GGA.
  const std::optional<BoatData>& gps =
      gps_ref == boat_ref::kVTG ? t.boat_vel.vtg_vel : t.boat_vel.gga_vel;
  if (!gps || !t.boat_vel.bt_vel) return std::nullopt;
  auto count = [](const BoatData& b) {
    std::size_t k = 0;
    for (double u : b.u_processed_mps) k += !std::isnan(u);
    return k;
  };
  // Both sources need at least two ensembles with a velocity, otherwise there is no comparison to
  // report.
  if (count(*gps) <= 1 || count(*t.boat_vel.bt_vel) <= 1) return std::nullopt;
  const auto bt_track =
      t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, t.in_transect_idx, "bt_vel");
  const auto gps_track =
      t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, t.in_transect_idx, gps_ref);
  GpsBt r;
  // The last track point is the net displacement from the start, so the comparison rests on where
  // the two tracks end, not on their paths.
  const double bx = bt_track.track_x_m.back(), by = bt_track.track_y_m.back();
  const double gx = gps_track.track_x_m.back(), gy = gps_track.track_y_m.back();
  const double az_bt = rad2azdeg(std::atan2(by, bx)), az_gps = rad2azdeg(std::atan2(gy, gx));
  r.course_deg = az_gps - az_bt;
  // Azimuths of 10 for GPS and 350 for bottom track differ by -340, which becomes 20 degrees.
  if (r.course_deg < 0) r.course_deg += 360.0;
  r.ratio = bt_track.dmg_m.back() / gps_track.dmg_m.back();
  // Direction and length of the vector from the GPS end point to the bottom-track end point.
  r.dir_deg = rad2azdeg(std::atan2(by - gy, bx - gx));
  r.mag_m = std::hypot(bx - gx, by - gy);
  return r;
}

}  // namespace vadora
