#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transect/BoatData.h"

namespace vadora {

class Sensors;
class InstrumentData;

// The boat velocities of a transect, one record per reference, the one selected as navigation
// reference ("bt_vel", "gga_vel" or "vtg_vel"), and the composite setting: with "On", gaps of the
// selected reference are filled from the others (BT: VTG then GGA; GGA: VTG then BT; VTG: GGA
// then BT) before interpolation.
class BoatStructure {
 public:
  std::optional<BoatData> bt_vel, gga_vel, vtg_vel;
  std::string selected = "bt_vel";
  std::string composite = "Off";

  // The boat track over the in-transect ensembles (m): running sums of u dt and v dt, distance
  // travelled and distance made good. All four are a single NaN with one or no valid ensemble.
  struct Track {
    std::vector<double> track_x_m, track_y_m, distance_m, dmg_m;
  };

  const BoatData* selected_data() const;
  BoatData* selected_data();

  // Creates the record of `nav_ref_in` ("BT", "GGA", "VTG"); `min_beams` is the bottom-track beam
  // filter setting (3, 4 or -1).
  void add_boat_object(const std::string& source, const ArrayD& vel_in, const ArrayD& freq_in,
                       const std::string& coord_sys_in, const std::string& nav_ref_in,
                       int min_beams = 3, const std::string& bottom_mode = "Variable",
                       const ArrayD& corr_in = {}, const ArrayD& rssi_in = {});
  // "BT", "GGA" or "VTG" selects that record; anything else changes nothing.
  void set_nav_reference(const std::string& reference);
  // Accepts "BT"/"GGA"/"VTG" or the record names; selects and rebuilds the composite.
  void change_nav_reference(const std::string& reference, const ArrayD& ens_duration_sec);
  void change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                        const InstrumentData& adcp);
  // "On" or "Off"; empty keeps the stored setting.
  void composite_tracks(const ArrayD& ens_duration_sec, const std::string& setting = "");
  // `ref` names a record; empty: the selected one (the bottom track when that is absent).
  Track compute_boat_track(const ArrayD& ens_duration_sec,
                           const std::vector<std::size_t>& in_transect_idx,
                           const std::string& ref = "") const;
};

}  // namespace vadora
