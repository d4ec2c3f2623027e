#pragma once

#include <string>

namespace vadora {

// Top and bottom extrapolation of the velocity profile: the methods and power-law exponent as
// loaded and as applied. Top "Power", "Constant", "3-Point"; bottom "Power", "No Slip".
class ExtrapData {
 public:
  std::string top_method_orig, bot_method_orig, top_method, bot_method;
  double exponent_orig = 1.0 / 6.0, exponent = 1.0 / 6.0;

  void populate_data(const std::string& top, const std::string& bot, double exp) {
    top_method_orig = top_method = top;
    bot_method_orig = bot_method = bot;
    exponent_orig = exponent = exp;
  }
  void set_extrap_data(const std::string& top, const std::string& bot, double exp) {
    top_method = top;
    bot_method = bot;
    exponent = exp;
  }
};

}  // namespace vadora
