/*
 * Turns velocity components into a flow direction and averages beam arrays cell by cell, without
 * any shared state.
 */
#include "transect/cell_fields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vadora {

double flow_azimuth_deg(double east, double north) {
  // atan2(east, north) measures from north towards east: an azimuth, in (-180, 180].
  const double d = std::atan2(east, north) * 180.0 / std::numbers::pi;
  // Negative angles lie west of north: due west comes out as -90 and becomes 270.
  return d < 0 ? d + 360.0 : d;
}

ArrayD beam_mean(const ArrayD& a) {
  const std::size_t cells = a.dim(1), n = a.dim(2), beams = std::min<std::size_t>(4, a.dim(0));
  ArrayD out({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      double s = 0;
      int k = 0;
      for (std::size_t b = 0; b < beams; ++b)
        if (!std::isnan(a(b, c, e))) s += a(b, c, e), ++k;
      out(c, e) = k ? s / k : kNaN;
    }
  return out;
}

}  // namespace vadora
