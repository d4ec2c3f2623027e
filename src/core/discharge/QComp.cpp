#include "discharge/QComp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/common_functions.h"
#include "transect/TransectData.h"

namespace vadora {

namespace {


double nansum(const ArrayD& a) {
  double s = 0.0;
  for (double v : a)
    if (!std::isnan(v)) s += v;
  return s;
}

// Boat velocity of the selected reference, or NaN of the bottom-track length when it is absent.
std::pair<ArrayD, ArrayD> boat_velocity(const TransectData& t) {
  const BoatData* b = t.boat_vel.selected_data();
  if (b) return {b->u_processed_mps, b->v_processed_mps};
  const std::size_t n = t.w_vel.n_ensembles();
  return {ArrayD({n}, kNaN), ArrayD({n}, kNaN)};
}

}  // namespace

ArrayD QComp::cross_product(const ArrayD& wx, const ArrayD& wy, const ArrayD& bx, const ArrayD& by,
                            const std::string& start_edge) {
  const std::size_t cells = wx.dim(0), n = wx.dim(1);
  const double dir = start_edge == "Right" ? 1.0 : -1.0;
  ArrayD out({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    const double ubx = e < bx.size() ? bx[e] : kNaN, uby = e < by.size() ? by[e] : kNaN;
    for (std::size_t c = 0; c < cells; ++c) out(c, e) = (wx(c, e) * uby - wy(c, e) * ubx) * dir;
  }
  return out;
}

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

void QComp::populate_data(const TransectData& t, const std::string& top_method_in,
                          const std::string& bot_method_in, std::optional<double> exponent_in) {
  const std::string top_method = top_method_in.empty() ? t.extrap.top_method : top_method_in;
  const std::string bot_method = bot_method_in.empty() ? t.extrap.bot_method : bot_method_in;
  const double exponent = exponent_in.value_or(t.extrap.exponent);
  const bool expanded = t.boat_vel.bt_vel && t.boat_vel.bt_vel->interpolate == "None";
  const ArrayD xprod = cross_product(t);
  const std::size_t cells = xprod.dim(0);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const ArrayD& dur = t.date_time.ens_duration_sec;

  // Ensemble durations. With no boat interpolation, the time of invalid ensembles is carried by
  // the next valid one (as the acquisition software does).
  std::vector<double> dt(m, kNaN);
  if (expanded) {
    double run = 0.0;
    for (std::size_t i = 1; i < m; ++i) {
      const std::size_t e = idx[i];
      if (!std::isnan(dur[e])) run += dur[e];
      bool valid = false;
      for (std::size_t c = 0; c < cells && !valid; ++c) valid = !std::isnan(xprod(c, e));
      if (valid) {
        dt[i] = run;
        run = 0.0;
      }
    }
  } else {
    for (std::size_t i = 0; i < m; ++i) dt[i] = dur[idx[i]];
  }

  const DepthData* depth = t.depths.selected_data();
  middle_cells = ArrayD({cells, m}, kNaN);
  middle_ens = ArrayD({m}, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    double s = 0.0;
    for (std::size_t c = 0; c < cells; ++c) {
      const double q = xprod(c, e) * (depth ? depth->depth_cell_size_m(c, e) : kNaN) * dt[i];
      middle_cells(c, i) = q;
      if (!std::isnan(q)) s += q;
    }
    middle_ens[i] = s;
  }
  middle = nansum(middle_ens);
  extrapolate_top(xprod, t, dt, top_method, exponent);
  top = nansum(top_ens);
  extrapolate_bot(xprod, t, dt, bot_method, exponent);
  bottom = nansum(bottom_ens);
  // Ensembles without a valid cell get a middle discharge from their neighbours, except when
  // their time is already carried by the next valid ensemble (expanded durations): filling them
  // as well would count that part of the flow twice.
  if (!expanded) interpolate_no_cells(t);
  middle = nansum(middle_ens);
  discharge_interpolated(t, expanded);

  for (const char* edge : {"right", "left"}) {
    const EdgeData& e = std::string(edge) == "left" ? t.edges.left : t.edges.right;
    double q = 0.0;
    std::vector<std::size_t> used;
    if (e.type == "User Q") {
      q = e.user_discharge_cms.value_or(0.0);
    } else {
      std::tie(q, used) = discharge_edge(edge, t);
    }
    if (std::string(edge) == "left")
      left = q, left_idx = used;
    else
      right = q, right_idx = used;
  }

  total_uncorrected = left + right + middle + bottom + top;
  total = correction_factor == 1.0 ? total_uncorrected
                                   : left + right + (middle + bottom + top) * correction_factor;
}

void QComp::extrapolate_top(const ArrayD& xprod, const TransectData& t,
                            const std::vector<double>& dt, const std::string& method, double b) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = xprod.dim(0);
  const DepthData* depth = t.depths.selected_data();
  top_ens =
      ArrayD({m}, method == "Power" || method == "Constant" || method == "3-Point" ? kNaN : 0.0);
  if (!(method == "Power" || method == "Constant" || method == "3-Point") || !depth) {
    if (!depth) top_ens.fill(kNaN);
    return;
  }
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    const double d = depth->depth_processed_m[e];
    std::vector<std::size_t> valid;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(xprod(c, e))) valid.push_back(c);
    const double top_rng = valid.empty() ? 0.0
                                         : depth->depth_cell_depth_m(valid[0], e) -
                                               0.5 * depth->depth_cell_size_m(valid[0], e);
    if (method == "Power") {
      std::vector<double> x, z, size;
      for (std::size_t c : valid) {
        x.push_back(xprod(c, e));
        z.push_back(d - depth->depth_cell_depth_m(c, e));
        size.push_back(depth->depth_cell_size_m(c, e));
      }
      const double coef = power_coefficient(x, z, size, b);
      top_ens[i] =
          dt[i] * coef / (b + 1.0) * (std::pow(d, b + 1.0) - std::pow(d - top_rng, b + 1.0));
    } else {
      const std::size_t n_valid = valid.size();
      if (n_valid == 0) {
        top_ens[i] = kNaN;
      } else if (method == "Constant" || n_valid <= 5) {
        top_ens[i] = dt[i] * xprod(valid[0], e) * top_rng;
      } else {
        // Straight line through the three topmost cells, integrated from the surface.
        double sd = 0, sd2 = 0, sx = 0, sxd = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const double dd = depth->depth_cell_depth_m(valid[k], e), x = xprod(valid[k], e);
          sd += dd, sd2 += dd * dd, sx += x, sxd += x * dd;
        }
        const double delta = 3.0 * sd2 - sd * sd;
        const double a = (3.0 * sxd - sx * sd) / delta, b0 = (sx * sd2 - sxd * sd) / delta;
        top_ens[i] = dt[i] * (a * top_rng * top_rng / 2.0 + b0 * top_rng);
      }
    }
  }
}

