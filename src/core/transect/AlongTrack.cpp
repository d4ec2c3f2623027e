#include "transect/AlongTrack.h"

#include <cmath>

namespace vadora {

AlongTrack::AlongTrack(const BoatStructure* boat, const ArrayD& dur)
    : boat_(boat ? boat->selected_data() : nullptr) {
  const std::size_t n = dur.size();
  distance_.assign(n, 0.0);
  time_.assign(n, 0.0);
  double d = 0.0, t = 0.0;
  complete_but_first_ = true;
  for (std::size_t e = 0; e < n; ++e) {
    const double dt = dur[e];
    if (!std::isnan(dt)) t += dt;
    time_[e] = t;
    double tx = kNaN, ty = tx;
    if (boat_ && e < boat_->u_processed_mps.size()) {
      tx = boat_->u_processed_mps[e] * dt;
      ty = boat_->v_processed_mps[e] * dt;
      if (std::isnan(boat_->u_processed_mps[e])) ++nan_u_;
    }
    if (std::isnan(tx)) {
      ++nan_track_;
      if (e > 0) complete_but_first_ = false;
    }
    const double step = std::sqrt(tx * tx + ty * ty);
    if (!std::isnan(step)) d += step;
    distance_[e] = d;
  }
  if (!boat_) nan_u_ = n;
}

}  // namespace vadora
