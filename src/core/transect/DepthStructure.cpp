/*
 * Keeps the depth records of the bottom track, vertical beam and depth sounder, and merges them
 * into one depth per ensemble. Filtering and interpolation go to each record that exists. The
 * composite step takes each source's valid depths in priority order, interpolates what is still
 * missing along the boat track, and writes the result into the selected record. It reads the
 * processed depths and validity flags as they stand, so filters must run before it.
 */
#include "transect/DepthStructure.h"

#include <cmath>
#include <limits>

#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/AlongTrack.h"

namespace vadora {

void DepthStructure::add_depth_object(const ArrayD& depth_in, const std::string& source,
                                      const ArrayD& freq_in, double draft_in,
                                      const ArrayD& cell_depth_in, const ArrayD& cell_size_in) {
  // A source name other than the vertical beam or the sounder lands in the bottom-track slot.
  std::optional<DepthData>& slot = source == depth_source::kVB   ? vb_depths
                                   : source == depth_source::kDS ? ds_depths
                                                                 : bt_depths;
  // Replaces any earlier record of this source, including its filter and interpolation settings.
  slot.emplace();
  slot->populate_data(depth_in, source, freq_in, draft_in, cell_depth_in, cell_size_in);
}

DepthData* DepthStructure::selected_data() {
  std::optional<DepthData>& d = selected == depth_ref::kVB   ? vb_depths
                                : selected == depth_ref::kDS ? ds_depths
                                                             : bt_depths;
  // Null when the selected source has no record, so callers must test the pointer.
  return d ? &*d : nullptr;
}

const DepthData* DepthStructure::selected_data() const {
  // The cast is sound because the non-const overload only reads members, and the result becomes
  // const again on return.
  return const_cast<DepthStructure*>(this)->selected_data();
}

void DepthStructure::depth_filter(const AlongTrack& track, const std::string& filter_method) {
  for (auto* d : {&bt_depths, &vb_depths, &ds_depths})
    if (*d) (*d)->apply_filter(track, filter_method);
}

void DepthStructure::depth_interpolation(const AlongTrack& track, const std::string& method) {
  for (auto* d : {&bt_depths, &vb_depths, &ds_depths})
    if (*d) (*d)->apply_interpolation(track, method);
}

void DepthStructure::composite_depths(const AlongTrack& track, const std::string& setting) {
  if (!setting.empty()) composite = setting;
  DepthData* sel = selected_data();
  if (!sel) return;
  const std::size_t n = sel->depth_processed_m.size();
  if (composite != setting::kOn) {
    sel->apply_interpolation(track);
    // Labels follow the validity flags, so an ensemble without a valid depth reads "NA" even if
    // interpolation gave it a value.
    for (std::size_t e = 0; e < n; ++e)
      sel->depth_source_ens[e] = sel->valid_data[e] ? sel->depth_source : "NA";
    return;
  }
  // Candidate series: each source's own valid depths.
  auto candidate = [&](const std::optional<DepthData>& d) {
    // Sized to the selected record: a shorter source leaves NaN at its end, a longer one is cut.
    ArrayD c({n}, kNaN);
    if (d)
      for (std::size_t e = 0; e < n && e < d->depth_processed_m.size(); ++e)
        if (d->valid_data[e]) c[e] = d->depth_processed_m[e];
    return c;
  };
  const ArrayD bt = candidate(bt_depths), vb = candidate(vb_depths), ds = candidate(ds_depths);
  struct Source {
    const ArrayD* depth;
    int code;
  };
  std::vector<Source> order;
  if (selected == depth_ref::kVB)
    order = {{&vb, 2}, {&ds, 3}, {&bt, 1}};
  else if (selected == depth_ref::kDS)
    order = {{&ds, 3}, {&vb, 2}, {&bt, 1}};
  else
    order = {{&bt, 1}, {&ds, 3}, {&vb, 2}};
  ArrayD comp({n}, kNaN);
  std::vector<int> code(n, 0);
  for (std::size_t e = 0; e < n; ++e)
    for (const Source& s : order)
      if (!std::isnan((*s.depth)[e])) {
        comp[e] = (*s.depth)[e];
        code[e] = s.code;
        break;
      }
  // Remaining gaps: linear in the along-track coordinate, no extrapolation; ensembles at the same
  // place form one point with their mean depth.
  const std::vector<double>& x = track.for_interpolation();
  // With x = 0, 5, 5, 9 and depths 2, 3, NaN, 4 the points are (0, 2), (5, 3), (9, 4), and the gap
  // at x = 5 becomes 3. A NaN coordinate never equals its neighbour, so it forms its own group and
  // is left out.
  std::vector<double> xs, ys;
  for (std::size_t e = 0; e < n;) {
    std::size_t end = e + 1;
    while (end < n && x[end] == x[e]) ++end;
    double s = 0.0;
    std::size_t c = 0;
    for (std::size_t k = e; k < end; ++k)
      if (!std::isnan(comp[k])) s += comp[k], ++c;
    if (c && !std::isnan(x[e])) xs.push_back(x[e]), ys.push_back(s / static_cast<double>(c));
    e = end;
  }
  if (xs.size() > 1)
    for (std::size_t e = 0; e < n; ++e)
      if (std::isnan(comp[e])) {
        comp[e] = interp1(xs, ys, x[e]);
        // A gap that stays NaN keeps code 0, which is "NA".
        if (!std::isnan(comp[e])) code[e] = 4;
      }
  sel->apply_composite(comp, code);
}

void DepthStructure::sos_correction(double ratio) {
  if (bt_depths) bt_depths->sos_correction(ratio);
  if (vb_depths) vb_depths->sos_correction(ratio);
}

}  // namespace vadora
