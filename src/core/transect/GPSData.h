#pragma once

#include <string>
#include <vector>

#include "numeric/Array.h"
#include "numeric/ShortText.h"

namespace vadora {

class Gps2;

// GPS data of a transect: every GGA (position) and VTG (course and speed) sentence received
// during each ensemble (raw arrays, ensemble x sentence), reduced to one position, one GGA boat
// velocity and one VTG boat velocity per ensemble by the chosen methods ("External", "End",
// "First", "Average" (velocities only) or "Mindt": the sentence nearest in time to the ping).
class GPSData {
 public:
  // Raw sentences, ensemble x sentence (NaN where fewer arrived)
  ArrayD raw_gga_utc;                       // hhmmss.ss
  ArrayD raw_gga_serial_time;               // seconds past midnight
  ArrayD raw_gga_lat_deg, raw_gga_lon_deg;  // decimal degrees, south and west negative
  ArrayD raw_gga_altitude_m;
  ArrayD raw_gga_differential;  // NMEA fix quality: 0 none, 1 GPS, 2 differential, 4 RTK fixed
  ArrayD raw_gga_hdop, raw_gga_num_sats;
  ArrayD raw_gga_delta_time, raw_vtg_delta_time;  // sentence arrival minus ping, s
  ArrayD raw_vtg_course_deg, raw_vtg_speed_mps;
  Array<ShortText> raw_vtg_mode_indicator;
  // Per-ensemble values supplied by the instrument's software (empty for TRDI)
  ArrayD ext_gga_utc, ext_gga_serial_time, ext_gga_lat_deg, ext_gga_lon_deg, ext_gga_altitude_m,
      ext_gga_differential, ext_gga_hdop, ext_gga_num_sats, ext_vtg_course_deg, ext_vtg_speed_mps;
  std::string gga_position_method, gga_velocity_method, vtg_velocity_method;
  // Per ensemble
  ArrayD gga_lat_ens_deg, gga_lon_ens_deg;
  ArrayD utm_ens_m;                                   // 2 x n: northing, easting
  ArrayD gga_serial_time_ens;                         // seconds past midnight
  ArrayD gga_velocity_ens_mps, vtg_velocity_ens_mps;  // 2 x n: east, north
  ArrayD diff_qual_ens, hdop_ens, num_sats_ens, altitude_ens_m;

  // Navigation samples as decoded, ensemble x sample, before screening. The GGA time is hhmmss.ss
  // UTC, the fix quality the NMEA code (0 none, 1 GPS, 2 differential, 4 RTK fixed); the external
  // (ext_) series hold one value per ensemble from the instrument's own software.
  struct Raw {
    ArrayD gga_utc, gga_lat_deg, gga_lon_deg, gga_alt_m, gga_diff, gga_hdop, gga_num_sats,
        gga_delta_time_sec;
    ArrayD vtg_course_deg, vtg_speed_mps, vtg_delta_time_sec;
    Array<ShortText> vtg_mode_indicator;
    ArrayD ext_gga_utc, ext_gga_lat_deg, ext_gga_lon_deg, ext_gga_alt_m, ext_gga_diff, ext_gga_hdop,
        ext_gga_num_sats, ext_vtg_course_deg, ext_vtg_speed_mps;
  };

  // The raw arrays of the navigation data stored in PD0 ensembles: hemispheres applied (south and
  // west negative), VTG speed from km/h to m/s.
  static Raw raw_from_pd0(const Gps2& g);

  // Stores the sentences (invalid GGA fixes and all-zero VTG sentences become NaN) and computes
  // the per-ensemble values with the given methods.
  void populate_data(const Raw& raw, const std::string& gga_p_method,
                     const std::string& gga_v_method, const std::string& vtg_method);
  // Empty settings use the stored methods.
  void process_gga(const std::string& p_setting = "", const std::string& v_setting = "");
  void process_vtg(const std::string& v_setting = "");

  // UTM (WGS-84) of positions in degrees: northings in row 0, eastings in row 1; a position of
  // exactly 0, 0 (no fix) gives NaN.
  static ArrayD compute_utm(const ArrayD& lat_deg, const ArrayD& lon_deg);
  // Boat velocity (east, north; m/s) between consecutive ensembles that have a position, from the
  // WGS-84 radii of curvature at the mean latitude. NaN for the first such ensemble, for
  // ensembles without a position and where the time step is not above 0.0001 s. Times are seconds
  // past midnight; a step through midnight is taken modulo one day.
  static ArrayD gga2_vel_trdi(const ArrayD& lat_deg, const ArrayD& lon_deg, const ArrayD& t_sec,
                              const std::vector<std::size_t>& idx_values);

  // Seconds past midnight of an hhmmss.ss time.
  static double utc_to_seconds(double utc);
};

}  // namespace vadora
