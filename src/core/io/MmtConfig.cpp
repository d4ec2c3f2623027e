/*
 * Turns a "Configuration" XML element into an MmtConfig and lets callers fetch the commands of one
 * group from it. The parse works section by section on a local object. Required sections and texts
 * go through the xml_fields helpers, while optional ones are first looked up with child() and
 * leave their field at its initial value when missing. Numeric settings are mostly read by
 * number_of, which gets a default and the shared notes list, so the notes build up in the order of
 * the reads. The open-ended sections are walked child by child and also copied into named fields.
 */
#include "io/MmtConfig.h"

#include <algorithm>
#include <cstring>

#include "io/MmtError.h"
#include "io/xml_fields.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

using xml_fields::number_of;
using xml_fields::required_child;
using xml_fields::required_text;

std::string text_of(const pugi::xml_node& n) { return n.text().get(); }
// Exact, case-sensitive match: "yes", "1", an empty element and a null node all give false.
bool yes(const pugi::xml_node& n) { return text_of(n) == "YES"; }

// Content of an element: its text, or absent when it has none.
std::optional<std::string> content(const pugi::xml_node& n) {
  // pugixml returns an empty string, not null, for a node without text, so reading the first
  // character is valid even for a missing element. The pointer belongs to the document, hence the
  // copy into a std::string.
  const char* t = n.text().get();
  if (*t == '\0') return std::nullopt;
  return std::string(t);
}

// Processing settings take shorter names where the file's are long.
std::string processing_key(const char* name) {
  static const std::pair<const char*, const char*> kRenamed[] = {
      {"Use_3_Beam_Solution_For_BT", "Use_3_Beam_BT"},
      {"Use_3_Beam_Solution_For_WT", "Use_3_Beam_WT"},
      {"BT_Error_Velocity_Threshold", "BT_Error_Vel_Threshold"},
      {"WT_Error_Velocity_Threshold", "WT_Error_Velocity_Threshold"},
      {"BT_Up_Velocity_Threshold", "BT_Up_Vel_Threshold"},
      {"WT_Up_Velocity_Threshold", "WT_Up_Vel_Threshold"},
  };
  // Compares the characters, since the name from the document and the literal are different
  // pointers. A name not in the table is returned unchanged.
  for (const auto& [from, to] : kRenamed)
    if (std::strcmp(name, from) == 0) return to;
  return name;
}

// The processing settings the computation reads, by their (shortened) element names.
using Proc = MmtConfig::Processing;
// Matched against the result of processing_key, so an entry must carry the shortened name. For
// example, "Use_3_Beam_Solution_For_BT" becomes "Use_3_Beam_BT" and sets use_3_beam_bt; the long
// name listed here would never match.
const std::pair<const char*, std::optional<double> Proc::*> kProcessingFields[] = {
    {"Use_3_Beam_BT", &Proc::use_3_beam_bt},
    {"Use_3_Beam_WT", &Proc::use_3_beam_wt},
    {"BT_Error_Vel_Threshold", &Proc::bt_error_vel_threshold_mps},
    {"BT_Up_Vel_Threshold", &Proc::bt_up_vel_threshold_mps},
    {"WT_Error_Velocity_Threshold", &Proc::wt_error_velocity_threshold_mps},
    {"WT_Up_Vel_Threshold", &Proc::wt_up_vel_threshold_mps},
    {"Use_Weighted_Mean_Depth", &Proc::use_weighted_mean_depth},
    {"Screen_Depth", &Proc::screen_depth},
    {"Speed_of_Sound_Correction", &Proc::speed_of_sound_correction},
    {"Fixed_Speed_Of_Sound", &Proc::fixed_speed_of_sound_mps},
    {"Salinity", &Proc::salinity_ppt},
    {"River_Depth_Source", &Proc::river_depth_source},
};

}  // namespace

// Returns at the first group with this name. A group whose contents are all empty gives an empty
// vector, which is distinct from the absent result for an unknown group.
std::optional<std::vector<std::string>> MmtConfig::command_texts(const std::string& group) const {
  for (const CommandGroup& g : commands) {
    if (g.name != group) continue;
    std::vector<std::string> out;
    // Items come in order of first appearance, with the repetitions of each kept together.
    // Children A=x, B=y, A=z are stored as {x, z}, {y} and come out as x, z, y rather than in file
    // order.
    for (const auto& item : g.items)
      for (const std::optional<std::string>& text : item)
        if (text) out.push_back(*text);
    return out;
  }
  return std::nullopt;
}

