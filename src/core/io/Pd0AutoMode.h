#pragma once

#include "numeric/Array.h"
#include "numeric/RunArray.h"

namespace vadora {

// Automatic-configuration block: recognised, its contents are not interpreted. Records which
// ensembles carried one.
struct Pd0AutoMode {
  RunArray present;  // 1 where the ensemble has the block, else 0 (n)

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("present", s.present);
  }
};

}  // namespace vadora
