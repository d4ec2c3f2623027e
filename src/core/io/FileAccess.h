#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vadora {

// A file that cannot be opened as data: missing, a folder, a device or pipe, unreadable, or larger
// than its format allows. The message names the file and the cause.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks that `file` is a regular file of at most `max_bytes` that this process may read; throws
// FileError naming the cause ("no such file", "is a folder", "not a regular file", "cannot be read
// (permission denied)", "is larger than ..."). Returns its size in bytes.
std::uintmax_t check_regular_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// The bytes of a regular file (see check_regular_file).
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file,
                                          std::uintmax_t max_bytes);
std::string read_file_text(const std::filesystem::path& file, std::uintmax_t max_bytes);

// The last component of a file name written on another computer: folders separated by '/' or
// '\' are dropped, so "C:\data\a.PD0" and "../../a.PD0" both give "a.PD0". "." and ".." give "".
std::string bare_file_name(const std::string& name);

}  // namespace vadora
