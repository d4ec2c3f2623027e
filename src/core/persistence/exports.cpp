#include "persistence/exports.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cmath>
#include <ctime>
#include <sstream>

#include "io/FileAccess.h"
#include "persistence/xml_text.h"

namespace vadora {

std::string ship_track_kml(const Measurement& meas) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node kml = doc.append_child("kml");
  kml.append_attribute("xmlns") = "http://www.opengis.net/kml/2.2";
  pugi::xml_node document = kml.append_child("Document");
  document.append_child("open").text().set("1");
  // One style for every track: a line wide and bright enough to see on imagery.
  pugi::xml_node style = document.append_child("Style");
  style.append_attribute("id") = "track";
  pugi::xml_node line = style.append_child("LineStyle");
  line.append_child("color").text().set("ff00ffff");  // opaque yellow (aabbggrr)
  line.append_child("width").text().set("3");
  for (std::size_t i = 0; i < meas.transects.size(); ++i) {
    const TransectData& t = meas.transects[i];
    if (!t.checked || !t.gps) continue;
    const ArrayD &lat = t.gps->gga_lat_ens_deg, &lon = t.gps->gga_lon_ens_deg;
    // 1e-7 degree is about 1 cm: finer than any GPS position, coarser than binary noise.
    std::string coords;
    for (std::size_t e = 0; e < lat.size() && e < lon.size(); ++e)
      if (!std::isnan(lat[e]) && !std::isnan(lon[e]))
        coords += fmt::format("{}{:.7f},{:.7f}", coords.empty() ? "" : " ", lon[e], lat[e]);
    if (coords.empty()) continue;
    pugi::xml_node mark = document.append_child("Placemark");
    const std::string& name = t.file_name;
    mark.append_child("name").text().set(
        xml_text(name.size() > 4 ? name.substr(0, name.size() - 4) : name).c_str());
    std::string description;
    const double start = t.date_time.start_serial_time;
    if (std::isfinite(start)) {
      const std::time_t when = static_cast<std::time_t>(std::floor(start));
      std::tm tm{};
      gmtime_r(&when, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
      // The instrument's own clock, which need not be UTC.
      description = fmt::format("Start {} (instrument clock)", buf);
    }
    if (i < meas.discharge.size() && std::isfinite(meas.discharge[i].total))
      description += fmt::format("{}Discharge {:.3f} m3/s", description.empty() ? "" : "; ",
                                 meas.discharge[i].total);
    if (!description.empty()) mark.append_child("description").text().set(description.c_str());
    mark.append_child("styleUrl").text().set("#track");
    mark.append_child("LineString").append_child("coordinates").text().set(coords.c_str());
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

void write_ship_track_kml(const Measurement& meas, const std::filesystem::path& file) {
  write_file_atomically(file, ship_track_kml(meas));
}

std::string kml_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return std::string(buf) + "_Vadora.kml";
}

void copy_stylesheet(const std::filesystem::path& data_folder, bool si_units,
                     const std::filesystem::path& target_folder) {
  namespace fs = std::filesystem;
  const fs::path source =
      data_folder / (si_units ? "VadoraStylesheet_si.xsl" : "VadoraStylesheet_english.xsl");
  const std::string sheet = read_file_text(source, 1 << 20);
  const fs::path target = target_folder / "VadoraStylesheet.xsl";
  write_file_atomically(target, sheet);
  std::error_code ec;
  fs::last_write_time(target, fs::last_write_time(source, ec), ec);
}

}  // namespace vadora
