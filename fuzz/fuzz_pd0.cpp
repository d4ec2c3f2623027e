// Any byte sequence must decode without a crash, a hang or unbounded memory, and a decoder that
// says it found data must have found ensembles. libFuzzer ignores the return value, so an
// inconsistent decode aborts (and is kept as a crash input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/Pd0TRDI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vadora::Pd0TRDI pd0(std::span<const std::uint8_t>(data, size));
  if (pd0.has_data() && pd0.n_ensembles() == 0) std::abort();
  return 0;
}
