#pragma once

#include <stdexcept>

namespace vadora {

// A measurement file that cannot be used: missing element or attribute, a text where a number
// is required, or XML that does not parse. The message names the file and what is wrong.
class MmtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vadora
