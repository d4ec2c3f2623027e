/*
 * Turns the cross products or velocities of one transect into profiles relative to each ensemble's
 * own mean, at relative depth, and condenses them into medians and quartiles by depth layer.
 * populate_data does the normalising, picks the ensembles to keep, stores the matrices and the
 * settings, and only then calls compute_stats, which works from those members alone.
 * create_composite joins matrices that are already normalised and runs the same statistics on
 * them, so each transect has to go through populate_data first. weighted_quantile serves the
 * layers when the data are discharges and weighting is on.
 */
#include "discharge/NormData.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"

namespace vadora {

namespace {

bool is_q(const std::string& data_type) { return data_type == "q" || data_type == "Q"; }

}  // namespace

// Values 1 and 3 with weights 1 and 3 sit at positions 0.125 and 0.625, so the median is 1 + 2 *
// 0.375 / 0.5 = 2.5, nearer the heavier value. The values must be free of NaN, which would break
// the ordering the sort relies on; compute_stats filters them out beforehand. Empty input gives
// NaN for each quantile.
std::vector<double> NormData::weighted_quantile(const std::vector<double>& values,
                                                const std::vector<double>& quantiles,
                                                const std::vector<double>& weights) {
  const std::size_t n = values.size();
  std::vector<double> out(quantiles.size(), kNaN);
  if (n == 0) return out;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> v(n), position(n);
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) total += weights[order[i]];
  double cum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = weights[order[i]];
    cum += w;
    v[i] = values[order[i]];
    position[i] = (cum - 0.5 * w) / total;
  }
  for (std::size_t k = 0; k < quantiles.size(); ++k)
    out[k] = interp1(position, v, quantiles[k], /*hold_ends=*/true);
  return out;
}

