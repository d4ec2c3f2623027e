/*
 * Turns the depths of one source, held as one row per beam, into one processed depth per ensemble.
 * The original readings stay as loaded, while draft and sound speed changes act on working copies.
 * Beam validity decides ensemble validity, and both decide the processed depth; populate_data and
 * apply_filter go through these steps in that order. apply_interpolation then fills gaps, and
 * apply_composite replaces the processed depths from outside. Since compute_processed rebuilds
 * them from the beams, both have to come after filtering and averaging.
 */
#include "transect/DepthData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/common_functions.h"
#include "numeric/non_uniform_savgol.h"
#include "numeric/robust_loess.h"
#include "settings/vocabulary.h"
#include "transect/AlongTrack.h"

namespace vadora {

void DepthData::populate_data(const ArrayD& depth_in, const std::string& source_in,
                              const ArrayD& freq_in, double draft_in, const ArrayD& cell_depth_in,
                              const ArrayD& cell_size_in) {
  depth_orig_m = depth_beams_m = depth_in;
  depth_source = source_in;
  depth_source_ens.assign(depth_in.dim(1), source_in);
  depth_freq_kHz = freq_in;
  draft_orig_m = draft_use_m = draft_in;
  depth_cell_depth_orig_m = depth_cell_depth_m = cell_depth_in;
  depth_cell_size_orig_m = depth_cell_size_m = cell_size_in;
  filter_type = interp_type = "None";
  valid_data_method = "Vadora";
  avg_method = source_in == depth_source::kBT ? "IDW" : "None";
  // An empty smooth_depth makes smooth_filter fit new curves. Its cache test does not look at the
  // depths themselves, so loading new data has to clear it here.
  smooth_depth = smooth_upper_limit = smooth_lower_limit = ArrayD();
  reset_valid_beams();
  valid_mean_data();
  compute_processed();
}

// A reading of 0 counts as missing, like NaN. The table is made anew, which also drops the marks
// of an earlier filter.
void DepthData::reset_valid_beams() {
  valid_beams = ArrayB(depth_beams_m.shape());
  for (std::size_t i = 0; i < depth_beams_m.size(); ++i)
    valid_beams[i] = !std::isnan(depth_beams_m[i]) && depth_beams_m[i] != 0.0;
}

void DepthData::valid_mean_data() {
  const std::size_t n = n_ens(), beams = n_beams();
  valid_data = ArrayB({n}, false);
  // Two valid beams make a bottom-track ensemble valid, except under the TRDI method, which asks
  // for three; other sources need one.
  const std::size_t needed =
      depth_source == depth_source::kBT ? (valid_data_method == interp::kTRDI ? 3 : 2) : 1;
  for (std::size_t e = 0; e < n; ++e) {
    std::size_t count = 0;
    for (std::size_t b = 0; b < beams; ++b) count += valid_beams(b, e);
    valid_data[e] = count >= needed;
  }
}

ArrayD DepthData::average_depth(const ArrayD& depth, double draft, const std::string& method) {
  const std::size_t beams = depth.dim(0), n = depth.dim(1);
  ArrayD out({n}, kNaN);
  for (std::size_t e = 0; e < n; ++e) {
    if (method == "Simple") {
      double s = 0.0;
      std::size_t c = 0;
      for (std::size_t b = 0; b < beams; ++b)
        if (!std::isnan(depth(b, e))) s += depth(b, e), ++c;
      out[e] = c ? s / static_cast<double>(c) : kNaN;
    } else {
      // Inverse-range weighting: the shallower beam, nearer the vertical below the boat, counts
      // more.
      double total = 0.0;
      // Weights come from the range below the draft. With draft 0.5 and depths 2.5 and 4.5 the
      // ranges are 2 and 4, total 6, weights 2/3 and 1/3, and the result is 0.5 + 2.67 = 3.17,
      // against 3.5 for the simple mean.
      for (std::size_t b = 0; b < beams; ++b)
        if (!std::isnan(depth(b, e))) total += depth(b, e) - draft;
      double num = 0.0, den = 0.0;
      for (std::size_t b = 0; b < beams; ++b) {
        if (std::isnan(depth(b, e))) continue;
        const double r = depth(b, e) - draft, w = 1.0 - r / total;
        num += r * w;
        den += w;
      }
      // A single beam has r equal to total, hence weight 0, and 0 / 0 gives NaN; so does an
      // ensemble without beams. This average therefore needs at least two beams.
      const double d = draft + num / den;
      out[e] = d == draft ? kNaN : d;
    }
  }
  return out;
}

void DepthData::compute_avg_bt_depth(const std::string& method) {
  if (!method.empty()) avg_method = method;
  compute_processed();
}

void DepthData::compute_processed() {
  const std::size_t n = n_ens(), beams = n_beams();
  ArrayD masked = depth_beams_m;
  for (std::size_t i = 0; i < masked.size(); ++i)
    if (!valid_beams[i]) masked[i] = kNaN;
  if (depth_source == depth_source::kBT) {
    depth_processed_m = average_depth(masked, draft_use_m, avg_method);
  } else {
    depth_processed_m = ArrayD({n}, kNaN);
    for (std::size_t e = 0; e < n; ++e) depth_processed_m[e] = beams ? masked(0, e) : kNaN;
  }
  // valid_data must be up to date here: the simple mean yields a depth even from one beam, and
  // this step removes it when too few are valid.
  for (std::size_t e = 0; e < n; ++e)
    if (!valid_data[e]) depth_processed_m[e] = kNaN;
}

std::vector<double> DepthData::run_iqr(int half_width, std::span<const double> data) {
  const std::size_t n = data.size();
  std::size_t w = static_cast<std::size_t>(std::max(half_width, 0));
  if (n < 20) w = n / 2;
  std::vector<double> out(n, 0.0), sample;
  // The window's valid values kept in order as it slides (both ends only move forward), so each
  // point's quartiles are read without sorting its sample again.
  std::vector<double> window;
  std::size_t in_lo = 0, in_end = 0;  // data[in_lo, in_end) are in `window`
  for (std::size_t i = 0; i < n; ++i) {
    const auto [lo, hi] = running_window(i, n, w);  // sample = [lo, i) and (i, hi]
    // NaN is kept out because it would break the sorted order that the binary searches rely on.
    for (; in_end <= hi; ++in_end)
      if (!std::isnan(data[in_end]))
        window.insert(std::upper_bound(window.begin(), window.end(), data[in_end]), data[in_end]);
    for (; in_lo < lo; ++in_lo)
      if (!std::isnan(data[in_lo]))
        window.erase(std::lower_bound(window.begin(), window.end(), data[in_lo]));
    sample.assign(window.begin(), window.end());
    // The point itself is left out of its sample, so a spike does not widen the limits it is
    // tested against.
    if (!std::isnan(data[i])) sample.erase(std::lower_bound(sample.begin(), sample.end(), data[i]));
    out[i] =
        sample.size() < 2 ? 0.0 : quantile_sorted(sample, 0.75) - quantile_sorted(sample, 0.25);
  }
  return out;
}

// Fits a curve to each beam along the track and marks the depths too far from it. It only ever
// sets valid_beams to false, so apply_filter resets that table first.
void DepthData::smooth_filter(const AlongTrack& track, bool savgol) {
  const std::vector<double>& x = savgol ? track.for_savgol() : track.for_smooth();
  const std::string key = savgol ? "SavGol" : "Smooth";
  const std::size_t n = n_ens(), beams = n_beams();
  // The curve depends on the filter and on the abscissa (the boat track changes with the
  // navigation reference): recompute it whenever either differs from the one it was made with.
  if (smooth_depth.empty() || smooth_cache_filter_ != key || smooth_cache_x_ != x) {
    // NaN limits make both comparisons at the end false, so a beam skipped below loses no
    // readings.
    smooth_depth = smooth_upper_limit = smooth_lower_limit = ArrayD({beams, n}, kNaN);
    for (std::size_t b = 0; b < beams; ++b) {
      std::vector<double> depth(n);
      std::size_t present = 0;
      for (std::size_t e = 0; e < n; ++e) {
        const double d = depth_orig_m(b, e);
        depth[e] = d > 0.0 ? d : kNaN;
        present += !std::isnan(depth[e]);
      }
      if (static_cast<double>(present) / static_cast<double>(beams) <= 0.5) continue;
      std::vector<double> curve;
      if (!savgol) {
        // Without boat velocity there is nothing to smooth along: the curve is the data.
        if (!track.has_boat() || n < 2)
          curve = depth;
        else
          curve = rloess(x, depth, 20);
      } else {
        // The fit sees only ensembles with a depth; at keeps their positions so that the results
        // return to the right ensembles, and the curve stays NaN in the gaps.
        std::vector<double> xs, ys;
        std::vector<std::size_t> at;
        for (std::size_t e = 0; e < n; ++e)
          if (!std::isnan(depth[e])) xs.push_back(x[e]), ys.push_back(depth[e]), at.push_back(e);
        constexpr int kWindow = 15, kOrder = 3;
        if (xs.size() < static_cast<std::size_t>(kWindow)) {
          curve = depth;  // too few points for the window: nothing to smooth with
        } else {
          curve.assign(n, kNaN);
          const std::vector<double> s = non_uniform_savgol(xs, ys, kWindow, kOrder);
          for (std::size_t k = 0; k < at.size(); ++k) curve[at[k]] = s[k];
        }
      }
      std::vector<double> resid(n);
      for (std::size_t e = 0; e < n; ++e) resid[e] = depth[e] - curve[e];
      // Readings outside the first limits drop out of the residuals, so the second pass measures
      // the spread without them; its limits are the ones kept.
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<double> spread = run_iqr(10, resid);
        for (std::size_t e = 0; e < n; ++e) {
          // With a spread of 0.01 a 4 m depth gets max(0.15, 0.2, 0.1) = 0.2 m. The two floors
          // keep a spread near 0 from rejecting tiny deviations.
          const double crit = std::isnan(depth[e])
                                  ? 15.0 * spread[e]
                                  : std::max({15.0 * spread[e], 0.05 * depth[e], 0.1});
          smooth_upper_limit(b, e) = curve[e] + crit;
          smooth_lower_limit(b, e) = curve[e] - crit;
          smooth_depth(b, e) = curve[e];
          if (depth[e] > smooth_upper_limit(b, e) || depth[e] < smooth_lower_limit(b, e))
            resid[e] = kNaN;
        }
      }
    }
    smooth_cache_filter_ = key;
    smooth_cache_x_ = x;
  }
  // Runs on cached limits too, since the caller has cleared the marks. The original depths are
  // compared because the curve was fitted to them; a draft change shifts neither.
  for (std::size_t b = 0; b < beams; ++b)
    for (std::size_t e = 0; e < n; ++e) {
      const double d = depth_orig_m(b, e) > 0.0 ? depth_orig_m(b, e) : kNaN;
      if (d > smooth_upper_limit(b, e) || d < smooth_lower_limit(b, e)) valid_beams(b, e) = false;
    }
}

