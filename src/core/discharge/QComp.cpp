/*
 * Turns a transect's water and boat velocities into discharge: the cross product of the two,
 * summed over the measured cells, plus an extrapolated top and bottom, the two edges and a
 * moving-bed correction. `prepare` does the part that no extrapolation law touches, so one
 * `Prepared` can serve several laws; `populate_data` adds the rest. The order there matters: the
 * top fit hands its coefficients to the bottom, ensembles without cells are filled once both are
 * known, and the correction needs the finished sums. Cross products are indexed by ensemble of the
 * record, while the per-ensemble results and `dt` are indexed by position in `in_transect_idx`.
 * NaN means "no value" until a sum skips it.
 */
#include "discharge/QComp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "discharge/MovingBedTests.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"
#include "transect/track_sums.h"

namespace vadora {

namespace {

// Skips NaN, so an array without a single number sums to 0, not NaN; a transect with no usable
// ensemble therefore gets a part of 0.
double nansum(const ArrayD& a) {
  double s = 0.0;
  for (double v : a)
    if (!std::isnan(v)) s += v;
  return s;
}

// Boat velocity of the selected reference, or NaN of the bottom-track length when it is absent.
std::pair<ArrayD, ArrayD> boat_velocity(const TransectData& t) {
  const BoatData* b = t.boat_vel.selected_data();
  // Both components are copied out, so the caller may keep them independently of the transect.
  if (b) return {b->u_processed_mps, b->v_processed_mps};
  const std::size_t n = t.w_vel.n_ensembles();
  return {ArrayD({n}, kNaN), ArrayD({n}, kNaN)};
}

}  // namespace

// The start bank sets the sign, so that the same flow counts the same whichever way the boat
// crosses. With water (1, 0) and boat (0, 0.5), a start on the right bank gives 1 x 0.5 = 0.5;
// from the left the boat moves (0, -0.5), and -0.5 times `dir` = -1 is 0.5 again.
ArrayD QComp::cross_product(const ArrayD& wx, const ArrayD& wy, const ArrayD& bx, const ArrayD& by,
                            const std::string& start_edge) {
  const std::size_t cells = wx.dim(0), n = wx.dim(1);
  const double dir = start_edge == bank::kRight ? 1.0 : -1.0;
  ArrayD out({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    // A boat array shorter than the water data counts as NaN beyond its end, which makes those
    // ensembles invalid instead of reading past the array.
    const double ubx = e < bx.size() ? bx[e] : kNaN, uby = e < by.size() ? by[e] : kNaN;
    for (std::size_t c = 0; c < cells; ++c) out(c, e) = (wx(c, e) * uby - wy(c, e) * ubx) * dir;
  }
  return out;
}

// Cells that are not above the side-lobe cutoff stay NaN. They thus drop out of the middle
// discharge, and the depth they cover falls to the bottom extrapolation, which starts at the
// lowest cell that has a value.
ArrayD QComp::cross_product(const TransectData& t) {
  const std::size_t cells = t.w_vel.n_cells(), n = t.w_vel.n_ensembles();
  ArrayD wx({cells, n}, kNaN), wy({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      if (t.w_vel.cells_above_sl(c, e)) {
        wx(c, e) = t.w_vel.u_processed_mps(c, e);
        wy(c, e) = t.w_vel.v_processed_mps(c, e);
      }
  const auto [bx, by] = boat_velocity(t);
  return cross_product(wx, wy, bx, by, t.start_edge);
}

// Finds the coefficient a of a z^b whose integral over the cells equals the sum of x times cell
// size; `z` is the height of each cell's centre above the bed. With b = 1 and one cell x = 2, z =
// 1, size = 1: num = 2, den = 1.5^2 - 0.5^2 = 2, so a = 2 x 2 / 2 = 2, and the law gives 2 at z =
// 1. Without cells it is 0 / 0, NaN, which marks the profile as having no fit.
double QComp::power_coefficient(const std::vector<double>& x, const std::vector<double>& z,
                                const std::vector<double>& size, double b) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double xn = x[i] * size[i];
    if (!std::isnan(xn)) num += xn;
    const double d =
        std::pow(z[i] + size[i] / 2.0, b + 1.0) - std::pow(z[i] - size[i] / 2.0, b + 1.0);
    if (!std::isnan(d)) den += d;
  }
  return (b + 1.0) * num / den;
}

// Returns the time that each in-transect ensemble's discharge is multiplied by. In the expanded
// form, four ensembles of 1 s with only the last valid give NaN, NaN, NaN, 3: the three seconds
// after the first ensemble all go to the last. Time after the last valid ensemble is not carried
// by anything.
std::vector<double> QComp::durations(const ArrayD& xprod, const TransectData& t, bool expanded) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = xprod.dim(0);
  const ArrayD& dur = t.date_time.ens_duration_sec;
  std::vector<double> dt(m, kNaN);
  if (!expanded) {
    for (std::size_t i = 0; i < m; ++i) dt[i] = per_ensemble(dur, idx[i]);
    return dt;
  }
  // The acquisition software's convention when boat velocity is not interpolated: the time of
  // invalid ensembles is carried by the next valid one. The first ensemble contributes nothing.
  double run = 0.0;
  for (std::size_t i = 1; i < m; ++i) {
    const std::size_t e = idx[i];
    const double d = per_ensemble(dur, e);
    if (!std::isnan(d)) run += d;
    bool valid = false;
    // An ensemble is valid here as soon as one cell has a cross product, so both water and boat
    // velocity must exist in it.
    for (std::size_t c = 0; c < cells && !valid; ++c) valid = !std::isnan(xprod(c, e));
    if (valid) {
      dt[i] = run;
      run = 0.0;
    }
  }
  return dt;
}

// Reads the cross products by ensemble of the record but writes its columns by in-transect
// position. The units work out as (m/s)^2 x m x s = m^3/s: 0.5 x 0.25 m x 2 s = 0.25 m^3/s for a
// cell.
ArrayD QComp::discharge_middle_cells(const ArrayD& xprod, const TransectData& t,
                                     const std::vector<double>& dt) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = xprod.dim(0);
  const DepthData* depth = t.depths.selected_data();
  ArrayD out({cells, m}, kNaN);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    for (std::size_t c = 0; c < cells; ++c)
      out(c, i) = xprod(c, e) * (depth ? depth->depth_cell_size_m(c, e) : kNaN) * dt[i];
  }
  return out;
}

