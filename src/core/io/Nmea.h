#pragma once

#include <string>

#include "numeric/Array.h"

namespace vadora {

// Raw NMEA sentences stored by instruments with integrated NMEA input, per ensemble (n). Several
// sentences of one kind in an ensemble are kept in order, one after the other.
struct Nmea {
  Array<std::string> gga, vtg, gsa, dbt;

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("gga", s.gga);
    f("vtg", s.vtg);
    f("gsa", s.gsa);
    f("dbt", s.dbt);
  }
};

}  // namespace vadora
