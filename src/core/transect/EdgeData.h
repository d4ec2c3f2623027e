#pragma once

#include <optional>
#include <string>

namespace vadora {

// The settings of one edge (the unmeasured strip between the last ensemble and the bank).
class EdgeData {
 public:
  std::string type;  // "Triangular", "Rectangular", "Custom" or "User Q"
  double distance_m = 0.0;
  std::optional<double> cust_coef;
  double number_ensembles = 10;
  std::optional<double> user_discharge_cms;
  std::optional<std::string> orig_type;
  double orig_distance_m = 0.0;
  std::optional<double> orig_cust_coef;
  double orig_number_ensembles = 10;
  std::optional<double> orig_user_discharge_cms;

  // Sets one field by name: "type", "distance_m", "cust_coef", "number_ensembles",
  // "user_discharge_cms". Unknown names change nothing.
  void change_property(const std::string& prop, double value) {
    if (prop == "distance_m")
      distance_m = value;
    else if (prop == "cust_coef")
      cust_coef = value;
    else if (prop == "number_ensembles")
      number_ensembles = value;
    else if (prop == "user_discharge_cms")
      user_discharge_cms = value;
  }
  void change_property(const std::string& prop, const std::string& value) {
    if (prop == "type") type = value;
  }

  // Sets the current values, and the original ones the first time only.
  void populate_data(const std::string& edge_type, double distance, double number_ensembles_in,
                     std::optional<double> coefficient, std::optional<double> user_discharge) {
    type = edge_type;
    distance_m = distance;
    number_ensembles = number_ensembles_in;
    cust_coef = coefficient;
    user_discharge_cms = user_discharge;
    if (!orig_type) {
      orig_type = type;
      orig_distance_m = distance_m;
      orig_number_ensembles = number_ensembles;
      orig_cust_coef = cust_coef;
      orig_user_discharge_cms = user_discharge_cms;
    }
  }
};

}  // namespace vadora
