/*
 * Recomputes the discharge of the checked transects under six fixed extrapolation laws and
 * expresses the mean of each law as a percent difference from the law in use. populate_data takes
 * the fitted exponents from the last fit, the composite's, computes the transects in separate
 * tasks, gathers the results in order, averages them and hands over to compute_percent_diff. That
 * function picks the reference, computing one more discharge per checked transect when the
 * composite is fitted manually. It needs the six means in place, so it runs last.
 */
#include "discharge/ExtrapQSensitivity.h"

#include <array>
#include <cmath>

#include "discharge/QComp.h"
#include "discharge/SelectFit.h"
#include "numeric/common_functions.h"
#include "numeric/parallel.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"

namespace vadora {

// The order is tied to `lists` in populate_data, which is read with the same index; a change here
// needs the same change there.
const ExtrapQSensitivity::Combination ExtrapQSensitivity::kCombinations[6] = {
    {"pp", "Power", "Power", false},        {"pp_opt", "Power", "Power", true},
    {"cns", "Constant", "No Slip", false},  {"cns_opt", "Constant", "No Slip", true},
    {"3p_ns", "3-Point", "No Slip", false}, {"3p_ns_opt", "3-Point", "No Slip", true},
};

namespace {

constexpr double kDefault = 0.1667;

}  // namespace

void ExtrapQSensitivity::populate_data(const std::vector<TransectData>& transects,
                                       const std::vector<SelectFit>& sel_fit) {
  if (sel_fit.empty()) return;
  // Set before the tasks start, since they read both exponents and must not change them.
  pp_exp = sel_fit.back().pp_exponent;
  ns_exp = sel_fit.back().ns_exponent;
  struct Lists {
    std::vector<double>*total, *top, *bot;
    double* mean;
  };
  const Lists lists[6] = {
      {&q_pp_list, &q_top_pp_list, &q_bot_pp_list, &q_pp_mean},
      {&q_pp_opt_list, &q_top_pp_opt_list, &q_bot_pp_opt_list, &q_pp_opt_mean},
      {&q_cns_list, &q_top_cns_list, &q_bot_cns_list, &q_cns_mean},
      {&q_cns_opt_list, &q_top_cns_opt_list, &q_bot_cns_opt_list, &q_cns_opt_mean},
      {&q_3p_ns_list, &q_top_3p_ns_list, &q_bot_3p_ns_list, &q_3p_ns_mean},
      {&q_3p_ns_opt_list, &q_top_3p_ns_opt_list, &q_bot_3p_ns_opt_list, &q_3p_ns_opt_mean},
  };
  // Emptied first so that a second call does not add to the results of the previous one.
  for (const Lists& l : lists) l.total->clear(), l.top->clear(), l.bot->clear();
  // Total, top and bottom of each combination, by transect.
  std::vector<std::array<std::array<double, 3>, 6>> q_of(transects.size());
  // Tasks write only to their own row of `q_of`. Appending to the shared lists from here would
  // race and lose the transect order, so the loop further down does it.
  for_each_transect(transects.size(), [&](std::size_t n) {
    const TransectData& t = transects[n];
    if (!t.checked) return;
    // The measured part does not depend on the extrapolation: computed once per transect.
    const QComp::Prepared prepared = QComp::prepare(t);
    for (std::size_t k = 0; k < 6; ++k) {
      const Combination& c = kCombinations[k];
      // One no-slip exponent serves both the constant and the 3-point top. The string_view makes
      // the comparison go by text and not by pointer.
      const double exp = !c.optimised                                       ? kDefault
                         : std::string_view(c.bot) == extrap_method::kPower ? pp_exp
                                                                            : ns_exp;
      QComp q;
      q.populate_data(t, prepared, nullptr, c.top, c.bot, exp);
      q_of[n][k] = {q.total, q.top, q.bottom};
    }
  });
  for (std::size_t n = 0; n < transects.size(); ++n) {
    // Unchecked transects are left out and not entered as zero, so a list position counts checked
    // transects and is not the transect index.
    if (!transects[n].checked) continue;
    for (std::size_t k = 0; k < 6; ++k) {
      lists[k].total->push_back(q_of[n][k][0]);
      lists[k].top->push_back(q_of[n][k][1]);
      lists[k].bot->push_back(q_of[n][k][2]);
    }
  }
  for (const Lists& l : lists) *l.mean = nan_mean(*l.total);
  compute_percent_diff(sel_fit, &transects);
}

void ExtrapQSensitivity::compute_percent_diff(const std::vector<SelectFit>& sel_fit,
                                              const std::vector<TransectData>* transects) {
  if (sel_fit.empty()) return;
  const SelectFit& fit = sel_fit.back();
  double reference;
  if (fit.fit_method == extrap_fit::kManual) {
    man_top = fit.top_method;
    man_bot = fit.bot_method;
    man_exp = fit.exponent;
    // Without transects the manual mean from an earlier call stays the reference.
    if (transects) {
      std::vector<double> totals;
      for (const TransectData& t : *transects) {
        if (!t.checked) continue;
        QComp q;
        q.populate_data(t, nullptr, *man_top, *man_bot, *man_exp);
        totals.push_back(q.total);
      }
      q_man_mean = nan_mean(totals);
    }
    reference = q_man_mean;
  } else {
    // A fitted exponent within 0.0001 of the default counts as the default: 0.16675 selects the
    // unoptimised mean, 0.17 the optimised one.
    const bool default_exp = std::abs(fit.exponent_auto - kDefault) < 0.0001;
    // The top method is enough to choose, because each top in `kCombinations` comes with one
    // bottom method.
    if (fit.top_method_auto == extrap_method::kPower)
      reference = default_exp ? q_pp_mean : q_pp_opt_mean;
    else if (fit.top_method_auto == extrap_method::kConstant)
      reference = default_exp ? q_cns_mean : q_cns_opt_mean;
    else
      reference = default_exp ? q_3p_ns_mean : q_3p_ns_opt_mean;
  }
  // With a reference of 50, a mean of 51 gives 2 percent. The law that supplies the reference
  // comes out at 0 when its mean is finite and not zero.
  auto diff = [&](double mean) { return (mean - reference) / reference * 100.0; };
  q_pp_per_diff = diff(q_pp_mean);
  q_pp_opt_per_diff = diff(q_pp_opt_mean);
  q_cns_per_diff = diff(q_cns_mean);
  q_cns_opt_per_diff = diff(q_cns_opt_mean);
  q_3p_ns_per_diff = diff(q_3p_ns_mean);
  q_3p_ns_opt_per_diff = diff(q_3p_ns_opt_mean);
  if (fit.fit_method == extrap_fit::kManual) q_man_per_diff = diff(q_man_mean);
}

}  // namespace vadora
