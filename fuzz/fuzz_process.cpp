// The whole processing path of the command-line tool on a measurement folder: a measurement file
// that refers to one data file, whose bytes come from the fuzzer. Loading and computing the
// discharge must end without a crash, a hang or unbounded memory, whatever the data file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "instrument/CoordError.h"
#include "measurement/Measurement.h"
#include "mmt_fixture.h"

namespace {

// One folder per process, in memory when the system offers it.
const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::filesystem::path d = base / ("vadora-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::ofstream(d / "m.mmt") << vadora::test::mmt(
        vadora::test::transect("a.PD0", 1, vadora::test::config(1)));
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream pd0(folder() / "a.PD0", std::ios::binary | std::ios::trunc);
    pd0.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* proc : {"Original", "None"}) {
    try {
      const vadora::Measurement meas(folder() / "m.mmt", "TRDI", proc);
    } catch (const vadora::CoordError&) {
      // a coordinate system the data cannot be processed in: reported to the user
    }
  }
  return 0;
}
