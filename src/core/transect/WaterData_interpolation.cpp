// Water-track interpolation: invalid cells get estimates in the processed velocities.

#include <cmath>
#include <limits>

#include "numeric/abba_2d_interpolation.h"
#include "numeric/common_functions.h"
#include "numeric/delaunay_linear.h"
#include "settings/vocabulary.h"
#include "transect/BoatData.h"
#include "transect/TransectData.h"
#include "transect/WaterData.h"

namespace vadora {

// Fills the processed velocities with the valid measurements plus estimates from neighbouring
// cells. When no estimate is possible or needed, the valid cells alone are copied. It sets both
// processed arrays from scratch, so nothing has to be prepared in them.
void WaterData::interpolate_abba(const TransectData& transect, AbbaSearch search) {
  const std::size_t cells = u_mps.dim(0), n = u_mps.dim(1);
  u_processed_mps = ArrayD({cells, n}, kNaN);
  v_processed_mps = ArrayD({cells, n}, kNaN);
  ArrayD u({cells, n}, kNaN), v({cells, n}, kNaN);
  ArrayB valid({cells, n}, false), targets({cells, n}, false);
  bool any_invalid = false;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      valid(c, e) = valid_data(water_layer::composite, c, e);
      if (valid(c, e)) u(c, e) = u_mps(c, e), v(c, e) = v_mps(c, e);
      any_invalid = any_invalid || !valid(c, e);
      // Estimates are requested where the excluded-distance layer passes, which leaves out cells
      // below the side-lobe cutoff and those too near the transducer.
      targets(c, e) = valid_data(water_layer::excluded_distance, c, e);
    }
  // Only the ensembles between the edges carry processed velocities.
  auto copy_in_transect = [&] {
    for (std::size_t e : transect.in_transect_idx)
      for (std::size_t c = 0; c < cells && e < n; ++c)
        u_processed_mps(c, e) = u(c, e), v_processed_mps(c, e) = v(c, e);
  };
  const BoatData* boat = transect.boat_vel.selected_data();
  const DepthData* depth = transect.depths.selected_data();
  std::size_t valid_boat = 0;
  if (boat)
    for (std::size_t e = 0; e < boat->valid_data.dim(1); ++e)
      valid_boat += boat->valid_data(boat_layer::composite, e);
  // Estimating needs a gap to fill, a depth source and at least two valid boat velocities to give
  // a track.
  if (!any_invalid || !boat || valid_boat < 2 || !depth) {
    copy_in_transect();
    return;
  }
  const auto track = transect.boat_vel.compute_boat_track(transect.date_time.ens_duration_sec,
                                                          transect.in_transect_idx);
  if (track.distance_m.size() < 2) {
    copy_in_transect();
    return;
  }
  // Track distance is unknown before the first and after the last valid boat velocity.
  std::vector<double> x(n, kNaN);
  // The positions are within in_transect_idx, as distance_m is. If the transect is ensembles 10 to
  // 14 and boat velocities are missing at 10 and 14, x is set for 11 to 13; a gap between them
  // still gets its distance.
  std::ptrdiff_t first = -1, last = -1;
  for (std::size_t i = 0; i < transect.in_transect_idx.size(); ++i) {
    const std::size_t e = transect.in_transect_idx[i];
    if (e < boat->u_processed_mps.size() && !std::isnan(boat->u_processed_mps[e])) {
      if (first < 0) first = static_cast<std::ptrdiff_t>(i);
      last = static_cast<std::ptrdiff_t>(i);
    }
  }
  // With no boat velocity first stays -1, the loop does not run and x remains NaN throughout.
  for (std::ptrdiff_t i = first; i >= 0 && i <= last; ++i)
    x[transect.in_transect_idx[static_cast<std::size_t>(i)]] =
        track.distance_m[static_cast<std::size_t>(i)];
  const auto est =
      abba_idw_interpolation({&u, &v}, valid, targets, depth->depth_cell_depth_m,
                             depth->depth_cell_size_m, depth->depth_processed_m, x, true, search);
  // Estimates go into the working copies, and copy_in_transect then drops those outside the
  // transect.
  for (std::size_t i = 0; i < est[0].size(); ++i) {
    u(est[0][i].cell, est[0][i].ensemble) = est[0][i].value;
    v(est[1][i].cell, est[1][i].ensemble) = est[1][i].value;
  }
  copy_in_transect();
}

