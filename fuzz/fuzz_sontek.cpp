// Any bytes given as a RiverSurveyor transect file must either build a measurement or raise an
// error naming the cause: never crash, hang or allocate without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "instrument/CoordError.h"
#include "io/FileAccess.h"
#include "io/MatValue.h"
#include "measurement/Measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A folder of its own: loading also looks for the tests kept beside the transect files.
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("vadora-fuzz-rs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const std::filesystem::path file = dir / "transect.mat";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    vadora::Measurement meas(std::vector<std::filesystem::path>{file}, "SonTek", "Vadora");
  } catch (const vadora::MatFileError&) {
  } catch (const vadora::CoordError&) {
  } catch (const vadora::FileError&) {
  }
  return 0;
}
