/*
 * Computes the relative uncertainty of a discharge measurement from twelve components and a
 * coefficient of variation, for each checked transect and for the measurement as a whole. Some
 * component lists are filled by direct formulas; for the others, discharges are recomputed under
 * altered assumptions into tables, and the spread across those tables becomes the component.
 * combine then adds the squares twice, once with the computed values and once with the user's
 * values in their place. Element or row i of a component list or simulation table belongs to
 * checked_idx[i], not to transect number i. Components are held as fractions and turned into
 * percent only in the result tables.
 */
#include "uncertainty/Oursin.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/AlongTrack.h"
#include "uncertainty/Uncertainty.h"

namespace vadora {

namespace {

constexpr double kTwoSqrt3 = 3.4641016151377544;

bool any_nan(const std::vector<double>& v) {
  return std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
}

// A NaN in v carries through to the result, so compute_pp_max_min tests its lists with any_nan
// before it calls this.
double mean_of(const std::vector<double>& v) {
  if (v.empty()) return kNaN;
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Standard deviation with divisor n (ddof 0) or n - 1 (ddof 1), NaN ignored.
double nan_std(const std::vector<double>& v, int ddof) {
  const double m = nan_mean(v);
  double s = 0.0;
  std::size_t n = 0;
  for (double x : v)
    if (!std::isnan(x)) s += (x - m) * (x - m), ++n;
  // Returns NaN when no degree of freedom is left, such as one value with ddof 1. Without this
  // test the division would be by zero, or the unsigned subtraction would wrap.
  if (n <= static_cast<std::size_t>(ddof)) return kNaN;
  return std::sqrt(s / static_cast<double>(n - static_cast<std::size_t>(ddof)));
}

double nan_median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return kNaN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // An even count averages the two middle values, so {1, 2, 4, 8} gives 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Quantile with linear interpolation between order statistics; NaN when any value is NaN.
double quantile_linear(std::vector<double> v, double p) {
  if (v.empty() || any_nan(v)) return kNaN;
  std::sort(v.begin(), v.end());
  // With five values and p = 0.9, pos is 3.6, so the result lies 0.6 of the way from the fourth to
  // the fifth sorted value. With p = 1 there is no next value and the last one is returned.
  const double pos = p * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(std::floor(pos));
  const double f = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] + f * (v[i + 1] - v[i]) : v[i];
}

OursinTable q_table(std::vector<std::string> cols) { return OursinTable(std::move(cols)); }

const std::vector<std::string> kTotTopBot{"q_total", "q_top", "q_bot"};

}  // namespace

// An unknown name throws, so a table built with the wrong columns is noticed at once. In contrast,
// at() answers a row past the end with NaN and does not look up the name in that case.
std::size_t OursinTable::column(const std::string& name) const {
  const auto it = std::find(columns.begin(), columns.end(), name);
  if (it == columns.end()) throw std::out_of_range("no column " + name);
  return static_cast<std::size_t>(it - columns.begin());
}

double OursinTable::at(std::size_t row, const std::string& name) const {
  return row < rows.size() ? rows[row][column(name)] : kNaN;
}

std::vector<double> OursinTable::column_values(const std::string& name) const {
  const std::size_t c = column(name);
  std::vector<double> out;
  for (const auto& r : rows) out.push_back(r[c]);
  return out;
}

// The order is a contract: compute_combined_uncertainty writes its rows by position, first the
// twelve components as combine lists them, then the coefficient of variation and the two totals.
// Moving a name here without moving its list would label values wrongly.
const std::vector<std::string>& Oursin::result_columns() {
  static const std::vector<std::string> cols{
      "u_syst",  "u_compass", "u_movbed", "u_ens",   "u_meas", "u_top", "u_bot",   "u_left",
      "u_right", "u_boat",    "u_depth",  "u_water", "u_cov",  "total", "total_95"};
  return cols;
}

// These keys name the same twelve components in the same order as the first twelve result columns.
// combine holds its own array of the keys, so a renamed key has to change in both places.
const std::vector<std::string>& Oursin::component_keys() {
  static const std::vector<std::string> keys{
      "u_syst_mean_user",  "u_compass_user",      "u_movbed_user",        "u_ens_user",
      "u_meas_mean_user",  "u_top_mean_user",     "u_bot_mean_user",      "u_left_mean_user",
      "u_right_mean_user", "u_invalid_boat_user", "u_invalid_depth_user", "u_invalid_water_user"};
  return keys;
}

Oursin::Oursin() {
  for (const char* k :
       {"exp_pp_min", "exp_pp_max", "exp_ns_min", "exp_ns_max", "draft_error_m", "gga_boat_mps"})
    default_advanced_settings[k] = kNaN;  // computed from the data
  // The settings ending in prct are percentages and are scaled where they are used. The compass
  // and edge fallbacks are written again as literals in their methods, so a changed default has to
  // be changed there too.
  default_advanced_settings["dzi_prct"] = 0.5;
  default_advanced_settings["right_edge_dist_prct"] = 20;
  default_advanced_settings["left_edge_dist_prct"] = 20;
  default_advanced_settings["vtg_boat_mps"] = 0.05;
  default_advanced_settings["compass_error_deg"] = 1;
  default_advanced_settings["cov_prior"] = 0.03;
  default_advanced_settings["cov_prior_u"] = 0.2;
  // Each setting gets a partner key with the suffix _user, holding NaN until the user gives a
  // value. NaN is the mark for "not set" here and in user_specified_u, which leaves zero free as a
  // real choice.
  for (const auto& [k, v] : default_advanced_settings) user_advanced_settings[k + "_user"] = kNaN;
  for (const std::string& k : component_keys()) user_specified_u[k] = kNaN;
  // Every table knows its columns from the start (a saved file stores bare matrices).
  sim_original = q_table({"q_total", "q_top", "q_bot", "q_left", "q_right", "q_middle"});
  for (OursinTable* t :
       {&sim_extrap_pp_16, &sim_extrap_pp_opt, &sim_extrap_pp_min, &sim_extrap_pp_max,
        &sim_extrap_cns_16, &sim_extrap_cns_opt, &sim_extrap_cns_min, &sim_extrap_cns_max,
        &sim_extrap_3pns_16, &sim_extrap_3pns_opt})
    *t = q_table(kTotTopBot);
  for (OursinTable* t : {&sim_edge_min, &sim_edge_max})
    *t = q_table({"q_total", "q_left", "q_right"});
  for (OursinTable* t : {&sim_draft_min, &sim_draft_max})
    *t = q_table({"q_total", "q_top", "q_left", "q_right"});
  for (OursinTable* t :
       {&sim_cells_trdi, &sim_cells_above, &sim_cells_below, &sim_cells_before, &sim_cells_after,
        &sim_shallow, &sim_depth_hold, &sim_depth_next, &sim_boat_hold, &sim_boat_next})
    *t = q_table({"q_total", "q_middle"});
  u_contribution_meas = q_table({"boat", "water", "dzi"});
  for (OursinTable* t : {&u, &u_user, &u_measurement, &u_measurement_user})
    *t = q_table(result_columns());
  // The shares are fractions of the total variance, so their tables end at the total column and
  // leave out total_95.
  const std::vector<std::string> shares(result_columns().begin(), result_columns().end() - 1);
  for (OursinTable* t : {&u_contribution, &u_contribution_user, &u_contribution_measurement,
                         &u_contribution_measurement_user})
    *t = q_table(shares);
}

// A missing key and a NaN both fall back to the computed value, while a user's zero is honoured.
double Oursin::user_or(const std::string& key, double computed) const {
  const auto it = user_advanced_settings.find(key);
  return it != user_advanced_settings.end() && !std::isnan(it->second) ? it->second : computed;
}

// --- The model -------------------------------------------------------------------------------

void Oursin::compute_oursin(const Input& in, const std::map<std::string, double>* user_advanced,
                            const OursinTable* u_measurement_user_in) {
  // The given settings are merged into the stored ones, so a key that is absent from the map keeps
  // the value of an earlier call. To withdraw a setting the caller has to pass NaN for it.
  if (user_advanced)
    for (const auto& [k, v] : *user_advanced) user_advanced_settings[k] = v;
  if (u_measurement_user_in) u_measurement_user = *u_measurement_user_in;
  for (std::vector<double>* l :
       {&u_syst_list, &u_compass_list, &u_movbed_list, &u_ens_list, &u_meas_list, &u_top_list,
        &u_bot_list, &u_left_list, &u_right_list, &u_invalid_boat_list, &u_invalid_depth_list,
        &u_invalid_water_list})
    l->clear();
  // data_prep comes first because it sets checked_idx, which the loops below follow, and
  // nb_transects, which sizes the constant lists. The simulation tables must be complete before
  // their spreads are taken, and combine needs all twelve lists and cov_68.
  data_prep(in);
  compute_measurement_cov(in);
  uncertainty_system();
  uncertainty_moving_bed(in);
  uncertainty_compass(in);
  uncertainty_measured_discharge(in);
  uncertainty_number_ensembles(in);
  run_simulations(in);
  uncertainty_from_simulations();
  combine();
}

void Oursin::data_prep(const Input& in) {
  checked_idx = in.checked;
  nb_transects = checked_idx.size();
  bot_meth.clear();
  exp_95ic_min.clear();
  exp_95ic_max.clear();
  pp_exp.clear();
  ns_exp.clear();
  for (std::size_t n : checked_idx) {
    // A transect without a fit still gets an empty method, which keeps bot_meth aligned with
    // checked_idx. The exponent lists grow only for transects with the matching method, so they
    // can be shorter and must not be indexed by transect.
    if (!in.extrap_fit || n >= in.extrap_fit->sel_fit.size()) {
      bot_meth.push_back("");
      continue;
    }
    const SelectFit& f = in.extrap_fit->sel_fit[n];
    bot_meth.push_back(f.bot_method_auto);
    // Only the power fits hand over their confidence limits; the range for no slip is later
    // derived from the exponents themselves.
    if (f.bot_method_auto == extrap_method::kPower) {
      exp_95ic_min.push_back(f.exponent_95_ci[0]);
      exp_95ic_max.push_back(f.exponent_95_ci[1]);
      pp_exp.push_back(f.pp_exponent);
    } else if (f.bot_method_auto == extrap_method::kNoSlip) {
      ns_exp.push_back(f.ns_exponent);
    }
  }
}

// The totals of the checked transects; a NaN total stays out of the sample, and a measurement
// whose totals all run against the positive direction is judged on their magnitudes.
void Oursin::compute_measurement_cov(const Input& in) {
  std::vector<double> totals;
  for (std::size_t n : in.checked)
    if (n < in.discharge->size() && !std::isnan((*in.discharge)[n].total))
      totals.push_back((*in.discharge)[n].total);
  // log_post rejects a discharge of zero or less, so a negative mean could not start the walk.
  // Totals of -10 and -11 are therefore judged as 10 and 11; the relative scatter is the same.
  // Mixed signs are left as they are.
  if (!totals.empty() && std::all_of(totals.begin(), totals.end(), [](double q) { return q < 0; }))
    for (double& q : totals) q = -q;
  const double prior = user_or("cov_prior_user", default_advanced_settings["cov_prior"]);
  const double prior_u = user_or("cov_prior_u_user", default_advanced_settings["cov_prior_u"]);
  // A new generator is seeded on each call, so computing the same measurement again gives the same
  // coefficient.
  BayesCov bayes(seed);
  // bayes_cov would answer 0 for an empty sample, which would read as perfect agreement. NaN
  // instead marks the coefficient as unknown and carries into the combined totals.
  cov_68 = totals.empty() ? kNaN : bayes.bayes_cov(totals, prior, prior_u, 20000);
}

// A constant 1.31 percent for each checked transect, whatever its data.
void Oursin::uncertainty_system() { u_syst_list.assign(nb_transects, 0.0131); }

void Oursin::uncertainty_moving_bed(const Input& in) {
  Uncertainty::Input classic;
  classic.transects = in.transects;
  classic.discharge = in.discharge;
  classic.mb_tests = in.mb_tests;
  classic.observed_no_moving_bed = in.observed_no_moving_bed;
  const double m = Uncertainty::uncertainty_moving_bed(classic);
  // The classic result is in percent and at the expanded level, so it is scaled to a fraction and
  // halved: 3 percent becomes 0.015. The halving matches the factor 2 by which total_95 is formed
  // at the end.
  u_movbed_list.assign(nb_transects, 0.01 * m / 2.0);
}

void Oursin::uncertainty_compass(const Input& in) {
  u_compass_list.clear();
  // The reference of the first checked transect decides for all of them. Bottom-track discharge
  // does not depend on the heading, so the component is then zero and the speed lists are not
  // read.
  const bool bt = checked_idx.empty() ||
                  (*in.transects)[checked_idx.front()].boat_vel.selected == boat_ref::kBT;
  const double e = user_or("compass_error_deg_user", 1.0) * std::numbers::pi / 180.0;
  for (std::size_t n : checked_idx) {
    if (bt) {
      u_compass_list.push_back(0.0);
      continue;
    }
    // The error grows with the boat speed relative to the water: with an error of 1 degree, r = 1
    // gives about 0.0086 and r = 2 about 0.0173. The speeds are looked up by transect number, and
    // at() throws when an entry is absent.
    const double r = in.boat_speed_mps.at(n) / in.water_speed_mps.at(n);
    u_compass_list.push_back(std::abs(1.0 - (std::cos(e) + 0.5 * r * std::sin(e))));
  }
}

void Oursin::uncertainty_measured_discharge(const Input& in) {
  u_meas_list.clear();
  boat_error_unknown.clear();
  u_contribution_meas = q_table({"boat", "water", "dzi"});
  // Percent to fraction: the default 0.5 becomes 0.005, the relative error of a cell's height used
  // for each cell below.
  const double d = 0.01 * user_or("dzi_prct_user", default_advanced_settings["dzi_prct"]);
  for (std::size_t n : checked_idx) {
    const TransectData& t = (*in.transects)[n];
    const QComp& q = (*in.discharge)[n];
    const WaterData& w = t.w_vel;
    const std::vector<std::size_t>& idx = t.in_transect_idx;
    // Water: the spread of the error velocity over valid cells, relative to each cell's speed.
    std::vector<double> err;
    // The spread is taken over all ensembles of the transect data, including those outside
    // in_transect_idx; the relative values further down are formed for the in-transect ensembles
    // only.
    for (std::size_t e = 0; e < w.n_ensembles(); ++e)
      for (std::size_t c = 0; c < w.n_cells(); ++c)
        if (w.valid_data(water_layer::composite, c, e)) err.push_back(w.d_mps(c, e));
    const double sd_water = nan_std(err, 0);
    std::vector<double> water;
    for (std::size_t e : idx) {
      std::vector<double> rel;
      for (std::size_t c = 0; c < w.n_cells(); ++c)
        rel.push_back(sd_water / std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)));
      const double m = nan_median(rel);
      // Cells without a speed drop out of the median. An ensemble with none left gets 0, so its
      // water term vanishes but a NaN does not remove its boat and cell-height terms.
      water.push_back(std::isnan(m) ? 0.0 : m);
    }
    // Boat: bottom track from its error velocity; GPS from the user's value or its own spread.
    std::vector<double> boat(idx.size(), kNaN);
    const std::string& ref = t.boat_vel.selected;
    if (ref == boat_ref::kBT && t.boat_vel.bt_vel) {
      const BoatData& b = *t.boat_vel.bt_vel;
      std::vector<double> de;
      for (std::size_t e = 0; e < b.d_mps.size(); ++e)
        if (b.valid_data(boat_layer::composite, e)) de.push_back(b.d_mps[e]);
      const double sd = nan_std(de, 0);
      for (std::size_t k = 0; k < idx.size(); ++k) {
        const double v = sd / std::hypot(b.u_processed_mps[idx[k]], b.v_processed_mps[idx[k]]);
        // An ensemble without a processed boat velocity counts as 0 for the same reason: a NaN
        // here would drop its whole term from the sum.
        boat[k] = std::isnan(v) ? 0.0 : v;
      }
    } else if (ref == boat_ref::kGGA) {
      double v = user_or("gga_boat_mps_user", kNaN);
      // The user's value wins. Otherwise a third of the altitude's standard deviation is divided
      // by the mean time step: a deviation of 0.6 with a mean step of 1 gives 0.2. Without GPS
      // data v stays NaN.
      if (std::isnan(v) && t.gps) {
        std::vector<double> alt(t.gps->altitude_ens_m.begin(), t.gps->altitude_ens_m.end());
        const std::vector<double> steps = nandiff(std::span<const double>(
            t.gps->gga_serial_time_ens.data(), t.gps->gga_serial_time_ens.size()));
        v = nan_std(alt, 1) / 3.0 / nan_mean(steps);
      }
      boat.assign(idx.size(), v);
    } else if (ref == boat_ref::kVTG) {
      double v = user_or("vtg_boat_mps_user", kNaN);
      // The default applies only when GPS data exist; otherwise the error stays NaN and the
      // transect is listed in boat_error_unknown.
      if (std::isnan(v) && t.gps) v = default_advanced_settings["vtg_boat_mps"];
      boat.assign(idx.size(), v);
    }
    // The boat error unknown: its terms drop out of the sum (which ignores NaN), and the
    // transect is named so the result is read with that limitation.
    if (std::all_of(boat.begin(), boat.end(), [](double x) { return std::isnan(x); }))
      boat_error_unknown.push_back(n);
    double total = 0.0, sb = 0.0, sw = 0.0, sd2 = 0.0;
    const double qq = q.total * q.total;
    for (std::size_t k = 0; k < idx.size(); ++k) {
      // Two indices run together here: boat, water and middle_ens are addressed by the position k
      // within the transect, the cell arrays by the ensemble number e.
      const std::size_t e = idx[k];
      std::size_t above = 0;
      for (std::size_t c = 0; c < w.n_cells(); ++c) above += w.cells_above_sl(c, e);
      // An ensemble with no cell above the side lobe gets NaN instead of zero, so the terms
      // divided by ni are skipped rather than becoming infinite.
      const double ni = above ? static_cast<double>(above) : kNaN;
      const double qi = k < q.middle_ens.size() ? q.middle_ens[k] : kNaN;
      // The boat error is shared by all cells of an ensemble and counts in full, while water and
      // cell-height errors average out over the ni cells. With qi = 2, a total of 100, boat 0.1,
      // water 0.2, d = 0.005 and ni = 10, the term is 4 * (0.01 + 0.0040025) / 10000, about
      // 5.6e-6.
      const double term = qi * qi * (boat[k] * boat[k] + (water[k] * water[k] + d * d) / ni) / qq;
      if (!std::isnan(term)) total += term;
      const double tb = qi * qi * boat[k] * boat[k] / qq,
                   tw = qi * qi * water[k] * water[k] / ni / qq, td = qi * qi * d * d / ni / qq;
      if (!std::isnan(tb)) sb += tb;
      if (!std::isnan(tw)) sw += tw;
      if (!std::isnan(td)) sd2 += td;
    }
    u_meas_list.push_back(std::sqrt(total));
    // The shares are taken from the variances, before the root, because variances add up and
    // standard deviations do not.
    u_contribution_meas.rows.push_back({sb / total, sw / total, sd2 / total});
  }
}