void DepthData::apply_filter(const AlongTrack& track, const std::string& filter) {
  const std::size_t n = n_ens(), beams = n_beams();
  if (filter == interp::kTRDI && depth_source != depth_source::kBT)
    return;  // not defined for a single beam
  // Filters replace one another rather than add up, because each starts from fresh beam validity.
  reset_valid_beams();
  if (filter.empty() || filter == setting::kOff || filter == interp::kNone) {
    filter_type = "None";
  } else if (filter == interp::kTRDI) {
    // A beam more than 1.75 times deeper than the shallowest beam has hit something else.
    for (std::size_t e = 0; e < n; ++e) {
      // If the shallowest beam reads 2 m the limit is 3.5 m, so 3.6 m is rejected. Without any
      // reading the minimum stays infinite and nothing is marked.
      double shallowest = std::numeric_limits<double>::infinity();
      for (std::size_t b = 0; b < beams; ++b)
        if (!std::isnan(depth_orig_m(b, e))) shallowest = std::min(shallowest, depth_orig_m(b, e));
      for (std::size_t b = 0; b < beams; ++b)
        if (depth_orig_m(b, e) > 1.75 * shallowest) valid_beams(b, e) = false;
    }
    filter_type = "TRDI";
  } else if (filter == interp::kSmooth || filter == interp::kSavGol) {
    smooth_filter(track, filter == interp::kSavGol);
    filter_type = filter;
  }
  valid_mean_data();
  compute_processed();
}

