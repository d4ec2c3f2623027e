#include "io/FileAccess.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "io/ByteReader.h"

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

FileWindow::FileWindow(const fs::path& file, std::uintmax_t max_bytes, std::size_t window_bytes)
    : file_(file),
      size_(static_cast<std::size_t>(check_regular_file(file, max_bytes))),
      buffer_(new std::uint8_t[window_bytes]),  // not cleared: read over
      capacity_(window_bytes) {
  fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw FileError(fmt::format("{}: cannot be read ({})", file.string(), std::strerror(errno)));
#if defined(POSIX_FADV_SEQUENTIAL)
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

FileWindow::~FileWindow() {
  if (fd_ >= 0) ::close(fd_);
}

std::span<const std::uint8_t> FileWindow::at(std::size_t p, std::size_t n) {
  if (p >= size_) return {};
  n = std::min({n, size_ - p, capacity_});
  if (p < base_ || p + n > base_ + held_) {
    const std::size_t want = std::min(capacity_, size_ - p);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(fd_, buffer_.get() + got, want - got, static_cast<off_t>(p + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0)
        throw FileError(
            fmt::format("{}: cannot be read ({})", file_.string(), std::strerror(errno)));
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    base_ = p;
    held_ = got;
    if (got < want) size_ = p + got;  // the file shrank: it ends here now
    n = std::min(n, got);
  }
  return {buffer_.get() + (p - base_), n};
}

std::string read_file_text(const fs::path& file, std::uintmax_t max_bytes) {
  const std::vector<std::uint8_t> b = read_file_bytes(file, max_bytes);
  return std::string(b.begin(), b.end());
}

std::string to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // an unpaired surrogate
    }
    append_utf8(out, cp);
  }
  return out;
}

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

namespace {

std::string from_utf16(std::string_view b, bool little_endian) {
  std::u16string units;
  units.reserve(b.size() / 2);
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(b[little_endian ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[little_endian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  std::string out = to_utf8(units);
  std::erase(out, '\0');  // padding of fixed-size fields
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
  if (probe >= 4 && odd_zero * 10 >= probe * 9 && even_zero * 10 < probe)
    return from_utf16(b, true);
  if (probe >= 4 && even_zero * 10 >= probe * 9 && odd_zero * 10 < probe)
    return from_utf16(b, false);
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

namespace {

fs::path folder_of(const fs::path& target) {
  fs::path dir = target.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

[[noreturn]] void save_failed(const fs::path& target, int err) {
  throw FileError(fmt::format("{}: cannot be saved ({})", target.string(), std::strerror(err)));
}

// A file being written beside its target. Where the filesystem allows, it has no name until it
// is complete (O_TMPFILE), so a save killed half-way leaves nothing behind; elsewhere a hidden
// name unique to this process, removed on every failure and by the destructor.
class PendingFile {
 public:
  explicit PendingFile(const fs::path& target) : target_(target), folder_(folder_of(target)) {
#ifdef O_TMPFILE
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd_ < 0) {
      name_ = temporary_sibling(target);
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0) save_failed(target_, errno);
    } else {
      // O_TMPFILE ignores the umask: give the file the permissions a new file would get.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { discard(); }

  // Every byte written, a short or failed write (a full disk) reported, then flushed to the
  // device and closed, each step checked.
  void write_all(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, std::min<std::size_t>(left, std::size_t{1} << 30));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      if (n == 0) fail(ENOSPC);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd_) != 0) fail(errno);
  }
  // Gives the complete file a name in the target folder (for an anonymous one).
  void name() {
    if (!name_.empty()) return;
    const fs::path link = temporary_sibling(target_);
    const std::string proc = fmt::format("/proc/self/fd/{}", fd_);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) != 0)
      fail(errno);
    name_ = link;
  }
  // Closes the file (the last chance for the filesystem to report an error) and puts it in
  // place of the target.
  void commit() {
    name();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(name_.c_str(), target_.c_str()) != 0) fail(errno);
    name_.clear();
  }
  const fs::path& folder() const { return folder_; }

 private:
  [[noreturn]] void fail(int err) {
    discard();
    save_failed(target_, err);
  }
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
  }
  fs::path target_, folder_, name_;
  int fd_ = -1;
};

// An exclusive lock on a folder for the time the files of one save are put in place, so two
// programs saving the same names cannot interleave their renames (and pair one's MAT file with
// the other's summary). Without a lock (a filesystem that has none) the renames go on.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ < 0) return;
    ::fsync(fd_);  // the new names on the device
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

void write_files_atomically(const std::vector<std::pair<fs::path, std::string>>& files) {
  // Every file complete and on the device before any target changes.
  std::vector<std::unique_ptr<PendingFile>> pending;
  for (const auto& [target, bytes] : files) {
    pending.push_back(std::make_unique<PendingFile>(target));
    pending.back()->write_all(bytes);
  }
  for (auto& p : pending) p->name();
  std::vector<fs::path> folders;
  for (auto& p : pending) folders.push_back(fs::absolute(p->folder()).lexically_normal());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::vector<std::unique_ptr<FolderLock>> locks;
  for (const fs::path& f : folders) locks.push_back(std::make_unique<FolderLock>(f));
  for (auto& p : pending) p->commit();
}

void check_writable(const fs::path& target) { PendingFile probe(target); }

void write_file_atomically(const fs::path& target, const std::string& bytes) {
  write_files_atomically({{target, bytes}});
}

fs::path program_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

fs::path data_folder() {
  const fs::path own = program_folder();
  const fs::path installed = (own / ".." / "share" / "vadora").lexically_normal();
  std::error_code ec;
  if (fs::is_regular_file(installed / "VadoraStylesheet_si.xsl", ec)) return installed;
  return own;
}

}  // namespace vadora
