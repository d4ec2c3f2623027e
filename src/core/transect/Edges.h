#pragma once

#include <string>

#include "transect/EdgeData.h"

namespace vadora {

// Edge settings of a transect.
class Edges {
 public:
  std::string rec_edge_method = "Fixed";  // "Fixed" or "Variable": rectangular-edge coefficient
  std::string vel_method = "MeasMag";     // "MeasMag" or "VectorProf": velocity at the edge
  EdgeData left, right;

  void populate_data(const std::string& rec_edge, const std::string& vel) {
    rec_edge_method = rec_edge;
    vel_method = vel;
  }
};

}  // namespace vadora