// Expects the processed arrays to hold the valid velocities already, as apply_interpolation
// arranges, and both reads and fills them.
void WaterData::interpolate_cells_trdi(const TransectData& transect) {
  // Cells between the first and last valid cell of a profile are filled from a power-law fit of
  // the profile (or linearly in depth for a no-slip bottom).
  const std::size_t cells = u_mps.dim(0), n = u_mps.dim(1);
  const DepthData* depth = transect.depths.selected_data();
  if (!depth) return;
  const double b = transect.extrap.exponent;
  const bool no_slip = transect.extrap.bot_method == extrap_method::kNoSlip;
  for (std::size_t e = 0; e < n; ++e) {
    std::ptrdiff_t first = -1, last = -1;
    // Just the gaps inside the profile are filled: with valid cells 1, 2 and 5, cells 3 and 4 get
    // values while cell 0 and cell 6 do not.
    for (std::size_t c = 0; c < cells; ++c)
      if (valid_data(water_layer::composite, c, e)) {
        if (first < 0) first = static_cast<std::ptrdiff_t>(c);
        last = static_cast<std::ptrdiff_t>(c);
      }
    if (first < 0) continue;
    const double d = depth->depth_processed_m[e];
    // Each component gets its own fit, since the two can have different profiles.
    for (ArrayD* comp : {&u_processed_mps, &v_processed_mps}) {
      ArrayD& vel = *comp;
      if (no_slip) {
        std::vector<double> zs, vs;
        for (std::size_t c = 0; c < cells; ++c)
          if (valid_data(water_layer::composite, c, e) && !std::isnan(vel(c, e)))
            zs.push_back(depth->depth_cell_depth_m(c, e)), vs.push_back(vel(c, e));
        for (std::size_t c = static_cast<std::size_t>(first) + 1;
             c < static_cast<std::size_t>(last); ++c) {
          if (valid_data(water_layer::composite, c, e)) continue;
          vel(c, e) = interp1(zs, vs, depth->depth_cell_depth_m(c, e));
        }
      } else {
        // The fit is v = coef * z^b with z the height above the bed. Summing v * h over the cells
        // and setting it equal to the integral of the power law over the same cells gives coef.
        // With b = 1, one cell at z = 1 with h = 0.5 and v = 0.8 gives num = 0.4, den = 1.5625 -
        // 0.5625 = 1 and coef = 0.8, so a gap at z = 0.5 gets 0.4.
        double num = 0.0, den = 0.0;
        for (std::size_t c = 0; c < cells; ++c) {
          if (!valid_data(water_layer::composite, c, e) || std::isnan(vel(c, e))) continue;
          const double z = d - depth->depth_cell_depth_m(c, e), h = depth->depth_cell_size_m(c, e);
          const double lower = z - h / 2.0;
          // The negated form also skips a NaN edge. A negative height raised to a fractional power
          // would be NaN and spoil both sums.
          if (!(lower >= 0.0)) continue;  // a lower edge below the bed counts as missing
          num += vel(c, e) * h;
          den += std::pow(z + h / 2.0, b + 1.0) - std::pow(lower, b + 1.0);
        }
        // If no cell was usable this is 0 / 0, and the gaps become NaN.
        const double coef = (b + 1.0) * num / den;
        for (std::size_t c = static_cast<std::size_t>(first) + 1;
             c < static_cast<std::size_t>(last); ++c) {
          if (valid_data(water_layer::composite, c, e)) continue;
          const double z = d - depth->depth_cell_depth_m(c, e);
          vel(c, e) = coef * std::pow(z, b);
        }
      }
    }
  }
}

