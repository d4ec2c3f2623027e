/*
 * Turns a measurement into text for other programs, a KML document of the boat tracks and a CSV
 * table of ensembles, and holds the helpers a save needs for its comment and style sheet. Both
 * exports skip unchecked transects. The table is made in two steps: ensemble_rows computes plain
 * numbers, with NaN for what is absent, and ensemble_csv turns them into cells, where a non-finite
 * number becomes an empty one. Times travel as seconds since 1970 in doubles until iso_time prints
 * them. Functions that write a file build its whole content in memory first and hand it to
 * write_file_atomically.
 */
#include "persistence/exports.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>
#include <tuple>

#include "io/FileAccess.h"
#include "persistence/ensemble_dataset.h"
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
    // The separator depends on whether text is already there, so a skipped NaN position leaves no
    // stray space. The loop ends with the shorter of the two arrays.
    for (std::size_t e = 0; e < lat.size() && e < lon.size(); ++e)
      if (!std::isnan(lat[e]) && !std::isnan(lon[e]))
        coords += fmt::format("{}{:.7f},{:.7f}", coords.empty() ? "" : " ", lon[e], lat[e]);
    // Without one usable position the transect gets no placemark, rather than a line with no
    // coordinates.
    if (coords.empty()) continue;
    pugi::xml_node mark = document.append_child("Placemark");
    // A name of four characters or fewer is kept whole, so the cut never leaves an empty name.
    const std::string& name = t.file_name;
    mark.append_child("name").text().set(
        xml_text(name.size() > 4 ? name.substr(0, name.size() - 4) : name).c_str());
    std::string description;
    const double start = t.date_time.start_serial_time;
    if (std::isfinite(start)) {
      // Converting a non-finite double to an integer is undefined, hence the check before it. The
      // floor drops the fraction towards the earlier second, also for times before 1970.
      const std::time_t when = static_cast<std::time_t>(std::floor(start));
      std::tm tm{};
      gmtime_r(&when, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
      // The instrument's own clock, which need not be UTC.
      description = fmt::format("Start {} (instrument clock)", buf);
    }
    // Discharges are matched to transects by index and may be fewer, so the bound is checked
    // before the element is read.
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

namespace {

// The format arrives as a run-time string, which fmt accepts only through fmt::runtime. Infinities
// give an empty cell just as NaN does.
std::string csv_number(double v, const char* spec) {
  return std::isfinite(v) ? fmt::format(fmt::runtime(spec), v) : std::string();
}

}  // namespace

namespace {

// The lead goes inside the opening quote and is not itself escaped: the text a"b with an
// apostrophe as lead becomes "'a""b".
std::string quoted(const std::string& s, std::string_view lead) {
  std::string q = "\"";
  q += lead;
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

std::string csv_quote(const std::string& s) {
  return s.find_first_of(",\"\n\r") == std::string::npos ? s : quoted(s, "");
}

// A formula start forces the quotes even where no separator occurs: =1+1 becomes "'=1+1". The test
// for empty comes first because front() on an empty string is undefined.
std::string csv_text(const std::string& s) {
  const bool formula =
      !s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos;
  return formula ? quoted(s, "'") : csv_quote(s);
}

// The fraction is rounded to hundredths and capped at 99, since 0.996 s would round to 100 and
// print three digits without carrying into the seconds. As the whole part is floored, the fraction
// is not negative before 1970 either: -0.25 splits into -1 and 0.75.
std::string iso_time(double serial) {
  if (!std::isfinite(serial)) return {};
  const double whole = std::floor(serial);
  const std::time_t when = static_cast<std::time_t>(whole);
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return fmt::format("{}.{:02d}", buf,
                     std::min(99, static_cast<int>(std::lround((serial - whole) * 100.0))));
}

// Transects are paired with their discharges by index, and the loop ends with the shorter list.
// Rows come out in transect order: the in-transect ensembles first, then the left and the right
// edge.
std::vector<EnsembleRow> ensemble_rows(const Measurement& meas) {
  std::vector<EnsembleRow> out;
  for (std::size_t i = 0; i < meas.transects.size() && i < meas.discharge.size(); ++i) {
    const TransectData& t = meas.transects[i];
    if (!t.checked) continue;
    const QComp& q = meas.discharge[i];
    const ArrayD& dur = t.date_time.ens_duration_sec;
    const DepthData* depth = t.depths.selected_data();
    const BoatData* boat = t.boat_vel.selected_data();
    // Bottom track is looked up apart from the selected navigation reference, because valid_bt
    // reports on it even when another reference is in use.
    const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
    const BoatStructure::Track track = t.boat_vel.compute_boat_track(dur, t.in_transect_idx);
    const bool gga = t.gps && !t.gps->gga_lat_ens_deg.empty();
    const std::vector<double> time = ensemble_times(t);
    // Reading past the end gives NaN, so a series shorter than the ensembles ends in empty cells
    // instead of an invalid access.
    auto at = [](const ArrayD& a, std::size_t e) { return e < a.size() ? a[e] : kNaN; };
    auto at_v = [](const std::vector<double>& a, std::size_t k) {
      return k < a.size() ? a[k] : kNaN;
    };
    // The running sum starts again at zero for each transect.
    double running = 0.0;
    // Two indices run side by side: k is the position among the in-transect ensembles and e the
    // ensemble in the file. Tracks and discharges are indexed by k, and depths, velocities,
    // positions and times by e. With in-transect ensembles starting at e = 5, k = 0 belongs to the
    // ensemble labelled "6".
    for (std::size_t k = 0; k < t.in_transect_idx.size(); ++k) {
      const std::size_t e = t.in_transect_idx[k];
      EnsembleRow r;
      r.transect = t.file_name;
      r.ensemble = std::to_string(e + 1);
      r.time = e < time.size() ? time[e] : kNaN;
      if (gga) {
        r.latitude_deg = at(t.gps->gga_lat_ens_deg, e),
        r.longitude_deg = at(t.gps->gga_lon_ens_deg, e);
        // Needs r.time set above, because the GGA time has no date of its own.
        r.time_utc = gga_utc_time(r.time, at(t.gps->gga_serial_time_ens, e));
      }
      r.track_x_m = at_v(track.track_x_m, k);
      r.track_y_m = at_v(track.track_y_m, k);
      r.dmg_m = at_v(track.dmg_m, k);
      r.depth_m = depth ? at(depth->depth_processed_m, e) : kNaN;
      r.boat_east_mps = boat ? at(boat->u_processed_mps, e) : kNaN;
      r.boat_north_mps = boat ? at(boat->v_processed_mps, e) : kNaN;
      std::tie(r.water_east_mps, r.water_north_mps) = t.w_vel.mean_valid_velocity(e);
      r.q_top = at(q.top_ens, k), r.q_middle = at(q.middle_ens, k),
      r.q_bottom = at(q.bottom_ens, k);
      // Adds the finite parts only: 0.2, NaN and 0.1 give 0.3, and three NaN give 0. That keeps
      // one missing part from turning the rest of the running sum into NaN.
      r.q = 0.0;
      for (double v : {r.q_top, r.q_middle, r.q_bottom})
        if (std::isfinite(v)) r.q += v;
      running += r.q;
      r.q_cumulative = running;
      r.valid_bt = bt && std::isfinite(at(bt->u_processed_mps, e));
      // One valid cell in the composite layer is enough, and the search stops there.
      for (std::size_t c = 0; c < t.w_vel.n_cells() && !r.valid_water; ++c)
        r.valid_water = t.w_vel.valid_data(water_layer::composite, c, e);
      r.valid_depth = std::isfinite(r.depth_m);
      r.correction_factor = q.correction_factor;
      out.push_back(std::move(r));
    }
    // The edges follow the ensembles, so the right edge's running sum is the one for the whole
    // transect. A non-finite edge discharge adds nothing to the sum but stays in r.q, where it
    // prints as an empty cell.
    for (const auto& [label, value, distance] :
         {std::tuple<const char*, double, double>{"left edge", q.left, t.edges.left.distance_m},
          std::tuple<const char*, double, double>{"right edge", q.right,
                                                  t.edges.right.distance_m}}) {
      EnsembleRow r;
      r.transect = t.file_name;
      r.ensemble = label;
      r.edge = true;
      r.q = value;
      running += std::isfinite(value) ? value : 0.0;
      r.q_cumulative = running;
      r.edge_distance_m = distance;
      r.correction_factor = q.correction_factor;
      out.push_back(std::move(r));
    }
  }
  return out;
}

std::string ensemble_csv(const Measurement& meas) {
  std::string out =
      "transect,ensemble,time_instrument_clock,latitude_deg,longitude_deg,track_x_m,track_y_m,"
      "distance_made_good_m,depth_m,boat_east_mps,boat_north_mps,water_east_mps,water_north_mps,"
      "q_top_cms,q_middle_cms,q_bottom_cms,q_cms,q_cumulative_cms,valid_bt,valid_water,"
      "valid_depth,edge_distance_m,correction_factor,time_utc_gga\n";
  // Edge rows leave the validity cells empty, since a 0 would read as an invalid ensemble.
  auto flag = [](const EnsembleRow& r, bool v) {
    return r.edge ? std::string() : std::string(v ? "1" : "0");
  };
  for (const EnsembleRow& r : ensemble_rows(meas)) {
    // The arguments must keep the order of the header's columns; a new column needs a name, a
    // placeholder and an argument at the same position.
    out += fmt::format(
        "{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n",
        csv_text(r.transect), r.ensemble, iso_time(r.time), csv_number(r.latitude_deg, "{:.7f}"),
        csv_number(r.longitude_deg, "{:.7f}"), csv_number(r.track_x_m, "{:.3f}"),
        csv_number(r.track_y_m, "{:.3f}"), csv_number(r.dmg_m, "{:.3f}"),
        csv_number(r.depth_m, "{:.3f}"), csv_number(r.boat_east_mps, "{:.4f}"),
        csv_number(r.boat_north_mps, "{:.4f}"), csv_number(r.water_east_mps, "{:.4f}"),
        csv_number(r.water_north_mps, "{:.4f}"), csv_number(r.q_top, "{:.9g}"),
        csv_number(r.q_middle, "{:.9g}"), csv_number(r.q_bottom, "{:.9g}"),
        csv_number(r.q, "{:.9g}"), csv_number(r.q_cumulative, "{:.9g}"), flag(r, r.valid_bt),
        flag(r, r.valid_water), flag(r, r.valid_depth), csv_number(r.edge_distance_m, "{:.3f}"),
        csv_number(r.correction_factor, "{:.6f}"),
        std::isfinite(r.time_utc) ? iso_time(r.time_utc) + "Z" : "");
  }
  return out;
}

double gga_utc_time(double instrument_time, double utc_seconds_of_day) {
  if (!std::isfinite(instrument_time) || !std::isfinite(utc_seconds_of_day)) return kNaN;
  constexpr double kDay = 86400.0;
  // With the instrument at 23:59:50 (86390) and a GGA time of 5 s, the first guess is 5, which
  // lies 86385 s behind, so a day is added: 86405. The other way round, 86410 with 86395 first
  // gives 172795 and comes back to 86395.
  double utc = std::floor(instrument_time / kDay) * kDay + utc_seconds_of_day;
  if (utc - instrument_time > kDay / 2) utc -= kDay;
  if (instrument_time - utc > kDay / 2) utc += kDay;
  return utc;
}

void write_ship_track_kml(const Measurement& meas, const std::filesystem::path& file) {
  write_file_atomically(file, ship_track_kml(meas));
}

std::string file_saved_comment(const Measurement& meas, const std::string& stamp,
                               const std::string& user, double q_factor,
                               const std::string& q_label) {
  // The key must be in the result, as at() throws otherwise.
  const double mean_q = Measurement::mean_discharges(meas).at("total_mean");
  // "(m3/s)" becomes "m3/s"; a label of two characters or fewer is used as it is.
  const std::string label = q_label.size() > 2 ? q_label.substr(1, q_label.size() - 2) : q_label;
  return "[" + stamp + ", " + user +
         "]: File Saved Q = " + fmt::format("{:8.2f}", mean_q * q_factor) + " " + label +
         " (Uncertainty: " +
         fmt::format("{:4.1f}", meas.uncertainty ? meas.uncertainty->total_95_user : kNaN) + "%)";
}

// The name is resolved to the second, so two calls within the same second give the same name.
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
  // Read before the target is touched, so a missing sheet leaves an existing copy as it was.
  const std::string sheet = read_file_text(source, 1 << 20);
  const fs::path target = target_folder / "VadoraStylesheet.xsl";
  write_file_atomically(target, sheet);
  // The error-code overloads don't throw: the sheet is already in place, and a time stamp that
  // can't be carried over doesn't undo the copy.
  std::error_code ec;
  fs::last_write_time(target, fs::last_write_time(source, ec), ec);
}

}  // namespace vadora
