// vadora-cli: the headless batch tool over the computation library.

#include <fmt/core.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"

namespace {

constexpr const char* kUsage = R"(Usage: vadora-cli COMMAND [ARGS...]

Headless access to the Vadora discharge computation.

Options:
  -h, --help      show this help and exit
  -V, --version   print the program version and exit
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  const std::string_view cmd = args[0];
  if (cmd == "-h" || cmd == "--help") {
    fmt::print("{}", kUsage);
    return 0;
  }
  if (cmd == "-V" || cmd == "--version") {
    fmt::print("{}\n", vadora::Vadora_version);
    return 0;
  }
  fmt::print(stderr, "vadora-cli: unknown command '{}' (see --help)\n", cmd);
  return 2;
}