// Decides which cells interpolate_linear may show. An ensemble with valid cells contributes
// exactly those; one without any is filled down to a depth taken from its nearest valid
// neighbours. Both are then limited by the excluded-distance layer.
ArrayB WaterData::estimate_processed_valid_cells(const TransectData& transect) const {
  const std::size_t cells = u_mps.dim(0), n = u_mps.dim(1);
  const DepthData* depth = transect.depths.selected_data();
  ArrayB out({cells, n}, false);
  std::vector<double> deepest(n, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      if (valid_data(water_layer::composite, c, e)) {
        out(c, e) = true;
        // Overwritten at each valid cell, so the highest valid cell index decides.
        if (depth) deepest[e] = depth->depth_cell_depth_m(c, e);
      }
  // The depth reached by the nearest valid ensemble on each side, 0 where there is none. Each
  // entry is stored before last is updated, so an ensemble does not see its own depth.
  std::vector<double> before(n, 0.0), after(n, 0.0);
  double last = 0.0;
  for (std::size_t e = 0; e < n; ++e) {
    before[e] = last;
    if (!std::isnan(deepest[e])) last = deepest[e];
  }
  last = 0.0;
  // The test comes before the decrement, which lets an unsigned index run down to 0 and stop.
  for (std::size_t e = n; e-- > 0;) {
    after[e] = last;
    if (!std::isnan(deepest[e])) last = deepest[e];
  }
  for (std::size_t e = 0; e < n; ++e) {
    if (!std::isnan(deepest[e]) || !depth) continue;
    // The deeper neighbour counts: with 2.1 before and 3.4 after, cells centred above 3.4 are
    // filled and one at exactly 3.4 is not.
    const double limit = std::max(before[e], after[e]);
    for (std::size_t c = 0; c < cells; ++c) out(c, e) = depth->depth_cell_depth_m(c, e) < limit;
  }
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      out(c, e) = out(c, e) && valid_data(water_layer::excluded_distance, c, e);
  return out;
}

// Interpolates linearly over a triangulation of the valid cells. If the data does not suffice it
// returns early and leaves the processed velocities as they were.
void WaterData::interpolate_linear(const TransectData& transect, bool ensemble_method) {
  const std::size_t cells = u_mps.dim(0), n = u_mps.dim(1);
  const BoatData* boat = transect.boat_vel.selected_data();
  const DepthData* depth = transect.depths.selected_data();
  if (!boat || !depth) return;
  std::size_t valid_boat = 0, valid_ens = 0;
  for (std::size_t e = 0; e < boat->valid_data.dim(1); ++e)
    valid_boat += boat->valid_data(boat_layer::composite, e);
  for (std::size_t e = 0; e < n; ++e) {
    bool any = false;
    for (std::size_t c = 0; c < cells && !any; ++c) any = valid_data(water_layer::composite, c, e);
    valid_ens += any;
  }
  // Filling whole ensembles needs valid ones to work between, hence two of them. The cell method
  // asks only for a valid boat velocity.
  if (valid_boat < 1 || (ensemble_method && valid_ens < 2)) return;
  // Abscissa: distance along the boat track; ordinate: height above the bed as a fraction of depth.
  std::vector<double> x(n);
  // The distance runs over all ensembles, not just those in the transect. A step without boat
  // velocity or duration adds nothing, so that ensemble shares the position of the one before it.
  double run = 0.0;
  const ArrayD& dur = transect.date_time.ens_duration_sec;
  for (std::size_t e = 0; e < n; ++e) {
    const double step = std::hypot(boat->u_processed_mps[e], boat->v_processed_mps[e]) *
                        (e < dur.size() ? dur[e] : kNaN);
    if (!std::isnan(step)) run += step;
    x[e] = run;
  }
  // The fraction is 1 at the surface and 0 at the bed: a cell at depth 1 in water 4 deep gets
  // 0.75. Scaling by depth relates cells at the same relative height where the bed changes.
  auto z_of = [&](std::size_t c, std::size_t e) {
    const double d = depth->depth_processed_m[e];
    return (d - depth->depth_cell_depth_m(c, e)) / d;
  };
  std::vector<double> px, pz, pu, pv, qx, qz;
  // Every cell is a query point, while a data point also needs a valid composite and a known
  // depth. Queries are appended ensemble by ensemble, an order the index below relies on.
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      qx.push_back(x[e]);
      qz.push_back(z_of(c, e));
      if (valid_data(water_layer::composite, c, e) && !std::isnan(qz.back())) {
        px.push_back(x[e]);
        pz.push_back(qz.back());
        pu.push_back(u_mps(c, e));
        pv.push_back(v_mps(c, e));
      }
    }
  // Both components share the same points, so one triangulation serves for both.
  const DelaunayLinear tri(px, pz);
  const std::vector<double> iu = tri.interpolate(pu, qx, qz), iv = tri.interpolate(pv, qx, qz);
  const ArrayB fill = estimate_processed_valid_cells(transect);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      // Matches the order of the queries: with 20 cells, cell 3 of ensemble 2 is query 43.
      const std::size_t q = e * cells + c;
      u_processed_mps(c, e) = fill(c, e) ? iu[q] : kNaN;
      v_processed_mps(c, e) = fill(c, e) ? iv[q] : kNaN;
    }
}