void Oursin::uncertainty_number_ensembles(const Input& in) {
  u_ens_list.clear();
  for (std::size_t n : checked_idx) {
    const double count = static_cast<double>((*in.discharge)[n].middle_ens.size());
    // An empirical power law that falls with the number of ensembles: 100 ensembles give about
    // 0.0056 and 1000 about 0.0007.
    u_ens_list.push_back(0.32 * std::pow(count, -0.88));
  }
}

// --- Simulations -----------------------------------------------------------------------------

Oursin::Extremes Oursin::compute_pp_max_min(double sensitivity_pp_exp) const {
  Extremes x;
  // Without a power fit there is no range to explore. skip tells the caller to reuse the results
  // of the optimum exponent instead of recomputing discharges.
  if (pp_exp.empty()) {
    x.skip = true;
    x.min = x.max = sensitivity_pp_exp;
  } else {
    const double m = any_nan(pp_exp) ? 0.16 : mean_of(pp_exp);
    x.min = any_nan(exp_95ic_min) ? m - 0.2 : mean_of(exp_95ic_min);
    x.max = any_nan(exp_95ic_max) ? m + 0.2 : mean_of(exp_95ic_max);
    // The interval may reach at most 0.2 from the mean and must stay between 0 and 1. A mean of
    // 0.16 with limits 0.05 and 0.40 gives 0.05 and 0.36; with unknown limits the lower one starts
    // at -0.04 and is raised to 0.01.
    x.min = std::max(x.min, m - 0.2);
    x.max = std::min(x.max, m + 0.2);
    if (x.min <= 0) x.min = 0.01;
    if (x.max >= 1) x.max = 0.99;
  }
  // The user's bounds come after the limits above, so they are taken as given and not cut back.
  x.min = user_or("exp_pp_min_user", x.min);
  x.max = user_or("exp_pp_max_user", x.max);
  return x;
}

