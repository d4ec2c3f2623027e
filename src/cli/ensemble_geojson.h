#pragma once

#include <string>

#include "measurement/Measurement.h"

namespace vadora::cli {

// The per-ensemble export as GeoJSON (RFC 7946, WGS 84 longitude/latitude to 1e-7 degree): one
// feature per transect (a LineString of its GGA positions, or no geometry without them; its
// discharges as properties) and one Point feature per ensemble with the values of the CSV row (no
// geometry without a position, never 0, 0).
std::string ensemble_geojson(const Measurement& meas);

}  // namespace vadora::cli