// Everything here depends on the transect alone. A `Prepared` must be made again once velocities,
// depths, durations or the in-transect ensembles change, since `populate_data` takes its arrays as
// they are.
QComp::Prepared QComp::prepare(const TransectData& t) {
  Prepared p;
  // The bottom track's interpolation setting decides this, even when another boat reference is
  // selected.
  p.expanded = t.boat_vel.bt_vel && t.boat_vel.bt_vel->interpolate == interp::kNone;
  p.xprod = cross_product(t);
  p.dt = durations(p.xprod, t, p.expanded);
  p.middle_cells = discharge_middle_cells(p.xprod, t, p.dt);
  const std::size_t m = p.middle_cells.dim(1), cells = p.middle_cells.dim(0);
  // Starts from 0, not NaN, so an ensemble without a cell has a middle of 0.
  // `interpolate_no_cells` recognises such an ensemble by its NaN top and bottom instead.
  p.middle_ens = ArrayD({m}, 0.0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(p.middle_cells(c, i))) p.middle_ens[i] += p.middle_cells(c, i);
  p.raw = TransectData::raw_valid_data(t);
  return p;
}

// Prepares and computes in one call; a caller that tries several laws on an unchanged transect
// saves work by calling `prepare` once and using the other overload.
void QComp::populate_data(const TransectData& t, const std::vector<MovingBedTests>* mb_tests,
                          const std::string& top_method, const std::string& bot_method,
                          std::optional<double> exponent) {
  populate_data(t, prepare(t), mb_tests, top_method, bot_method, exponent);
}

void QComp::populate_data(const TransectData& t, const Prepared& p,
                          const std::vector<MovingBedTests>* mb_tests,
                          const std::string& top_method_in, const std::string& bot_method_in,
                          std::optional<double> exponent_in) {
  // An empty method name, or no exponent, takes the transect's own setting; each of the three
  // falls back separately.
  const std::string top_method = top_method_in.empty() ? t.extrap.top_method : top_method_in;
  const std::string bot_method = bot_method_in.empty() ? t.extrap.bot_method : bot_method_in;
  const double exponent = exponent_in.value_or(t.extrap.exponent);

  middle_cells = p.middle_cells;
  middle_ens = p.middle_ens;
  middle = nansum(middle_ens);
  // A power law at both ends fits the same cells: the bottom takes the top's coefficients.
  const bool power_both =
      top_method == extrap_method::kPower && bot_method == extrap_method::kPower;
  // Kept per thread so that its storage is reused from one call to the next. `extrapolate_top`
  // refills it before `extrapolate_bot` reads it, so the top has to be computed first.
  thread_local std::vector<SharedCoefficient> shared;
  top_ens = extrapolate_top(p.xprod, t, p.dt, top_method, exponent, power_both ? &shared : nullptr);
  top = nansum(top_ens);
  bottom_ens =
      extrapolate_bot(p.xprod, t, p.dt, bot_method, exponent, power_both ? &shared : nullptr);
  bottom = nansum(bottom_ens);
  // Ensembles without a valid cell get a middle discharge from their neighbours, except when
  // their time is already carried by the next valid ensemble (expanded durations): filling them
  // as well would count that part of the flow twice.
  if (!p.expanded) interpolate_no_cells(t);
  // Summed again because the fill writes into `middle_ens`. A filled ensemble has its discharge
  // over the whole depth there, while its top and bottom stay NaN and add nothing.
  middle = nansum(middle_ens);
  discharge_interpolated(t, p);

  // A discharge entered by the user replaces the computed edge: no ensembles are recorded as used,
  // and a missing value counts as 0. A computed edge gets the laws resolved above, which matter
  // only for the vector-profile velocity method.
  for (Bank edge : {Bank::right, Bank::left}) {
    const EdgeData& e = t.edges.of(edge);
    double q = 0.0;
    std::vector<std::size_t> used;
    if (e.type == edge_type::kUserQ) {
      q = e.user_discharge_cms.value_or(0.0);
    } else {
      std::tie(q, used) = discharge_edge(edge, t, {top_method, bot_method, exponent});
    }
    if (edge == Bank::left)
      left = q, left_idx = used;
    else
      right = q, right_idx = used;
  }

  if (mb_tests) correct_moving_bed(t, *mb_tests, p.dt);

  // The correction scales only the parts measured against the boat reference, never the edges.
  // With edges of 1 and 1, 98 in between and a factor of 1.05, the total is 2 + 102.9 = 104.9. At
  // a factor of exactly 1 the uncorrected sum is taken over as it is, so the two totals are equal
  // to the last bit.
  total_uncorrected = left + right + middle + bottom + top;
  total = correction_factor == 1.0 ? total_uncorrected
                                   : left + right + (middle + bottom + top) * correction_factor;
}

// Sets `correction_factor` when at least one test is marked for correction, and leaves it
// untouched otherwise. The type of the last marked test chooses between the stationary and the
// loop method. `top`, `middle` and `bottom` must already be final, as they are the discharge the
// corrected one is compared with.
void QComp::correct_moving_bed(const TransectData& t, const std::vector<MovingBedTests>& tests,
                               const std::vector<double>& dt) {
  // Only bottom-track-referenced discharge is biased by a moving bed, and only when gaps are not
  // filled from GPS.
  if (t.boat_vel.selected != boat_ref::kBT || t.boat_vel.composite != setting::kOff) return;
  const MovingBedTests* last = nullptr;
  const MovingBedTests* first = nullptr;
  for (const MovingBedTests& m : tests)
    if (m.use_2_correct) {
      if (!first) first = &m;
      last = &m;
    }
  if (!last) return;
  if (last->type == mbt::kStationary) {
    if (const auto f = stationary_correction_factor(top, middle, bottom, t, tests, dt))
      correction_factor = *f;
  } else {
    correction_factor = loop_correction_factor(top, middle, bottom, t, *first, dt);
  }
}