Oursin::Extremes Oursin::compute_ns_max_min(double sensitivity_ns_exp) const {
  Extremes x;
  if (ns_exp.empty()) {
    x.skip = true;
    x.min = x.max = sensitivity_ns_exp;
  } else {
    const double m = nan_mean(ns_exp);
    // A single exponent has no range of its own, so 0.05 is allowed on either side. Several
    // exponents use their extremes, still held within 0.2 of the mean: {0.1, 0.1, 0.7} has the
    // mean 0.3 and gives 0.1 and 0.5.
    if (ns_exp.size() == 1) {
      x.min = ns_exp[0] - 0.05;
      x.max = ns_exp[0] + 0.05;
    } else {
      x.min = *std::min_element(ns_exp.begin(), ns_exp.end());
      x.max = *std::max_element(ns_exp.begin(), ns_exp.end());
    }
    x.min = std::max(x.min, m - 0.2);
    x.max = std::min(x.max, m + 0.2);
    if (x.min <= 0) x.min = 0.01;
    if (x.max >= 1) x.max = 0.99;
  }
  x.min = user_or("exp_ns_min_user", x.min);
  x.max = user_or("exp_ns_max_user", x.max);
  return x;
}

void Oursin::run_simulations(const Input& in) {
  // This has to run first: the two extrapolation families below fall back on sim_original, and
  // each spread is later divided by its total.
  sim_orig(in);
  sim_pp_min_max_opt(in);
  sim_cns_min_max_opt(in);
  // The families that recompute discharges on copies of the transects are independent.
  const auto policy = parallel ? std::launch::async : std::launch::deferred;
  // Each of these three tasks fills its own tables and lists and only reads the input, checked_idx
  // and the user settings. Another task added here must keep to that, since there is no lock. With
  // the deferred policy a task does not start until its get() below and then runs on this thread.
  auto edge = std::async(policy, [&] { sim_edge_min_max(in); });
  auto draft = std::async(policy, [&] { sim_draft_max_min(in); });
  auto cells = std::async(policy, [&] { sim_invalid_cells(in); });
  sim_shallow_ens(in);
  sim_invalid_boat_velocity(in);
  sim_invalid_depth(in);
  // get() waits for the task and passes on any exception from it, so the tables are complete when
  // this method returns normally.
  edge.get();
  draft.get();
  cells.get();
}

