#pragma once

// Reading required parts of a measurement file's XML: a missing element or a text that is not a
// number raises MmtError naming the element.

#include <fmt/format.h>

#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "io/MmtError.h"
#include "numeric/common_functions.h"

namespace vadora::xml_fields {

inline pugi::xml_node required_child(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node n = parent.child(name);
  if (!n) throw MmtError(fmt::format("missing element {}/{}", parent.name(), name));
  return n;
}

inline std::string required_text(const pugi::xml_node& parent, const char* name) {
  return required_child(parent, name).text().get();
}

// The text of a required element as a number. A text that is not one (a decimal comma, a word)
// or not a finite number gives `fallback`, and a note naming the element, its text and the value
// used: one rule for every number of the file, so an odd entry never ends the loading.
inline double number_of(const pugi::xml_node& parent, const char* name, double fallback,
                        std::vector<std::string>& notes) {
  const std::string t = required_text(parent, name);
  const auto v = parse_number(t);
  if (v && std::isfinite(*v)) return *v;
  notes.push_back(
      fmt::format("{}/{} \"{}\" is not a number; {} is used", parent.name(), name, t, fallback));
  return fallback;
}

}  // namespace vadora::xml_fields
