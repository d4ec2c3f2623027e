#include "io/FileAccess.h"

#include "io/ByteReader.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vadora {

namespace fs = std::filesystem;

std::uintmax_t check_regular_file(const fs::path& file, std::uintmax_t max_bytes) {
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (ec || st.type() == fs::file_type::not_found) {
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw FileError(fmt::format("{}: cannot be read ({})", file.string(), ec.message()));
    throw FileError(fmt::format("{}: no such file", file.string()));
  }
  if (st.type() == fs::file_type::directory)
    throw FileError(fmt::format("{}: is a folder", file.string()));
  if (st.type() != fs::file_type::regular)
    throw FileError(fmt::format("{}: not a regular file", file.string()));
  if (::access(file.c_str(), R_OK) != 0)
    throw FileError(fmt::format("{}: cannot be read ({})", file.string(),
                                errno == EACCES ? "permission denied" : std::strerror(errno)));
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw FileError(fmt::format("{}: cannot be read ({})", file.string(), ec.message()));
  if (size > max_bytes)
    throw FileError(fmt::format("{}: is larger than {} MB, more than this kind of file holds",
                                file.string(), max_bytes >> 20));
  return size;
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& file, std::uintmax_t max_bytes) {
  const std::uintmax_t size = check_regular_file(file, max_bytes);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError(fmt::format("{}: cannot be read", file.string()));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A file that shrank while being read keeps what was read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

FileBuffer read_file_buffer(const fs::path& file, std::uintmax_t max_bytes) {
  const std::uintmax_t size = check_regular_file(file, max_bytes);
  FileBuffer out;
  out.data.reset(new std::uint8_t[static_cast<std::size_t>(size)]);  // not cleared: read over
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) throw FileError(fmt::format("{}: cannot be read", file.string()));
  // A file that shrank while being read keeps what was read.
  out.size = std::fread(out.data.get(), 1, static_cast<std::size_t>(size), f);
  std::fclose(f);
  return out;
}

std::string read_file_text(const fs::path& file, std::uintmax_t max_bytes) {
  const std::vector<std::uint8_t> b = read_file_bytes(file, max_bytes);
  return std::string(b.begin(), b.end());
}

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string from_utf16(std::string_view b, bool little_endian) {
  std::string out;
  out.reserve(b.size() / 2);
  auto unit = [&](std::size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(b[little_endian ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[little_endian ? i + 1 : i]);
    return static_cast<char32_t>(lo | (hi << 8));
  };
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c) append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::string text_as_utf8(std::string_view b) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) return from_utf16(b.substr(2), true);
  if (b.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return from_utf16(b.substr(2), false);
  if (b.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) b.remove_prefix(3);
  // ASCII written as UTF-16 without a mark: nearly every odd byte (LE) is zero.
  const std::size_t probe = std::min<std::size_t>(b.size() / 2, 256);
  std::size_t odd_zero = 0, even_zero = 0;
  for (std::size_t i = 0; i < probe; ++i) {
    odd_zero += byte(2 * i + 1) == 0;
    even_zero += byte(2 * i) == 0;
  }
  if (probe >= 4 && odd_zero * 10 >= probe * 9 && even_zero * 10 < probe) return from_utf16(b, true);
  if (probe >= 4 && even_zero * 10 >= probe * 9 && odd_zero * 10 < probe) return from_utf16(b, false);
  std::string out;
  out.reserve(b.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(b.data());
  if (is_valid_utf8({data, b.size()})) {
    for (char c : b)
      if (c) out += c;
  } else {
    for (unsigned char c : b)
      if (c) append_utf8(out, c);
  }
  return out;
}

std::string bare_file_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base == "." || base == "..") base.clear();
  return base;
}

fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  return dir / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
}

void replace_file(const fs::path& tmp, const fs::path& target) {
  std::error_code ec;
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) {
    const std::string cause = ec ? ec.message() : std::strerror(errno);
    fs::remove(tmp, ec);
    throw FileError(fmt::format("{}: cannot be saved ({})", target.string(), cause));
  }
}

void write_file_atomically(const fs::path& target, const std::string& bytes) {
  const fs::path tmp = temporary_sibling(target);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw FileError(fmt::format("{}: cannot be written", target.string()));
    }
  }
  replace_file(tmp, target);
}

fs::path program_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

}  // namespace vadora
