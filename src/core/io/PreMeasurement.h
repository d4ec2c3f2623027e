#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vadora {

// One pre-measurement test: an instrument system test, or a compass calibration or evaluation,
// as the acquisition software recorded its text output, with the results read from the text.
class PreMeasurement {
 public:
  // Counts of pass/fail phrases of a system test; both absent when the test has no text.
  struct SysTest {
    std::optional<std::size_t> n_tests, n_failed;
  };
  // The compass error, degrees; absent ("N/A") when the text does not give one.
  struct Compass {
    std::optional<double> error_deg;
  };
  // One receive-path correlation test of a TRDI system test: 8 lags x 4 beams, the sine and cosine
  // duty cycles (hard limit only) and the noise floor of each beam. Empty when not in the text.
  struct Pt3Table {
    std::vector<std::array<int, 4>> corr_table;
    std::vector<int> sdc, cdc, noise_floor;
  };
  struct Pt3Conditions {
    Pt3Table high_wide, high_narrow, low_wide, low_narrow;
  };
  struct Pt3 {
    Pt3Conditions hard_limit, linear;
  };

  std::string time_stamp;
  std::string data;
  std::optional<SysTest> sys_test;
  std::optional<Compass> compass;
  std::optional<Pt3> pt3;  // when the tables could be read
  std::string pt3_note;    // why a system test has no tables (empty when it has them)

  // Stores the test and reads its results by type: a type whose second character is 'C'
  // ("TCC", "SCC") is a compass calibration or evaluation; "TST" a TRDI system test (counts and
  // PT3 tables); "SST" a SonTek system test (counts).
  void populate_data(const std::string& time_stamp, const std::string& data_in,
                     const std::string& data_type);

  // Electromagnetic interference shown by the correlation of the high-gain, wide-bandwidth
  // hard-limit test: past lag 2 the correlation must have fallen below half of lag 0, and at lag 7
  // below a quarter; more than one exceedance over the four beams is interference. False without
  // that table.
  bool pt3_interference() const;

  void compass_read();
  void sys_test_read();
  void pt3_data();
};

}  // namespace vadora