void Oursin::sim_orig(const Input& in) {
  sim_original = q_table({"q_total", "q_top", "q_bot", "q_left", "q_right", "q_middle"});
  for (std::size_t n : checked_idx) {
    const QComp& q = (*in.discharge)[n];
    sim_original.rows.push_back({q.total, q.top, q.bottom, q.left, q.right, q.middle});
  }
}

namespace {

// Rows (total, top, bottom) of three per-transect lists of the sensitivity record.
OursinTable from_lists(const std::vector<double>& t, const std::vector<double>& top,
                       const std::vector<double>& bot, std::size_t n) {
  OursinTable out(kTotTopBot);
  // Row i takes element i of each list, so the lists are expected in the order of the checked
  // transects. A list that ends early gives NaN, which later makes the component unknown instead
  // of hiding the gap.
  for (std::size_t i = 0; i < n; ++i)
    out.rows.push_back({i < t.size() ? t[i] : kNaN, i < top.size() ? top[i] : kNaN,
                        i < bot.size() ? bot[i] : kNaN});
  return out;
}

OursinTable processed_tot_top_bot(const OursinTable& original) {
  OursinTable out(kTotTopBot);
  // Relies on total, top and bottom being the first three columns of sim_original.
  for (const auto& r : original.rows) out.rows.push_back({r[0], r[1], r[2]});
  return out;
}

}  // namespace

