#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vadora {

class QComp;
class WaterData;
class DepthData;

// The running discharge of a transect along its in-transect ensembles, m3/s: the start edge's
// discharge from the first ensemble on, each ensemble's top, middle and bottom discharge (NaN
// parts left out), and the other edge added at the last ensemble, which so ends at the total
// before the moving-bed correction. `start_edge` "Right" or "Left".
std::vector<double> cumulative_discharge(const QComp& q, const std::string& start_edge,
                                         std::size_t n_ensembles);

// The depth-weighted mean over the cells of each listed ensemble (weights: cell sizes, 1 without
// depths) of the processed water speed, or, with `projection_deg` (azimuth, degrees), of the
// processed velocity projected on that direction; m/s, NaN for an ensemble without values.
std::vector<double> depth_weighted_speed(const WaterData& w, const DepthData* depth,
                                         const std::vector<std::size_t>& ensembles,
                                         std::optional<double> projection_deg = std::nullopt);

}  // namespace vadora
