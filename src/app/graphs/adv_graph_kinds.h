#pragma once

#include <array>

// The graphs the Adv. Graph tab can stack, in the order of its check boxes (two columns:
// contours, then time series): the key of the check box, its caption, and whether the graph is a
// colour contour of cells (else a series over the ensembles).
struct AdvGraphKind {
  const char* key;
  const char* caption;
  bool contour;
};

inline constexpr std::array<AdvGraphKind, 37> kAdvGraphKinds{{
    {"cb_speed_filtered_cc", "Filtered Speed", true},
    {"cb_speed_final_cc", "Interpolated Speed", true},
    {"cb_projected_cc", "Projected Speed", true},
    {"cb_vertical_cc", "Vertical Velocity", true},
    {"cb_error_cc", "Error Velocity", true},
    {"cb_direction_cc", "Water Direction", true},
    {"cb_avg_corr_cc", "Avg. Correlation", true},
    {"cb_corr_beam_cc", "Beam Correlation", true},
    {"cb_avg_rssi_cc", "Avg. Intensity", true},
    {"cb_rssi_beam_cc", "Beam Intensity", true},
    {"cb_discharge_ts", "Discharge", false},
    {"cb_discharge_percent_ts", "Discharge (%)", false},
    {"cb_avg_speed_ts", "Water Speed", false},
    {"cb_projected_speed_ts", "Projected Speed", false},
    {"cb_bt_boat_speed_ts", "BT Speed", false},
    {"cb_bt_3beam_ts", "BT Beams", false},
    {"cb_bt_error_ts", "BT Error Vel.", false},
    {"cb_bt_vertical_ts", "BT Vertical Vel.", false},
    {"cb_bt_source_ts", "BT Source", false},
    {"cb_bt_corr_ts", "BT Correlation", false},
    {"cb_bt_rssi_ts", "BT Intensity", false},
    {"cb_gga_boat_speed_ts", "GGA Speed", false},
    {"cb_vtg_boat_speed_ts", "VTG Speed", false},
    {"cb_gga_quality_ts", "GGA Quality", false},
    {"cb_gga_hdop_ts", "GGA HDOP", false},
    {"cb_gga_altitude_ts", "GGA Altitude", false},
    {"cb_gga_sats_ts", "GGA Satellites", false},
    {"cb_gga_source_ts", "GGA Source", false},
    {"cb_vtg_source_ts", "VTG Source", false},
    {"cb_adcp_heading_ts", "ADCP Heading", false},
    {"cb_ext_heading_ts", "Ext. Heading", false},
    {"cb_mag_error_ts", "Mag Error", false},
    {"cb_pitch_ts", "Pitch", false},
    {"cb_roll_ts", "Roll", false},
    {"cb_beam_depths_ts", "Beam Depths", false},
    {"cb_final_depths_ts", "Final Depths", false},
    {"cb_depths_source_ts", "Depth Source", false},
}};
