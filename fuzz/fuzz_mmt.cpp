// Any text must either parse or raise MmtError: never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/MMTtrdi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vadora::MMTtrdi mmt(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
  } catch (const vadora::MmtError&) {
  }
  return 0;
}
