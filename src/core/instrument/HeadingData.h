#pragma once

#include <array>
#include <optional>
#include <string>

#include "numeric/Array.h"

namespace vadora {

// A heading series (degrees clockwise from north) with the corrections that apply to it: the
// magnetic variation (east positive) to an internal compass, the alignment of an external one.
//
// `data` = original + variation for an internal heading, original + alignment otherwise, brought
// into [0, 360). NaN headings are filled by `interp_heading` across the 0/360 wrap.
class HeadingData {
 public:
  ArrayD data;           // corrected heading per ensemble, degrees
  ArrayD original_data;  // as loaded, degrees
  std::string source;    // "internal", "external" or "user"
  double mag_var_deg = 0.0, mag_var_orig_deg = 0.0;
  double align_correction_deg = 0.0, align_correction_orig_deg = 0.0;
  std::optional<ArrayD> mag_error;  // change of the magnetic field from calibration, percent
  // Compass calibration limits (maximum, minimum), degrees.
  std::optional<std::array<double, 2>> pitch_limit, roll_limit;

  void populate_data(const ArrayD& data_in, const std::string& source_in, double magvar = 0.0,
                     double align = 0.0, std::optional<ArrayD> mag_error_in = std::nullopt,
                     std::optional<std::array<double, 2>> pitch_limit_in = std::nullopt,
                     std::optional<std::array<double, 2>> roll_limit_in = std::nullopt);

  // Stores the variation; recomputes `data` only when the heading in use is the internal one.
  void set_mag_var(double mag_var, const std::string& h_source);
  // Stores the alignment; recomputes `data` only when the heading in use is the external one.
  void set_align_correction(double align_correction, const std::string& h_source);
  // Brings every corrected heading into [0, 360).
  void fix_upper_limit();
  // Fills NaN headings from the nearest valid values before and after, across the 0/360 wrap.
  void interp_heading();
};

}  // namespace vadora