void QComp::extrapolate_bot(const ArrayD& xprod, const TransectData& t,
                            const std::vector<double>& dt, const std::string& method, double b) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = xprod.dim(0);
  const DepthData* depth = t.depths.selected_data();
  bottom_ens = ArrayD({m}, kNaN);
  if (!depth) return;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t e = idx[i];
    const double d = depth->depth_processed_m[e];
    std::ptrdiff_t idx_bot = -1;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(xprod(c, e))) idx_bot = static_cast<std::ptrdiff_t>(c);
    const double bot_rng =
        idx_bot < 0 ? 0.0
                    : d - depth->depth_cell_depth_m(static_cast<std::size_t>(idx_bot), e) -
                          0.5 * depth->depth_cell_size_m(static_cast<std::size_t>(idx_bot), e);
    double coef = 0.0;
    if (method == "Power" || method == "No Slip") {
      std::vector<double> x, z, size;
      for (std::size_t c = 0; c < cells; ++c) {
        const double xc = xprod(c, e);
        if (std::isnan(xc)) continue;
        double zc = d - depth->depth_cell_depth_m(c, e);
        if (zc < 0) zc = kNaN;
        if (method == "No Slip") {
          // Only the lowest 20 % of the depth, and always the lowest valid cell.
          const bool near_bed = depth->depth_cell_depth_m(c, e) > 0.8 * d;
          if (!near_bed && static_cast<std::ptrdiff_t>(c) != idx_bot) continue;
        }
        x.push_back(xc);
        z.push_back(zc);
        size.push_back(depth->depth_cell_size_m(c, e));
      }
      coef = power_coefficient(x, z, size, b);
    }
    bottom_ens[i] = dt[i] * coef / (b + 1.0) * std::pow(bot_rng, b + 1.0);
  }
}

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
  if (!run.empty()) runs.push_back(run);
  return runs;
}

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

