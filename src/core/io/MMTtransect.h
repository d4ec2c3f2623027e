#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace vadora {

// One transect (or moving-bed test) entry of a WinRiver II measurement file: its data files,
// notes and the configuration used in the field. Configuration tables are JSON objects whose
// keys are the configuration names (Offsets_Transducer_Depth, Proc_Use_3_Beam_BT, ...).
class MMTtransect {
 public:
  // Reads a "Transect" element. Throws MmtError for a missing required element or attribute, or
  // a non-numeric text where a number is required.
  explicit MMTtransect(const pugi::xml_node& trans);

  int Checked = 0;                    // 1: ticked for use in the discharge
  std::vector<std::string> Files;     // data file names, in file order; only the first is loaded
  std::vector<nlohmann::json> Notes;  // {"NoteFileNo", "NoteDate", "NoteText"}
  nlohmann::json active_config;       // configuration whose "Checked" is 1
  nlohmann::json field_config;        // configuration whose "Checked" is 0 (else the active one)
  std::optional<std::string> moving_bed_type;  // "Loop" or "Stationary" for a moving-bed test

  void set_moving_bed_type(const std::string& type) { moving_bed_type = type; }

  static nlohmann::json parse_config(const pugi::xml_node& config);
  static nlohmann::json file_dict(const pugi::xml_node& file);
  static nlohmann::json note_dict(const pugi::xml_node& note, const std::string& number);
};

}  // namespace vadora