// Integrates the profile from the surface down to the upper edge of the topmost valid cell. The
// result is still per unit of time; `extrapolate_top` multiplies by the duration. When `shared` is
// given, the power branch also leaves its coefficient there for `profile_bot`.
double QComp::profile_top(const Profile& p, const std::string& method, double b,
                          SharedCoefficient* shared) {
  const std::size_t cells = p.x.size();
  thread_local std::vector<std::size_t> valid;
  valid.clear();
  for (std::size_t c = 0; c < cells; ++c)
    if (!std::isnan(p.x[c])) valid.push_back(c);
  // Cell depths are those of the centres, so half a cell is taken off: a first valid cell centred
  // at 0.5 m and 0.2 m high leaves 0.4 m to extrapolate.
  const double top_rng = valid.empty() ? 0.0 : p.cell_depth[valid[0]] - 0.5 * p.cell_size[valid[0]];
  if (method == extrap_method::kPower) {
    // Scratch reused across the ensembles of a reprocess (one set per thread).
    thread_local std::vector<double> x, z, size;
    x.clear(), z.clear(), size.clear();
    bool below_bed = false;
    for (std::size_t c : valid) {
      x.push_back(p.x[c]);
      // The power law is written in height above the bed, so depths are turned over here; a cell
      // deeper than the ensemble depth gets a negative height.
      z.push_back(p.depth - p.cell_depth[c]);
      size.push_back(p.cell_size[c]);
      below_bed = below_bed || z.back() < 0;
    }
    const double coef = power_coefficient(x, z, size, b);
    // The bottom fits the same cells unless one lies below the bed (it leaves those out).
    if (shared) *shared = {!below_bed, coef};
    // The integral of coef z^b between the heights `depth` - `top_rng` and `depth`. With b = 1,
    // coef = 1, a depth of 2 m and 0.5 m on top: (2^2 - 1.5^2) / 2 = 0.875.
    return coef / (b + 1.0) * (std::pow(p.depth, b + 1.0) - std::pow(p.depth - top_rng, b + 1.0));
  }
  const std::size_t n_valid = valid.size();
  // NaN, not 0, so that the ensemble is seen as missing and can be filled from its neighbours.
  if (n_valid == 0) return kNaN;
  // The 3-point method needs at least six valid cells; with five or fewer it falls back to the
  // constant top, the topmost valid value times the range.
  if (method == extrap_method::kConstant || n_valid <= 5) return p.x[valid[0]] * top_rng;
  // Straight line through the three topmost cells, integrated from the surface.
  double sd = 0, sd2 = 0, sx = 0, sxd = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const double dd = p.cell_depth[valid[k]], xv = p.x[valid[k]];
    sd += dd, sd2 += dd * dd, sx += xv, sxd += xv * dd;
  }
  // Least squares for x = a d + b0 with d the depth below the surface. Depths 1, 2, 3 with values
  // 5, 4, 3 give delta = 6, a = -1 and b0 = 6; over a top range of 0.5 m the integral is -0.125 +
  // 3 = 2.875.
  const double delta = 3.0 * sd2 - sd * sd;
  const double a = (3.0 * sxd - sx * sd) / delta, b0 = (sx * sd2 - sxd * sd) / delta;
  return a * top_rng * top_rng / 2.0 + b0 * top_rng;
}

// Integrates the law from the bed up to the lower edge of the lowest valid cell, again per unit of
// time. A method that is neither power nor no-slip keeps the coefficient 0.
double QComp::profile_bot(const Profile& p, const std::string& method, double b,
                          const SharedCoefficient* shared) {
  const std::size_t cells = p.x.size();
  const double d = p.depth;
  // The loop runs through all the cells, so this ends as the lowest valid one; -1 means that there
  // is none, and the range is then 0.
  std::ptrdiff_t idx_bot = -1;
  for (std::size_t c = 0; c < cells; ++c)
    if (!std::isnan(p.x[c])) idx_bot = static_cast<std::ptrdiff_t>(c);
  const double bot_rng = idx_bot < 0 ? 0.0
                                     : d - p.cell_depth[static_cast<std::size_t>(idx_bot)] -
                                           0.5 * p.cell_size[static_cast<std::size_t>(idx_bot)];
  double coef = 0.0;
  // The top's coefficient can stand in only because its fit used the same cells and the same
  // exponent. For no-slip the cells differ, so the law is fitted anew.
  if (method == extrap_method::kPower && shared && shared->usable) {
    coef = shared->value;
  } else if (method == extrap_method::kPower || method == extrap_method::kNoSlip) {
    thread_local std::vector<double> x, z, size;
    x.clear(), z.clear(), size.clear();
    for (std::size_t c = 0; c < cells; ++c) {
      const double xc = p.x[c];
      if (std::isnan(xc)) continue;
      double zc = d - p.cell_depth[c];
      if (zc < 0) zc = kNaN;
      if (method == extrap_method::kNoSlip) {
        // Only the lowest 20 % of the depth, and always the lowest valid cell.
        const bool near_bed = p.cell_depth[c] > 0.8 * d;
        // In a depth of 10 m the cells centred below 8 m are taken. If measuring stopped at 7 m,
        // the lowest valid cell alone carries the fit, so a profile with data is not left without
        // points.
        if (!near_bed && static_cast<std::ptrdiff_t>(c) != idx_bot) continue;
      }
      x.push_back(xc);
      z.push_back(zc);
      size.push_back(p.cell_size[c]);
    }
    coef = power_coefficient(x, z, size, b);
  }
  // The lower limit is the bed, where z^(b+1) is 0, so one term is enough. With b = 1, coef = 2
  // and a range of 0.5 m: 2 / 2 x 0.25 = 0.25.
  return coef / (b + 1.0) * std::pow(bot_rng, b + 1.0);
}

namespace {

// The profile of ensemble e: its cross products (or velocities), cell geometry and depth.
void load_profile(QComp::Profile& p, const ArrayD& values, const DepthData& depth, std::size_t e) {
  // Resizing an already used profile keeps its storage, which is why the callers pass the same one
  // for each ensemble. All fields are overwritten, so nothing is left from the ensemble before.
  const std::size_t cells = values.dim(0);
  p.x.resize(cells);
  p.cell_depth.resize(cells);
  p.cell_size.resize(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    p.x[c] = values(c, e);
    p.cell_depth[c] = depth.depth_cell_depth_m(c, e);
    p.cell_size[c] = depth.depth_cell_size_m(c, e);
  }
  p.depth = depth.depth_processed_m[e];
}

}  // namespace

// Gives one value per in-transect position. An unknown method yields 0, meaning no top discharge,
// whereas a missing depth source yields NaN, meaning that it can't be known.
ArrayD QComp::extrapolate_top(const ArrayD& xprod, const TransectData& t,
                              const std::vector<double>& dt, const std::string& method, double b,
                              std::vector<SharedCoefficient>* shared) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const DepthData* depth = t.depths.selected_data();
  const bool known = method == extrap_method::kPower || method == extrap_method::kConstant ||
                     method == extrap_method::kThreePoint;
  ArrayD out({m}, known ? kNaN : 0.0);
  if (!known || !depth) {
    if (!depth) out.fill(kNaN);
    return out;
  }
  // One fresh entry per position, so coefficients of an earlier transect can't be taken for this
  // one's.
  if (shared) shared->assign(m, {});
  Profile p;
  for (std::size_t i = 0; i < m; ++i) {
    load_profile(p, xprod, *depth, idx[i]);
    out[i] = dt[i] * profile_top(p, method, b, shared ? &(*shared)[i] : nullptr);
  }
  return out;
}

