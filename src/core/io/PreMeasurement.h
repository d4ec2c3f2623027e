#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vadora {

// One pre-measurement test: an instrument system test, or a compass calibration or evaluation,
// as the acquisition software recorded its text output, with the results read from the text.
//
// `result` holds:
//  "sysTest": {"n_tests", "n_failed"} - counts of pass/fail phrases (null without text);
//  "compass": {"error"} - the compass error in degrees, or the text "N/A";
//  "pt3": the receive-path correlation tables of a TRDI system test, when they could be read:
//         {"hard_limit"|"linear": {"high_wide"|"high_narrow"|"low_wide"|"low_narrow":
//          {"corr_table" (8 lags x 4 beams), "sdc", "cdc" (4 each, hard limit only), "noise_floor"
//          (4)}}}.
class PreMeasurement {
 public:
  std::string time_stamp;
  std::string data;
  nlohmann::json result = nlohmann::json::object();

  // Stores the test and reads its results by type: a type whose second character is 'C'
  // ("TCC", "SCC") is a compass calibration or evaluation; "TST" a TRDI system test (counts and
  // PT3 tables); "SST" a SonTek system test (counts).
  void populate_data(const std::string& time_stamp, const std::string& data_in,
                     const std::string& data_type);

  void compass_read();
  void sys_test_read();
  void pt3_data();
};

}  // namespace vadora