std::pair<OursinTable, OursinTable> Oursin::exponent_extremes(const Input& in, const char* top,
                                                              const char* bot,
                                                              const Extremes& x) const {
  std::pair<OursinTable, OursinTable> out{OursinTable(kTotTopBot), OursinTable(kTotTopBot)};
  // Each transect adds one row to both tables, which keeps them aligned with checked_idx. The
  // methods and the exponent are passed as arguments instead of being set in the transect, so no
  // copy of it is needed.
  for (std::size_t k : checked_idx)
    for (auto [exp, table] : {std::pair{x.min, &out.first}, std::pair{x.max, &out.second}}) {
      QComp q;
      q.populate_data((*in.transects)[k], nullptr, top, bot, exp);
      table->rows.push_back({q.total, q.top, q.bottom});
    }
  return out;
}

void Oursin::sim_pp_min_max_opt(const Input& in) {
  const ExtrapQSensitivity* s =
      in.extrap_fit && in.extrap_fit->q_sensitivity ? &*in.extrap_fit->q_sensitivity : nullptr;
  const std::size_t n = checked_idx.size();
  sim_extrap_pp_16 = s ? from_lists(s->q_pp_list, s->q_top_pp_list, s->q_bot_pp_list, n)
                       : processed_tot_top_bot(sim_original);
  std::vector<double> tops, bots;
  for (std::size_t k : checked_idx)
    tops.push_back((*in.discharge)[k].top), bots.push_back((*in.discharge)[k].bottom);
  const double mt = nan_mean(tops), mb = nan_mean(bots);
  // A power law has one direction over the whole depth, so it does not suit a mean top and a mean
  // bottom discharge of opposite sign. The processed results then fill the optimum, minimum and
  // maximum tables, and these add nothing to the spread.
  if (mt * mb < 0 || !s) {
    sim_extrap_pp_opt = sim_extrap_pp_min = sim_extrap_pp_max = processed_tot_top_bot(sim_original);
    return;
  }
  sim_extrap_pp_opt = from_lists(s->q_pp_opt_list, s->q_top_pp_opt_list, s->q_bot_pp_opt_list, n);
  const Extremes x = compute_pp_max_min(s->pp_exp);
  exp_pp_min = x.min;
  exp_pp_max = x.max;
  if (x.skip) {
    // Repeating the optimum leaves the spread as it is, while the tables keep one row per transect
    // as the spread requires.
    sim_extrap_pp_min = sim_extrap_pp_max = sim_extrap_pp_opt;
    return;
  }
  std::tie(sim_extrap_pp_min, sim_extrap_pp_max) = exponent_extremes(in, "Power", "Power", x);
}

void Oursin::sim_cns_min_max_opt(const Input& in) {
  const ExtrapQSensitivity* s =
      in.extrap_fit && in.extrap_fit->q_sensitivity ? &*in.extrap_fit->q_sensitivity : nullptr;
  const std::size_t n = checked_idx.size();
  // Without a sensitivity record all constant and no-slip tables repeat the processed results, so
  // they widen neither the top nor the bottom spread.
  if (!s) {
    sim_extrap_cns_16 = sim_extrap_cns_opt = sim_extrap_cns_min = sim_extrap_cns_max =
        sim_extrap_3pns_16 = sim_extrap_3pns_opt = processed_tot_top_bot(sim_original);
    return;
  }
  sim_extrap_cns_16 = from_lists(s->q_cns_list, s->q_top_cns_list, s->q_bot_cns_list, n);
  sim_extrap_cns_opt =
      from_lists(s->q_cns_opt_list, s->q_top_cns_opt_list, s->q_bot_cns_opt_list, n);
  sim_extrap_3pns_16 = from_lists(s->q_3p_ns_list, s->q_top_3p_ns_list, s->q_bot_3p_ns_list, n);
  sim_extrap_3pns_opt =
      from_lists(s->q_3p_ns_opt_list, s->q_top_3p_ns_opt_list, s->q_bot_3p_ns_opt_list, n);
  const Extremes x = compute_ns_max_min(s->ns_exp);
  exp_ns_min = x.min;
  exp_ns_max = x.max;
  if (x.skip) {
    // As with the power law, no fitted no-slip exponent means that the optimum stands for both
    // extremes.
    sim_extrap_cns_min = sim_extrap_cns_max = sim_extrap_cns_opt;
    return;
  }
  std::tie(sim_extrap_cns_min, sim_extrap_cns_max) =
      exponent_extremes(in, "Constant", "No Slip", x);
}

