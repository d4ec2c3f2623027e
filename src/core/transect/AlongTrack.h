#pragma once

#include <vector>

#include "numeric/Array.h"
#include "transect/BoatStructure.h"

namespace vadora {

// The along-track coordinate of a transect's ensembles: cumulative distance travelled by the
// selected boat velocity, or cumulative time where boat velocity is not available. The smoothing
// filters and the interpolations of depths run along it.
class AlongTrack {
 public:
  // `boat` may be null (no boat velocity); `ens_duration_sec` holds one duration per ensemble.
  AlongTrack(const BoatStructure* boat, const ArrayD& ens_duration_sec);

  const std::vector<double>& distance() const { return distance_; }
  const std::vector<double>& time() const { return time_; }
  bool has_boat() const { return boat_ != nullptr; }

  // The abscissa each use takes: distance when the boat velocity covers the transect, else time.
  const std::vector<double>& for_smooth() const { return nan_track_ < 2 ? distance_ : time_; }
  const std::vector<double>& for_savgol() const { return boat_ && nan_u_ < 2 ? distance_ : time_; }
  const std::vector<double>& for_interpolation() const {
    return boat_ && complete_but_first_ ? distance_ : time_;
  }

 private:
  const BoatData* boat_;
  std::vector<double> distance_, time_;
  std::size_t nan_track_ = 0, nan_u_ = 0;
  bool complete_but_first_ = false;
};

}  // namespace vadora
