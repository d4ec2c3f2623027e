/*
 * Accumulates displacements into running east, north and path-length sums in one pass, with one
 * output element for each element of dx.
 */
#include "transect/track_sums.h"

#include <cmath>

namespace vadora {

TrackSums track_sums(std::span<const double> dx, std::span<const double> dy) {
  TrackSums t;
  const std::size_t n = dx.size();
  t.x_m.resize(n);
  t.y_m.resize(n);
  t.distance_m.resize(n);
  double sx = 0, sy = 0, sd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Where dy is shorter than dx its component counts as NaN: x still advances, the distance does
    // not.
    const double x = dx[i], y = i < dy.size() ? dy[i] : NAN;
    if (!std::isnan(x)) sx += x;
    if (!std::isnan(y)) sy += y;
    const double step = std::sqrt(x * x + y * y);
    if (!std::isnan(step)) sd += step;
    t.x_m[i] = sx;
    t.y_m[i] = sy;
    t.distance_m[i] = sd;
  }
  return t;
}

}  // namespace vadora
