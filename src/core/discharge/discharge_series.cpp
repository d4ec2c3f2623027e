/*
 * Turns a transect's computed discharges and velocities into per-ensemble series. One function
 * accumulates discharge from bank to bank; the other averages the cells of the requested
 * ensembles, in the order given. They share no state, and NaN layers or cells are skipped so that
 * one gap does not spoil the series.
 */
#include "discharge/discharge_series.h"

#include <cmath>
#include <numbers>

#include "discharge/QComp.h"
#include "settings/vocabulary.h"
#include "transect/DepthData.h"
#include "transect/WaterData.h"

namespace vadora {

std::vector<double> cumulative_discharge(const QComp& q, const std::string& start_edge,
                                         std::size_t n) {
  const bool right_first = start_edge == bank::kRight;
  const double start = right_first ? q.right : q.left, end = right_first ? q.left : q.right;
  std::vector<double> out;
  out.reserve(n);
  double sum = start;
  for (std::size_t k = 0; k < n; ++k) {
    for (const ArrayD* a : {&q.top_ens, &q.middle_ens, &q.bottom_ens})
      if (k < a->size() && !std::isnan((*a)[k])) sum += (*a)[k];
    // The far edge goes into the last output only, not into the sum: start edge 2, ensembles 3 and
    // 4, end edge 1 give 5, 10.
    out.push_back(sum + (k + 1 == n ? end : 0.0));
  }
  return out;
}

std::vector<double> depth_weighted_speed(const WaterData& w, const DepthData* d,
                                         const std::vector<std::size_t>& ensembles,
                                         std::optional<double> projection_deg) {
  const double rad = projection_deg.value_or(0.0) * std::numbers::pi / 180.0;
  // Depths whose cell array differs in size from the velocities make every weight NaN, so the
  // results are NaN, not unweighted means.
  const bool sizes = d && d->depth_cell_size_m.size() == w.u_processed_mps.size();
  std::vector<double> out;
  out.reserve(ensembles.size());
  for (std::size_t e : ensembles) {
    double s = 0, size = 0;
    for (std::size_t c = 0; c < w.n_cells() && e < w.n_ensembles(); ++c) {
      const double u = w.u_processed_mps(c, e), v = w.v_processed_mps(c, e);
      const double val = projection_deg ? u * std::sin(rad) + v * std::cos(rad) : std::hypot(u, v);
      const double dz = sizes ? d->depth_cell_size_m(c, e) : d ? kNaN : 1.0;
      if (std::isnan(val) || std::isnan(dz)) continue;
      s += val * dz;
      size += dz;
    }
    out.push_back(size > 0 ? s / size : kNaN);
  }
  return out;
}

}  // namespace vadora