// Results are held by position in in_transect_idx, while the transect's own arrays are read by
// ensemble number e; i and e must not be mixed. The order matters: sign of the whole transect,
// then ensemble means, then the subsection, then the sign of single ensembles.
void NormData::populate_data(const TransectData& t, const std::string& data_type_in,
                             double threshold, std::array<double, 2> extent, bool weighted,
                             bool from_left, bool q_subsection) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = t.w_vel.n_cells();
  const DepthData* depth = t.depths.selected_data();
  const BoatData* boat = t.boat_vel.selected_data();
  const ArrayD& dur = t.date_time.ens_duration_sec;

  // unit holds the cross product (data type "q") until it is normalised in place below.
  ArrayD unit({cells, m}, kNaN), norm_depth({cells, m}, kNaN);
  std::vector<double> q_ens(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    const double bu = boat ? per_ensemble(boat->u_processed_mps, e) : kNaN;
    const double bv = boat ? per_ensemble(boat->v_processed_mps, e) : kNaN;
    const double d_ens = depth ? depth->depth_processed_m[e] : kNaN;
    const double dt = per_ensemble(dur, e);
    for (std::size_t c = 0; c < cells; ++c) {
      const bool valid = t.w_vel.valid_data(water_layer::composite, c, e);
      const double wu = valid ? t.w_vel.u_processed_mps(c, e) : kNaN;
      const double wv = valid ? t.w_vel.v_processed_mps(c, e) : kNaN;
      // Cross product without the start-edge sign: the sign is normalised below.
      const double x = wu * bv - wv * bu;
      const double size = depth ? depth->depth_cell_size_m(c, e) : kNaN;
      const double q = x * size * dt;
      if (!std::isnan(q)) q_ens[i] += q;
      // The cell size enters the discharge sum but not the unit value. An ensemble without a
      // duration loses its unit values too, since it adds nothing to q_ens.
      unit(c, i) = std::isnan(dt) ? kNaN : x;
      const double cd =
          depth && t.w_vel.cells_above_sl(c, e) ? depth->depth_cell_depth_m(c, e) : kNaN;
      // A cell outside cells_above_sl has no depth here, and compute_stats leaves out points whose
      // depth is NaN.
      const double nd = cd / d_ens;
      norm_depth(c, i) = nd < 0.0 ? kNaN : nd;
    }
  }

  // Each ensemble weighs its share of the absolute discharge; every cell carries that weight.
  double abs_total = 0.0;
  // Ensemble discharges of 6 and -2 give weights 0.75 and 0.25. When the total is zero the weights
  // stay at 1, which avoids a division by zero and treats the ensembles alike.
  for (double q : q_ens) abs_total += std::abs(q);
  std::vector<double> w(m, 1.0);
  if (abs_total > 0.0)
    for (std::size_t i = 0; i < m; ++i) w[i] = std::abs(q_ens[i]) / abs_total;

  if (!is_q(data_type_in)) {
    // Velocity along the ensemble's mean flow direction; the velocity profile is not weighted.
    weighted = false;
    // This overwrites the cross products in unit; q_ens keeps the discharges, so a subsection by
    // discharge still works for velocity data.
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t e = idx[i];
      const auto [mean_u, mean_v] = t.w_vel.mean_valid_velocity(e);
      const double dir = std::atan2(mean_v, mean_u);
      for (std::size_t c = 0; c < cells; ++c) {
        const bool valid = t.w_vel.valid_data(water_layer::composite, c, e);
        const double u = valid ? t.w_vel.u_processed_mps(c, e) : kNaN;
        const double v = valid ? t.w_vel.v_processed_mps(c, e) : kNaN;
        unit(c, i) = u * std::cos(dir) + v * std::sin(dir);
      }
    }
  }

  // Downstream positive, whatever the direction of travel.
  double unit_sum = 0.0;
  for (double v : unit)
    if (!std::isnan(v)) unit_sum += v;
  // Only unit is turned round. q_ens keeps its sign, and the subsection below handles a negative
  // total by itself.
  if (unit_sum < 0.0)
    for (double& v : unit) v = -v;

  // Each ensemble relative to its own mean (in place: unit becomes the normalised unit).
  std::vector<double> unit_ens_sum(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    double s = 0.0;
    std::size_t k = 0;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(unit(c, i))) s += unit(c, i), ++k;
    unit_ens_sum[i] = s;
    // Dividing by the absolute mean preserves the sign of the values: -1 and -3 become -0.5 and
    // -1.5. An ensemble without values gets a NaN mean and stays NaN.
    const double mean = k ? std::abs(s / static_cast<double>(k)) : kNaN;
    for (std::size_t c = 0; c < cells; ++c) unit(c, i) /= mean;
  }
  ArrayD& norm_unit = unit;

  // Subsection by cumulative discharge (or unit value), counted from the left bank.
  std::vector<std::size_t> keep(m);
  std::iota(keep.begin(), keep.end(), std::size_t{0});
  // The full range needs its own path because the limits are strict: the last ensemble's
  // cumulative value equals the total and would be dropped at 100 percent.
  if (extent[0] != 0.0 || extent[1] != 100.0) {
    std::vector<double> cum(m, 0.0);
    // A transect that started on the right bank is accumulated from its last ensemble to its
    // first. The sums are stored by ensemble position, so the kept ensembles stay in their
    // recorded order.
    const bool reverse = q_subsection && t.start_edge == bank::kRight && from_left;
    double run = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t i = reverse ? m - 1 - k : k;
      const double v = q_subsection ? q_ens[i] : unit_ens_sum[i];
      if (!std::isnan(v)) run += v;
      cum[i] = run;
    }
    double total = run;
    // Both the total and the running sums change sign, otherwise no value could lie between the
    // limits. Sums of -2, -5 and -10 become 2, 5 and 10; an extent of 20 to 80 percent then keeps
    // only the 5, as 2 lies on the limit.
    if (total < 0.0) {
      total = -total;
      for (double& c : cum) c = -c;
    }
    keep.clear();
    for (std::size_t i = 0; i < m; ++i)
      if (cum[i] > total * extent[0] / 100.0 && cum[i] < total * extent[1] / 100.0)
        keep.push_back(i);
  }
  const std::size_t kept = keep.size();
  // An ensemble whose values all point upstream is turned round (a profile of one sign).
  for (std::size_t i : keep) {
    bool any = false, all_negative = true;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(norm_unit(c, i))) {
        any = true;
        all_negative = all_negative && norm_unit(c, i) < 0.0;
      }
    if (any && all_negative)
      for (std::size_t c = 0; c < cells; ++c) norm_unit(c, i) = -norm_unit(c, i);
  }
  // The weights remain shares of the whole transect's discharge, even when only a subsection is
  // kept.
  weights = ArrayD({cells, kept});
  for (std::size_t k = 0; k < kept; ++k)
    for (std::size_t c = 0; c < cells; ++c) weights(c, k) = w[keep[k]];
  if (kept == m) {
    unit_normalized = std::move(norm_unit);
    cell_depth_normalized = std::move(norm_depth);
  } else {
    unit_normalized = ArrayD({cells, kept});
    cell_depth_normalized = ArrayD({cells, kept});
    for (std::size_t k = 0; k < kept; ++k)
      for (std::size_t c = 0; c < cells; ++c) {
        unit_normalized(c, k) = norm_unit(c, keep[k]);
        cell_depth_normalized(c, k) = norm_depth(c, keep[k]);
      }
  }

  file_name = t.file_name;
  data_extent = extent;
  data_type = data_type_in;
  use_weighted = weighted;
  use_q = q_subsection;
  sub_from_left = from_left;
  // This call comes last because it reads the matrices, weights, data_type and use_weighted set
  // above.
  compute_stats(threshold);
}