ArrayD QComp::extrapolate_bot(const ArrayD& xprod, const TransectData& t,
                              const std::vector<double>& dt, const std::string& method, double b,
                              const std::vector<SharedCoefficient>* shared) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const DepthData* depth = t.depths.selected_data();
  ArrayD out({m}, kNaN);
  if (!depth) return out;
  // Coefficients are matched by position; a list of another length belongs to other ensembles and
  // is ignored, and each profile then makes its own fit.
  if (shared && shared->size() != m) shared = nullptr;
  Profile p;
  for (std::size_t i = 0; i < m; ++i) {
    load_profile(p, xprod, *depth, idx[i]);
    out[i] = dt[i] * profile_bot(p, method, b, shared ? &(*shared)[i] : nullptr);
  }
  return out;
}

// Returns the indices of each run of two or more equal neighbours: 0, 1, 1, 1, 2, 2 gives {1, 2,
// 3} and {4, 5}. Single values are left out, and NaN never joins a run because it is not equal to
// itself.
std::vector<std::vector<std::size_t>> QComp::group_consecutives(const std::vector<double>& v) {
  std::vector<std::vector<std::size_t>> runs;
  std::vector<std::size_t> run;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] == v[i - 1]) {
      if (run.empty()) run.push_back(i - 1);
      run.push_back(i);
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  // A run that reaches the end has no differing value after it to close it, so it is added here.
  if (!run.empty()) runs.push_back(run);
  return runs;
}

// Returns the lengths of the runs of false and of true, each in order: true, true, false, true
// gives {1} and {2, 1}.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> QComp::compute_run_length(
    const std::vector<bool>& v) {
  std::vector<std::size_t> falses, trues;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i;
    while (j < v.size() && v[j] == v[i]) ++j;
    (v[i] ? trues : falses).push_back(j - i);
    i = j;
  }
  return {falses, trues};
}

// Interpolates discharge per metre of depth and second along the boat's track, then scales it back
// with the missing ensemble's own depth and duration. If the neighbours give 0.5 at 0 m and 0.7 at
// 2 m, an ensemble halfway gets 0.6; at 2 m of depth and 1 s that is 1.2 m^3/s. Needs `top_ens`,
// `middle_ens` and `bottom_ens` to be filled in.
void QComp::interpolate_no_cells(const TransectData& t) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const DepthData* depth = t.depths.selected_data();
  if (!depth) return;
  std::vector<double> q(m);
  std::size_t have = 0, missing = 0;
  for (std::size_t i = 0; i < m; ++i) {
    // NaN in the top or the bottom makes the sum NaN; the middle alone would not show that cells
    // are missing.
    q[i] = top_ens[i] + middle_ens[i] + bottom_ens[i];
    (std::isnan(q[i]) ? missing : have)++;
  }
  // Interpolation needs two known ensembles; with fewer, the missing ones keep their middle of 0.
  if (have < 2 || missing == 0) return;
  const ArrayD& dur = t.date_time.ens_duration_sec;
  std::vector<double> unit(m), x(m);
  for (std::size_t i = 0; i < m; ++i)
    unit[i] = q[i] / depth->depth_processed_m[idx[i]] / dur[idx[i]];
  const auto track = t.boat_vel.compute_boat_track(dur, idx);
  for (std::size_t i = 0; i < m; ++i)
    x[i] = i < track.distance_m.size() ? track.distance_m[i] : kNaN;
  // Where the boat did not advance, the ensembles are one point at their mean.
  for (const auto& run : group_consecutives(x)) {
    double s = 0;
    std::size_t k = 0;
    for (std::size_t j : run)
      if (!std::isnan(unit[j])) s += unit[j], ++k;
    // The first ensemble of the run keeps the position and takes the mean; the others are dropped,
    // so no two points share a distance. Values 0.4, NaN and 0.6 at one place become a single 0.5.
    unit[run[0]] = k ? s / static_cast<double>(k) : kNaN;
    for (std::size_t j = 1; j < run.size(); ++j) unit[run[j]] = x[run[j]] = kNaN;
  }
  std::vector<double> xs, us;
  for (std::size_t i = 0; i < m; ++i)
    if (!std::isnan(unit[i]) && !std::isnan(x[i])) xs.push_back(x[i]), us.push_back(unit[i]);
  for (std::size_t i = 0; i < m; ++i) {
    // Only ensembles that were missing are written; a measured one keeps its own discharge even
    // where its point was merged into a run.
    if (!std::isnan(q[i])) continue;
    const double u = xs.empty() ? 0.0 : interp1(xs, us, x[i]);
    middle_ens[i] = u * depth->depth_processed_m[idx[i]] * dur[idx[i]];
  }
}

// Adds up how much of the discharge rests on filled data: `int_cells` for cells invalid in the raw
// data that have a discharge now, `int_ens` for ensembles invalid as a whole. It reads
// `middle_cells`, `top_ens` and `bottom_ens`, so those must be final. Both are sums within the
// total, not additions to it.
void QComp::discharge_interpolated(const TransectData& t, const Prepared& p) {
  const TransectData::RawValid& raw = p.raw;
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = middle_cells.dim(0);
  int_cells = 0.0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t c = 0; c < cells; ++c)
      if (!raw.cells(c, idx[i]) && !std::isnan(middle_cells(c, i))) int_cells += middle_cells(c, i);
  // An ensemble's measured cells, top and bottom, with NaN parts left out so that one missing part
  // doesn't lose the others.
  auto ens_q = [&](std::size_t i) {
    double s = 0.0;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(middle_cells(c, i))) s += middle_cells(c, i);
    if (!std::isnan(top_ens[i])) s += top_ens[i];
    if (!std::isnan(bottom_ens[i])) s += bottom_ens[i];
    return s;
  };
  int_ens = 0.0;
  if (!p.expanded) {
    for (std::size_t i = 0; i < m; ++i)
      if (!raw.ensembles[idx[i]]) int_ens += ens_q(i);
    // With plain durations an invalid ensemble has its own discharge, counted in full above; the
    // sharing below applies to expanded durations only.
    return;
  }
  // A run of k invalid ensembles is carried by the next valid one: k / (k + 1) of its discharge.
  std::size_t run = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (!raw.ensembles[idx[i]]) {
      ++run;
      continue;
    }
    // Two invalid ensembles before a valid one with 3 m^3/s put 2/3 of it, 2 m^3/s, down to
    // filling. Invalid ensembles at the end have no valid one to carry them and add nothing, in
    // line with `durations`.
    if (run > 0) {
      const double share = static_cast<double>(run) / static_cast<double>(run + 1) * ens_q(i);
      if (!std::isnan(share)) int_ens += share;
    }
    run = 0;
  }
}