// Resets the processed velocities to the valid measurements, fills ensembles without a valid cell,
// then deals with gaps inside the others. The order matters, because the cell step starts from
// what the ensemble step left.
void WaterData::apply_interpolation(const TransectData& transect, const std::string& ens_interp,
                                    const std::string& cells_interp) {
  const std::size_t cells = u_mps.dim(0), n = u_mps.dim(1);
  u_processed_mps = ArrayD({cells, n}, kNaN);
  v_processed_mps = ArrayD({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      if (valid_data(water_layer::composite, c, e))
        u_processed_mps(c, e) = u_mps(c, e), v_processed_mps(c, e) = v_mps(c, e);
  // A "none" argument leaves the stored method in force; it does not switch interpolation off.
  if (ens_interp != interp::kNone)
    interpolate_ens = ens_interp == interp::kHold ? "HoldLast" : ens_interp;
  if (cells_interp != interp::kNone) interpolate_cells = cells_interp;
  // This method fills ensembles and cells together, so choosing it for either sets it for both.
  if (interpolate_ens == interp::kAbba || interpolate_cells == interp::kAbba) {
    interpolate_ens = interpolate_cells = "abba";
    interpolate_abba(transect);
    return;
  }

  std::vector<bool> ens_valid(n, false);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells && !ens_valid[e]; ++c)
      ens_valid[e] = valid_data(water_layer::composite, c, e);
  // It copies processed values, not measured ones, so a profile is handed on from one invalid
  // ensemble to the next.
  auto copy_profile = [&](std::size_t to, std::size_t from) {
    for (std::size_t c = 0; c < cells; ++c) {
      u_processed_mps(c, to) = u_processed_mps(c, from);
      v_processed_mps(c, to) = v_processed_mps(c, from);
    }
  };
  if (interpolate_ens == interp::kExpandedT) {
    // Runs backwards from the last but one, so a valid ensemble 5 fills 4, which then fills 3.
    // Invalid ensembles at the end have nothing to take and stay NaN.
    for (std::size_t e = n - 1; e-- > 0;)
      if (!ens_valid[e]) copy_profile(e, e + 1);
  } else if (interpolate_ens == interp::kLinear) {
    interpolate_linear(transect, true);
  } else if (interpolate_ens == interp::kHoldLast || interpolate_ens == interp::kHold9) {
    const std::size_t limit = interpolate_ens == interp::kHold9 ? 10 : n;  // up to 10 ensembles
    std::size_t run = 0;
    // Starts at 1 because ensemble 0 has no predecessor. Invalid ensembles before the first valid
    // one copy NaN.
    for (std::size_t e = 1; e < n; ++e) {
      if (ens_valid[e]) {
        run = 0;
        continue;
      }
      // With a limit of 10 and ensemble 3 the last valid one, 4 to 13 take its profile and 14
      // onwards stay NaN until the next valid ensemble resets the run.
      if (++run <= limit) copy_profile(e, e - 1);
    }
  }

  if (interpolate_cells == interp::kNone) {
    // Valid ensembles show only their valid cells; ensembles without a valid cell keep what the
    // ensemble method gave them.
    for (std::size_t e = 0; e < n; ++e)
      if (ens_valid[e])
        for (std::size_t c = 0; c < cells; ++c)
          if (!valid_data(water_layer::composite, c, e))
            u_processed_mps(c, e) = v_processed_mps(c, e) = kNaN;
  } else if (interpolate_cells == interp::kTRDI) {
    interpolate_cells_trdi(transect);
  } else if (interpolate_cells == interp::kLinear) {
    interpolate_linear(transect, false);
  }
}

}  // namespace vadora
