#pragma once

#include <string_view>

namespace vadora {

// The name a field of the measurement's classes takes in the saved MAT file (mostly the mixed-case
// form of the field name); the field name itself when it is saved unchanged.
std::string_view saved_name(std::string_view field);

}  // namespace vadora
