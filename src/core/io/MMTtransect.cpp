#include "io/MMTtransect.h"

#include <fmt/format.h>

#include <cstring>

#include "io/MmtError.h"
#include "io/xml_fields.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

using nlohmann::json;
using xml_fields::number_of;
using xml_fields::required_child;
using xml_fields::required_text;

std::string text_of(const pugi::xml_node& n) { return n.text().get(); }

bool yes(const pugi::xml_node& n) { return text_of(n) == "YES"; }

// Content of an element as a generic table value: its text, or null when it has none.
json content(const pugi::xml_node& n) {
  const char* t = n.text().get();
  if (*t == '\0') return nullptr;
  return t;
}

// Processing settings take new names where the file's are long.
const char* processing_key(const char* name) {
  static const std::pair<const char*, const char*> kRenamed[] = {
      {"Use_3_Beam_Solution_For_BT", "Use_3_Beam_BT"},
      {"Use_3_Beam_Solution_For_WT", "Use_3_Beam_WT"},
      {"BT_Error_Velocity_Threshold", "BT_Error_Vel_Threshold"},
      {"WT_Error_Velocity_Threshold", "WT_Error_Velocity_Threshold"},
      {"BT_Up_Velocity_Threshold", "BT_Up_Vel_Threshold"},
      {"WT_Up_Velocity_Threshold", "WT_Up_Vel_Threshold"},
  };
  for (const auto& [from, to] : kRenamed)
    if (std::strcmp(name, from) == 0) return to;
  return name;
}

}  // namespace

json MMTtransect::file_dict(const pugi::xml_node& file) {
  return {{"Path", file.attribute("PathName").value()},
          {"File", text_of(file)},
          {"Number", file.attribute("TransectNmb").value()}};
}

json MMTtransect::note_dict(const pugi::xml_node& note, const std::string& number) {
  return {{"NoteFileNo", number},
          {"NoteDate", note.attribute("TimeStamp").value()},
          {"NoteText", note.attribute("Text").value()}};
}

MMTtransect::MMTtransect(const pugi::xml_node& trans) {
  const pugi::xml_attribute checked = trans.attribute("Checked");
  if (!checked) throw MmtError("a Transect element has no \"Checked\" attribute");
  auto c = parse_number(checked.value());
  if (!c)
    throw MmtError(
        fmt::format("Transect attribute Checked is not a number: \"{}\"", checked.value()));
  Checked = static_cast<int>(*c);
  for (pugi::xml_node f : trans.children("File")) Files.push_back(text_of(f));
  const std::string number = trans.child("File").attribute("TransectNmb").value();
  for (pugi::xml_node note : trans.children("Note")) Notes.push_back(note_dict(note, number));
  bool have_field = false;
  for (pugi::xml_node cfg : trans.children("Configuration")) {
    const std::string which = cfg.attribute("Checked").value();
    if (which == "0") {
      field_config = parse_config(cfg);
      have_field = true;
    } else if (which == "1") {
      active_config = parse_config(cfg);
    }
  }
  if (!have_field) field_config = active_config;
}

