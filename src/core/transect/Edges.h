#pragma once

#include <string>

#include "transect/EdgeData.h"

namespace vadora {

// The two edges of a transect, named by the bank they touch.
enum class Bank { left, right };

// Edge settings of a transect.
class Edges {
 public:
  std::string rec_edge_method = "Fixed";  // "Fixed" or "Variable": rectangular-edge coefficient
  std::string vel_method = "MeasMag";     // "MeasMag" or "VectorProf": velocity at the edge
  EdgeData left, right;

  const EdgeData& of(Bank bank) const { return bank == Bank::left ? left : right; }

  void populate_data(const std::string& rec_edge, const std::string& vel) {
    rec_edge_method = rec_edge;
    vel_method = vel;
  }
};

}  // namespace vadora
