// Any byte sequence must decode without a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "io/Pd0TRDI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vadora::Pd0TRDI pd0(std::span<const std::uint8_t>(data, size));
  return pd0.has_data() && pd0.n_ensembles() == 0 ? 1 : 0;
}