// Refills the layer vectors from the stored matrices, so it can be run again with another
// threshold without normalising anew.
void NormData::compute_stats(double threshold) {
  unit_normalized_med.assign(kLayers, kNaN);
  unit_normalized_no.assign(kLayers, kNaN);
  unit_normalized_z.assign(kLayers, kNaN);
  unit_normalized_25.assign(kLayers, kNaN);
  unit_normalized_75.assign(kLayers, kNaN);
  valid_data.clear();
  const bool weighted = use_weighted && is_q(data_type);
  // Points of each layer, (0.05 i, 0.05 (i + 1)] of the depth.
  std::array<std::vector<std::size_t>, kLayers> layer;
  for (std::size_t k = 0; k < unit_normalized.size(); ++k) {
    const double d = cell_depth_normalized[k];
    // Points at or above the surface, or deeper than the ensemble's depth, belong to no layer; the
    // negated comparison also rejects a NaN depth.
    if (std::isnan(unit_normalized[k]) || !(d > 0.0) || d > 0.05 * kLayers) continue;
    // Layer i holds (0.05 i, 0.05 (i + 1)]; the estimate from the division is checked against
    // those bounds as written, so a point on a boundary lands where the comparison puts it.
    auto i = static_cast<std::size_t>(std::ceil(d / 0.05)) - 1;
    if (i > 0 && !(d > 0.05 * static_cast<double>(i))) --i;
    if (i + 1 < kLayers && !(d <= 0.05 * static_cast<double>(i + 1))) ++i;
    if (i < kLayers) layer[i].push_back(k);
  }
  std::vector<double> counts;
  for (std::size_t i = 0; i < kLayers; ++i) {
    const std::vector<std::size_t>& pts = layer[i];
    if (pts.empty()) continue;
    std::vector<double> v, w;
    double depth_sum = 0.0;
    for (std::size_t k : pts) {
      v.push_back(unit_normalized[k]);
      w.push_back(weights.empty() ? 1.0 : weights[k]);
      depth_sum += cell_depth_normalized[k];
    }
    if (weighted) {
      const std::vector<double> q = weighted_quantile(v, {0.25, 0.5, 0.75}, w);
      unit_normalized_25[i] = q[0];
      unit_normalized_med[i] = q[1];
      unit_normalized_75[i] = q[2];
    } else {
      sort_values(v);
      unit_normalized_25[i] = quantile_sorted(v, 0.25);
      unit_normalized_med[i] = quantile_sorted(v, 0.5);
      unit_normalized_75[i] = quantile_sorted(v, 0.75);
    }
    unit_normalized_no[i] = static_cast<double>(pts.size());
    // The mean depth of the layer's points is turned into a relative height above the bed, unlike
    // cell_depth_normalized, which counts from the surface.
    unit_normalized_z[i] = 1.0 - depth_sum / static_cast<double>(pts.size());
    counts.push_back(unit_normalized_no[i]);
  }
  // Counts of 10, 40 and 50 with a threshold of 20 give a cutoff of 8, and all three layers pass.
  // An empty layer has a NaN count, which fails the comparison.
  const double cutoff = nanmedian(counts) * threshold / 100.0;
  for (std::size_t i = 0; i < kLayers; ++i)
    if (unit_normalized_no[i] > cutoff) valid_data.push_back(i);
}

// The two lists are matched by index. An unchecked transect still takes up its columns, filled
// with NaN, so column positions do not depend on what is checked; transects with fewer cells are
// padded with NaN below.
void NormData::create_composite(const std::vector<TransectData>& transects,
                                const std::vector<NormData>& norm, double threshold) {
  std::size_t cells = 0, total = 0;
  for (const NormData& n : norm) {
    cells = std::max(cells, n.unit_normalized.dim(0));
    total += n.unit_normalized.dim(1);
  }
  unit_normalized = ArrayD({cells, total}, kNaN);
  cell_depth_normalized = ArrayD({cells, total}, kNaN);
  weights = ArrayD({cells, total}, kNaN);
  std::size_t col = 0;
  const NormData* last_checked = nullptr;
  for (std::size_t t = 0; t < norm.size(); ++t) {
    const NormData& n = norm[t];
    const std::size_t rows = n.unit_normalized.dim(0), m = n.unit_normalized.dim(1);
    if (t < transects.size() && transects[t].checked) {
      last_checked = &n;
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t c = 0; c < rows; ++c) {
          unit_normalized(c, col + i) = n.unit_normalized(c, i);
          cell_depth_normalized(c, col + i) = n.cell_depth_normalized(c, i);
          weights(c, col + i) = n.weights(c, i);
        }
    }
    col += m;
  }
  // The composite takes its settings from the last checked transect, before the statistics that
  // depend on them. With none checked, the previous settings stay.
  if (last_checked) {
    data_extent = last_checked->data_extent;
    data_type = last_checked->data_type;
    use_weighted = last_checked->use_weighted;
  }
  file_name = "Measurement";
  compute_stats(threshold);
}

}  // namespace vadora
