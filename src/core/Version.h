#pragma once

namespace vadora {

// The program's name and version: the window title, written into every saved file. Its last
// four characters are the version number used in default file names.
inline constexpr const char* Vadora_version = "Vadora " VADORA_VERSION_NUMBER;

}  // namespace vadora