void QComp::interpolate_no_cells(const TransectData& t) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size();
  const DepthData* depth = t.depths.selected_data();
  if (!depth) return;
  std::vector<double> q(m);
  std::size_t have = 0, missing = 0;
  for (std::size_t i = 0; i < m; ++i) {
    q[i] = top_ens[i] + middle_ens[i] + bottom_ens[i];
    (std::isnan(q[i]) ? missing : have)++;
  }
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
    unit[run[0]] = k ? s / static_cast<double>(k) : kNaN;
    for (std::size_t j = 1; j < run.size(); ++j) unit[run[j]] = x[run[j]] = kNaN;
  }
  std::vector<double> xs, us;
  for (std::size_t i = 0; i < m; ++i)
    if (!std::isnan(unit[i]) && !std::isnan(x[i])) xs.push_back(x[i]), us.push_back(unit[i]);
  for (std::size_t i = 0; i < m; ++i) {
    if (!std::isnan(q[i])) continue;
    const double u = xs.empty() ? 0.0 : interp1(xs, us, x[i]);
    middle_ens[i] = u * depth->depth_processed_m[idx[i]] * dur[idx[i]];
  }
}

void QComp::discharge_interpolated(const TransectData& t, bool expanded) {
  const TransectData::RawValid raw = TransectData::raw_valid_data(t);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t m = idx.size(), cells = middle_cells.dim(0);
  int_cells = 0.0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t c = 0; c < cells; ++c)
      if (!raw.cells(c, idx[i]) && !std::isnan(middle_cells(c, i))) int_cells += middle_cells(c, i);
  auto ens_q = [&](std::size_t i) {
    double s = 0.0;
    for (std::size_t c = 0; c < cells; ++c)
      if (!std::isnan(middle_cells(c, i))) s += middle_cells(c, i);
    if (!std::isnan(top_ens[i])) s += top_ens[i];
    if (!std::isnan(bottom_ens[i])) s += bottom_ens[i];
    return s;
  };
  int_ens = 0.0;
  if (!expanded) {
    for (std::size_t i = 0; i < m; ++i)
      if (!raw.ensembles[idx[i]]) int_ens += ens_q(i);
    return;
  }
  // A run of k invalid ensembles is carried by the next valid one: k / (k + 1) of its discharge.
  std::size_t run = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (!raw.ensembles[idx[i]]) {
      ++run;
      continue;
    }
    if (run > 0) {
      const double share = static_cast<double>(run) / static_cast<double>(run + 1) * ens_q(i);
      if (!std::isnan(share)) int_ens += share;
    }
    run = 0;
  }
}

std::vector<bool> QComp::valid_edge_ens(const TransectData& t) {
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  std::vector<bool> out(idx.size(), false);
  const BoatData* boat = t.boat_vel.selected_data();
  const DepthData* depth = t.depths.selected_data();
  if (!boat || !depth) return out;
  const std::size_t cells = t.w_vel.n_cells();
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const std::size_t e = idx[i];
    const bool nav = boat->interpolate == "TRDI" ? boat->valid_data(boat_layer::composite, e)
                                                 : !std::isnan(boat->u_processed_mps[e]);
    bool water = false;
    for (std::size_t c = 0; c < cells && !water; ++c) water = t.w_vel.valid_data(water_layer::composite, c, e);
    out[i] = nav && water && !std::isnan(depth->depth_processed_m[e]);
  }
  return out;
}

std::vector<std::size_t> QComp::edge_ensembles(const std::string& edge, const TransectData& t) {
  const EdgeData& ed = edge == "left" ? t.edges.left : t.edges.right;
  const auto n = static_cast<std::size_t>(std::max(0.0, std::trunc(ed.number_ensembles)));
  std::string start = t.start_edge;
  std::transform(start.begin(), start.end(), start.begin(), ::tolower);
  const bool at_start = start == edge;
  std::vector<std::size_t> out;
  if (t.adcp.manufacturer == "TRDI") {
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
    for (std::size_t i = 0; i < k; ++i) out.push_back(at_start ? i : total - k + i);
  }
  return out;
}

