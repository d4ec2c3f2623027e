#pragma once

// A command line that cannot be obeyed (a missing argument, an unknown option, a value the
// option does not take): reported with the command's usage and exit status 2, apart from the
// failures of the work itself (exit status 1).

#include <stdexcept>
#include <string>

namespace vadora::cli {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "-" names standard output where an option names a file to write.
inline bool is_stdout(const std::string& name) { return name == "-"; }

}  // namespace vadora::cli
