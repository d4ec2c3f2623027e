#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A regular file (see check_regular_file) read through a window that its reader moves forward:
// the bytes asked for are read from the file then, so a reader that walks a large file holds only
// the window (the file's pages stay in the system's cache, not in this process). A file that
// shrinks while it is read ends where its bytes end; a read error throws FileError.
class FileWindow {
 public:
  FileWindow(const std::filesystem::path& file, std::uintmax_t max_bytes, std::size_t window_bytes);
  ~FileWindow();
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  std::size_t size() const { return size_; }
  // The bytes [p, p + n) of the file, fewer where it ends; n at most the window's size. Valid
  // until a call asks for bytes outside those in the window.
  std::span<const std::uint8_t> at(std::size_t p, std::size_t n);

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0, base_ = 0, held_ = 0;
};

// Appends the UTF-8 encoding of code point `c` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t c);
// UTF-16 code units as UTF-8; a surrogate without its pair becomes U+FFFD.
std::string to_utf8(const std::u16string& s);

// A text file's bytes as UTF-8: UTF-16 (with a byte-order mark, or ASCII text with every other
// byte zero, as some instrument software writes its reports) is decoded, a UTF-8 byte-order mark
// dropped, and bytes that are not UTF-8 taken as Latin-1. Zero characters are removed.
std::string text_as_utf8(std::string_view bytes);

// The last component of a file name written on another computer: folders separated by '/' or
// '\' are dropped, so "C:\data\a.PD0" and "../../a.PD0" both give "a.PD0". "." and ".." give "".
std::string bare_file_name(const std::string& name);

// Saving: a file is first written in full beside its target (anonymous while it is written where
// the filesystem allows, else under a hidden name unique to the process), every write, the flush
// to the device and the close checked, and only then renamed over the target. A failed, full-disk
// or interrupted save leaves the previous file intact, no partial file under the user's name and
// no temporary file behind; it throws FileError naming the target and the cause.
// A fresh temporary name beside `target` (hidden, unique to this process and call).
std::filesystem::path temporary_sibling(const std::filesystem::path& target);
// Throws FileError (naming the file and the cause) when `target` could not be saved now: its
// folder is missing or cannot be written. Nothing is left behind.
void check_writable(const std::filesystem::path& target);
// Several files saved as one: all written completely before any is put in place, then renamed
// while their folders are locked, so two programs saving the same names never leave one's file
// beside the other's.
void write_files_atomically(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files);
// The folder of the running program.
std::filesystem::path program_folder();
// The folder of the files the programs read at run time (style sheets, help documents): the
// installed `../share/vadora` beside the program's own folder, or, in the build tree, the
// program's folder itself. Found from where the program is, so a moved installation works.
std::filesystem::path data_folder();

// Writes `bytes` to `target` through a temporary sibling.
void write_file_atomically(const std::filesystem::path& target, const std::string& bytes);

}  // namespace vadora
