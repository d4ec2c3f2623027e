#pragma once

#include <stdexcept>
#include <string>

namespace vadora {

// A velocity coordinate system that this instrument family's data cannot be processed in.
// `text` is the message shown to the user.
class CoordError : public std::runtime_error {
 public:
  explicit CoordError(const std::string& message) : std::runtime_error(message), text(message) {}
  std::string text;
};

}  // namespace vadora