std::pair<double, double> QComp::edge_velocity(const std::vector<std::size_t>& pos,
                                               const TransectData& t) {
  if (pos.empty()) return {1.0, 0.0};
  if (t.edges.vel_method != "MeasMag") return {1.0, 0.0};
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const std::size_t cells = t.w_vel.n_cells();
  // Mean of the ensembles' mean measured velocities.
  double sx = 0, sy = 0;
  std::size_t kx = 0, ky = 0;
  for (std::size_t p : pos) {
    const std::size_t e = idx[p];
    double ex = 0, ey = 0;
    std::size_t cx = 0, cy = 0;
    for (std::size_t c = 0; c < cells; ++c) {
      if (!t.w_vel.valid_data(water_layer::composite, c, e)) continue;
      const double u = t.w_vel.u_processed_mps(c, e), v = t.w_vel.v_processed_mps(c, e);
      if (!std::isnan(u)) ex += u, ++cx;
      if (!std::isnan(v)) ey += v, ++cy;
    }
    if (cx) sx += ex / static_cast<double>(cx), ++kx;
    if (cy) sy += ey / static_cast<double>(cy), ++ky;
  }
  const double mx = kx ? sx / static_cast<double>(kx) : kNaN,
               my = ky ? sy / static_cast<double>(ky) : kNaN;
  const auto [w_dir, magnitude] = cart2pol(mx, my);
  const auto [uwx, uwy] = pol2cart(w_dir, 1.0);
  // Course made good over the transect.
  const auto [bx, by] = boat_velocity(t);
  const ArrayD& dur = t.date_time.ens_duration_sec;
  double tx = 0, ty = 0;
  for (std::size_t e : idx) {
    const double dx = bx[e] * dur[e], dy = by[e] * dur[e];
    if (!std::isnan(dx)) tx += dx;
    if (!std::isnan(dy)) ty += dy;
  }
  const auto [t_dir, t_len] = cart2pol(tx, ty);
  const auto [utx, uty] = pol2cart(t_dir, 1.0);
  const double dir_sign = t.start_edge == "Right" ? 1.0 : -1.0;
  const double cross = uwx * uty - uwy * utx;
  const double sign = (cross > 0 ? 1.0 : cross < 0 ? -1.0 : 0.0) * dir_sign;
  (void)t_len;
  return {sign, magnitude};
}

double QComp::edge_coef(const std::string& edge, const TransectData& t) {
  const EdgeData& ed = edge == "left" ? t.edges.left : t.edges.right;
  if (ed.type == "Triangular") return 0.3535;
  if (ed.type == "Custom") return ed.cust_coef.value_or(kNaN);
  if (ed.type == "Rectangular") {
    if (t.edges.rec_edge_method == "Fixed") return 0.91;
    const DepthData* depth = t.depths.selected_data();
    double s = 0;
    std::size_t k = 0;
    for (std::size_t p : edge_ensembles(edge, t)) {
      const double d = depth ? depth->depth_processed_m[t.in_transect_idx[p]] : kNaN;
      if (!std::isnan(d)) s += d, ++k;
    }
    const double h = k ? s / static_cast<double>(k) : kNaN, d = ed.distance_m;
    return (1.0 - 0.0875 * (h / d) * (1.0 - std::exp(-4.0 * d / h))) /
           (1.0 - 0.35 * std::exp(-4.0 * d / h));
  }
  return kNaN;
}

std::pair<double, std::vector<std::size_t>> QComp::discharge_edge(const std::string& edge,
                                                                  const TransectData& t) {
  const std::vector<std::size_t> pos = edge_ensembles(edge, t);
  const DepthData* depth = t.depths.selected_data();
  double s = 0;
  std::size_t k = 0;
  for (std::size_t p : pos) {
    const double d = depth ? depth->depth_processed_m[t.in_transect_idx[p]] : kNaN;
    if (!std::isnan(d)) s += d, ++k;
  }
  const double mean_depth = k ? s / static_cast<double>(k) : kNaN;
  const EdgeData& ed = edge == "left" ? t.edges.left : t.edges.right;
  const auto [sign, magnitude] = edge_velocity(pos, t);
  const double q = edge_coef(edge, t) * mean_depth * magnitude * ed.distance_m * sign;
  return {std::isnan(q) ? 0.0 : q, pos};
}

}  // namespace vadora
