// Water-track filters: each writes one validity layer, all starting from the cells above the
// side-lobe cutoff.

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <map>

#include "numeric/abba_2d_interpolation.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/BoatData.h"
#include "transect/TransectData.h"
#include "transect/WaterData.h"

namespace vadora {

namespace {

// Rounding half to even at 3 decimals (the default floating-point rounding mode).
double round3_even(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }
// Rounds halves away from zero, unlike round3_even: 0.125 becomes 0.13 here, while round3_even
// turns 0.0625 into 0.062.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

// Runs the same iteration as iqr_filter and keeps only its limits, upper first.
std::pair<double, double> WaterData::meas_iqr_filter(const std::vector<double>& data,
                                                     double multiplier) {
  return iqr_filter(data, multiplier).second;
}

// Repeats "median plus or minus multiplier times interquartile range" on the surviving values
// until the range stops changing, then returns the indices of the values outside the last limits
// and the pair (upper, lower). With nine values of 1 and one of 9 the range is 0, so both limits
// are 1 and only the index of the 9 is returned.
std::pair<std::vector<std::size_t>, std::pair<double, double>> WaterData::iqr_filter(
    const std::vector<double>& data, double multiplier) {
  // The values are sorted once: removing those outside the limits keeps the rest sorted, so each
  // iteration reads its median and quartiles directly.
  std::vector<double> work;
  work.reserve(data.size());
  for (double v : data)
    if (!std::isnan(v)) work.push_back(v);
  // NaN limits compare false with everything, so a caller applying them rejects nothing.
  if (work.empty()) return {{}, {kNaN, kNaN}};
  sort_values(work);
  // A single value has no spread; 0 also keeps quantile_sorted from being called on an empty list.
  auto spread = [&] {
    return work.size() < 2 ? 0.0 : quantile_sorted(work, 0.75) - quantile_sorted(work, 0.25);
  };
  double upper = kNaN, lower = kNaN;
  double q = spread();
  // Normally the break ends the loop; the bound caps it at 1001 passes.
  for (int iteration = 0; iteration < 1001; ++iteration) {
    const std::size_t n = work.size();
    const double median = n == 0  ? kNaN
                          : n % 2 ? work[n / 2]
                                  : (work[n / 2 - 1] + work[n / 2]) / 2.0;
    upper = median + multiplier * q;
    lower = median - multiplier * q;
    std::erase_if(work, [&](double v) { return v > upper || v < lower; });
    const double next = spread();
    // Exact equality works as the stopping test: a pass that removes nothing leaves the same
    // sorted values and so gives the same range.
    if (next - q == 0.0) break;
    q = next;
  }
  // The survivors no longer know their positions, so the final limits are applied to the original
  // data. NaN entries fail both comparisons and are never listed.
  std::vector<std::size_t> outside;
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] > upper || data[i] < lower) outside.push_back(i);
  return {outside, {upper, lower}};
}

