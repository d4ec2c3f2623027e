#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vadora::test {

// True when a and b are both NaN, or differ by at most `tol` (absolute). Plain == and the fuzzy
// comparisons of gtest fail on NaN, which marks missing data throughout.
inline bool nan_equal(double a, double b, double tol = 0.0) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::abs(a - b) <= tol;
}

inline ::testing::AssertionResult NanNear(std::span<const double> actual,
                                          std::span<const double> expected, double tol) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "sizes differ: " << actual.size() << " vs " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!nan_equal(actual[i], expected[i], tol))
      return ::testing::AssertionFailure()
             << "element " << i << ": " << actual[i] << " vs expected " << expected[i] << " (tol "
             << tol << ")";
  return ::testing::AssertionSuccess();
}

// The folder of real instrument files, or nothing when it is absent (tests then skip).
inline std::optional<std::filesystem::path> shared_data() {
  std::filesystem::path p(VADORA_SHARED_DATA);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return p;
  return std::nullopt;
}

#define VADORA_REQUIRE_SHARED_DATA(var)                                             \
  auto var##_opt = ::vadora::test::shared_data();                                   \
  if (!var##_opt) GTEST_SKIP() << "shared data folder absent: " VADORA_SHARED_DATA; \
  const std::filesystem::path var = *var##_opt

// The WinRiver II measurements of the shared data folder (paths below it).
inline constexpr const char* kTrdiMeasurements[] = {
    "trdi/st-joseph-riverray/04180500_235.mmt",
    "trdi/sauer-2019-05-13-morning/sauerbridge_group4.mmt",
    "trdi/sauer-2019-05-14-morning/Station_0.mmt", "trdi/sauer-2019-05-15-morning/Group 8_0.mmt",
    "trdi/sauer-2019-05-15-morning/Group8 (b)_0.mmt"};

// The output of a shell command, standard error included, followed by "\nrc=N" when it failed.
inline std::string run_command(const std::string& cmd) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return "\nrc=-1";
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int rc = pclose(p);
  return rc == 0 ? out : out + "\nrc=" + std::to_string(rc);
}

// A fresh temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("vadora-test-" + std::to_string(::getpid()) + "-" + std::to_string(i));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vadora::test
