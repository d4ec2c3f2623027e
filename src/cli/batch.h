#pragma once

// Batch processing of an archive: every measurement found under the given paths is processed
// with the default processing, in parallel, with one result row per measurement.

#include <filesystem>
#include <string>
#include <vector>

namespace vadora::cli {

// One measurement found on disk: a WinRiver II file, a saved measurement, or the RiverSurveyor
// transect files of one folder.
struct BatchItem {
  std::string source;  // "TRDI", "Vadora", "SonTek", "Nortek"
  std::vector<std::filesystem::path> files;
  std::filesystem::path shown;  // the measurement file, saved file or transect folder
  std::string problem;          // for a path that holds no measurement: why
};

// The measurements under `paths` (files or folders, searched recursively), in path order.
// `problems` receives paths that were named but are neither (a missing path, for instance).
std::vector<BatchItem> find_measurements(const std::vector<std::filesystem::path>& paths,
                                         std::vector<BatchItem>& problems);

int cmd_batch(const std::vector<std::string_view>& args);

}  // namespace vadora::cli
