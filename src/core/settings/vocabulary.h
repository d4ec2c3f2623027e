#pragma once

// The words that name a choice. The measurement files, the saved files and the settings table
// store these choices as text, so the program keeps them as text too; inside the program every
// comparison uses the names below, so a misspelt word does not compile instead of silently never
// matching.

#include <string_view>

namespace vadora {

// Result of a quality category or check, worst last.
namespace qa_status {
inline constexpr std::string_view kInactive = "inactive";  // nothing to check
inline constexpr std::string_view kDefault = "default";    // checks not required, no data
inline constexpr std::string_view kGood = "good";
inline constexpr std::string_view kCaution = "caution";
inline constexpr std::string_view kWarning = "warning";
}  // namespace qa_status

// The bank a transect starts at.
namespace bank {
inline constexpr std::string_view kLeft = "Left";
inline constexpr std::string_view kRight = "Right";
}  // namespace bank

// How an edge's discharge is estimated.
namespace edge_type {
inline constexpr std::string_view kTriangular = "Triangular";
inline constexpr std::string_view kRectangular = "Rectangular";
inline constexpr std::string_view kCustom = "Custom";  // user coefficient
inline constexpr std::string_view kUserQ = "User Q";   // user discharge
inline constexpr std::string_view kVaries = "Varies";  // summaries: transects differ
}  // namespace edge_type

// The velocity an edge estimate uses.
namespace edge_velocity {
inline constexpr std::string_view kMeasMag = "MeasMag";        // magnitude of the edge profiles
inline constexpr std::string_view kVectorProf = "VectorProf";  // vector of the edge profiles
inline constexpr std::string_view kProfile = "Profile";        // the acquisition's own rule
}  // namespace edge_velocity

// Boat-velocity references as a transect stores them.
namespace boat_ref {
inline constexpr std::string_view kBT = "bt_vel";
inline constexpr std::string_view kGGA = "gga_vel";
inline constexpr std::string_view kVTG = "vtg_vel";
}  // namespace boat_ref

// Boat-velocity references as the instrument files and the window name them.
namespace nav_ref {
inline constexpr std::string_view kBT = "BT";
inline constexpr std::string_view kGGA = "GGA";
inline constexpr std::string_view kVTG = "VTG";
inline constexpr std::string_view kGPS = "GPS";  // GGA or VTG
}  // namespace nav_ref

// Depth references.
namespace depth_ref {
inline constexpr std::string_view kBT = "bt_depths";  // bottom-track beams
inline constexpr std::string_view kVB = "vb_depths";  // vertical beam
inline constexpr std::string_view kDS = "ds_depths";  // depth sounder
}  // namespace depth_ref

// Source of each ensemble's depth, and of a depth record.
namespace depth_source {
inline constexpr std::string_view kBT = "BT";
inline constexpr std::string_view kVB = "VB";
inline constexpr std::string_view kDS = "DS";
inline constexpr std::string_view kInterpolated = "IN";
inline constexpr std::string_view kNone = "NA";
}  // namespace depth_source

// A filter or option switched by the user.
namespace setting {
inline constexpr std::string_view kAuto = "Auto";
inline constexpr std::string_view kManual = "Manual";
inline constexpr std::string_view kOff = "Off";
inline constexpr std::string_view kOn = "On";
}  // namespace setting

// Extrapolation laws for the top and the bottom of the profile.
namespace extrap_method {
inline constexpr std::string_view kPower = "Power";
inline constexpr std::string_view kConstant = "Constant";
inline constexpr std::string_view kThreePoint = "3-Point";
inline constexpr std::string_view kNoSlip = "No Slip";
}  // namespace extrap_method

// Who chose the extrapolation.
namespace extrap_fit {
inline constexpr std::string_view kAutomatic = "Automatic";
inline constexpr std::string_view kManual = "Manual";
}  // namespace extrap_fit

// Interpolation of invalid boat velocities, depths and water velocities, and depth filters.
namespace interp {
inline constexpr std::string_view kNone = "None";
inline constexpr std::string_view kLinear = "Linear";
inline constexpr std::string_view kSmooth = "Smooth";
inline constexpr std::string_view kHoldLast = "HoldLast";
inline constexpr std::string_view kHold9 = "Hold9";
inline constexpr std::string_view kHold = "Hold";
inline constexpr std::string_view kNext = "Next";
inline constexpr std::string_view kTRDI = "TRDI";  // the acquisition's own rule
inline constexpr std::string_view kAbba = "abba";  // above, below, before, after
inline constexpr std::string_view kExpandedT = "ExpandedT";
inline constexpr std::string_view kSavGol = "SavGol";
inline constexpr std::string_view kOff = "Off";
}  // namespace interp

// Where a measurement came from: an instrument maker's files or a file this program saved.
namespace source {
inline constexpr std::string_view kTRDI = "TRDI";
inline constexpr std::string_view kSonTek = "SonTek";
inline constexpr std::string_view kNortek = "Nortek";
inline constexpr std::string_view kVadora = "Vadora";
}  // namespace source

// Which processing a measurement asks for.
namespace processing {
inline constexpr std::string_view kVadora = "Vadora";      // this program's rules
inline constexpr std::string_view kOriginal = "Original";  // the acquisition software's
inline constexpr std::string_view kRSL = "RSL";            // RiverSurveyor's
inline constexpr std::string_view kNone = "None";
}  // namespace processing

// Source of a sensor's values (heading, temperature, salinity, speed of sound).
namespace sensor_source {
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kExternal = "external";
inline constexpr std::string_view kUser = "user";
}  // namespace sensor_source

// Moving-bed tests.
namespace mbt {
inline constexpr std::string_view kLoop = "Loop";
inline constexpr std::string_view kStationary = "Stationary";
inline constexpr std::string_view kGood = "Good";  // test quality
inline constexpr std::string_view kWarnings = "Warnings";
inline constexpr std::string_view kErrors = "Errors";
inline constexpr std::string_view kManual = "Manual";  // forced valid by the user
inline constexpr std::string_view kYes = "Yes";        // a moving bed was found
inline constexpr std::string_view kNo = "No";
}  // namespace mbt

// How a GPS position or velocity is taken from the sentences of an ensemble.
namespace gps_method {
inline constexpr std::string_view kEnd = "End";
inline constexpr std::string_view kAverage = "Average";
inline constexpr std::string_view kFirst = "First";
inline constexpr std::string_view kMindt = "Mindt";  // closest in time
inline constexpr std::string_view kExternal = "External";
}  // namespace gps_method

// Coordinate systems of velocities.
namespace coord_sys {
inline constexpr std::string_view kBeam = "Beam";
inline constexpr std::string_view kInstrument = "Inst";
inline constexpr std::string_view kShip = "Ship";
inline constexpr std::string_view kEarth = "Earth";
}  // namespace coord_sys

// Instrument models whose rules differ.
namespace adcp_model {
inline constexpr std::string_view kRiverRay = "RiverRay";
inline constexpr std::string_view kRioPro = "RioPro";
inline constexpr std::string_view kRiverPro = "RiverPro";
inline constexpr std::string_view kStreamPro = "StreamPro";
inline constexpr std::string_view kRioGrande = "Rio Grande";
inline constexpr std::string_view kM9 = "M9";
}  // namespace adcp_model

}  // namespace vadora
