/*
 * Turns a measurement into one GeoJSON FeatureCollection, returned as text. The checked transects
 * come first, each a line through its ensemble positions with its discharge totals, followed by
 * one point for each ensemble row that is not an edge. Both passes read the same list of rows,
 * built once at the start. Values that are not finite become null, so the features keep the same
 * set of properties.
 */
#include "ensemble_geojson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "persistence/exports.h"
#include "persistence/xml_text.h"

namespace vadora::cli {

std::string ensemble_geojson(const Measurement& meas) {
  using nlohmann::ordered_json;
  // Rounds to a fixed number of decimals by scaling: 1.23456 with 3 decimals becomes 1234.56, then
  // 1235, then 1.235.
  auto num = [](double v, int decimals) -> ordered_json {
    if (!std::isfinite(v)) return nullptr;
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
  };
  // GeoJSON puts longitude before latitude. Seven decimals of a degree are about a centimetre on
  // the ground. A missing coordinate gives a null geometry, which GeoJSON allows, so the feature
  // and its properties are still written.
  auto point = [](double lon, double lat) -> ordered_json {
    if (!std::isfinite(lon) || !std::isfinite(lat)) return nullptr;
    return {{"type", "Point"},
            {"coordinates", {std::round(lon * 1e7) / 1e7, std::round(lat * 1e7) / 1e7}}};
  };
  ordered_json features = ordered_json::array();
  const std::vector<EnsembleRow> rows = ensemble_rows(meas);
  // Transects and discharges are paired by index, so the loop stops at the shorter list.
  for (std::size_t i = 0; i < meas.transects.size() && i < meas.discharge.size(); ++i) {
    const TransectData& t = meas.transects[i];
    if (!t.checked) continue;
    const QComp& q = meas.discharge[i];
    ordered_json line = ordered_json::array();
    // Rows are matched to the transect by file name, and the line's vertices keep the order of the
    // rows. A row without a position is skipped, so the line runs straight between its neighbours.
    for (const EnsembleRow& r : rows)
      if (r.transect == t.file_name && !r.edge && std::isfinite(r.longitude_deg) &&
          std::isfinite(r.latitude_deg))
        line.push_back(
            {std::round(r.longitude_deg * 1e7) / 1e7, std::round(r.latitude_deg * 1e7) / 1e7});
    ordered_json props = {{"kind", "transect"},
                          {"transect", xml_text(t.file_name)},
                          {"start_time_instrument_clock", iso_time(t.date_time.start_serial_time)},
                          {"end_time_instrument_clock", iso_time(t.date_time.end_serial_time)},
                          {"q_total_cms", num(q.total, 9)},
                          {"q_top_cms", num(q.top, 9)},
                          {"q_middle_cms", num(q.middle, 9)},
                          {"q_bottom_cms", num(q.bottom, 9)},
                          {"q_left_cms", num(q.left, 9)},
                          {"q_right_cms", num(q.right, 9)}};
    // A transect without two positions has no line: no geometry rather than a line at 0, 0.
    ordered_json geometry = line.size() >= 2
                                ? ordered_json{{"type", "LineString"}, {"coordinates", line}}
                                : ordered_json(nullptr);
    features.push_back({{"type", "Feature"}, {"geometry", geometry}, {"properties", props}});
  }
  for (const EnsembleRow& r : rows) {
    if (r.edge) continue;
    // Only the GGA time gets the "Z" suffix, because the instrument clock is not declared to be
    // UTC.
    ordered_json props = {
        {"kind", "ensemble"},
        {"transect", xml_text(r.transect)},
        {"ensemble", std::stoi(r.ensemble)},
        {"time_instrument_clock", iso_time(r.time)},
        {"time_utc_gga", std::isfinite(r.time_utc) ? ordered_json(iso_time(r.time_utc) + "Z")
                                                   : ordered_json(nullptr)},
        {"track_x_m", num(r.track_x_m, 3)},
        {"track_y_m", num(r.track_y_m, 3)},
        {"distance_made_good_m", num(r.dmg_m, 3)},
        {"depth_m", num(r.depth_m, 3)},
        {"boat_east_mps", num(r.boat_east_mps, 4)},
        {"boat_north_mps", num(r.boat_north_mps, 4)},
        {"water_east_mps", num(r.water_east_mps, 4)},
        {"water_north_mps", num(r.water_north_mps, 4)},
        {"q_cms", num(r.q, 12)},
        {"q_cumulative_cms", num(r.q_cumulative, 9)},
        {"valid_bt", r.valid_bt},
        {"valid_water", r.valid_water},
        {"valid_depth", r.valid_depth}};
    features.push_back({{"type", "Feature"},
                        {"geometry", point(r.longitude_deg, r.latitude_deg)},
                        {"properties", props}});
  }
  const ordered_json doc = {
      {"type", "FeatureCollection"}, {"name", xml_text(meas.station_name)}, {"features", features}};
  // An indent of -1 puts the document on one line. The replace handler substitutes U+FFFD for
  // invalid UTF-8, where the default handler would throw.
  return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vadora::cli
