#pragma once

#include <cstddef>

namespace vadora {

// Rows of the validity table of a boat-velocity record (BoatData::valid_data, rows x ensembles).
// Row 0 is the conjunction of the others. Bottom track and GPS share the table; the GPS filters
// use rows 2, 3 and 5 for their own tests.
namespace boat_layer {
enum : std::size_t {
  composite = 0,
  original = 1,        // enough raw values to form a velocity
  error_velocity = 2,  // bottom track: difference (error) velocity filter
  vertical_velocity = 3,
  smooth = 4,
  beam = 5,  // bottom track: number of beams
  count = 6,
};
inline constexpr std::size_t differential_quality = error_velocity;  // GPS: fix quality
inline constexpr std::size_t altitude = vertical_velocity;           // GPS: altitude change
inline constexpr std::size_t hdop = beam;                            // GPS: dilution of precision
}  // namespace boat_layer

// Layers of the validity table of the water track (WaterData::valid_data, layers x cells x
// ensembles). Layer 0 is the conjunction of the others.
namespace water_layer {
enum : std::size_t {
  composite = 0,
  original = 1,  // above the side-lobe cutoff with at least 3 beams
  error_velocity = 2,
  vertical_velocity = 3,
  smooth = 4,
  beam = 5,
  excluded_distance = 6,
  snr = 7,
  valid_depth = 8,
  count = 9,
};
}  // namespace water_layer

}  // namespace vadora
