#include "io/FileAccess.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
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

std::string read_file_text(const fs::path& file, std::uintmax_t max_bytes) {
  const std::vector<std::uint8_t> b = read_file_bytes(file, max_bytes);
  return std::string(b.begin(), b.end());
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
