#include "instrument/HeadingData.h"

#include <cmath>
#include <vector>

#include "settings/vocabulary.h"

namespace vadora {

void HeadingData::populate_data(const ArrayD& data_in, const std::string& source_in, double magvar,
                                double align, std::optional<ArrayD> mag_error_in,
                                std::optional<std::array<double, 2>> pitch_limit_in,
                                std::optional<std::array<double, 2>> roll_limit_in) {
  original_data = data_in;
  source = source_in;
  mag_var_deg = mag_var_orig_deg = magvar;
  align_correction_deg = align_correction_orig_deg = align;
  mag_error = std::move(mag_error_in);
  pitch_limit = pitch_limit_in;
  roll_limit = roll_limit_in;
  const double correction = source == sensor_source::kInternal ? mag_var_deg : align_correction_deg;
  data = map(original_data, [&](double h) { return h + correction; });
  fix_upper_limit();
  interp_heading();
}

void HeadingData::set_mag_var(double mag_var, const std::string& h_source) {
  mag_var_deg = mag_var;
  if (h_source != sensor_source::kInternal) return;
  data = map(original_data, [&](double h) { return h + mag_var_deg; });
  fix_upper_limit();
}

void HeadingData::set_align_correction(double align_correction, const std::string& h_source) {
  align_correction_deg = align_correction;
  if (h_source != sensor_source::kExternal) return;
  data = map(original_data, [&](double h) { return h + align_correction_deg; });
  fix_upper_limit();
}

void HeadingData::fix_upper_limit() {
  // A corrected heading is an azimuth: bring it into [0, 360). (A variation that takes a heading
  // below north, 5 - 10, gives 355, not -5.)
  for (double& h : data) {
    if (std::isnan(h)) continue;
    h = std::fmod(h, 360.0);
    if (h < 0.0) h += 360.0;
  }
}

void HeadingData::interp_heading() {
  const std::size_t n = data.size();
  std::vector<std::size_t> valid;
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isnan(data[i])) valid.push_back(i);
  if (valid.empty() || valid.size() == n) return;
  // Walk the gaps in order; a filled value serves as the "before" value of the next gap position.
  std::size_t next_valid = 0;  // index into `valid` of the first valid position after i
  for (std::size_t i = 0; i < n; ++i) {
    while (next_valid < valid.size() && valid[next_valid] <= i) ++next_valid;
    if (!std::isnan(data[i])) continue;
    if (i == 0) {
      data[i] = data[valid.front()];
      continue;
    }
    if (next_valid == valid.size()) {
      data[i] = data[valid.back()];
      continue;
    }
    const std::size_t ib = i - 1, ia = valid[next_valid];  // i - 1 is valid or already filled
    const double b = data[ib], a = data[ia];
    // Wrap term: interpolate the short way round. Across north (350 to 10) this adds 360; a
    // change through south (170 to 190) needs none, so the test is on the difference rather
    // than on which side of 180 each value lies.
    double c = 0.0;
    if (a - b > 180.0)
      c = -360.0;
    else if (a - b < -180.0)
      c = 360.0;
    double v = b + (a - b + c) * static_cast<double>(i - ib) / static_cast<double>(ia - ib);
    if (v > 360.0) v -= 360.0;
    if (v < 0.0) v += 360.0;
    data[i] = v;
  }
}

}  // namespace vadora
