#pragma once

#include <string>
#include <type_traits>

#include "transect/EdgeData.h"

namespace vadora {

// Edge settings of a transect.
class Edges {
 public:
  std::string rec_edge_method = "Fixed";  // "Fixed" or "Variable": rectangular-edge coefficient
  std::string vel_method = "MeasMag";     // "MeasMag" or "VectorProf": velocity at the edge
  EdgeData left, right;

  // Sets a field of the edges ("rec_edge_method", "vel_method") or, with `edge` "left" or
  // "right", of that edge.
  template <typename Value>
  void change_property(const std::string& prop, const Value& setting, const std::string& edge = "") {
    if (edge == "left") left.change_property(prop, setting);
    else if (edge == "right") right.change_property(prop, setting);
    else if constexpr (std::is_convertible_v<Value, std::string>) {
      if (prop == "rec_edge_method") rec_edge_method = setting;
      else if (prop == "vel_method") vel_method = setting;
    }
  }

  void populate_data(const std::string& rec_edge, const std::string& vel) {
    rec_edge_method = rec_edge;
    vel_method = vel;
  }
};

}  // namespace vadora
