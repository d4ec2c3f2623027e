#pragma once

#include <span>
#include <vector>

namespace vadora {

// The boat's track from its displacement in each ensemble (velocity × ensemble duration, east
// and north): running sums in which a NaN component adds nothing, so the track holds its last
// position across a gap; the distance travelled sums the step lengths the same way (a step with
// either component NaN adds nothing). Every track of the program (ship tracks, course made good,
// edge movement, loop closure, the along-track coordinate) is summed by this one rule.
struct TrackSums {
  std::vector<double> x_m, y_m, distance_m;
};

TrackSums track_sums(std::span<const double> dx_m, std::span<const double> dy_m);

}  // namespace vadora
