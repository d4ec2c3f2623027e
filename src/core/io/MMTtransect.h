#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "io/MmtConfig.h"

namespace vadora {

// One transect (or moving-bed test) entry of a WinRiver II measurement file: its data files,
// notes and the configuration used in the field.
class MMTtransect {
 public:
  // Reads a "Transect" element. Throws MmtError for a missing required element or attribute, or
  // a non-numeric text where a number is required.
  explicit MMTtransect(const pugi::xml_node& trans);

  struct Note {
    std::string file_no;  // "TransectNmb" of the entry's first file
    std::string date;     // time stamp as written
    std::string text;
  };

  int Checked = 0;                 // 1: ticked for use in the discharge
  std::vector<std::string> notes;  // entries that could not be read, and the values used
  std::vector<std::string> Files;  // data file names, in file order; only the first is loaded
  std::vector<Note> Notes;
  // Configuration whose "Checked" is 1; absent when the entry has none (the transect is then
  // built with the defaults of each setting, and the loader says so).
  std::optional<MmtConfig> active_config;
  // Configuration whose "Checked" is 0, else the active one.
  std::optional<MmtConfig> field_config;
  std::optional<std::string> moving_bed_type;  // "Loop" or "Stationary" for a moving-bed test

  void set_moving_bed_type(const std::string& type) { moving_bed_type = type; }

  static Note note_dict(const pugi::xml_node& note, const std::string& number);
};

}  // namespace vadora