// Rebuilds one layer from the side-lobe cutoff, then clears the cells outside the limits of the
// chosen mode. Manual uses one symmetric limit, Auto uses limits per ping type, and other settings
// reject nothing. The limits used are left in thresholds.
void WaterData::filter_threshold(std::size_t layer, const ArrayD& values,
                                 const std::string& setting, std::optional<double> threshold,
                                 FilterThreshold& thresholds, const ClassThresholds& meas) {
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  // Starting afresh means that rejections from an earlier call do not pile up.
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) valid_data(layer, c, e) = cells_above_sl(c, e);
  // Cells below the cutoff read as NaN, so they affect neither the statistics nor the maximum.
  auto value = [&](std::size_t c, std::size_t e) {
    return cells_above_sl(c, e) ? values(c, e) : kNaN;
  };
  // Stored before the mode is looked at, so a manual call without a new threshold reuses the value
  // already held.
  if (threshold) thresholds.set_value(*threshold);
  if (setting == setting::kManual) {
    // The sign of the threshold does not matter: -0.3 and 0.3 both keep values from -0.3 to 0.3,
    // ends included. With no stored value the limit is NaN and no cell is rejected.
    const double t = thresholds.value_mps ? std::abs(*thresholds.value_mps) : kNaN;
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < cells; ++c) {
        const double v = value(c, e);
        if (v > t || v < -t) valid_data(layer, c, e) = false;
      }
  } else if (setting == setting::kAuto) {
    ClassThresholds table;
    if (use_measurement_thresholds) {
      table = meas;
      // Few ping types, in runs: the limits of the last one looked up are kept at hand.
      std::string_view last_type;
      // Must follow the assignment to table, which would invalidate an earlier iterator; end()
      // also forces a lookup at the first cell.
      auto it = table.end();
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t c = 0; c < cells; ++c) {
          const std::string_view type = ping_type(c, e).view();
          if (it == table.end() || type != last_type) {
            it = table.find(std::string(type));
            last_type = type;
          }
          // A ping type without measurement limits keeps its cells.
          if (it == table.end()) continue;
          const double v = value(c, e);
          if (v > it->second.upper_mps || v < it->second.lower_mps) valid_data(layer, c, e) = false;
        }
    } else {
      // Without a type per cell, every cell gets the same type, so all of them share one set of
      // limits. The filled array stays in the member.
      if (ping_type.size() <= 1) ping_type = Array<ShortText>({cells, n}, ShortText("U"));
      // Limits per ping type: coherent and incoherent pings have different noise.
      std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> groups;
      std::string_view last_type;
      // Inserting into a std::map does not move its other elements, so this pointer stays valid
      // while new types are added.
      std::vector<std::pair<std::size_t, std::size_t>>* group = nullptr;
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t c = 0; c < cells; ++c) {
          const std::string_view type = ping_type(c, e).view();
          if (!group || type != last_type) {
            group = &groups[std::string(type)];
            last_type = type;
          }
          group->emplace_back(c, e);
        }
      for (const auto& [type, members] : groups) {
        std::vector<double> v;
        v.reserve(members.size());
        // NaN values are pushed too, so that index i from iqr_filter still refers to members[i].
        for (const auto& [c, e] : members) v.push_back(value(c, e));
        const auto [outside, limits] = iqr_filter(v);
        for (std::size_t i : outside)
          valid_data(layer, members[i].first, members[i].second) = false;
        // iqr_filter gives the upper limit first, and the initialiser relies on that order.
        table[type] = {limits.first, limits.second};
      }
    }
    thresholds.set_table(std::move(table));
  } else {
    // Off: nothing invalid; the stored threshold clears every value.
    double max_value = kNaN;
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < cells; ++c) {
        const double v = value(c, e);
        if (!std::isnan(v) && (std::isnan(max_value) || v > max_value)) max_value = v;
      }
    // With no usable value there is no maximum to build on, so the threshold is left empty.
    thresholds.set_value(std::isnan(max_value) ? std::nullopt
                                               : std::optional<double>(max_value + 1.0));
  }
  update_composite();
}

// Remembers the setting, so that apply_filter can repeat this filter when called without new
// settings.
void WaterData::filter_diff_vel(const std::string& setting, std::optional<double> threshold) {
  d_filter = setting;
  filter_threshold(water_layer::error_velocity, d_mps, setting, threshold, d_filter_thresholds,
                   d_meas_thresholds);
}

void WaterData::filter_vert_vel(const std::string& setting, std::optional<double> threshold) {
  w_filter = setting;
  filter_threshold(water_layer::vertical_velocity, w_mps, setting, threshold, w_filter_thresholds,
                   w_meas_thresholds);
}

