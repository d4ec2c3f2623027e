#pragma once

#include "numeric/Array.h"

namespace vadora {

// Cell-by-cell fields the review graphs draw, derived from the water-track arrays.

// The direction the water flows to, as an azimuth in degrees clockwise from north, [0, 360), from
// its east and north components; NaN when either is.
double flow_azimuth_deg(double east, double north);

// The mean over the beams (first dimension, at most four) of a beam x cell x ensemble array
// (correlation, intensity), each cell over the beams that have a value: cell x ensemble, NaN
// where no beam has one.
ArrayD beam_mean(const ArrayD& by_beam);

}  // namespace vadora