void Oursin::sim_edge_min_max(const Input& in) {
  sim_edge_min = q_table({"q_total", "q_left", "q_right"});
  sim_edge_max = q_table({"q_total", "q_left", "q_right"});
  d_left_error_min.clear();
  d_right_error_min.clear();
  d_left_error_max.clear();
  d_right_error_max.clear();
  const double pl = user_or("left_edge_dist_prct_user", 20.0),
               pr = user_or("right_edge_dist_prct_user", 20.0);
  for (std::size_t k : checked_idx) {
    TransectData t = (*in.transects)[k];  // a copy: the measurement is never changed
    const double dl = t.edges.left.distance_m, dr = t.edges.right.distance_m;
    // A distance of 10 m with 20 percent gives 8 m and 12 m. A percentage of 100 or more would
    // leave no edge at all, so the shorter distance is then replaced by 0.1 m.
    double lmin = (1 - pl / 100) * dl, rmin = (1 - pr / 100) * dr;
    if (lmin <= 0) lmin = 0.1;
    if (rmin <= 0) rmin = 0.1;
    const double lmax = (1 + pl / 100) * dl, rmax = (1 + pr / 100) * dr;
    d_left_error_min.push_back(lmin);
    d_right_error_min.push_back(rmin);
    d_left_error_max.push_back(lmax);
    d_right_error_max.push_back(rmax);
    // The triangular shape has the smaller edge coefficient and is paired with the shorter
    // distance, the rectangular one with the longer. Both effects then push the same way, and the
    // two runs bracket the edge discharge. Each pass sets both distances and both types, so the
    // single copy can be reused.
    for (auto [l, r, type, table] : {std::tuple{lmin, rmin, "Triangular", &sim_edge_min},
                                     std::tuple{lmax, rmax, "Rectangular", &sim_edge_max}}) {
      t.edges.left.distance_m = l;
      t.edges.right.distance_m = r;
      t.edges.left.type = t.edges.right.type = type;
      QComp q;
      q.populate_data(t, in.mb_tests);
      table->rows.push_back({q.total, q.left, q.right});
    }
  }
}

void Oursin::sim_draft_max_min(const Input& in) {
  sim_draft_min = q_table({"q_total", "q_top", "q_left", "q_right"});
  sim_draft_max = q_table({"q_total", "q_top", "q_left", "q_right"});
  draft_error_list.clear();
  for (std::size_t k : checked_idx) {
    TransectData t = (*in.transects)[k];
    // A transect without bottom-track depths still gets its rows, filled with NaN, because leaving
    // them out would shift the rows of the transects after it.
    if (!t.depths.bt_depths) {
      sim_draft_min.rows.push_back({kNaN, kNaN, kNaN, kNaN});
      sim_draft_max.rows.push_back({kNaN, kNaN, kNaN, kNaN});
      draft_error_list.push_back(kNaN);
      continue;
    }
    const DepthData& bt = *t.depths.bt_depths;
    double err = user_or("draft_error_m_user", kNaN);
    if (std::isnan(err)) {
      const double q90 =
          quantile_linear({bt.depth_processed_m.begin(), bt.depth_processed_m.end()}, 0.9);
      // The error depends on the depth that nine tenths of the ensembles stay below: 2 m gives
      // 0.02 m and 4 m gives 0.05 m. A NaN among the depths makes q90 NaN, the comparison fails
      // and the larger error is used.
      err = q90 < 2.5 ? 0.02 : 0.05;
    }
    draft_error_list.push_back(err);
    // Both drafts are worked out before the loop because bt refers into the copy that change_draft
    // alters. A draft of 0.30 m with an error of 0.02 m gives 0.28 m and 0.32 m; the lower one is
    // kept above zero.
    double dmin = bt.draft_orig_m - err;
    if (dmin <= 0) dmin = 0.01;
    const double dmax = bt.draft_orig_m + err;
    for (auto [draft, table] : {std::pair{dmin, &sim_draft_min}, std::pair{dmax, &sim_draft_max}}) {
      t.change_draft(draft);
      QComp q;
      q.populate_data(t, in.mb_tests);
      table->rows.push_back({q.total, q.top, q.left, q.right});
    }
  }
}

void Oursin::sim_invalid_cells(const Input& in) {
  for (OursinTable* tb :
       {&sim_cells_trdi, &sim_cells_above, &sim_cells_below, &sim_cells_before, &sim_cells_after})
    *tb = q_table({"q_total", "q_middle"});
  for (std::size_t k : checked_idx) {
    TransectData t = (*in.transects)[k];
    // The lambda holds t by reference, so each call computes the discharge from whatever the last
    // interpolation left in the copy. It must directly follow the interpolation whose table it
    // fills.
    auto record = [&](OursinTable& table) {
      QComp q;
      q.populate_data(t, in.mb_tests);
      table.rows.push_back({q.total, q.middle});
    };
    t.w_vel.interpolate_cells_trdi(t);
    record(sim_cells_trdi);
    // One flag is set at a time, so each run fills the invalid cells from a single direction and
    // the four tables show how much that choice matters.
    t.w_vel.interpolate_abba(t, {true, false, false, false});
    record(sim_cells_above);
    t.w_vel.interpolate_abba(t, {false, true, false, false});
    record(sim_cells_below);
    t.w_vel.interpolate_abba(t, {false, false, true, false});
    record(sim_cells_before);
    t.w_vel.interpolate_abba(t, {false, false, false, true});
    record(sim_cells_after);
  }
}

void Oursin::sim_shallow_ens(const Input& in) {
  sim_shallow = q_table({"q_total", "q_middle"});
  for (std::size_t k : checked_idx) {
    const QComp& q = (*in.discharge)[k];
    // The scale sums magnitudes, not signed values, so flows in opposite directions cannot cancel
    // and shrink the rounding tolerance below.
    double ens = 0.0, cells = 0.0, scale = 0.0;
    for (double v : q.middle_ens)
      if (!std::isnan(v)) ens += v, scale += std::abs(v);
    for (double v : q.middle_cells)
      if (!std::isnan(v)) cells += v;
    // The two sums of the same cells differ only by rounding when no ensemble was estimated.
    double e = ens - cells;
    if (std::abs(e) <= 1e-12 * scale) e = 0.0;
    // The estimated part is taken out of both figures: ensembles summing to 50 and cells summing
    // to 48 give e = 2, so a total of 100 becomes 98 and a middle of 50 becomes 48.
    sim_shallow.rows.push_back(e != 0.0 ? std::vector<double>{q.total - e, q.middle - e}
                                        : std::vector<double>{q.total, q.middle});
  }
}