// Gives one flag per in-transect position, not per ensemble of the record. An ensemble can serve
// an edge when it has boat velocity, at least one valid water cell and a depth.
std::vector<bool> QComp::valid_edge_ens(const TransectData& t) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  std::vector<bool> out(idx.size(), false);
  const BoatData* boat = t.boat_vel.selected_data();
  const DepthData* depth = t.depths.selected_data();
  if (!boat || !depth) return out;
  const std::size_t cells = t.w_vel.n_cells();
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const std::size_t e = idx[i];
    // Under the kTRDI setting the validity flag decides; under the others any boat velocity that
    // is present counts, a filled one included.
    const bool nav = boat->interpolate == interp::kTRDI ? boat->valid_data(boat_layer::composite, e)
                                                        : !std::isnan(boat->u_processed_mps[e]);
    bool water = false;
    for (std::size_t c = 0; c < cells && !water; ++c)
      water = t.w_vel.valid_data(water_layer::composite, c, e);
    out[i] = nav && water && !std::isnan(depth->depth_processed_m[e]);
  }
  return out;
}

// The meaning of the result depends on the manufacturer: for TRDI, positions in `in_transect_idx`;
// otherwise, ensembles of the record itself. `edge_ensemble` turns either into an ensemble of the
// record and has to be used before indexing the data.
std::vector<std::size_t> QComp::edge_ensembles(Bank edge, const TransectData& t) {
  const EdgeData& ed = t.edges.of(edge);
  // Fractions are cut off, so 2.7 gives 2; a negative number or NaN gives 0, as std::max keeps its
  // first argument when the comparison fails.
  const auto n = static_cast<std::size_t>(std::max(0.0, std::trunc(ed.number_ensembles)));
  std::string start = t.start_edge;
  std::transform(start.begin(), start.end(), start.begin(), ::tolower);
  // The start bank as the files spell it, in any case.
  const bool at_start = start == (edge == Bank::left ? "left" : "right");
  std::vector<std::size_t> out;
  // Counts usable ensembles only, from the bank's end of the transect. With positions 0, 2, 3 and
  // 5 usable and two asked for, the start bank gets 0 and 2, the other bank 3 and 5. If there are
  // no more than asked for, both banks get them all.
  if (t.adcp.manufacturer == source::kTRDI) {
    const std::vector<bool> usable = valid_edge_ens(t);
    std::vector<std::size_t> pos;
    for (std::size_t i = 0; i < usable.size(); ++i)
      if (usable[i]) pos.push_back(i);
    if (n == 0) return out;
    if (pos.size() <= n) return pos;
    if (at_start)
      out.assign(pos.begin(), pos.begin() + static_cast<std::ptrdiff_t>(n));
    else
      out.assign(pos.end() - static_cast<std::ptrdiff_t>(n), pos.end());
  } else {
    const DepthData* depth = t.depths.selected_data();
    const std::size_t total = depth ? depth->depth_processed_m.size() : 0;
    const std::size_t k = std::min(n, total);
    // Takes the ensembles at the end of the record that belongs to this bank, in ascending order,
    // valid or not: for the closing bank, three of ten are 7, 8 and 9.
    for (std::size_t i = 0; i < k; ++i) out.push_back(at_start ? i : total - k + i);
  }
  return out;
}

std::size_t QComp::edge_ensemble(std::size_t p, const TransectData& t) {
  return t.adcp.manufacturer == source::kTRDI ? t.in_transect_idx[p] : p;
}

namespace {

// Unit vector of the course made good of the selected boat reference: over the in-transect
// ensembles, or (`through_closing_edge`) from the first in-transect ensemble to the last ensemble
// of the record, the closing edge's ensembles included.
std::pair<double, double> unit_track(const TransectData& t, bool through_closing_edge = false) {
  const auto [bx, by] = boat_velocity(t);
  const ArrayD& dur = t.date_time.ens_duration_sec;
  std::vector<double> dx, dy;
  auto add = [&](std::size_t e) {
    // The depth, boat and duration arrays need not be equally long; a step that one of them lacks
    // becomes NaN instead of a read past its end.
    const bool known = e < bx.size() && e < by.size() && e < dur.size();
    dx.push_back(known ? bx[e] * dur[e] : kNaN);
    dy.push_back(known ? by[e] * dur[e] : kNaN);
  };
  if (through_closing_edge && !t.in_transect_idx.empty()) {
    for (std::size_t e = t.in_transect_idx.front(); e < bx.size(); ++e) add(e);
  } else {
    for (std::size_t e : t.in_transect_idx) add(e);
  }
  const TrackSums track = track_sums(dx, dy);
  const double tx = track.x_m.empty() ? 0.0 : track.x_m.back();
  const double ty = track.y_m.empty() ? 0.0 : track.y_m.back();
  // Going through polar form drops the length of the track and keeps its direction.
  const double t_dir = cart2pol(tx, ty).first;
  return pol2cart(t_dir, 1.0);
}

// Depth-averaged velocity (x, y) of the mean profile of the edge ensembles that share the cell
// geometry of the first one with valid data; NaN when no ensemble has valid data.
std::pair<double, double> edge_vector_profile(const std::vector<std::size_t>& ens,
                                              const TransectData& t,
                                              const QComp::EdgeExtrap& extrap) {
  const WaterData& w = t.w_vel;
  const DepthData* depth = t.depths.selected_data();
  // Cell geometry and side-lobe cutoff come from the bottom-track depths where they exist, while
  // the profile's total depth comes from the selected source.
  const DepthData* bt = t.depths.bt_depths ? &*t.depths.bt_depths : depth;
  const std::size_t cells = w.n_cells();
  if (!depth || !bt) return {kNaN, kNaN};
  auto valid = [&](std::size_t c, std::size_t e) {
    return w.valid_data(water_layer::composite, c, e) && !std::isnan(w.u_processed_mps(c, e)) &&
           !std::isnan(w.v_processed_mps(c, e));
  };
  std::ptrdiff_t first = -1;
  for (std::size_t e : ens) {
    for (std::size_t c = 0; c < cells && first < 0; ++c)
      if (valid(c, e)) first = static_cast<std::ptrdiff_t>(e);
    if (first >= 0) break;
  }
  if (first < 0) return {kNaN, kNaN};
  const auto f = static_cast<std::size_t>(first);
  const double size0 = bt->depth_cell_size_m(0, f), top0 = bt->depth_cell_depth_m(0, f);
  // Averaging cell by cell makes sense only where cell c lies at the same depth in every ensemble;
  // a differing first cell shows another setup, and such ensembles are left out.
  std::vector<std::size_t> use;
  for (std::size_t e : ens)
    if (bt->depth_cell_size_m(0, e) == size0 && bt->depth_cell_depth_m(0, e) == top0)
      use.push_back(e);

  // Mean profile and its depth. Each ensemble's cells are already limited by its own side-lobe
  // cutoff; the mean profile reaches down to the mean of those cutoffs, so an edge whose depth
  // varies keeps the cells most of its ensembles measured rather than only those of the
  // shallowest beam of all of them (which would leave a shallow edge without a cell).
  QComp::Profile px, py;
  px.x.assign(cells, kNaN), py.x.assign(cells, kNaN);
  px.cell_depth.resize(cells), px.cell_size.resize(cells);
  // The share of the depth that is free of side lobes: a cutoff given as 6 percent yields 0.94,
  // one given as an angle its cosine.
  const double coef =
      w.sl_cutoff_type == "Angle" ? cosd(w.sl_cutoff_percent) : 1.0 - w.sl_cutoff_percent / 100.0;
  double depth_sum = 0, cutoff_sum = 0;
  std::size_t depth_n = 0, cutoff_n = 0;
  for (std::size_t e : use) {
    const double ens_cutoff = TransectData::ensemble_side_lobe_cutoff(
        bt->depth_orig_m, e, bt->draft_use_m, coef, w.sl_lag_effect(e));
    if (!std::isnan(ens_cutoff)) cutoff_sum += ens_cutoff, ++cutoff_n;
    const double d = depth->depth_processed_m[e];
    if (!std::isnan(d)) depth_sum += d, ++depth_n;
  }
  const double cutoff = cutoff_n ? cutoff_sum / static_cast<double>(cutoff_n) : kNaN;
  for (std::size_t c = 0; c < cells; ++c) {
    px.cell_depth[c] = bt->depth_cell_depth_m(c, f);
    px.cell_size[c] = bt->depth_cell_size_m(c, f);
    // Cells at or below the mean cutoff stay NaN. When no cutoff could be computed, none is
    // excluded here and the validity of the cells alone decides.
    if (!std::isnan(cutoff) && !(px.cell_depth[c] < cutoff)) continue;
    double su = 0, sv = 0;
    std::size_t k = 0;
    for (std::size_t e : use)
      if (valid(c, e)) su += w.u_processed_mps(c, e), sv += w.v_processed_mps(c, e), ++k;
    if (k) px.x[c] = su / static_cast<double>(k), py.x[c] = sv / static_cast<double>(k);
  }
  px.depth = depth_n ? depth_sum / static_cast<double>(depth_n) : kNaN;
  py.cell_depth = px.cell_depth, py.cell_size = px.cell_size, py.depth = px.depth;

  // Measured part plus the extrapolated top and bottom, over the whole depth they cover.
  std::ptrdiff_t top_cell = -1, bot_cell = -1;
  double measured_x = 0, measured_y = 0, measured_range = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    // A look at x is enough, because `valid` asks for both components and they are set together.
    if (std::isnan(px.x[c])) continue;
    if (top_cell < 0) top_cell = static_cast<std::ptrdiff_t>(c);
    bot_cell = static_cast<std::ptrdiff_t>(c);
    measured_x += px.x[c] * px.cell_size[c];
    measured_y += py.x[c] * px.cell_size[c];
    measured_range += px.cell_size[c];
  }
  if (top_cell < 0) return {kNaN, kNaN};
  const auto tc = static_cast<std::size_t>(top_cell), bc = static_cast<std::size_t>(bot_cell);
  const double top_rng = px.cell_depth[tc] - 0.5 * px.cell_size[tc];
  const double bot_rng = px.depth - px.cell_depth[bc] - 0.5 * px.cell_size[bc];
  // The sum of the parts integrated, so the division below gives a mean velocity. A gap between
  // valid cells is in neither the integral nor this range and doesn't pull the mean down.
  const double range = top_rng + measured_range + bot_rng;
  const double x = (QComp::profile_top(px, extrap.top_method, extrap.exponent) + measured_x +
                    QComp::profile_bot(px, extrap.bot_method, extrap.exponent)) /
                   range;
  const double y = (QComp::profile_top(py, extrap.top_method, extrap.exponent) + measured_y +
                    QComp::profile_bot(py, extrap.bot_method, extrap.exponent)) /
                   range;
  return {x, y};
}

}  // namespace

