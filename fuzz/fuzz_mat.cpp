// Any bytes given as a saved measurement must either load or raise an error naming the cause:
// never crash, hang or allocate without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/FileAccess.h"
#include "io/MatValue.h"
#include "measurement/Measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The MAT reader works on files.
  static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                            ("vadora-fuzz-" + std::to_string(::getpid()) + ".mat");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    vadora::Measurement meas(file, "Vadora", "None");
  } catch (const vadora::MatFileError&) {
  } catch (const vadora::FileError&) {
  }
  return 0;
}
