#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "io/MMTtransect.h"
#include "io/MmtError.h"

namespace vadora {

// A WinRiver II measurement file (XML, "mmt"): site information, discharge transects with their
// files and configurations, the discharge summary the acquisition software computed, the
// pre-measurement test texts and the moving-bed tests. Nothing here touches the data files.
class MMTtrdi {
 public:
  // Reads and parses the file at once. Throws FileError when the file cannot be read (naming the
  // cause) and MmtError naming the file and the problem when it is not XML or lacks a required
  // element; no partial result is kept.
  explicit MMTtrdi(const std::filesystem::path& mmt_file);
  // Parses measurement-file text; `path` is the folder the data files are looked for in.
  MMTtrdi(const std::string& text, const std::filesystem::path& path);

  // Largest measurement file accepted (real ones are well below 10 MB).
  static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

  struct Project {
    std::string name, version;
    std::optional<std::string> locked;
  };
  // Site information: every attribute and child of "Site_Information" as text, except the water
  // temperature, which is a number.
  struct SiteInfo {
    std::map<std::string, std::string> text;
    bool has_water_temperature = false;
    // Degrees C; absent when the element is missing or holds the "not entered" value (< -100).
    std::optional<double> water_temperature_c;
    // The text of an entry, empty when there is none.
    std::string get(const std::string& key) const {
      auto it = text.find(key);
      return it == text.end() ? std::string() : it->second;
    }
  };
  // One group of the acquisition software's discharge summary ("NONE", "BT", "GGA", "VTG"): a
  // column per value name ("Use", "Begin_Left", "TotalQ", ...), one row per transect.
  struct DischargeSummary {
    std::map<std::string, std::vector<double>> columns;
    std::vector<std::string> file_name;
  };
  // Texts of one kind of test (system test, compass calibration or evaluation) with their time
  // stamps, same order and length.
  struct TestTexts {
    std::vector<std::string> texts, time_stamps;
  };

  Project project;
  SiteInfo site_info;
  // Entries of the site information that could not be read, and the values used instead.
  std::vector<std::string> notes;
  std::vector<MMTtransect> transects;
  std::map<std::string, DischargeSummary> summary;  // empty without a discharge summary
  std::optional<TestTexts> rg_test, compass_calibration, compass_evaluation;
  std::vector<MMTtransect> mbt_transects;
  std::filesystem::path path;  // folder of the measurement file

  static DischargeSummary mmtqsum(const pugi::xml_node& data);
  void moving_bed_test(const pugi::xml_node& mb_data);

  // Where the data file of an entry is looked for: its name (folder parts dropped, as a
  // measurement file may carry the acquisition computer's folders) in the measurement's folder.
  // Empty when the entry has no file.
  std::filesystem::path data_file(const MMTtransect& entry) const;

 private:
  void process_mmt(std::string text);
};

// Removes the control characters that break an XML parse (U+0000 to U+0008, U+000B, U+000C,
// U+000E to U+001F, U+007F).
std::string remove_xml_control_characters(std::string text);

}  // namespace vadora
