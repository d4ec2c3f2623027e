#pragma once

#include <optional>
#include <string>

#include "transect/DepthData.h"

namespace vadora {

class AlongTrack;

// The depth records of a transect and the one selected for discharge ("bt_depths", "vb_depths"
// or "ds_depths"). With composite "On", gaps of the selected source are filled from the others.
class DepthStructure {
 public:
  std::string selected = "bt_depths";
  std::optional<DepthData> bt_depths, vb_depths, ds_depths;
  std::string composite = "On";

  void add_depth_object(const ArrayD& depth_in, const std::string& source_in, const ArrayD& freq_in,
                        double draft_in, const ArrayD& cell_depth_in, const ArrayD& cell_size_in);
  void depth_filter(const AlongTrack& track, const std::string& filter_method);
  void depth_interpolation(const AlongTrack& track, const std::string& method = "");
  // "On" or "Off"; empty keeps the stored setting.
  void composite_depths(const AlongTrack& track, const std::string& setting = "");
  // Bottom-track and vertical-beam depths follow the ADCP's speed of sound; a depth sounder does
  // not.
  void sos_correction(double ratio);

  DepthData* selected_data();
  const DepthData* selected_data() const;
};

}  // namespace vadora
