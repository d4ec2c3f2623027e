#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "numeric/Array.h"
#include "transect/ValidLayers.h"

namespace vadora {

class BoatData;
class DepthData;
class WaterData;

// What the filters of one transect left, over its in-transect ensembles, as the review tabs show
// it. Percentages are of the ensembles (boat) or of the usable cells (water); 0 when there are
// none.
struct BoatFilterStatistics {
  std::size_t ensembles = 0;
  double three_beam_percent =
      0.0;  // ensembles whose velocity came from three beams (no error velocity)
  std::array<double, boat_layer::count> invalid_percent{};  // by boat_layer row
};
BoatFilterStatistics boat_filter_statistics(const BoatData& boat,
                                            const std::vector<std::size_t>& in_transect_idx);

struct WaterFilterStatistics {
  // Cells that can hold data: above the side-lobe cutoff and below the excluded distance.
  std::size_t usable_cells = 0;
  double three_beam_percent = 0.0;                           // usable cells with a 3-beam solution
  std::array<double, water_layer::count> invalid_percent{};  // by water_layer layer
};
WaterFilterStatistics water_filter_statistics(const WaterData& water,
                                              const std::vector<std::size_t>& in_transect_idx);

// Percent of the ensembles whose depth from beam (row) `beam` is invalid; NaN without ensembles.
double depth_invalid_percent(const DepthData& depth, std::size_t beam,
                             const std::vector<std::size_t>& in_transect_idx);

// Percent of the in-transect ensembles whose satellite count differs from the last known count
// before them; empty when no ensemble has a count (no GGA satellites recorded).
std::optional<double> satellite_change_percent(const ArrayD& num_sats_ens,
                                               const std::vector<std::size_t>& in_transect_idx);

}  // namespace vadora