void Oursin::sim_invalid_depth(const Input& in) {
  sim_depth_hold = q_table({"q_total", "q_middle"});
  sim_depth_next = q_table({"q_total", "q_middle"});
  for (std::size_t k : checked_idx) {
    TransectData t = (*in.transects)[k];
    for (auto [method, table] :
         {std::pair{"HoldLast", &sim_depth_hold}, std::pair{"Next", &sim_depth_next}}) {
      // Only the selected depth source is interpolated again. If there is none, the discharge is
      // computed from the copy without new depths, and both tables still get their row.
      if (DepthData* d = t.depths.selected_data()) {
        const AlongTrack track = t.along_track();
        d->apply_interpolation(track, method);
      }
      // The side-lobe limit follows from the depth, so it has to be renewed after the
      // interpolation and before the discharge; otherwise the usable cells would still belong to
      // the old depths.
      t.w_vel.adjust_side_lobe(t, false);
      QComp q;
      q.populate_data(t, in.mb_tests);
      table->rows.push_back({q.total, q.middle});
    }
  }
}

void Oursin::sim_invalid_boat_velocity(const Input& in) {
  sim_boat_hold = q_table({"q_total", "q_middle"});
  sim_boat_next = q_table({"q_total", "q_middle"});
  for (std::size_t k : checked_idx) {
    TransectData t = (*in.transects)[k];
    // The pointer leads into the copy t, so the interpolation below changes the data that
    // populate_data reads and leaves the measurement alone.
    BoatData* b = t.boat_vel.selected_data();
    for (auto [method, table] :
         {std::pair{"HoldLast", &sim_boat_hold}, std::pair{"Next", &sim_boat_next}}) {
      if (!b) {
        QComp q;
        q.populate_data(t, in.mb_tests);
        // Without selected boat data there is nothing to interpolate. The processed total is
        // recorded, so the boat component gets no spread from this transect.
        table->rows.push_back({(*in.discharge)[k].total, q.middle});
        continue;
      }
      b->apply_interpolation(t.date_time.ens_duration_sec, method);
      QComp q;
      q.populate_data(t, in.mb_tests);
      table->rows.push_back({q.total, q.middle});
    }
  }
}

// Rectangular law: the spread of the listed results over 2 sqrt(3), relative to the processed
// total.
void Oursin::uncertainty_from_simulations() {
  auto spread = [&](const std::vector<const OursinTable*>& sims, const char* col) {
    std::vector<double> out;
    for (std::size_t i = 0; i < checked_idx.size(); ++i) {
      // The first value replaces the NaN in lo and hi. The separate flag is needed because min and
      // max can pass over a NaN, and one unknown simulation must make the whole component unknown.
      double lo = kNaN, hi = kNaN;
      bool nan = false;
      for (const OursinTable* s : sims) {
        const double v = s->at(i, col);
        if (std::isnan(v)) nan = true;
        lo = std::isnan(lo) ? v : std::min(lo, v);
        hi = std::isnan(hi) ? v : std::max(hi, v);
      }
      const double total = std::abs(sim_original.at(i, "q_total"));
      // Results of 98, 100 and 103 around a processed total of 100 give 5 / 3.4641 / 100, about
      // 0.0144. The magnitude of the total keeps the component positive for reverse flow.
      out.push_back(nan ? kNaN : (hi - lo) / kTwoSqrt3 / total);
    }
    return out;
  };
  // The tables ending in _16 take no part in the spreads; the optimum and extreme exponents do.
  // The draft runs belong here because a changed draft moves the upper limit of the measured
  // water.
  u_top_list = spread({&sim_original, &sim_extrap_pp_opt, &sim_extrap_pp_min, &sim_extrap_pp_max,
                       &sim_extrap_cns_opt, &sim_extrap_cns_min, &sim_extrap_cns_max,
                       &sim_extrap_3pns_opt, &sim_draft_max, &sim_draft_min},
                      "q_top");
  // The draft tables are left out because they have no q_bot column, and looking it up would
  // throw.
  u_bot_list =
      spread({&sim_original, &sim_extrap_pp_opt, &sim_extrap_pp_min, &sim_extrap_pp_max,
              &sim_extrap_cns_opt, &sim_extrap_cns_min, &sim_extrap_cns_max, &sim_extrap_3pns_opt},
             "q_bot");
  u_left_list = spread(
      {&sim_original, &sim_edge_min, &sim_edge_max, &sim_draft_min, &sim_draft_max}, "q_left");
  u_right_list = spread(
      {&sim_original, &sim_edge_min, &sim_edge_max, &sim_draft_min, &sim_draft_max}, "q_right");
  u_invalid_depth_list = spread({&sim_original, &sim_depth_hold, &sim_depth_next}, "q_total");
  u_invalid_boat_list = spread({&sim_original, &sim_boat_hold, &sim_boat_next}, "q_total");
  u_invalid_water_list = spread({&sim_original, &sim_cells_trdi, &sim_cells_above, &sim_cells_below,
                                 &sim_cells_before, &sim_cells_after, &sim_shallow},
                                "q_total");
}

// --- Combination -----------------------------------------------------------------------------