// Interpolation leaves valid_data false for the ensembles it fills, so an invalid ensemble that
// holds a depth is a filled one.
void DepthData::label_interpolated() {
  for (std::size_t e = 0; e < n_ens(); ++e)
    if (!valid_data[e] && !std::isnan(depth_processed_m[e])) depth_source_ens[e] = "IN";
}

void DepthData::apply_interpolation(const AlongTrack& track, const std::string& method) {
  if (!method.empty())
    interp_type = method == interp::kNone || method == interp::kHoldLast || method == interp::kNext
                      ? method
                      : "Linear";
  const std::size_t n = n_ens(), beams = n_beams();
  // Discards earlier fills, so a repeated call does not build on interpolated values.
  compute_processed();
  // Each filled value feeds the next, so one depth carries across a whole gap; a gap at the start
  // stays NaN, having nothing before it.
  if (interp_type == interp::kHoldLast) {
    for (std::size_t e = 1; e < n; ++e)
      if (!valid_data[e]) depth_processed_m[e] = depth_processed_m[e - 1];
  } else if (interp_type == interp::kNext) {
    // Each gap takes the next valid depth.
    for (std::size_t e = n; e-- > 1;)
      if (!valid_data[e - 1]) depth_processed_m[e - 1] = depth_processed_m[e];
  } else if (interp_type == interp::kLinear) {
    std::vector<double> x = track.for_interpolation();
    ArrayD depth = depth_beams_m;
    // Ensembles at the same place along the track are one point: the first holds the mean.
    std::vector<bool> x_ok(n, true);
    // Only neighbours with equal x merge: x = 0, 5, 5, 9 with depths 2.0 and 2.2 at 5 leaves 2.1
    // in the first and drops the second. A NaN x equals nothing, itself included, and stands
    // alone.
    for (std::size_t e = 0; e < n;) {
      std::size_t end = e + 1;
      while (end < n && x[end] == x[e]) ++end;
      if (end - e > 1) {
        for (std::size_t b = 0; b < beams; ++b) {
          double s = 0.0;
          std::size_t c = 0;
          for (std::size_t k = e; k < end; ++k)
            if (!std::isnan(depth(b, k))) s += depth(b, k), ++c;
          depth(b, e) = c ? s / static_cast<double>(c) : kNaN;
          for (std::size_t k = e + 1; k < end; ++k) depth(b, k) = kNaN;
        }
        for (std::size_t k = e + 1; k < end; ++k) x_ok[k] = false;
      }
      e = end;
    }
    ArrayD filled = depth_beams_m;
    for (std::size_t b = 0; b < beams; ++b) {
      std::vector<double> xs, ys;
      for (std::size_t e = 0; e < n; ++e)
        if (x_ok[e] && !std::isnan(depth(b, e)) && !std::isnan(x[e]) && valid_beams(b, e))
          xs.push_back(x[e]), ys.push_back(depth(b, e));
      if (xs.size() < 2) continue;
      for (std::size_t e = 0; e < n; ++e)
        if (!valid_beams(b, e)) filled(b, e) = x_ok[e] ? interp1(xs, ys, x[e]) : kNaN;
    }
    if (depth_source == depth_source::kBT) {
      // The average is taken again over the filled beams of every ensemble, so even a valid
      // ensemble can change when one of its beams was interpolated.
      depth_processed_m = average_depth(filled, draft_use_m, avg_method);
    } else {
      for (std::size_t e = 0; e < n; ++e) depth_processed_m[e] = filled(0, e);
    }
  }
  label_interpolated();
}

