#pragma once

// A measurement of a river whose discharge is known exactly: a WinRiver II measurement file and
// one PD0 file per transect, recorded in beam coordinates as an instrument would record them,
// for a channel of known shape and flow. It serves as the example a newcomer opens first and as a
// test of the whole processing chain against the true discharge.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vadora {

// The channel, looking downstream (north): the left bank at x = 0 (west), the right bank at
// x = width (east). The bed falls linearly from each bank to the full depth over `bank_m`, flat
// between. The depth-averaged velocity is v0 (h / depth)^(2/3) (a Manning-like distribution
// across the section) and the profile follows the power law (1 + k) U (z / h)^k with k = 1/6,
// z above the bed, so its depth average is U.
struct SyntheticChannel {
  double width_m = 60.0;
  double depth_m = 3.0;
  double bank_m = 12.0;
  double v0_mps = 1.0;
  double exponent = 1.0 / 6.0;
  double left_edge_m = 4.0, right_edge_m = 5.0;  // from the banks to the start and end points

  double depth_at(double x) const;
  // Velocity (downstream, m/s) at cross-stream position x and height z above the bed.
  double velocity_at(double x, double z) const;
  // Discharge through the whole section, m^3/s: v0 depth (width - 2 bank + 3/4 bank), the
  // integral of v0 (h/H)^(2/3) h over the section in closed form.
  double true_discharge() const;
};

struct SyntheticOptions {
  std::uint64_t seed = 1;
  int transects = 4;
  double moving_bed_mps = 0.0;   // downstream speed of the bed; above 0 adds a stationary test
  bool gps = false;              // GGA and VTG sentences in the ensembles
  double invalid_percent = 0.0;  // crossing ensembles without water or bottom track
  bool noise = true;             // single-ping noise on velocities and ranges
};

struct SyntheticMeasurement {
  std::filesystem::path mmt;
  std::vector<std::filesystem::path> pd0;  // transects, then the moving-bed test
  double true_discharge_cms = 0.0;
};

// Writes "synthetic.mmt" and its PD0 files into `folder` (created when missing).
SyntheticMeasurement write_synthetic_measurement(const std::filesystem::path& folder,
                                                 const SyntheticOptions& options,
                                                 const SyntheticChannel& channel = {});

}  // namespace vadora
