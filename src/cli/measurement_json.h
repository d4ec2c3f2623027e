#pragma once

// A processed measurement as JSON, for the command-line tool (NaN and infinities as null).

#include <nlohmann/json.hpp>

#include "measurement/Measurement.h"

namespace vadora::cli {

nlohmann::json number_or_null(double v);
nlohmann::json measurement_json(const Measurement& meas);
nlohmann::json settings_json(const ProcessingSettings& s);
nlohmann::json qa_json(const QAData& qa);
nlohmann::json uncertainty_json(const Uncertainty& u);

}  // namespace vadora::cli