void DepthData::apply_composite(const ArrayD& comp_depth, const std::vector<int>& comp_source) {
  static const char* kLabels[] = {"NA", "BT", "VB", "DS", "IN"};
  depth_processed_m = comp_depth;
  // Codes index kLabels, so 2 gives "VB", and a code out of range gives "NA". valid_data is left
  // as it was.
  for (std::size_t e = 0; e < comp_source.size() && e < depth_source_ens.size(); ++e) {
    const int code = comp_source[e];
    depth_source_ens[e] = code >= 0 && code <= 4 ? kLabels[code] : "NA";
  }
}

void DepthData::change_draft(double draft) {
  // Taken before draft_use_m is overwritten. Going from 0.5 to 0.7 m adds 0.2 m to the working
  // depths; the original arrays are not shifted.
  const double delta = draft - draft_use_m;
  draft_use_m = draft;
  if (depth_source == depth_source::kBT || depth_source == depth_source::kVB) {
    for (double& d : depth_beams_m) d += delta;
    for (double& d : depth_processed_m) d += delta;
  }
  for (double& d : depth_cell_depth_m) d += delta;
}

void DepthData::sos_correction(double ratio) {
  // Sound travels only the range below the draft, so only that part is scaled: draft 0.5, depth
  // 4.5 and ratio 1.02 give 0.5 + 4 x 1.02 = 4.58.
  const double d0 = draft_use_m;
  for (ArrayD* a : {&depth_beams_m, &depth_processed_m, &depth_cell_depth_m})
    for (double& d : *a) d = d0 + (d - d0) * ratio;
  for (double& s : depth_cell_size_m) s *= ratio;
}

}  // namespace vadora