// Returns a sign and a magnitude that `discharge_edge` multiplies; only their product has a
// meaning, since the vector-profile branch may return a negative magnitude. Without ensembles, or
// with a method it doesn't know, it returns 1 and 0, which makes the edge discharge 0.
std::pair<double, double> QComp::edge_velocity(const std::vector<std::size_t>& pos,
                                               const TransectData& t, const EdgeExtrap& extrap) {
  if (pos.empty()) return {1.0, 0.0};
  std::vector<std::size_t> ens;
  ens.reserve(pos.size());
  for (std::size_t p : pos) ens.push_back(edge_ensemble(p, t));
  if (t.edges.vel_method == edge_velocity::kVectorProf) {
    // Projected on the course made good through the closing edge, as the acquisition software
    // that records this method does.
    const auto [x, y] = edge_vector_profile(ens, t, extrap);
    const auto [utx, uty] = unit_track(t, true);
    // The product has the same sign rule as `cross_product`: for a start on the right bank, water
    // (1, 0) and a course of (0, 1) give -1 x -1 = 1.
    return {t.start_edge == bank::kRight ? -1.0 : 1.0, -x * uty + y * utx};
  }
  if (t.edges.vel_method != edge_velocity::kMeasMag &&
      t.edges.vel_method != edge_velocity::kProfile)
    return {1.0, 0.0};
  const std::size_t cells = t.w_vel.n_cells();
  double sx = 0, sy = 0;
  std::size_t kx = 0, ky = 0;
  if (t.edges.vel_method == edge_velocity::kProfile) {
    // Each ensemble's depth-averaged velocity: its cells projected on their mean direction, a
    // 1/6 power law fitted to them and integrated over the depth, along that direction.
    const DepthData* depth = t.depths.selected_data();
    if (!depth) return {1.0, 0.0};
    constexpr double b = 1.0 / 6.0;
    for (std::size_t e : ens) {
      double mu = 0, mv = 0;
      for (std::size_t c = 0; c < cells; ++c) {
        const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
        if (!t.w_vel.valid_data(water_layer::composite, c, e) || std::isnan(u) || std::isnan(v))
          continue;
        const double w = depth->depth_cell_size_m(c, e);
        // Weighted by cell height, so that many thin cells don't outweigh a few thick ones in the
        // direction.
        mu += u * w, mv += v * w;
      }
      const double norm = std::hypot(mu, mv);
      const double d = depth->depth_processed_m[e];
      // Without a mean direction there is nothing to project on, and without a depth nothing to
      // integrate over; the ensemble is left out of the average.
      if (!(norm > 0) || std::isnan(d)) continue;
      std::vector<double> x, z, size;
      for (std::size_t c = 0; c < cells; ++c) {
        const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
        if (!t.w_vel.valid_data(water_layer::composite, c, e) || std::isnan(u) || std::isnan(v))
          continue;
        // With mu, mv = 3, 4 and a cell of (0.6, 0.8) this is (1.8 + 3.2) / 5 = 1, the full speed;
        // flow across the mean direction contributes nothing.
        x.push_back((u * mu + v * mv) / norm);
        z.push_back(d - depth->depth_cell_depth_m(c, e));
        size.push_back(depth->depth_cell_size_m(c, e));
      }
      // The mean of a z^b from the bed to the surface is a d^b / (b + 1), so the depth is already
      // divided out.
      const double mean = power_coefficient(x, z, size, b) * std::pow(d, b) / (b + 1.0);
      if (std::isnan(mean)) continue;
      sx += mean * mu / norm, ++kx;
      sy += mean * mv / norm, ++ky;
    }
  } else {
    // Mean of the ensembles' mean measured velocities.
    for (std::size_t e : ens) {
      const auto [ex, ey] = t.w_vel.mean_valid_velocity(e);
      if (!std::isnan(ex)) sx += ex, ++kx;
      if (!std::isnan(ey)) sy += ey, ++ky;
    }
  }
  // Without a single usable ensemble the mean is NaN; `discharge_edge` turns the resulting NaN
  // into 0.
  const double mx = kx ? sx / static_cast<double>(kx) : kNaN,
               my = ky ? sy / static_cast<double>(ky) : kNaN;
  const auto [w_dir, magnitude] = cart2pol(mx, my);
  const auto [uwx, uwy] = pol2cart(w_dir, 1.0);
  const auto [utx, uty] = unit_track(t);
  const double dir_sign = t.start_edge == bank::kRight ? 1.0 : -1.0;
  // Only the side of the course to which the water flows is taken from the track; the magnitude
  // stays that of the whole velocity. Flow exactly along the course gives a sign of 0 and so no
  // discharge.
  const double cross = uwx * uty - uwy * utx;
  const double sign = (cross > 0 ? 1.0 : cross < 0 ? -1.0 : 0.0) * dir_sign;
  return {sign, magnitude};
}

