// Loading RiverSurveyor (SonTek and Nortek) measurements: one MATLAB file per transect, with the
// compass calibrations, system tests and moving-bed tests the acquisition software keeps in the
// same folder.

#include <fmt/format.h>

#include <algorithm>

#include "instrument/CoordError.h"
#include "io/FileAccess.h"
#include "io/MatSonTek.h"
#include "measurement/Measurement.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

constexpr std::uintmax_t kMaxTestText = 16u << 20;  // a test or calibration text, bytes

// The entries of a folder in name order (an absent folder has none), whatever they are: an
// entry named like a test or calibration that is a pipe, a folder or a link that leads nowhere
// is reported by the reader that refuses it, not passed over in silence.
std::vector<std::filesystem::path> folder_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return out;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

bool moving_bed_file(const std::string& name) {
  const std::string l = ascii_lower(name);
  return l.ends_with(".mat") && (l.starts_with("loop") || l.starts_with("smba"));
}

}  // namespace

// Time stamp of a compass calibration file: the name up to its second "_" for a calibration
// file ("CompassCal_20200101_120000.ccal" gives "CompassCal_20200101"), the part of a text
// export's name between its first two letters "l".
std::string Measurement::compass_cal_time_stamp(const std::string& file_name) {
  if (file_name.ends_with(".ccal")) {
    const std::size_t first = file_name.find('_');
    const std::size_t second =
        first == std::string::npos ? std::string::npos : file_name.find('_', first + 1);
    return file_name.substr(0, second);
  }
  const std::string stem = std::filesystem::path(file_name).stem().string();
  const std::size_t first = stem.find('l');
  if (first == std::string::npos) return stem;
  const std::size_t second = stem.find('l', first + 1);
  return stem.substr(first + 1,
                     second == std::string::npos ? std::string::npos : second - first - 1);
}

std::vector<std::filesystem::path> Measurement::sontek_transect_files(
    const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& f : folder_files(folder)) {
    const std::string name = f.filename().string();
    if (ascii_lower(name).ends_with(".mat") && !moving_bed_file(name)) out.push_back(f);
  }
  return out;
}

void Measurement::load_sontek(const std::vector<std::filesystem::path>& fullnames) {
  std::string site_name, site_number;
  for (const std::filesystem::path& file : fullnames) {
    const MatSonTek rs(file);
    TransectData t;
    t.sontek(rs, file.filename().string());
    transects.push_back(std::move(t));
    if (rs.has("SiteInfo")) {
      site_name = rs.text("SiteInfo", "Site_Name");
      site_number = rs.text("SiteInfo", "Station_Number");
    }
  }
  checked_transect_idx = checked_transects(*this);
  processing = "RSL";  // as recorded by the RiverSurveyor software
  station_name = site_name;
  station_number = site_number;
  if (!fullnames.empty()) qaqc_sontek(fullnames.back().parent_path());

  if (transects.empty()) return;
  const std::size_t ref = checked_transect_idx.empty() ? 0 : checked_transect_idx.front();
  const std::string nav = transects[ref].boat_vel.selected;
  const std::string nav_code = nav == boat_ref::kGGA ? "GGA" : nav == boat_ref::kVTG ? "VTG" : "BT";
  for (TransectData& t : transects) {
    t.change_coord_sys("Earth");
    t.change_nav_reference(false, nav_code);
    t.boat_interpolations(false, "BT", "Hold9");
    t.boat_interpolations(false, "GPS", "None");
    if (t.depths.bt_depths) t.depths.bt_depths->avg_method = "Simple";
    t.process_depths(false, "", "HoldLast", "", "Simple", "", false);
    t.w_vel.set_nav_reference(t.boat_vel);
    t.w_vel.apply_filter(t);
    t.w_vel.filter_wt_depth(t, "On");
    t.w_vel.apply_interpolation(t, "None", "TRDI");
  }
}

void Measurement::qaqc_sontek(const std::filesystem::path& folder) {
  auto read_text = [&](const std::filesystem::path& f, std::string& out) {
    try {
      // Instrument software writes these reports in UTF-16 or a single-byte code page.
      out = text_as_utf8(read_file_text(f, kMaxTestText));
      return true;
    } catch (const FileError& e) {
      skipped_files.push_back({f.filename().string(), e.what()});
      return false;
    }
  };
  for (const auto& f : folder_files(folder / "CompassCal")) {
    const std::string name = f.filename().string();
    if (!name.ends_with(".ccal") && !name.ends_with(".txt")) continue;
    std::string text;
    if (!read_text(f, text)) continue;
    PreMeasurement p;
    p.populate_data(compass_cal_time_stamp(name), text, "SCC");
    compass_cal.push_back(std::move(p));
  }
  for (const auto& f : folder_files(folder / "SystemTest")) {
    const std::string name = f.filename().string();
    if (!name.starts_with("SystemTest")) continue;
    std::string text;
    if (!read_text(f, text)) continue;
    PreMeasurement p;
    p.populate_data(name.size() > 10 ? name.substr(10, 14) : std::string(), text, "SST");
    system_tst.push_back(std::move(p));
  }
  sontek_moving_bed_tests(folder);
}

void Measurement::sontek_moving_bed_tests(const std::filesystem::path& folder) {
  for (const auto& f : folder_files(folder)) {
    const std::string name = f.filename().string();
    if (!moving_bed_file(name)) continue;
    const std::string type = ascii_lower(name).starts_with("loop") ? "Loop" : "Stationary";
    // A test that cannot be read is reported with the other unusable files; the measurement
    // still opens.
    try {
      const MatSonTek rs(f);
      TransectData t;
      t.sontek(rs, name);
      MovingBedTests test;
      test.populate_data("SonTek", std::move(t), type);
      mb_tests.push_back(std::move(test));
    } catch (const CoordError& e) {
      skipped_files.push_back({name, e.text});
    } catch (const std::exception& e) {
      skipped_files.push_back({name, e.what()});
    }
  }
}

}  // namespace vadora
