#pragma once

#include <vector>

#include "numeric/Array.h"

namespace vadora {

// Inverse-distance interpolation of invalid water-track cells from their nearest valid
// neighbours above, below, before and after them in the (track distance, depth) plane. Before
// and after, only cells that overlap the target in relative depth count, and the search stops at
// a streambed shallower than the target's bottom.

struct AbbaValue {
  std::size_t cell, ensemble;
  double value;
};

struct AbbaSearch {
  bool above = true, below = true, before = true, after = true;
};

// For each array of `data_list` (cells x ensembles), one entry per target cell: the cells invalid
// in `valid` and true in `targets_allowed`. Geometry: cell-centre depths and sizes (cells x
// ensembles, m), the depth of each ensemble (m) and the track distance of each ensemble (m; NaN
// where unknown). With `normalize`, cell tops and bottoms are compared as fractions of depth.
std::vector<std::vector<AbbaValue>> abba_idw_interpolation(
    const std::vector<const ArrayD*>& data_list, const ArrayB& valid, const ArrayB& targets_allowed,
    const ArrayD& y_centers, const ArrayD& y_cell_size, const ArrayD& y_depth,
    const std::vector<double>& x_shiptrack, bool normalize = true, AbbaSearch search = {});

}  // namespace vadora
