#pragma once

// Reading required parts of a measurement file's XML: a missing element or a text that is not a
// number raises MmtError naming the element.

#include <fmt/format.h>

#include <pugixml.hpp>
#include <string>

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

// The text of a required element as a number.
inline double number_of(const pugi::xml_node& parent, const char* name) {
  const std::string t = required_text(parent, name);
  auto v = parse_number(t);
  if (!v) throw MmtError(fmt::format("{}/{} is not a number: \"{}\"", parent.name(), name, t));
  return *v;
}

}  // namespace vadora::xml_fields
