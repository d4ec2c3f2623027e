/*
 * Builds the XML text from three nested pieces: `config` goes inside `transect` through its
 * `extra` argument, and the joined transects go inside `mmt`, which adds the site data and the
 * root. Arguments are pasted in as they are, without escaping, so a test can pass whole elements
 * or deliberately odd values, and must itself keep the markup balanced.
 */
#pragma once

// The smallest measurement-file XML that carries every required configuration element, for
// tests of the measurement-file reader and of transect assembly.

#include <string>

namespace vadora::test {

// The `processing` argument replaces the whole content of the Processing element, not just parts
// of it: a test that passes its own must repeat any of the three default settings it still needs.
inline std::string config(int checked,
                          const std::string& processing =
                              "<Use_3_Beam_Solution_For_BT>YES</Use_3_Beam_Solution_For_BT>"
                              "<BT_Error_Velocity_Threshold>1.5</BT_Error_Velocity_Threshold>"
                              "<Screen_Depth>NO</Screen_Depth>") {
  // The two Command_1 elements, WS10 and WS20, share one tag, so a reader that keeps a single
  // value per tag would lose one of them. The left edge is type 0 with coefficient 0.3535 and the
  // right edge type 1 with 0.91, so swapped sides show up in a test.
  return "<Configuration Checked=\"" + std::to_string(checked) +
         "\">"
         "<Commands><Fixed_Commands "
         "Status=\"-1\"><Command_0>CR1</Command_0><Command_1>WS10</Command_1>"
         "<Command_1>WS20</Command_1></Fixed_Commands><User_Commands Status=\"-1\"/></Commands>"
         "<Depth_Sounder><Depth_Sounder_Transducer_Depth>0.1</Depth_Sounder_Transducer_Depth>"
         "<Depth_Sounder_Transducer_Offset>0</Depth_Sounder_Transducer_Offset>"
         "<Depth_Sounder_Correct_Speed_of_Sound>YES</Depth_Sounder_Correct_Speed_of_Sound>"
         "<Depth_Sounder_Scale_Factor>1</Depth_Sounder_Scale_Factor></Depth_Sounder>"
         "<Ext_Heading><Offset>2.5</Offset></Ext_Heading>"
         "<Discharge><Top_Discharge_Estimate>1</"
         "Top_Discharge_Estimate><Bottom_Discharge_Estimate>2</Bottom_Discharge_Estimate>"
         "<Power_Curve_Coef>0.1667</Power_Curve_Coef><Cut_Top_Bins>0</"
         "Cut_Top_Bins><Cut_Bins_Above_Sidelobe>0</Cut_Bins_Above_Sidelobe>"
         "<River_Left_Edge_Type>0</River_Left_Edge_Type><Left_Edge_Slope_Coeff>0.3535</"
         "Left_Edge_Slope_Coeff>"
         "<River_Right_Edge_Type>1</River_Right_Edge_Type><Right_Edge_Slope_Coeff>0.91</"
         "Right_Edge_Slope_Coeff>"
         "<Shore_Pings_Avg>10</Shore_Pings_Avg></Discharge>"
         "<Edge_Estimates><Begin_Shore_Distance>8.2</Begin_Shore_Distance><Begin_Left_Bank>YES</"
         "Begin_Left_Bank>"
         "<End_Shore_Distance>1.8</End_Shore_Distance></Edge_Estimates>"
         "<Offsets><ADCP_Transducer_Depth>0.07</ADCP_Transducer_Depth><Magnetic_Variation>-3.5</"
         "Magnetic_Variation></Offsets>"
         "<Processing>" +
         processing +
         "</Processing>"
         "<Recording><Filename_Prefix>p</Filename_Prefix><Output_Directory>o</"
         "Output_Directory><MeasurmentNmb/>"
         "<GPS_Recording>NO</GPS_Recording><DS_Recording>NO</DS_Recording><EH_Recording>NO</"
         "EH_Recording>"
         "<ASCII_Output_Recording>NO</ASCII_Output_Recording><Maximum_File_Size>1024</"
         "Maximum_File_Size>"
         "<Next_Transect_Number>1</Next_Transect_Number><Add_Date_Time>0</"
         "Add_Date_Time><Use_Delimiter>1</Use_Delimiter>"
         "<Custom_Delimiter>_</Custom_Delimiter><Use_Prefix>YES</"
         "Use_Prefix><Use_MeasurementNmb>YES</Use_MeasurementNmb>"
         "<Use_TransectNmb>YES</Use_TransectNmb><Use_SequenceNmb>NO</Use_SequenceNmb></Recording>"
         "<Wizard_Info><ADCP_Type>7</ADCP_Type><ADCP_FW_Version>44.19</"
         "ADCP_FW_Version><Use_Ext_Heading>NO</Use_Ext_Heading>"
         "<Use_GPS>NO</Use_GPS><Use_Depth_Sounder>NO</Use_Depth_Sounder><Pressure_Sensor>NO</"
         "Pressure_Sensor>"
         "<Max_Water_Depth>7</Max_Water_Depth><Max_Water_Speed>0.5</"
         "Max_Water_Speed><Max_Boat_Speed>0.5</Max_Boat_Speed>"
         "<Material>2</Material><Water_Mode>3</Water_Mode><Bottom_Mode>0</"
         "Bottom_Mode><Beam_Angle>20</Beam_Angle>"
         "<Water_Mode_13_Avail>0</Water_Mode_13_Avail><Use_StreamPro_Def_Cfg>1</"
         "Use_StreamPro_Def_Cfg>"
         "<StreamPro_Bin_Size>0</StreamPro_Bin_Size><StreamPro_Bin_Num>0</StreamPro_Bin_Num></"
         "Wizard_Info>"
         "</Configuration>";
}

// For example, `transect("a.PD0", 1, config(1))` gives a checked transect with one file and one
// configuration. `attrs` follows the closing quote of Checked directly, so it must begin with a
// space.
inline std::string transect(const std::string& file, int checked, const std::string& extra = "",
                            const std::string& attrs = "") {
  // An empty file name leaves out the File element entirely, giving a transect without data.
  // Otherwise the name appears twice, at the end of the path attribute and as the element's text.
  return "<Transect Checked=\"" + std::to_string(checked) + "\"" + attrs + ">" +
         (file.empty()
              ? ""
              : "<File PathName=\"C:\\x\\" + file + "\" TransectNmb=\"3\">" + file + "</File>") +
         extra + "</Transect>";
}

// `temperature` is text so that a test can pass an empty or non-numeric value. `qaqc` lands after
// Site_Discharge as a sibling, so it must bring its own enclosing element.
inline std::string mmt(const std::string& transects, const std::string& qaqc = "",
                       const std::string& temperature = "6.1") {
  // The site number has a leading zero, which is lost if it is read as a number, and Remarks is
  // present but empty.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><WinRiver><Project Name=\"m.mmt\" "
         "Version=\"2.18\">"
         "<Site_Information Type=\"1\"><Name>River</Name><Number>0418</Number><Remarks></Remarks>"
         "<Water_Temperature>" +
         temperature +
         "</Water_Temperature></Site_Information>"
         "<Site_Discharge>" +
         transects + "</Site_Discharge>" + qaqc + "</Project></WinRiver>";
}

}  // namespace vadora::test
