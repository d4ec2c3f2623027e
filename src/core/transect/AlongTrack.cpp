/*
 * Integrates boat velocity over ensemble durations into cumulative distance, beside cumulative
 * time, and counts the gaps by which the accessors of the class choose between the two.
 */
#include "transect/AlongTrack.h"

#include <cmath>

#include "transect/track_sums.h"

namespace vadora {

AlongTrack::AlongTrack(const BoatStructure* boat, const ArrayD& dur)
    : boat_(boat ? boat->selected_data() : nullptr) {
  const std::size_t n = dur.size();
  time_.assign(n, 0.0);
  std::vector<double> dx(n, kNaN), dy(n, kNaN);
  double t = 0.0;
  complete_but_first_ = true;
  for (std::size_t e = 0; e < n; ++e) {
    const double dt = dur[e];
    if (!std::isnan(dt)) t += dt;
    time_[e] = t;
    if (boat_ && e < boat_->u_processed_mps.size()) {
      dx[e] = boat_->u_processed_mps[e] * dt;
      dy[e] = boat_->v_processed_mps[e] * dt;
      if (std::isnan(boat_->u_processed_mps[e])) ++nan_u_;
    }
    if (std::isnan(dx[e])) {
      ++nan_track_;
      // A missing step at ensemble 0 is tolerated, so for_interpolation() still takes distance
      // when the rest is complete.
      if (e > 0) complete_but_first_ = false;
    }
  }
  distance_ = std::move(track_sums(dx, dy).distance_m);
  if (!boat_) nan_u_ = n;
}

}  // namespace vadora