// The shape factor in the edge discharge. An unknown type, or a custom one without a value, gives
// NaN, which `discharge_edge` makes an edge of 0.
double QComp::edge_coef(Bank edge, const TransectData& t) {
  const EdgeData& ed = t.edges.of(edge);
  if (ed.type == edge_type::kTriangular) return 0.3535;
  if (ed.type == edge_type::kCustom) return ed.cust_coef.value_or(kNaN);
  if (ed.type == edge_type::kRectangular) {
    if (t.edges.rec_edge_method == "Fixed") return 0.91;
    const DepthData* depth = t.depths.selected_data();
    double s = 0;
    std::size_t k = 0;
    for (std::size_t p : edge_ensembles(edge, t)) {
      const double d = depth ? depth->depth_processed_m[edge_ensemble(p, t)] : kNaN;
      if (!std::isnan(d)) s += d, ++k;
    }
    const double h = k ? s / static_cast<double>(k) : kNaN, d = ed.distance_m;
    // The factor depends on the depth h at the edge relative to the distance d to the bank: for h
    // = d it is 0.9141 / 0.9936, about 0.92. A depth of NaN gives NaN.
    return (1.0 - 0.0875 * (h / d) * (1.0 - std::exp(-4.0 * d / h))) /
           (1.0 - 0.35 * std::exp(-4.0 * d / h));
  }
  return kNaN;
}

std::pair<double, std::vector<std::size_t>> QComp::discharge_edge(Bank edge, const TransectData& t,
                                                                  const EdgeExtrap& extrap) {
  const std::vector<std::size_t> pos = edge_ensembles(edge, t);
  const DepthData* depth = t.depths.selected_data();
  double s = 0;
  std::size_t k = 0;
  for (std::size_t p : pos) {
    const double d = depth ? depth->depth_processed_m[edge_ensemble(p, t)] : kNaN;
    if (!std::isnan(d)) s += d, ++k;
  }
  const double mean_depth = k ? s / static_cast<double>(k) : kNaN;
  const EdgeData& ed = t.edges.of(edge);
  const auto [sign, magnitude] = edge_velocity(pos, t, extrap);
  // Coefficient x depth x velocity x distance: a triangular edge with 2 m, 0.5 m/s and 4 m gives
  // 0.3535 x 2 x 0.5 x 4 = 1.414 m^3/s, negative when the sign is -1.
  const double q = edge_coef(edge, t) * mean_depth * magnitude * ed.distance_m * sign;
  // An edge that can't be computed counts as 0 so that it doesn't turn the transect's total into
  // NaN; the chosen positions are returned all the same.
  return {std::isnan(q) ? 0.0 : q, pos};
}

// Estimates the velocity at 10 % of the depth above the bed for each column of its inputs. An
// ensemble without any velocity keeps NaN in all four results.
QComp::NearBed QComp::near_bed_velocity(const ArrayD& u, const ArrayD& v, const ArrayD& depth,
                                        const ArrayD& cell_depth) {
  const std::size_t cells = u.dim(0), n = u.dim(1);
  NearBed out;
  out.u_mps.assign(n, kNaN);
  out.v_mps.assign(n, kNaN);
  out.unit_u.assign(n, kNaN);
  out.unit_v.assign(n, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    // The two lowest cells that have a velocity.
    std::size_t found = 0, lowest[2] = {0, 0};
    // The decrement in the condition lets the unsigned index run down to 0 without wrapping inside
    // the loop. With only one valid cell, that one is used alone.
    for (std::size_t c = cells; c-- > 0 && found < 2;)
      if (!std::isnan(u(c, e))) lowest[found++] = c;
    if (found == 0) continue;
    double su = 0, sv = 0, sd = 0;
    for (std::size_t k = 0; k < found; ++k)
      su += u(lowest[k], e), sv += v(lowest[k], e), sd += cell_depth(lowest[k], e);
    const double nf = static_cast<double>(found);
    const double d = per_ensemble(depth, e);
    const double z = d - sd / nf;
    // The 1/6 power law from the cells' mean height down to 10 % of the depth above the bed.
    const double scale = std::pow(0.1 * d / z, 1.0 / 6.0);
    // With a depth of 10 m and cells at a mean height of 2 m, the scale is (1 / 2)^(1/6), about
    // 0.89; at 1 m it would be 1. Both components get the same scale, so the direction is kept.
    out.u_mps[e] = su / nf * scale;
    out.v_mps[e] = sv / nf * scale;
    const double speed = std::hypot(out.u_mps[e], out.v_mps[e]);
    out.unit_u[e] = out.u_mps[e] / speed;
    out.unit_v[e] = out.v_mps[e] / speed;
  }
  return out;
}