Oursin::Combined Oursin::compute_combined_uncertainty(const std::vector<std::vector<double>>& comp,
                                                      double cov) {
  // comp: the twelve lists in the order of result_columns(), one value per transect.
  const std::size_t n = comp.empty() ? 0 : comp[0].size();
  // The number of transects is taken from the first list, and comp[k][i] is read without a check,
  // so all twelve lists must be equally long.
  const std::vector<std::string>& cols = result_columns();
  Combined c;
  c.u = OursinTable(cols);
  c.u_measurement = OursinTable(cols);
  std::vector<std::string> contribution_cols(cols.begin(), cols.end() - 1);  // without total_95
  c.u_contribution = OursinTable(contribution_cols);
  c.u_contribution_measurement = OursinTable(contribution_cols);
  // Squares per transect: 12 components and the coefficient of variation.
  std::vector<std::vector<double>> sq(n, std::vector<double>(13));
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> row;
    double total2 = 0.0;
    for (std::size_t k = 0; k < 13; ++k) {
      // Index 12 is the coefficient of variation, the same for each transect. Components of 0.03
      // and 0.04 with all else zero give a total of 0.05, stored as 5 percent and, doubled, as 10
      // percent in total_95.
      const double v = k < 12 ? comp[k][i] : cov;
      sq[i][k] = v * v;
      total2 += v * v;
      row.push_back(v * 100.0);
    }
    const double total = std::sqrt(total2);
    row.push_back(total * 100.0);
    row.push_back(2.0 * total * 100.0);
    c.u.rows.push_back(row);
  }
  // Measurement: mean squares; the measured area and the coefficient of variation are random
  // and average out over the transects, the others do not.
  constexpr std::size_t kMeas = 4, kCov = 12;
  std::vector<double> mean_sq(13, kNaN);
  for (std::size_t k = 0; k < 13; ++k) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += sq[i][k];  // any NaN makes the mean NaN
    mean_sq[k] = n ? s / static_cast<double>(n) : kNaN;
  }
  const double random = mean_sq[kMeas] + mean_sq[kCov];
  double bias = 0.0;
  for (std::size_t k = 0; k < 13; ++k)
    if (k != kMeas && k != kCov) bias += mean_sq[k];
  // With a random part of 0.0004, four transects and a bias of 0.0005 the variance is 0.0001 +
  // 0.0005 = 0.0006, which gives a total of 2.45 percent and an expanded one of 4.9 percent.
  const double total_var = random / static_cast<double>(n) + bias;
  std::vector<double> mrow;
  // The component columns show plain root mean squares; only the total divides the random part by
  // n. With more than one transect their squares therefore need not add up to the square of the
  // total.
  for (std::size_t k = 0; k < 13; ++k) mrow.push_back(std::sqrt(mean_sq[k]) * 100.0);
  mrow.push_back(std::sqrt(total_var) * 100.0);
  mrow.push_back(2.0 * std::sqrt(total_var) * 100.0);
  c.u_measurement.rows.push_back(mrow);
  std::vector<double> mcontrib;
  for (std::size_t k = 0; k < 13; ++k) {
    // The random parts are divided by n just as in total_var, so the thirteen shares add up to 1.
    const double v = (k == kMeas || k == kCov) ? mean_sq[k] / static_cast<double>(n) : mean_sq[k];
    mcontrib.push_back(v / total_var);
  }
  mcontrib.push_back(1.0);
  c.u_contribution_measurement.rows.push_back(mcontrib);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> share(13);
    double sum = 0.0;
    for (std::size_t k = 0; k < 13; ++k) {
      share[k] = (k == kMeas || k == kCov) ? sq[i][k] / static_cast<double>(n) : sq[i][k];
      // A NaN component is left out of the sum, so it stays NaN in its own column while the other
      // shares can still be read.
      if (!std::isnan(share[k])) sum += share[k];
    }
    for (double& s : share) s /= sum;
    share.push_back(1.0);
    c.u_contribution.rows.push_back(share);
  }
  return c;
}

void Oursin::combine() {
  // Four sequences must keep the same order: these lists, the user lists, the keys and the result
  // columns. They are matched by index alone.
  const std::vector<std::vector<double>*> lists{
      &u_syst_list,  &u_compass_list,      &u_movbed_list,        &u_ens_list,
      &u_meas_list,  &u_top_list,          &u_bot_list,           &u_left_list,
      &u_right_list, &u_invalid_boat_list, &u_invalid_depth_list, &u_invalid_water_list};
  const std::vector<std::vector<double>*> user_lists{
      &u_syst_mean_user_list,    &u_compass_user_list,       &u_movbed_user_list,
      &u_ens_user_list,          &u_meas_mean_user_list,     &u_top_mean_user_list,
      &u_bot_mean_user_list,     &u_left_mean_user_list,     &u_right_mean_user_list,
      &u_invalid_boat_user_list, &u_invalid_depth_user_list, &u_invalid_water_user_list};
  // The user keys in the order of the lists above.
  const char* keys[] = {"u_syst_mean_user",    "u_compass_user",       "u_movbed_user",
                        "u_ens_user",          "u_meas_mean_user",     "u_top_mean_user",
                        "u_bot_mean_user",     "u_left_mean_user",     "u_right_mean_user",
                        "u_invalid_boat_user", "u_invalid_depth_user", "u_invalid_water_user"};
  std::vector<std::vector<double>> comp, user;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    comp.push_back(*lists[k]);
    // NaN, as set by the constructor, means that the computed list is used. A user's value is in
    // percent and replaces it for all transects alike: 1.5 becomes 0.015 in each element.
    const double v = user_specified_u[keys[k]];
    *user_lists[k] = std::isnan(v) ? *lists[k] : std::vector<double>(nb_transects, 0.01 * v);
    user.push_back(*user_lists[k]);
  }
  // The table's columns run u_syst, u_compass, u_movbed, u_ens, u_meas, u_top, u_bot, u_left,
  // u_right, u_boat, u_depth, u_water: the lists above in that order.
  Combined a = compute_combined_uncertainty(comp, cov_68);
  // The coefficient of variation has no user key, so both runs share cov_68 and differ only in the
  // components the user has replaced.
  Combined b = compute_combined_uncertainty(user, cov_68);
  u = a.u;
  u_measurement = a.u_measurement;
  u_contribution = a.u_contribution;
  u_contribution_measurement = a.u_contribution_measurement;
  u_user = b.u;
  u_measurement_user = b.u_measurement;
  u_contribution_user = b.u_contribution;
  u_contribution_measurement_user = b.u_contribution_measurement;
}

}  // namespace vadora