// Clears cells by their number of beams with a velocity. A setting of -1 first rejects all 3-beam
// cells, then restores those that agree with their neighbours.
void WaterData::filter_beam(int setting, const TransectData& transect) {
  beam_filter = setting;
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  auto beams = [&](std::size_t c, std::size_t e) {
    std::size_t k = 0;
    for (std::size_t b = 0; b < raw_vel_mps.dim(0) && b < 4; ++b)
      k += !std::isnan(raw_vel_mps(b, c, e));
    return k;
  };
  const int rule = setting == -1 ? 4 : setting;
  std::vector<std::pair<std::size_t, std::size_t>> three_beam;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      const bool above = cells_above_sl(c, e);
      const std::size_t k = above ? beams(c, e) : 0;
      // Under rule 4 only a count of 3 is rejected; under rule 3 nothing is. Counts of 0 to 2 are
      // not rejected by this layer.
      const bool reject = k > 2 && k < static_cast<std::size_t>(rule);
      valid_data(water_layer::beam, c, e) = above && !reject;
      if (setting == -1 && above && reject) three_beam.emplace_back(c, e);
    }
  // The early returns below leave the layer as it stands here, so in automatic mode the 3-beam
  // cells then stay rejected.
  update_composite();
  if (setting != -1 || three_beam.empty()) return;

  // Automatic: estimate every 3-beam cell from its 4-beam neighbours and keep it when both
  // components agree within 50 %.
  const BoatData* boat = transect.boat_vel.selected_data();
  const DepthData* depth = transect.depths.selected_data();
  if (!boat || !depth) return;
  std::size_t valid_boat = 0;
  for (std::size_t e = 0; e < boat->valid_data.dim(1); ++e)
    valid_boat += boat->valid_data(boat_layer::composite, e);
  if (valid_boat < 2) return;
  const auto track = transect.boat_vel.compute_boat_track(transect.date_time.ens_duration_sec,
                                                          transect.in_transect_idx);
  if (track.distance_m.size() < 2) return;
  // Track positions are numbered within the transect: if in_transect_idx starts at 2,
  // distance_m[0] goes to x[2]. Ensembles outside the transect keep NaN.
  std::vector<double> x(n, kNaN);
  for (std::size_t i = 0; i < transect.in_transect_idx.size() && i < track.distance_m.size(); ++i)
    x[transect.in_transect_idx[i]] = track.distance_m[i];
  ArrayB valid({cells, n});
  ArrayD u({cells, n}, kNaN), v({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      // The beam layer has already dropped the 3-beam cells, so they cannot serve as sources for
      // their own estimates.
      valid(c, e) = valid_data(water_layer::beam, c, e) && !std::isnan(u_mps(c, e));
      if (valid(c, e)) u(c, e) = u_mps(c, e), v(c, e) = v_mps(c, e);
    }
  ArrayB targets({cells, n}, false);
  for (const auto& [c, e] : three_beam) targets(c, e) = true;
  const auto est = abba_idw_interpolation({&u, &v}, valid, targets, depth->depth_cell_depth_m,
                                          depth->depth_cell_size_m, depth->depth_processed_m, x);
  // Only targets with an entry in the result can be restored; the others stay rejected. Both
  // components share index i, and the cell is taken from the first.
  for (std::size_t i = 0; i < est[0].size(); ++i) {
    const AbbaValue& eu = est[0][i];
    // Relative difference from the estimate: 1.2 against 1.0 gives 0.2 and passes, 1.6 gives 0.6
    // and fails. An estimate of NaN or zero cannot pass the test below.
    const double ru = u_mps(eu.cell, eu.ensemble) / eu.value - 1.0;
    const double rv = v_mps(eu.cell, eu.ensemble) / est[1][i].value - 1.0;
    valid_data(water_layer::beam, eu.cell, eu.ensemble) = std::abs(ru) < 0.5 && std::abs(rv) < 0.5;
  }
  update_composite();
}

// In Auto mode, compares each ensemble's mean speed with a smoothed curve and rejects marked
// ensembles as a whole.
void WaterData::filter_smooth(const TransectData& transect, const std::string& setting) {
  smooth_filter = setting;
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      valid_data(water_layer::smooth, c, e) = cells_above_sl(c, e);
  // Clears the curve and limits of an earlier run, so they stay NaN when the filter is off.
  smooth_speed = smooth_upper_limit = smooth_lower_limit = ArrayD({n}, kNaN);
  if (setting == setting::kAuto && n > 0) {
    std::vector<double> t(n), speed(n);
    double sum = 0.0;
    const ArrayD& dur = transect.date_time.ens_duration_sec;
    for (std::size_t e = 0; e < n; ++e) {
      // A missing duration adds nothing, so the time axis never becomes NaN.
      if (e < dur.size() && !std::isnan(dur[e])) sum += dur[e];
      t[e] = sum;
      double su = 0, sv = 0;
      std::size_t cu = 0, cv = 0;
      for (std::size_t c = 0; c < cells; ++c) {
        if (!std::isnan(u_mps(c, e))) su += u_mps(c, e), ++cu;
        if (!std::isnan(v_mps(c, e))) sv += v_mps(c, e), ++cv;
      }
      // This is the speed of the mean vector, not the mean of the speeds: east components 1 and -1
      // with no north flow give 0. An ensemble without values gets NaN.
      speed[e] = std::hypot(cu ? su / static_cast<double>(cu) : kNaN,
                            cv ? sv / static_cast<double>(cv) : kNaN);
    }
    const BoatData::SpeedSmooth sm = BoatData::smooth_speed_limits(t, speed);
    for (std::size_t e = 0; e < n; ++e) {
      smooth_speed[e] = sm.curve[e];
      smooth_upper_limit[e] = sm.upper[e];
      smooth_lower_limit[e] = sm.lower[e];
      if (sm.marked[e])
        for (std::size_t c = 0; c < cells; ++c) valid_data(water_layer::smooth, c, e) = false;
    }
  }
  update_composite();
}