namespace {

// The in-transect arrays the correction factors work on: water velocity (0 below the side-lobe
// cutoff), cell depths and depths of the selected depth source, bottom-track velocity.
struct CorrectionInput {
  ArrayD u, v, cell_depth;
  ArrayD depth;
  std::vector<double> bt_u, bt_v;
};

// Moves the data from ensembles of the record to in-transect positions, the indexing that
// `near_bed_velocity` and the moving-bed velocities share. Missing depths or bottom track stay
// NaN.
CorrectionInput correction_input(const TransectData& t) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = t.w_vel.n_cells();
  const DepthData* depth = t.depths.selected_data();
  const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  CorrectionInput in{ArrayD({cells, m}, kNaN),     ArrayD({cells, m}, kNaN),
                     ArrayD({cells, m}, kNaN),     ArrayD({m}, kNaN),
                     std::vector<double>(m, kNaN), std::vector<double>(m, kNaN)};
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    for (std::size_t c = 0; c < cells; ++c) {
      const double sl = t.w_vel.cells_above_sl(c, e) ? 1.0 : 0.0;
      in.u(c, i) = t.w_vel.u_processed_mps(c, e) * sl;
      in.v(c, i) = t.w_vel.v_processed_mps(c, e) * sl;
      in.cell_depth(c, i) = depth ? depth->depth_cell_depth_m(c, e) : kNaN;
    }
    in.depth[i] = depth ? depth->depth_processed_m[e] : kNaN;
    if (bt) in.bt_u[i] = bt->u_processed_mps[e], in.bt_v[i] = bt->v_processed_mps[e];
  }
  return in;
}

// Measured discharge (middle cells + top + bottom) with a moving-bed velocity of (mb_u, mb_v) in
// each in-transect ensemble added to the water and bottom-track velocities, over the discharge as
// measured.
double corrected_ratio(double q_orig, const TransectData& t, CorrectionInput in,
                       const std::vector<double>& mb_u, const std::vector<double>& mb_v,
                       const std::vector<double>& dt) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = in.u.dim(0), n = t.w_vel.n_ensembles();
  // `cross_product` and the extrapolations look up ensembles by their index in the record, so the
  // corrected velocities go back into arrays of full width; ensembles outside the transect stay
  // NaN and unused.
  ArrayD wx({cells, n}, kNaN), wy({cells, n}, kNaN), bx({n}, kNaN), by({n}, kNaN);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    for (std::size_t c = 0; c < cells; ++c) {
      wx(c, e) = in.u(c, i) + mb_u[i];
      wy(c, e) = in.v(c, i) + mb_v[i];
    }
    bx[e] = in.bt_u[i] + mb_u[i];
    by[e] = in.bt_v[i] + mb_v[i];
  }
  const ArrayD xprod = QComp::cross_product(wx, wy, bx, by, t.start_edge);
  const ArrayD middle = QComp::discharge_middle_cells(xprod, t, dt);
  const ArrayD top = QComp::extrapolate_top(xprod, t, dt, t.extrap.top_method, t.extrap.exponent);
  const ArrayD bot = QComp::extrapolate_bot(xprod, t, dt, t.extrap.bot_method, t.extrap.exponent);
  // `q_orig` is the sum of top, middle and bottom without the edges, to match the numerator. The
  // result is a factor: 105 over 100 gives 1.05.
  return (nansum(middle) + nansum(top) + nansum(bot)) / q_orig;
}

}  // namespace

// Spreads the one moving-bed speed of the loop over the transect in proportion to each ensemble's
// near-bed speed and along its direction, then recomputes the discharge with it.
double QComp::loop_correction_factor(double top_q, double middle_q, double bottom_q,
                                     const TransectData& t, const MovingBedTests& test,
                                     const std::vector<double>& dt) {
  const CorrectionInput in = correction_input(t);
  const NearBed nb = near_bed_velocity(in.u, in.v, in.depth, in.cell_depth);
  double su = 0, sv = 0;
  std::size_t cu = 0, cv = 0;
  for (std::size_t i = 0; i < nb.u_mps.size(); ++i) {
    if (!std::isnan(nb.u_mps[i])) su += nb.u_mps[i], ++cu;
    if (!std::isnan(nb.v_mps[i])) sv += nb.v_mps[i], ++cv;
  }
  // The length of the mean near-bed vector, not the mean of the speeds, so opposing directions
  // partly cancel out.
  const double mean_speed = std::hypot(cu ? su / static_cast<double>(cu) : kNaN,
                                       cv ? sv / static_cast<double>(cv) : kNaN);
  const std::size_t m = nb.u_mps.size();
  std::vector<double> mb_u(m), mb_v(m);
  for (std::size_t i = 0; i < m; ++i) {
    // For a loop speed of 0.1 m/s and a mean near-bed speed of 0.5 m/s, an ensemble with 0.25 m/s
    // near the bed gets 0.05 m/s.
    const double speed = test.mb_spd_mps * std::hypot(nb.u_mps[i], nb.v_mps[i]) / mean_speed;
    mb_u[i] = speed * nb.unit_u[i];
    mb_v[i] = speed * nb.unit_v[i];
  }
  return corrected_ratio(top_q + middle_q + bottom_q, t, in, mb_u, mb_v, dt);
}

// Combines all the stationary tests marked for correction into one ratio of moving-bed to near-bed
// speed and applies it to each ensemble. Returns nothing when no such test is marked.
std::optional<double> QComp::stationary_correction_factor(double top_q, double middle_q,
                                                          double bottom_q, const TransectData& t,
                                                          const std::vector<MovingBedTests>& tests,
                                                          const std::vector<double>& dt) {
  // Moving-bed speed against near-bed speed, a line through the origin.
  double sxy = 0.0, sxx = 0.0;
  bool any = false;
  for (const MovingBedTests& test : tests) {
    if (test.type != mbt::kStationary || !test.use_2_correct) continue;
    any = true;
    sxy += test.near_bed_speed_mps * test.mb_spd_mps;
    sxx += test.near_bed_speed_mps * test.near_bed_speed_mps;
  }
  if (!any) return std::nullopt;
  // Tests with near-bed speeds of 0.5 and 1.0 m/s and moving-bed speeds of 0.05 and 0.08 m/s give
  // 0.105 / 1.25 = 0.084. Squaring gives the faster flow more weight than a plain mean of the
  // ratios would.
  const double slope = sxy / sxx;
  const CorrectionInput in = correction_input(t);
  const NearBed nb = near_bed_velocity(in.u, in.v, in.depth, in.cell_depth);
  std::vector<double> mb_u(nb.u_mps.size()), mb_v(nb.u_mps.size());
  for (std::size_t i = 0; i < mb_u.size(); ++i) {
    // Scaling the components keeps the near-bed direction, so the unit vectors that the loop
    // method needs play no part here.
    mb_u[i] = slope * nb.u_mps[i];
    mb_v[i] = slope * nb.v_mps[i];
  }
  return corrected_ratio(top_q + middle_q + bottom_q, t, in, mb_u, mb_v, dt);
}

}  // namespace vadora
