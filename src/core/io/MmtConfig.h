#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vadora {

// One instrument and processing configuration of a WinRiver II transect, as recorded in the
// field ("Configuration" element). Every setting that the processing reads has a field of its own
// with its unit in the name; the open-ended sections ("Offsets", "Processing") are also kept
// whole, in file order, for display.
struct MmtConfig {
  // Numbers of the configuration that could not be read, each naming the element, its text and
  // the value used instead.
  std::vector<std::string> notes;
  // A group of instrument commands ("Fixed_Commands", "Wizard_Commands", ...). Each item is the
  // content of one child element (absent when empty); a child repeated under the same name is one
  // item holding every repetition.
  struct CommandGroup {
    std::string name;
    std::vector<std::vector<std::optional<std::string>>> items;
  };
  std::vector<CommandGroup> commands;
  // The commands of the named group, flattened in order (empty contents left out); absent when
  // the configuration has no such group.
  std::optional<std::vector<std::string>> command_texts(const std::string& group) const;

  // Depth sounder
  int ds_use_process = -1;  // 1 use in processing, 0 not, -1 not recorded
  double ds_transducer_depth_m = 0.0, ds_transducer_offset_m = 0.0;
  bool ds_cor_spd_sound = false;  // scale depths by the speed of sound instead of the factor
  double ds_scale_factor = 1.0;

  // External heading
  double ext_heading_offset_deg = 0.0;
  bool ext_heading_use = false;

  std::optional<std::string> gps_time_delay;  // text as recorded; only with a GPS section

  // Discharge: extrapolation methods (codes as recorded), edges
  double q_top_method = 0.0;     // 0 power, 1 constant, 2 three-point
  double q_bottom_method = 0.0;  // 2 no slip, otherwise power
  double q_power_curve_coeff = 1.0 / 6.0;
  double q_cut_top_bins = 0.0, q_bins_above_sidelobe = 0.0;
  double q_left_edge_type = 0.0, q_right_edge_type = 0.0;  // 0 triangular, 1 rect., 2 custom
  double q_left_edge_coeff = 0.0, q_right_edge_coeff = 0.0;
  double q_shore_pings_avg = 10.0;  // ensembles averaged at each edge

  // Edge estimates. The start distance is kept as text (it is converted where used, so a text
  // that is not a number can be reported).
  std::string edge_begin_shore_distance = "0";
  double edge_end_shore_distance_m = 0.0;
  bool edge_begin_left_bank = true;
  struct ManualEdges {
    double begin_discharge_cms = 0.0, end_discharge_cms = 0.0;
    std::string begin_method_distance, end_method_distance;  // "YES" distance, "NO" user Q
  };
  std::optional<ManualEdges> edge_manual;

  // Offsets ("Offsets_" + element name), every child in file order, and the two that are read.
  std::vector<std::pair<std::string, double>> offsets;
  std::optional<double> transducer_depth_m;      // draft
  std::optional<double> magnetic_variation_deg;  // east positive

  // Processing ("Proc_" + element name, six long names shortened), every child in file order
  // (YES 1, anything else that is not a number 0), and the ones that are read.
  std::vector<std::pair<std::string, double>> processing;
  struct Processing {
    std::optional<double> use_3_beam_bt, use_3_beam_wt;
    std::optional<double> bt_error_vel_threshold_mps, bt_up_vel_threshold_mps;
    std::optional<double> wt_error_velocity_threshold_mps, wt_up_vel_threshold_mps;
    std::optional<double> use_weighted_mean_depth, screen_depth;
    std::optional<double> speed_of_sound_correction, fixed_speed_of_sound_mps;
    std::optional<double> salinity_ppt;
    std::optional<double> river_depth_source;  // 1 DS, 2 VB, 3 VB composite, 4 composite
  } proc;

  // Recording
  std::string rec_filename_prefix, rec_output_directory;
  std::optional<std::string> rec_root_directory, rec_meas_nmb;
  std::string rec_gps, rec_ds, rec_eh, rec_ascii_output;
  double rec_max_file_size = 0.0, rec_next_transect_number = 0.0, rec_add_date_time = 0.0;
  std::string rec_use_delimiter, rec_delimiter, rec_prefix, rec_use_meas_nmb, rec_use_transect_nmb,
      rec_use_sequence_nmb;

  // Wizard
  double wiz_adcp_type = 0.0, wiz_firmware = 0.0;
  std::string wiz_use_ext_heading, wiz_use_gps, wiz_use_ds, wiz_pressure_sensor;
  double wiz_max_water_depth_m = 0.0, wiz_max_water_speed_mps = 0.0, wiz_max_boat_speed_mps = 0.0,
         wiz_material = 0.0, wiz_water_mode = 0.0, wiz_bottom_mode = 0.0, wiz_beam_angle_deg = 0.0,
         wiz_water_mode_13 = 0.0, wiz_streampro_default = 0.0, wiz_streampro_bin_size = 0.0,
         wiz_streampro_bin_number = 0.0;
  std::optional<std::string> wiz_use_gps_internal;
  std::optional<double> wiz_internal_gps_baud_rate_index;

  // Reads a "Configuration" element. Throws MmtError for a missing required element or a
  // non-numeric text where a number is required.
  static MmtConfig parse(const pugi::xml_node& config);
};

}  // namespace vadora
