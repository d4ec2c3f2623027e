/*
 * Converts a parsed MMT project to JSON in three layers, one to_json overload for each: the
 * project calls the transect overload for both of its transect lists, and that calls the
 * configuration overload for the active and field configurations. Optional data follows two
 * conventions, a null under a key that is still written or no key at all, so changing one for the
 * other changes what readers see. nlohmann::json sorts object keys by default, so the order of the
 * assignments doesn't set the order of the output.
 */
#include "mmt_json.h"

namespace vadora::cli {

namespace {

using nlohmann::json;

// A present but empty string stays an empty string, so it remains distinct from missing text.
json text_or_null(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

}  // namespace

json to_json(const MmtConfig& c) {
  json out = json::object();
  // Command groups are written first, under names taken from the data. A group that shares its
  // name with a fixed key below would be overwritten, and of two groups with the same name the
  // last one wins.
  for (const MmtConfig::CommandGroup& g : c.commands) {
    json items = json::array();
    for (const auto& item : g.items) {
      // An item with one text is written as that text, not as a list of one: A alone gives "A",
      // while A and a missing text give ["A", null]. An item with no texts takes the other branch
      // and gives an empty list.
      if (item.size() == 1) {
        items.push_back(text_or_null(item.front()));
      } else {
        json list = json::array();
        for (const auto& t : item) list.push_back(text_or_null(t));
        items.push_back(std::move(list));
      }
    }
    out[g.name] = std::move(items);
  }
  out["DS_Use_Process"] = c.ds_use_process;
  out["DS_Transducer_Depth"] = c.ds_transducer_depth_m;
  out["DS_Transducer_Offset"] = c.ds_transducer_offset_m;
  // Written as the number 1 or 0, not as a JSON boolean; Edge_Begin_Left_Bank below does the same.
  out["DS_Cor_Spd_Sound"] = c.ds_cor_spd_sound ? 1 : 0;
  out["DS_Scale_Factor"] = c.ds_scale_factor;
  out["Ext_Heading_Offset"] = c.ext_heading_offset_deg;
  out["Ext_Heading_Use"] = c.ext_heading_use;
  // An unset delay leaves the key out, so readers must test for it rather than expect null.
  if (c.gps_time_delay) out["GPS_Time_Delay"] = *c.gps_time_delay;
  out["Q_Top_Method"] = c.q_top_method;
  out["Q_Bottom_Method"] = c.q_bottom_method;
  out["Q_Power_Curve_Coeff"] = c.q_power_curve_coeff;
  out["Q_Cut_Top_Bins"] = c.q_cut_top_bins;
  out["Q_Bins_Above_Sidelobe"] = c.q_bins_above_sidelobe;
  out["Q_Left_Edge_Type"] = c.q_left_edge_type;
  out["Q_Left_Edge_Coeff"] = c.q_left_edge_coeff;
  out["Q_Right_Edge_Type"] = c.q_right_edge_type;
  out["Q_Right_Edge_Coeff"] = c.q_right_edge_coeff;
  out["Q_Shore_Pings_Avg"] = c.q_shore_pings_avg;
  out["Edge_Begin_Shore_Distance"] = c.edge_begin_shore_distance;
  out["Edge_End_Shore_Distance"] = c.edge_end_shore_distance_m;
  out["Edge_Begin_Left_Bank"] = c.edge_begin_left_bank ? 1 : 0;
  // The four manual edge keys appear together or not at all.
  if (c.edge_manual) {
    out["Edge_Begin_Manual_Discharge"] = c.edge_manual->begin_discharge_cms;
    out["Edge_Begin_Method_Distance"] = c.edge_manual->begin_method_distance;
    out["Edge_End_Manual_Discharge"] = c.edge_manual->end_discharge_cms;
    out["Edge_End_Method_Distance"] = c.edge_manual->end_method_distance;
  }
  // Offset names get the prefix "Offsets_", so X becomes Offsets_X. ADCP_Transducer_Depth is the
  // exception: it also loses its "ADCP_" part and becomes Offsets_Transducer_Depth.
  for (const auto& [name, v] : c.offsets)
    out[name == "ADCP_Transducer_Depth" ? std::string("Offsets_Transducer_Depth")
                                        : "Offsets_" + name] = v;
  // The prefix keeps names taken from the data apart from the fixed keys.
  for (const auto& [name, v] : c.processing) out["Proc_" + name] = v;
  out["Rec_Filename_Prefix"] = c.rec_filename_prefix;
  out["Rec_Output_Directory"] = c.rec_output_directory;
  // These two keys are written even when there is no text, with null as the value.
  out["Rec_Root_Directory"] = text_or_null(c.rec_root_directory);
  out["Rec_MeasNmb"] = text_or_null(c.rec_meas_nmb);
  out["Rec_GPS"] = c.rec_gps;
  out["Rec_DS"] = c.rec_ds;
  out["Rec_EH"] = c.rec_eh;
  out["Rec_ASCII_Output"] = c.rec_ascii_output;
  out["Rec_Max_File_Size"] = c.rec_max_file_size;
  out["Rec_Next_Transect_Number"] = c.rec_next_transect_number;
  out["Rec_Add_Date_Time"] = c.rec_add_date_time;
  out["Rec_Use_Delimiter"] = c.rec_use_delimiter;
  out["Rec_Delimiter"] = c.rec_delimiter;
  out["Rec_Prefix"] = c.rec_prefix;
  out["Rec_Use_MeasNmb"] = c.rec_use_meas_nmb;
  out["Rec_Use_TransectNmb"] = c.rec_use_transect_nmb;
  out["Rec_Use_SequenceNmb"] = c.rec_use_sequence_nmb;
  out["Wiz_ADCP_Type"] = c.wiz_adcp_type;
  out["Wiz_Firmware"] = c.wiz_firmware;
  out["Wiz_Use_Ext_Heading"] = c.wiz_use_ext_heading;
  out["Wiz_Use_GPS"] = c.wiz_use_gps;
  out["Wiz_Use_DS"] = c.wiz_use_ds;
  out["Wiz_Pressure_Sensor"] = c.wiz_pressure_sensor;
  out["Wiz_Max_Water_Depth"] = c.wiz_max_water_depth_m;
  out["Wiz_Max_Water_Speed"] = c.wiz_max_water_speed_mps;
  out["Wiz_Max_Boat_Space"] = c.wiz_max_boat_speed_mps;
  out["Wiz_Material"] = c.wiz_material;
  out["Wiz_Water_Mode"] = c.wiz_water_mode;
  out["Wiz_Bottom_Mode"] = c.wiz_bottom_mode;
  out["Wiz_Beam_Angle"] = c.wiz_beam_angle_deg;
  out["Wiz_Water_Mode_13"] = c.wiz_water_mode_13;
  out["Wiz_StreamPro_Default"] = c.wiz_streampro_default;
  out["Wiz_StreamPro_Bin_Size"] = c.wiz_streampro_bin_size;
  out["Wiz_StreamPro_Bin_Number"] = c.wiz_streampro_bin_number;
  if (c.wiz_use_gps_internal) out["Wiz_Use_GPS_Internal"] = *c.wiz_use_gps_internal;
  if (c.wiz_internal_gps_baud_rate_index)
    out["Wiz_Internal_GPS_Baud_Rate_Index"] = *c.wiz_internal_gps_baud_rate_index;
  return out;
}

json to_json(const MMTtransect& t) {
  json notes = json::array();
  for (const MMTtransect::Note& n : t.Notes)
    notes.push_back({{"NoteFileNo", n.file_no}, {"NoteDate", n.date}, {"NoteText", n.text}});
  // Either configuration may be absent; its key then holds null. moving_bed_type is instead left
  // out when unset.
  json j = {{"Checked", t.Checked},
            {"Files", t.Files},
            {"Notes", std::move(notes)},
            {"active_config", t.active_config ? to_json(*t.active_config) : json(nullptr)},
            {"field_config", t.field_config ? to_json(*t.field_config) : json(nullptr)}};
  if (t.moving_bed_type) j["moving_bed_type"] = *t.moving_bed_type;
  return j;
}

json to_json(const MMTtrdi& m) {
  json project = {{"Name", m.project.name}, {"Version", m.project.version}};
  if (m.project.locked) project["Locked"] = *m.project.locked;
  json site = json::object();
  for (const auto& [k, v] : m.site_info.text) site[k] = v;
  // Water temperature has three outcomes: no key when has_water_temperature is false, an empty
  // string when the flag is set without a value, and otherwise the number.
  if (m.site_info.has_water_temperature)
    site["Water_Temperature"] =
        m.site_info.water_temperature_c ? json(*m.site_info.water_temperature_c) : json("");
  json summary = json::object();
  for (const auto& [group, s] : m.summary) {
    json g = json::object();
    for (const auto& [name, values] : s.columns) g[name] = values;
    // Set after the columns, so a non-empty file name replaces a column called FileName. An empty
    // one adds no key.
    if (!s.file_name.empty()) g["FileName"] = s.file_name;
    summary[group] = std::move(g);
  }
  json qaqc = json::object();
  // The table holds pointers to the optionals, so no test texts are copied to build it. In the
  // loop, *t is the optional itself and (*t)-> reaches its contents.
  const std::pair<const char*, const std::optional<MMTtrdi::TestTexts>*> tests[] = {
      {"RG_Test", &m.rg_test},
      {"Compass_Calibration", &m.compass_calibration},
      {"Compass_Evaluation", &m.compass_evaluation}};
  for (const auto& [name, t] : tests) {
    // A test that is unset adds neither of its keys. One that is set adds two, such as RG_Test for
    // the texts and RG_Test_TimeStamp for the times.
    if (!*t) continue;
    qaqc[name] = (*t)->texts;
    qaqc[std::string(name) + "_TimeStamp"] = (*t)->time_stamps;
  }
  json out = {{"project", std::move(project)},
              {"site_info", std::move(site)},
              {"summary", std::move(summary)},
              {"qaqc", std::move(qaqc)},
              {"path", m.path.string()}};
  // Both lists keep their source order and stay as empty arrays when there are no transects.
  out["transects"] = json::array();
  for (const auto& t : m.transects) out["transects"].push_back(to_json(t));
  out["mbt_transects"] = json::array();
  for (const auto& t : m.mbt_transects) out["mbt_transects"].push_back(to_json(t));
  return out;
}

}  // namespace vadora::cli
