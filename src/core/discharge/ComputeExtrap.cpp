/*
 * Rebuilds the normalised profiles, the fitted laws and the discharge sensitivity when a setting
 * of the analysis changes. Most changes run through process_profiles, which normalises the
 * transects, appends their composite as the last entry, fits the entries in the same order and
 * then puts the user's single-transect laws back. Settings such as the threshold must be stored
 * before that call, because it reads them from the object. The sensitivity comes last, because it
 * reads the new composite fit.
 */
#include "discharge/ComputeExtrap.h"

#include <cmath>

#include "numeric/parallel.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"

namespace vadora {

// Returns the threshold, extents and fit method to their defaults before the first fit.
// `transect_manual` is not cleared, so laws already stored under a transect index are applied
// again.
void ComputeExtrap::populate_data(const std::vector<TransectData>& transects,
                                  bool compute_sensitivity, bool weighted, bool q, bool from_left) {
  threshold = 20.0;
  subsection = {0.0, 100.0};
  fit_method = "Automatic";
  messages.clear();
  use_weighted = weighted;
  use_q = q;
  sub_from_left = from_left;
  process_profiles(transects, "q", weighted, q, from_left);
  if (compute_sensitivity) update_q_sensitivity(transects);
}

void ComputeExtrap::process_profiles(const std::vector<TransectData>& transects,
                                     const std::string& data_type, std::optional<bool> weighted,
                                     bool q, bool from_left) {
  // Without an explicit weighting the last entry of the previous run decides, which is its
  // composite; the member serves only while there are no profiles yet.
  const bool w =
      weighted ? *weighted : (!norm_data.empty() ? norm_data.back().use_weighted : use_weighted);
  // Weights apply to discharge profiles only; a weighting asked for them is the analysis's
  // setting from now on (saved with it, and used when the data type comes back to discharge).
  if (weighted && (data_type == "q" || data_type == "Q")) use_weighted = *weighted;
  use_q = q;
  sub_from_left = from_left;
  std::vector<NormData> norms(transects.size());
  // Room for the composite is taken now, so that appending it does not move the filled profiles.
  // Each task below writes its own slot.
  norms.reserve(transects.size() + 1);
  for_each_transect(transects.size(), [&](std::size_t k) {
    norms[k].populate_data(transects[k], data_type, threshold, subsection, w, from_left, q);
  });
  NormData composite;
  // The composite is not in the list yet, so back() is the last transect here.
  if (!norms.empty()) {
    composite.use_q = norms.back().use_q;
    composite.sub_from_left = norms.back().sub_from_left;
  }
  composite.create_composite(transects, norms, threshold);
  norms.push_back(std::move(composite));
  norm_data = std::move(norms);

  // The sizes must agree because the entries are refitted in place, and the last one, the
  // composite's, is left as it was.
  if (fit_method == extrap_fit::kManual && sel_fit.size() == norm_data.size()) {
    // Each transect follows its own settings; the composite keeps the user's choice.
    for (std::size_t n = 0; n < transects.size(); ++n)
      sel_fit[n].populate_data(norm_data[n], "Manual", transects[n].extrap.top_method,
                               transects[n].extrap.bot_method, transects[n].extrap.exponent);
  } else {
    std::vector<SelectFit> fits(norm_data.size());
    for (std::size_t n = 0; n < norm_data.size(); ++n)
      fits[n].populate_data(norm_data[n], fit_method);
    sel_fit = std::move(fits);
  }
  // Runs after both branches so that the stored laws replace what they fitted. The index check
  // passes over transects that no longer exist and keeps the composite, at index transects.size(),
  // out of reach.
  for (const auto& [n, law] : transect_manual)
    if (n < transects.size())
      sel_fit[n].populate_data(norm_data[n], "Manual", law.top_method, law.bot_method,
                               law.exponent);

  // The advice describes the current fit: a new analysis replaces it.
  messages.clear();
  // The composite is appended even when there are no transects, so back() has an entry to return.
  const SelectFit& c = sel_fit.back();
  if ((c.top_fit_r2 > 0.9 || c.top_r2 > 0.9) && std::abs(c.top_max_diff) > 0.2)
    messages.emplace_back("The measurement profile may warrant a 3-point fit at the top");
}

void ComputeExtrap::change_fit_method(const std::vector<TransectData>& transects,
                                      const std::string& new_method, std::size_t idx,
                                      std::optional<std::string> top,
                                      std::optional<std::string> bot,
                                      std::optional<double> exponent, bool compute_sensitivity) {
  if (idx >= sel_fit.size() || idx >= norm_data.size()) return;
  const bool composite = idx + 1 == norm_data.size();
  if (composite) fit_method = new_method;
  sel_fit[idx].populate_data(norm_data[idx], new_method, top, bot, exponent);
  if (!composite) {
    if (new_method == extrap_fit::kManual) {
      const SelectFit& f = sel_fit[idx];
      // The law is copied from the finished fit and not from the arguments, which may be absent.
      transect_manual[idx] = {f.top_method, f.bot_method, f.exponent};
    } else {
      transect_manual.erase(idx);
    }
  }
  // A single transect's law cannot change the sensitivity, which reads the composite's entry
  // alone.
  if (compute_sensitivity && idx + 1 == norm_data.size()) update_q_sensitivity(transects);
}

void ComputeExtrap::change_threshold(const std::vector<TransectData>& transects,
                                     const std::string& data_type, double new_threshold) {
  threshold = new_threshold;
  process_profiles(transects, data_type);
  update_q_sensitivity(transects);
}

void ComputeExtrap::change_extents(const std::vector<TransectData>& transects,
                                   const std::string& data_type, std::array<double, 2> extents,
                                   bool q, bool from_left) {
  subsection = extents;
  use_q = q;
  sub_from_left = from_left;
  process_profiles(transects, data_type);
  update_q_sensitivity(transects);
}

void ComputeExtrap::change_data_type(const std::vector<TransectData>& transects,
                                     const std::string& data_type) {
  const bool q = data_type == "q" || data_type == "Q";
  // Discharge gets the stored weighting explicitly: left out, it would be taken from the previous
  // composite, which may come from an unweighted data type. The `false` for other types does not
  // overwrite the stored setting.
  process_profiles(transects, data_type, q ? std::optional<bool>(use_weighted) : false);
  update_q_sensitivity(transects);
}

// Goes back to discharge profiles with the default threshold and extents. The fit method and the
// manual laws stay.
void ComputeExtrap::change_data_auto(const std::vector<TransectData>& transects) {
  threshold = 20.0;
  subsection = {0.0, 100.0};
  process_profiles(transects, "q", use_weighted);
  update_q_sensitivity(transects);
}

void ComputeExtrap::update_q_sensitivity(const std::vector<TransectData>& transects) {
  // A fresh object replaces the old one whole, so results of an earlier manual law do not outlive
  // a return to an automatic fit.
  ExtrapQSensitivity s;
  s.populate_data(transects, sel_fit);
  q_sensitivity = std::move(s);
}

}  // namespace vadora
