#pragma once

#include <string>
#include <string_view>

namespace vadora {

// A text as an XML document may hold it: UTF-8 as it is, and bytes that are not UTF-8 taken as
// Latin-1 characters; then only the characters XML 1.0 allows are kept (tab, line feed and
// carriage return, everything from U+0020 but the C1 controls U+007F to U+009F, no surrogates,
// no U+FFFE or U+FFFF). Every text the XML summary and the Google Earth file write from a
// measurement (station names, notes, file names, test texts) goes through it, so the files stay
// well-formed whatever the instrument files held.
std::string xml_text(std::string_view text);

}  // namespace vadora