MmtConfig MmtConfig::parse(const pugi::xml_node& config) {
  MmtConfig c;

  // Instrument commands, one list per command group; a repeated child is one item holding the
  // list of its repetitions.
  for (pugi::xml_node group : required_child(config, "Commands").children()) {
    if (group.type() != pugi::node_element) continue;
    CommandGroup g{group.name(), {}};
    // Runs parallel to g.items: names[i] is the element name behind items[i]. Both must grow
    // together, because the position found here is used as the index there.
    std::vector<std::string> names;
    for (pugi::xml_node cmd : group.children()) {
      if (cmd.type() != pugi::node_element) continue;
      const std::string name = cmd.name();
      auto it = std::find(names.begin(), names.end(), name);
      if (it == names.end()) {
        names.push_back(name);
        g.items.push_back({content(cmd)});
      } else {
        g.items[static_cast<std::size_t>(it - names.begin())].push_back(content(cmd));
      }
    }
    c.commands.push_back(std::move(g));
  }

  const pugi::xml_node ds = required_child(config, "Depth_Sounder");
  const pugi::xml_node ds_use = ds.child("Use_Depth_Sounder_In_Processing");
  // Three states: a missing element gives -1, the text "YES" gives 1 and any other text gives 0.
  c.ds_use_process = ds_use ? (yes(ds_use) ? 1 : 0) : -1;
  c.ds_transducer_depth_m = number_of(ds, "Depth_Sounder_Transducer_Depth", 0, c.notes);
  c.ds_transducer_offset_m = number_of(ds, "Depth_Sounder_Transducer_Offset", 0, c.notes);
  c.ds_cor_spd_sound = yes(required_child(ds, "Depth_Sounder_Correct_Speed_of_Sound"));
  c.ds_scale_factor = number_of(ds, "Depth_Sounder_Scale_Factor", 1, c.notes);

  const pugi::xml_node eh = required_child(config, "Ext_Heading");
  c.ext_heading_offset_deg = number_of(eh, "Offset", 0, c.notes);
  const pugi::xml_node eh_use = eh.child("Use_Ext_Heading");
  // Tests against "NO" rather than for "YES", so an element that is present with any other text,
  // even an empty one, switches the external heading on. Only "NO" or a missing element leaves it
  // off.
  c.ext_heading_use = eh_use ? text_of(eh_use) != "NO" : false;

  if (pugi::xml_node gps = config.child("GPS")) c.gps_time_delay = required_text(gps, "Time_Delay");

  const pugi::xml_node q = required_child(config, "Discharge");
  c.q_top_method = number_of(q, "Top_Discharge_Estimate", 0, c.notes);
  c.q_bottom_method = number_of(q, "Bottom_Discharge_Estimate", 0, c.notes);
  c.q_power_curve_coeff = number_of(q, "Power_Curve_Coef", 0.1667, c.notes);
  c.q_cut_top_bins = number_of(q, "Cut_Top_Bins", 0, c.notes);
  c.q_bins_above_sidelobe = number_of(q, "Cut_Bins_Above_Sidelobe", 0, c.notes);
  c.q_left_edge_type = number_of(q, "River_Left_Edge_Type", 0, c.notes);
  c.q_left_edge_coeff = number_of(q, "Left_Edge_Slope_Coeff", 0.3535, c.notes);
  c.q_right_edge_type = number_of(q, "River_Right_Edge_Type", 0, c.notes);
  c.q_right_edge_coeff = number_of(q, "Right_Edge_Slope_Coeff", 0.3535, c.notes);
  c.q_shore_pings_avg = number_of(q, "Shore_Pings_Avg", 10, c.notes);

  const pugi::xml_node edge = required_child(config, "Edge_Estimates");
  c.edge_begin_shore_distance = required_text(edge, "Begin_Shore_Distance");
  c.edge_end_shore_distance_m = number_of(edge, "End_Shore_Distance", 0, c.notes);
  c.edge_begin_left_bank = yes(required_child(edge, "Begin_Left_Bank"));
  // The presence of this one element decides for all four values. They are filled in a local
  // first, so edge_manual is either absent or complete.
  if (edge.child("Begin_Manual_Discharge")) {
    ManualEdges m;
    m.begin_discharge_cms = number_of(edge, "Begin_Manual_Discharge", 0, c.notes);
    m.begin_method_distance = required_text(edge, "Begin_Edge_Discharge_Method_Distance");
    m.end_discharge_cms = number_of(edge, "End_Manual_Discharge", 0, c.notes);
    m.end_method_distance = required_text(edge, "End_Edge_Discharge_Method_Distance");
    c.edge_manual = m;
  }

  const pugi::xml_node offsets = required_child(config, "Offsets");
  for (pugi::xml_node o : offsets.children()) {
    if (o.type() != pugi::node_element) continue;
    const std::string name = o.name();
    const double v = number_of(offsets, o.name(), 0, c.notes);
    c.offsets.emplace_back(name, v);
    // These two stay in the offsets list as well; their optional fields remain absent when the
    // section has no such child.
    if (name == "ADCP_Transducer_Depth") c.transducer_depth_m = v;
    if (name == "Magnetic_Variation") c.magnetic_variation_deg = v;
  }

  for (pugi::xml_node p : required_child(config, "Processing").children()) {
    if (p.type() != pugi::node_element) continue;
    const std::string t = text_of(p);
    const std::optional<double> number = parse_number(t);
    // A numeric text is taken as it is; otherwise "YES" becomes 1 and "NO" or any other word
    // becomes 0.
    const double v = number ? *number : (t == "YES" ? 1.0 : 0.0);
    const std::string key = processing_key(p.name());
    c.processing.emplace_back(key, v);
    // If a key occurs twice, the list keeps both entries while the named field holds the later
    // value.
    for (const auto& [name, field] : kProcessingFields)
      if (key == name) c.proc.*field = v;
  }

  const pugi::xml_node rec = required_child(config, "Recording");
  c.rec_filename_prefix = required_text(rec, "Filename_Prefix");
  c.rec_output_directory = required_text(rec, "Output_Directory");
  // An empty Root_Directory ends up the same as a missing one: both leave the field absent.
  if (const pugi::xml_node root = rec.child("Root_Directory")) c.rec_root_directory = content(root);
  // The element itself must exist but may be empty, which gives an absent number. Its spelling
  // differs from that in "Use_MeasurementNmb" below, and each string has to match the element name
  // in the file.
  c.rec_meas_nmb = content(required_child(rec, "MeasurmentNmb"));
  c.rec_gps = required_text(rec, "GPS_Recording");
  c.rec_ds = required_text(rec, "DS_Recording");
  c.rec_eh = required_text(rec, "EH_Recording");
  c.rec_ascii_output = required_text(rec, "ASCII_Output_Recording");
  c.rec_max_file_size = number_of(rec, "Maximum_File_Size", 0, c.notes);
  c.rec_next_transect_number = number_of(rec, "Next_Transect_Number", 0, c.notes);
  c.rec_add_date_time = number_of(rec, "Add_Date_Time", 0, c.notes);
  c.rec_use_delimiter = required_text(rec, "Use_Delimiter");
  c.rec_delimiter = required_text(rec, "Custom_Delimiter");
  c.rec_prefix = required_text(rec, "Use_Prefix");
  c.rec_use_meas_nmb = required_text(rec, "Use_MeasurementNmb");
  c.rec_use_transect_nmb = required_text(rec, "Use_TransectNmb");
  c.rec_use_sequence_nmb = required_text(rec, "Use_SequenceNmb");

  const pugi::xml_node wiz = required_child(config, "Wizard_Info");
  c.wiz_adcp_type = number_of(wiz, "ADCP_Type", 0, c.notes);
  c.wiz_firmware = number_of(wiz, "ADCP_FW_Version", 0, c.notes);
  c.wiz_use_ext_heading = required_text(wiz, "Use_Ext_Heading");
  c.wiz_use_gps = required_text(wiz, "Use_GPS");
  c.wiz_use_ds = required_text(wiz, "Use_Depth_Sounder");
  c.wiz_pressure_sensor = required_text(wiz, "Pressure_Sensor");
  // Pairs each member with its element name so that one loop can read them all with the same
  // default of 0. A new wizard number of this kind needs only a row here and its field.
  const std::pair<double MmtConfig::*, const char*> kWizardNumbers[] = {
      {&MmtConfig::wiz_max_water_depth_m, "Max_Water_Depth"},
      {&MmtConfig::wiz_max_water_speed_mps, "Max_Water_Speed"},
      {&MmtConfig::wiz_max_boat_speed_mps, "Max_Boat_Speed"},
      {&MmtConfig::wiz_material, "Material"},
      {&MmtConfig::wiz_water_mode, "Water_Mode"},
      {&MmtConfig::wiz_bottom_mode, "Bottom_Mode"},
      {&MmtConfig::wiz_beam_angle_deg, "Beam_Angle"},
      {&MmtConfig::wiz_water_mode_13, "Water_Mode_13_Avail"},
      {&MmtConfig::wiz_streampro_default, "Use_StreamPro_Def_Cfg"},
      {&MmtConfig::wiz_streampro_bin_size, "StreamPro_Bin_Size"},
      {&MmtConfig::wiz_streampro_bin_number, "StreamPro_Bin_Num"},
  };
  for (const auto& [field, element] : kWizardNumbers)
    c.*field = number_of(wiz, element, 0, c.notes);
  if (pugi::xml_node n = wiz.child("Use_GPS_Internal")) c.wiz_use_gps_internal = text_of(n);
  // The check keeps the field absent when the element is missing, so a recorded index of 0 can be
  // told from none.
  if (wiz.child("Internal_GPS_Baud_Rate_Index"))
    c.wiz_internal_gps_baud_rate_index = number_of(wiz, "Internal_GPS_Baud_Rate_Index", 0, c.notes);
  return c;
}

}  // namespace vadora