json MMTtransect::parse_config(const pugi::xml_node& config) {
  json out = json::object();

  // Instrument commands, one list per command group; a repeated child is one item holding the
  // list of its repetitions.
  for (pugi::xml_node group : required_child(config, "Commands").children()) {
    json items = json::array();
    std::vector<std::string> names;
    for (pugi::xml_node cmd : group.children()) {
      const std::string name = cmd.name();
      auto it = std::find(names.begin(), names.end(), name);
      if (it == names.end()) {
        names.push_back(name);
        items.push_back(content(cmd));
      } else {
        json& item = items[static_cast<std::size_t>(it - names.begin())];
        if (!item.is_array()) item = json::array({item});
        item.push_back(content(cmd));
      }
    }
    out[group.name()] = std::move(items);
  }

  const pugi::xml_node ds = required_child(config, "Depth_Sounder");
  const pugi::xml_node ds_use = ds.child("Use_Depth_Sounder_In_Processing");
  out["DS_Use_Process"] = ds_use ? (yes(ds_use) ? 1 : 0) : -1;
  out["DS_Transducer_Depth"] = number_of(ds, "Depth_Sounder_Transducer_Depth");
  out["DS_Transducer_Offset"] = number_of(ds, "Depth_Sounder_Transducer_Offset");
  out["DS_Cor_Spd_Sound"] = yes(required_child(ds, "Depth_Sounder_Correct_Speed_of_Sound")) ? 1 : 0;
  out["DS_Scale_Factor"] = number_of(ds, "Depth_Sounder_Scale_Factor");

  const pugi::xml_node eh = required_child(config, "Ext_Heading");
  out["Ext_Heading_Offset"] = number_of(eh, "Offset");
  const pugi::xml_node eh_use = eh.child("Use_Ext_Heading");
  out["Ext_Heading_Use"] = eh_use ? text_of(eh_use) != "NO" : false;

  if (pugi::xml_node gps = config.child("GPS"))
    out["GPS_Time_Delay"] = required_text(gps, "Time_Delay");

  const pugi::xml_node q = required_child(config, "Discharge");
  out["Q_Top_Method"] = number_of(q, "Top_Discharge_Estimate");
  out["Q_Bottom_Method"] = number_of(q, "Bottom_Discharge_Estimate");
  out["Q_Power_Curve_Coeff"] = number_of(q, "Power_Curve_Coef");
  out["Q_Cut_Top_Bins"] = number_of(q, "Cut_Top_Bins");
  out["Q_Bins_Above_Sidelobe"] = number_of(q, "Cut_Bins_Above_Sidelobe");
  out["Q_Left_Edge_Type"] = number_of(q, "River_Left_Edge_Type");
  out["Q_Left_Edge_Coeff"] = number_of(q, "Left_Edge_Slope_Coeff");
  out["Q_Right_Edge_Type"] = number_of(q, "River_Right_Edge_Type");
  out["Q_Right_Edge_Coeff"] = number_of(q, "Right_Edge_Slope_Coeff");
  out["Q_Shore_Pings_Avg"] = number_of(q, "Shore_Pings_Avg");

  const pugi::xml_node edge = required_child(config, "Edge_Estimates");
  out["Edge_Begin_Shore_Distance"] = required_text(edge, "Begin_Shore_Distance");
  out["Edge_End_Shore_Distance"] = number_of(edge, "End_Shore_Distance");
  out["Edge_Begin_Left_Bank"] = yes(required_child(edge, "Begin_Left_Bank")) ? 1 : 0;
  if (edge.child("Begin_Manual_Discharge")) {
    out["Edge_Begin_Manual_Discharge"] = number_of(edge, "Begin_Manual_Discharge");
    out["Edge_Begin_Method_Distance"] = required_text(edge, "Begin_Edge_Discharge_Method_Distance");
    out["Edge_End_Manual_Discharge"] = number_of(edge, "End_Manual_Discharge");
    out["Edge_End_Method_Distance"] = required_text(edge, "End_Edge_Discharge_Method_Distance");
  }

  const pugi::xml_node offsets = required_child(config, "Offsets");
  for (pugi::xml_node o : offsets.children()) {
    const std::string name = o.name();
    const std::string key =
        name == "ADCP_Transducer_Depth" ? "Offsets_Transducer_Depth" : "Offsets_" + name;
    out[key] = number_of(offsets, o.name());
  }

  for (pugi::xml_node p : required_child(config, "Processing").children()) {
    const std::string t = text_of(p);
    auto v = parse_number(t);
    out[std::string("Proc_") + processing_key(p.name())] = v ? *v : (t == "YES" ? 1.0 : 0.0);
  }

  const pugi::xml_node rec = required_child(config, "Recording");
  out["Rec_Filename_Prefix"] = required_text(rec, "Filename_Prefix");
  out["Rec_Output_Directory"] = required_text(rec, "Output_Directory");
  const pugi::xml_node root = rec.child("Root_Directory");
  out["Rec_Root_Directory"] = root ? content(root) : json(nullptr);
  out["Rec_MeasNmb"] = content(required_child(rec, "MeasurmentNmb"));
  out["Rec_GPS"] = required_text(rec, "GPS_Recording");
  out["Rec_DS"] = required_text(rec, "DS_Recording");
  out["Rec_EH"] = required_text(rec, "EH_Recording");
  out["Rec_ASCII_Output"] = required_text(rec, "ASCII_Output_Recording");
  out["Rec_Max_File_Size"] = number_of(rec, "Maximum_File_Size");
  out["Rec_Next_Transect_Number"] = number_of(rec, "Next_Transect_Number");
  out["Rec_Add_Date_Time"] = number_of(rec, "Add_Date_Time");
  out["Rec_Use_Delimiter"] = required_text(rec, "Use_Delimiter");
  out["Rec_Delimiter"] = required_text(rec, "Custom_Delimiter");
  out["Rec_Prefix"] = required_text(rec, "Use_Prefix");
  out["Rec_Use_MeasNmb"] = required_text(rec, "Use_MeasurementNmb");
  out["Rec_Use_TransectNmb"] = required_text(rec, "Use_TransectNmb");
  out["Rec_Use_SequenceNmb"] = required_text(rec, "Use_SequenceNmb");

  const pugi::xml_node wiz = required_child(config, "Wizard_Info");
  out["Wiz_ADCP_Type"] = number_of(wiz, "ADCP_Type");
  out["Wiz_Firmware"] = number_of(wiz, "ADCP_FW_Version");
  out["Wiz_Use_Ext_Heading"] = required_text(wiz, "Use_Ext_Heading");
  out["Wiz_Use_GPS"] = required_text(wiz, "Use_GPS");
  out["Wiz_Use_DS"] = required_text(wiz, "Use_Depth_Sounder");
  out["Wiz_Pressure_Sensor"] = required_text(wiz, "Pressure_Sensor");
  static const std::pair<const char*, const char*> kWizardNumbers[] = {
      {"Wiz_Max_Water_Depth", "Max_Water_Depth"},
      {"Wiz_Max_Water_Speed", "Max_Water_Speed"},
      {"Wiz_Max_Boat_Space", "Max_Boat_Speed"},
      {"Wiz_Material", "Material"},
      {"Wiz_Water_Mode", "Water_Mode"},
      {"Wiz_Bottom_Mode", "Bottom_Mode"},
      {"Wiz_Beam_Angle", "Beam_Angle"},
      {"Wiz_Water_Mode_13", "Water_Mode_13_Avail"},
      {"Wiz_StreamPro_Default", "Use_StreamPro_Def_Cfg"},
      {"Wiz_StreamPro_Bin_Size", "StreamPro_Bin_Size"},
      {"Wiz_StreamPro_Bin_Number", "StreamPro_Bin_Num"},
  };
  for (const auto& [key, element] : kWizardNumbers) out[key] = number_of(wiz, element);
  if (pugi::xml_node n = wiz.child("Use_GPS_Internal")) out["Wiz_Use_GPS_Internal"] = text_of(n);
  if (wiz.child("Internal_GPS_Baud_Rate_Index"))
    out["Wiz_Internal_GPS_Baud_Rate_Index"] = number_of(wiz, "Internal_GPS_Baud_Rate_Index");
  return out;
}

}  // namespace vadora
