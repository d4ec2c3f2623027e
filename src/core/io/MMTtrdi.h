#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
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
  // Reads and parses the file at once. Throws MmtError naming the file and the problem when it
  // cannot be read, is not XML, or lacks a required element; no partial result is kept.
  explicit MMTtrdi(const std::filesystem::path& mmt_file);
  // Parses measurement-file text; `path` is the folder the data files are looked for in.
  MMTtrdi(const std::string& text, const std::filesystem::path& path);

  nlohmann::json project;    // "Name", "Version", optional "Locked"
  nlohmann::json site_info;  // every attribute and child of Site_Information
  std::vector<MMTtransect> transects;
  nlohmann::json summary = nlohmann::json::object();  // "NONE", "BT", "GGA", "VTG"
  nlohmann::json qaqc = nlohmann::json::object();     // test texts and time stamps
  std::vector<MMTtransect> mbt_transects;
  std::filesystem::path path;  // folder of the measurement file

  static nlohmann::json mmtqsum(const pugi::xml_node& data);
  void moving_bed_test(const pugi::xml_node& mb_data);

 private:
  void process_mmt(std::string text);
};

// Removes the control characters that break an XML parse (U+0000 to U+0008, U+000B, U+000C,
// U+000E to U+001F, U+007F).
std::string remove_xml_control_characters(std::string text);

}  // namespace vadora
