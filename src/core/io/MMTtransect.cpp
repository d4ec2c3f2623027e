/*
 * Builds one transect entry from its XML element in a single pass: the checked state, file names,
 * notes, then configurations. Only a missing "Checked" attribute is refused here; an unreadable
 * value is replaced and reported in notes.
 */
#include "io/MMTtransect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "io/MmtError.h"
#include "numeric/common_functions.h"

namespace vadora {

MMTtransect::Note MMTtransect::note_dict(const pugi::xml_node& note, const std::string& number) {
  return {number, note.attribute("TimeStamp").value(), note.attribute("Text").value()};
}

MMTtransect::MMTtransect(const pugi::xml_node& trans) {
  const pugi::xml_attribute checked = trans.attribute("Checked");
  if (!checked) throw MmtError("a Transect element has no \"Checked\" attribute");
  const std::optional<double> c = parse_number(checked.value());
  if (c && std::isfinite(*c)) {
    // Clamped first, since converting a double outside the range of int is undefined; a fraction
    // is cut off, so 1.7 gives 1.
    Checked = static_cast<int>(std::clamp(*c, -1e9, 1e9));
  } else {
    Checked = 1;
    notes.push_back(fmt::format("Transect/@Checked \"{}\" is not a number; 1 (checked) is used",
                                checked.value()));
  }
  for (pugi::xml_node f : trans.children("File")) Files.push_back(f.text().get());
  // Without a File child this is an empty string, not an error.
  const std::string number = trans.child("File").attribute("TransectNmb").value();
  for (pugi::xml_node note : trans.children("Note")) Notes.push_back(note_dict(note, number));
  // Of several configurations with the same "Checked" value, the last one wins; other values are
  // ignored.
  for (pugi::xml_node cfg : trans.children("Configuration")) {
    const std::string which = cfg.attribute("Checked").value();
    if (which == "0")
      field_config = MmtConfig::parse(cfg);
    else if (which == "1")
      active_config = MmtConfig::parse(cfg);
  }
  if (!field_config) field_config = active_config;
}

}  // namespace vadora
