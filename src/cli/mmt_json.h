#pragma once

// The measurement-file tables as JSON, keyed by the acquisition software's configuration names.

#include <nlohmann/json.hpp>

#include "io/MMTtrdi.h"

namespace vadora::cli {

nlohmann::json to_json(const MmtConfig& c);
nlohmann::json to_json(const MMTtransect& t);
nlohmann::json to_json(const MMTtrdi& m);

}  // namespace vadora::cli