// Rejects cells whose top edge lies within the given distance below the transducer. Without depth
// data the layer equals the side-lobe cutoff.
void WaterData::filter_excluded(const TransectData& transect, double setting) {
  excluded_dist_m = setting;
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  const DepthData* depth = transect.depths.selected_data();
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      bool ok = cells_above_sl(c, e);
      if (depth && ok) {
        // The draft turns the distance into a depth below the surface. A cell at 0.75 m of size
        // 0.5 m has its top at 0.5 m; with setting 0.25 and draft 0.25 it is rejected, since
        // equality counts. Rounding both sides keeps floating-point noise from deciding such ties.
        const double top = depth->depth_cell_depth_m(c, e) - depth->depth_cell_size_m(c, e) / 2.0;
        ok = !(round3_even(top) <= round3_even(setting + depth->draft_use_m));
      }
      valid_data(water_layer::excluded_distance, c, e) = ok;
    }
  update_composite();
}

// Stores, per ensemble, the spread between the highest and lowest beam means of rssi over the
// cells above the cutoff. The result depends on cells_above_sl and must be recomputed when that
// changes.
void WaterData::compute_snr_rng() {
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  snr_rng = ArrayD({n}, kNaN);
  if (rssi.dim(0) < 4 || rssi.dim(1) != cells) return;
  for (std::size_t e = 0; e < n; ++e) {
    double lo = kNaN, hi = kNaN;
    for (std::size_t b = 0; b < 4; ++b) {
      double s = 0;
      std::size_t k = 0;
      for (std::size_t c = 0; c < cells; ++c)
        if (cells_above_sl(c, e) && !std::isnan(rssi(b, c, e))) s += rssi(b, c, e), ++k;
      // A beam without values is left out; a single remaining beam gives a range of 0, and none
      // gives NaN.
      if (!k) continue;
      const double m = s / static_cast<double>(k);
      lo = std::isnan(lo) ? m : std::min(lo, m);
      hi = std::isnan(hi) ? m : std::max(hi, m);
    }
    snr_rng[e] = hi - lo;
  }
}

void WaterData::filter_snr(const std::string& setting) {
  snr_filter = setting;
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  // Only a size mismatch triggers the computation here; otherwise the stored ranges are used as
  // they are.
  if (setting == setting::kAuto && snr_rng.size() != n) compute_snr_rng();
  for (std::size_t e = 0; e < n; ++e) {
    // A range of exactly 12 passes, and so does NaN, because the comparison is then false.
    const bool bad = setting == setting::kAuto && snr_rng[e] > 12.0;
    for (std::size_t c = 0; c < cells; ++c)
      valid_data(water_layer::snr, c, e) = cells_above_sl(c, e) && !bad;
  }
  update_composite();
}

void WaterData::filter_wt_depth(const TransectData& transect, const std::string& setting) {
  wt_depth_filter = setting;
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  const DepthData* depth = transect.depths.selected_data();
  const bool on = setting == setting::kOn || setting == "true" || setting == "True";
  for (std::size_t e = 0; e < n; ++e) {
    // When the filter is on and no depth source is selected, every ensemble is rejected.
    const bool bad = on && (!depth || std::isnan(depth->depth_processed_m[e]));
    for (std::size_t c = 0; c < cells; ++c)
      valid_data(water_layer::valid_depth, c, e) = cells_above_sl(c, e) && !bad;
  }
  update_composite();
}

// With no setting given, reruns filters from their stored settings; otherwise runs only those that
// have a value in s.
void WaterData::apply_filter(const TransectData& transect, const FilterSettings& s) {
  // No filter reads the composite layer, so it is formed once after the last of them.
  struct Defer {
    WaterData& w;
    explicit Defer(WaterData& wd) : w(wd) { w.composite_deferred_ = true; }
    // As a destructor this also runs on the early return and on an exception, so the deferral
    // cannot stay switched on.
    ~Defer() {
      w.composite_deferred_ = false;
      w.update_composite();
    }
  } defer(*this);
  if (!s.any()) {
    // A stored threshold is passed on only for Manual, since the other modes work out their own.
    filter_diff_vel(d_filter,
                    d_filter == setting::kManual ? d_filter_thresholds.value_mps : std::nullopt);
    filter_vert_vel(w_filter,
                    w_filter == setting::kManual ? w_filter_thresholds.value_mps : std::nullopt);
    filter_smooth(transect, smooth_filter);
    filter_excluded(transect, excluded_dist_m);
    filter_snr(snr_filter);
    filter_beam(beam_filter, transect);
    return;
  }
  if (s.difference)
    filter_diff_vel(*s.difference,
                    *s.difference == setting::kManual ? s.difference_threshold : std::nullopt);
  if (s.vertical)
    filter_vert_vel(*s.vertical,
                    *s.vertical == setting::kManual ? s.vertical_threshold : std::nullopt);
  // filter_smooth acts only on its automatic setting, so "on" is translated first.
  if (s.other) filter_smooth(transect, *s.other == setting::kOn ? "Auto" : *s.other);
  if (s.excluded) filter_excluded(transect, *s.excluded);
  if (s.snr) filter_snr(*s.snr);
  if (s.wt_depth) filter_wt_depth(transect, *s.wt_depth);
  if (s.beam) filter_beam(*s.beam, transect);
}

