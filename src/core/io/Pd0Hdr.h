#pragma once

#include <vector>

#include "numeric/Array.h"
#include "numeric/RunArray.h"

namespace vadora {

// Ensemble header of each decoded ensemble.
struct Pd0Hdr {
  RunArray n_bytes;       // bytes in the ensemble without the checksum (n)
  RunArray data_offsets;  // offset of each data-type block from the ensemble start (n x max types)
  RunArray n_data_types;  // number of data-type blocks (n)
  std::vector<std::vector<int>> invalid;  // block IDs not recognised, per ensemble

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("n_bytes", s.n_bytes);
    f("data_offsets", s.data_offsets);
    f("n_data_types", s.n_data_types);
    f("invalid", s.invalid);
  }
};

}  // namespace vadora
