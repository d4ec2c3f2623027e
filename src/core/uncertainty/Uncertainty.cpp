/*
 * Turns the discharges of the checked transects into six percentage components and combines them
 * into two totals, one computed and one with the user's replacements. compute_uncertainty gathers
 * pointers to the checked results, passes them to the static component functions, stores what they
 * return and calls estimate_total_uncertainty last, because that step reads only the stored
 * fields. NaN marks a component that could not be computed; it carries into the computed total,
 * while a user value keeps it out of the second one.
 */
#include "uncertainty/Uncertainty.h"

#include <algorithm>
#include <cmath>

#include "discharge/ExtrapQSensitivity.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "numeric/curve_fit.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"

namespace vadora {

namespace {

// NaN entries are left out of both the sum and the count; NaN comes back when nothing remains,
// including for an empty list.
double nanmean_of(const std::vector<const QComp*>& q, double QComp::*field) {
  double s = 0.0;
  std::size_t n = 0;
  for (const QComp* c : q)
    if (!std::isnan(c->*field)) s += c->*field, ++n;
  return n ? s / static_cast<double>(n) : kNaN;
}

}  // namespace

std::pair<double, double> Uncertainty::uncertainty_q_random(const std::vector<const QComp*>& q,
                                                            double QComp::*field) {
  const std::size_t n = q.size();
  // The spread below divides by n - 1, so a single transect has no defined variation.
  if (n < 2) return {kNaN, kNaN};
  const double mean = nanmean_of(q, field);
  double ss = 0.0;
  for (const QComp* c : q) ss += (c->*field - mean) * (c->*field - mean);
  const double sd = std::sqrt(ss / static_cast<double>(n - 1));
  // The magnitude keeps the result positive for negative discharges. Totals of 98 and 102 give a
  // mean of 100, sd 2.83 and cov 2.83 %, hence cov_95 = 2.83 * 3.3 = 9.3 %.
  const double cov = std::abs(sd / mean) * 100.0;
  // Two transects: the coverage factor of a 95 % interval from two values is unreasonably wide
  // (t = 12.7); 3.3 is used instead.
  const double cov_95 = n == 2 ? cov * 3.3
                               : student_t_quantile(0.975, static_cast<double>(n - 1)) * cov /
                                     std::sqrt(static_cast<double>(n));
  return {cov, cov_95};
}

// A fifth of the interpolated share. Cells and ensembles are taken by magnitude separately, so
// opposite signs cannot cancel: 3 and -2 out of 100 give (3 + 2) * 0.2 = 1 %.
double Uncertainty::uncertainty_invalid_data(const std::vector<const QComp*>& q) {
  const double total = nanmean_of(q, &QComp::total);
  const double cells = nanmean_of(q, &QComp::int_cells);
  const double ens = nanmean_of(q, &QComp::int_ens);
  return (std::abs(cells / total * 100.0) + std::abs(ens / total * 100.0)) * 0.2;
}

// Percentages of the discharge's magnitude: a measurement made toward the start bank (negative
// totals) has the same uncertainty as its mirror image, never a negative one.
double Uncertainty::uncertainty_edges(const std::vector<const QComp*>& q) {
  // Left 2 and right 3 out of 100 give 5 % in the edges and 1.5 % uncertainty.
  return (std::abs(nanmean_of(q, &QComp::left)) + std::abs(nanmean_of(q, &QComp::right))) /
         std::abs(nanmean_of(q, &QComp::total)) * 100.0 * 0.3;
}

double Uncertainty::uncertainty_extrapolation(const ExtrapQSensitivity* s,
                                              const std::vector<const QComp*>& q) {
  if (!s) return kNaN;
  const double qs = nanmean_of(q, &QComp::total_uncorrected);
  std::vector<double> d;
  for (double m : {s->q_pp_mean, s->q_pp_opt_mean, s->q_cns_mean, s->q_cns_opt_mean,
                   s->q_3p_ns_mean, s->q_3p_ns_opt_mean})
    d.push_back(std::abs(m - qs) / std::abs(qs));
  // Sorting puts the two extremes at d[0] and d[5]: differences of 0, 1, 2, 3, 4 and 10 % average
  // to 2.5 %.
  std::sort(d.begin(), d.end());
  // The smallest and the largest difference are left out.
  return (d[1] + d[2] + d[3] + d[4]) / 4.0 * 100.0;
}

double Uncertainty::uncertainty_moving_bed(const Input& in) {
  const std::vector<TransectData>& ts = *in.transects;
  const TransectData* first = nullptr;
  for (const TransectData& t : ts)
    if (t.checked) {
      first = &t;
      break;
    }
  // The first checked transect decides the reference for the whole measurement; the term applies
  // only to bottom track.
  if (!first || first->boat_vel.selected != boat_ref::kBT) return 0.0;
  const std::vector<MovingBedTests>& tests = *in.mb_tests;
  if (tests.empty()) return in.observed_no_moving_bed ? 1.0 : 3.0;
  bool usable = false, moving = false, corrected = false;
  for (const MovingBedTests& m : tests) {
    usable = usable || (m.user_valid && m.test_quality != mbt::kErrors);
    if (m.test_quality != mbt::kErrors && m.moving_bed == mbt::kYes) {
      moving = true;
      corrected = corrected || m.use_2_correct;
    }
  }
  if (!usable) return 3.0;
  if (!moving) return 1.0;
  return corrected ? 1.5 : 3.0;
}

void Uncertainty::compute_uncertainty(const Input& in, const UserValues& user) {
  std::vector<const QComp*> q;
  for (std::size_t i = 0; i < in.transects->size() && i < in.discharge->size(); ++i)
    if ((*in.transects)[i].checked) q.push_back(&(*in.discharge)[i]);
  std::tie(cov, cov_95) = uncertainty_q_random(q, &QComp::total);
  invalid_95 = uncertainty_invalid_data(q);
  edges_95 = uncertainty_edges(q);
  extrapolation_95 = uncertainty_extrapolation(in.sensitivity, q);
  moving_bed_95 = uncertainty_moving_bed(in);
  systematic = 1.5;
  // The user values are overwritten on each call, so omitting the argument clears earlier ones.
  cov_95_user = user.cov_95;
  invalid_95_user = user.invalid_95;
  edges_95_user = user.edges_95;
  extrapolation_95_user = user.extrapolation_95;
  moving_bed_95_user = user.moving_bed_95;
  systematic_user = user.systematic;
  estimate_total_uncertainty();
}

void Uncertainty::estimate_total_uncertainty() {
  // The first five terms are 95 % values and are halved to one standard deviation; the systematic
  // term already is one. With 4, 1, 1, 2, 1 and 1.5 the squares sum to 8, giving 2 * 2.83 = 5.7 %.
  auto total = [](double c, double i, double e, double x, double m, double s) {
    return 2.0 * std::sqrt(std::pow(c / 2, 2) + std::pow(i / 2, 2) + std::pow(e / 2, 2) +
                           std::pow(x / 2, 2) + std::pow(m / 2, 2) + s * s);
  };
  total_95 = total(cov_95, invalid_95, edges_95, extrapolation_95, moving_bed_95, systematic);
  total_95_user =
      total(cov_95_user.value_or(cov_95), invalid_95_user.value_or(invalid_95),
            edges_95_user.value_or(edges_95), extrapolation_95_user.value_or(extrapolation_95),
            moving_bed_95_user.value_or(moving_bed_95), systematic_user.value_or(systematic));
}

}  // namespace vadora