// A single stored value applies to all ensembles; otherwise ensembles past the end of the array
// get 0.
double WaterData::sl_lag_effect(std::size_t e) const {
  return sl_lag_effect_m.size() == 1  ? sl_lag_effect_m[0]
         : e < sl_lag_effect_m.size() ? sl_lag_effect_m[e]
                                      : 0.0;
}

// Recomputes which cells lie above the side-lobe cutoff for the selected depth source, then
// refreshes what depends on it. Without a selected depth nothing changes.
void WaterData::adjust_side_lobe(const TransectData& transect, bool refilter) {
  const std::size_t cells = cells_above_sl.dim(0), n = cells_above_sl.dim(1);
  const DepthData* depth = transect.depths.selected_data();
  if (!depth) return;
  const double cos_theta = cosd(transect.adcp.beam_angle_deg);
  const double draft = depth->draft_use_m;
  // The cosine applies to the range below the transducer, so the draft is taken off first and
  // added back last. For depth 10, draft 0.5, beam angle 20 degrees and lag effect 0.25: 9.5 x
  // 0.9397 - 0.25 + 0.5 is about 9.18.
  auto cutoff_of = [&](double d, std::size_t e) {
    return (d - draft) * cos_theta - sl_lag_effect(e) + draft;
  };
  // Starting from the bottom-track mask rather than the current one keeps repeated calls from
  // shrinking the result.
  ArrayB above = cells_above_sl_bt;
  if (transect.depths.selected == depth_ref::kVB && transect.depths.vb_depths) {
    const DepthData& vb = *transect.depths.vb_depths;
    for (std::size_t e = 0; e < n; ++e) {
      const double cut = round2(cutoff_of(vb.depth_processed_m[e], e));
      const bool bt_valid = transect.depths.bt_depths && transect.depths.bt_depths->valid_data[e];
      for (std::size_t c = 0; c < cells; ++c) {
        const bool vb_above = round2(depth->depth_cell_depth_m(c, e)) < cut;
        // Without a valid bottom-track depth the starting mask is replaced, so the vertical-beam
        // cutoff decides alone; otherwise a cell must pass both.
        if (!bt_valid) above(c, e) = vb_above;
        above(c, e) = above(c, e) && vb_above;
      }
    }
  }
  for (std::size_t e = 0; e < n; ++e) {
    std::size_t valid_beams = 0;
    for (std::size_t b = 0; b < depth->valid_beams.dim(0); ++b)
      valid_beams += depth->valid_beams(b, e);
    // A NaN depth makes the cutoff NaN and the comparison false, so an ensemble with fewer than
    // four valid beams then loses all its cells. With four, the mask is left unchanged.
    const double cut = cutoff_of(depth->depth_processed_m[e], e);
    for (std::size_t c = 0; c < cells; ++c) {
      const bool from_processed = depth->depth_cell_depth_m(c, e) < cut;
      if (valid_beams == 0)
        above(c, e) = from_processed;  // interpolated depth
      else if (valid_beams < 4)  // fewer than four beams (any single-beam source): both cutoffs
        above(c, e) = above(c, e) && from_processed;
    }
  }
  cells_above_sl = above;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      valid_data(water_layer::original, c, e) = cells_above_sl(c, e) && !std::isnan(u_mps(c, e));
  update_composite();
  // Must come after the new mask and before the filters, because filter_snr reuses stored ranges
  // of matching size.
  compute_snr_rng();
  // The filter layers start from cells_above_sl, so without this step they still reflect the
  // previous cutoff.
  if (refilter) apply_filter(transect);
}

}  // namespace vadora
