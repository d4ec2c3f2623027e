// A transect from a RiverSurveyor (SonTek or Nortek) MATLAB export. The instrument's software has
// already transformed the velocities to earth coordinates and referenced the water velocities to
// the boat; both are brought back to the raw state the processing chain starts from.

#include <fmt/format.h>

#include <cmath>
#include <ctime>

#include "instrument/CoordError.h"
#include "io/MatSonTek.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/AlongTrack.h"
#include "transect/TransectData.h"

namespace vadora {

namespace {

// Seconds from 1970-01-01 to 2000-01-01, the origin of the RiverSurveyor clock.
constexpr double kRiverSurveyorEpoch = 946684800.0;

// A per-ensemble series of exactly n values (NaN-filled when the file holds another count).
ArrayD series(const MatSonTek& rs, const std::string& s, const std::string& f, std::size_t n) {
  const std::vector<double> v = rs.numbers(s, f);
  ArrayD out({n}, kNaN);
  for (std::size_t e = 0; e < n && e < v.size(); ++e) out[e] = v[e];
  return out;
}

// "mm/dd/yyyy" of a time in seconds since 1970, in UTC.
std::string utc_date(double seconds) {
  if (!std::isfinite(seconds)) return {};
  const auto t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  return fmt::format("{:02d}/{:02d}/{:04d}", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

// Bottom- and water-track frequencies are stored in Hz, kHz or MHz depending on the firmware.
ArrayD frequency_khz(const std::vector<double>& raw, std::size_t n, bool scale_small) {
  ArrayD f({n}, kNaN);
  for (std::size_t e = 0; e < n && e < raw.size(); ++e) f[e] = raw[e];
  const double mean = nan_mean(raw);
  const double scale = mean > 10000 ? 1.0 / 1000.0 : scale_small && mean < 100 ? 1000.0 : 1.0;
  for (double& v : f) v *= scale;
  return TransectData::valid_frequencies(f);
}

// Navigation data: GGA and VTG sentences received during each ensemble (n x samples) when the
// export holds them, else the per-ensemble values the instrument assigned.
GPSData::Raw sontek_gps_raw(const MatSonTek& rs, std::size_t n) {
  GPSData::Raw raw;
  auto per_ensemble = [&](const char* f) {
    const ArrayD s = series(rs, "GPS", f, n);
    ArrayD out({n, 1});
    std::copy(s.begin(), s.end(), out.begin());
    return out;
  };
  auto samples = [&](const char* f) { return rs.ensemble_samples("RawGPSData", f, n); };
  auto modes = [&](const ArrayD& codes) {
    Array<ShortText> out(codes.shape());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const double c = codes[i];
      const char ch = c >= 1 && c <= 126 ? static_cast<char>(c) : '\0';
      out[i] = ch ? ShortText(std::string(1, ch)) : ShortText("");
    }
    return out;
  };
  const MatValue* lat = rs.field("RawGPSData", "GgaLatitude");
  std::size_t k = 0;
  if (lat && n > 0 && lat->numel() % n == 0) k = lat->numel() / n;
  if (k > 1) {
    raw.gga_utc = samples("GgaUTC");
    raw.gga_lat_deg = samples("GgaLatitude");
    raw.gga_lon_deg = samples("GgaLongitude");
    raw.gga_alt_m = samples("GgaAltitude");
    raw.gga_diff = samples("GgaQuality");
    // HDOP and satellites are per ensemble only: repeated across the sentence columns.
    const ArrayD hdop = series(rs, "GPS", "HDOP", n), sats = series(rs, "GPS", "Satellites", n);
    raw.gga_hdop = ArrayD({n, k});
    raw.gga_num_sats = ArrayD({n, k});
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t e = 0; e < n; ++e) {
        raw.gga_hdop(e, j) = hdop[e];
        raw.gga_num_sats(e, j) = sats[e];
      }
    raw.vtg_course_deg = samples("VtgTmgTrue");
    raw.vtg_speed_mps = samples("VtgSogMPS");
    raw.vtg_mode_indicator = modes(samples("VtgMode"));
  } else {
    raw.gga_utc = per_ensemble("Utc");
    raw.gga_lat_deg = per_ensemble("Latitude");
    raw.gga_lon_deg = per_ensemble("Longitude");
    raw.gga_alt_m = per_ensemble("Altitude");
    raw.gga_diff = per_ensemble("GPS_Quality");
    raw.gga_hdop = per_ensemble("HDOP");
    raw.gga_num_sats = per_ensemble("Satellites");
    raw.vtg_course_deg = samples("VtgTmgTrue");
    raw.vtg_speed_mps = samples("VtgSogMPS");
    raw.vtg_mode_indicator = modes(samples("VtgMode"));
  }
  // Every GGA array must have the shape of the latitudes for the per-sentence rules.
  for (ArrayD* a : {&raw.gga_utc, &raw.gga_lon_deg, &raw.gga_alt_m, &raw.gga_diff})
    if (!a->same_shape(raw.gga_lat_deg)) *a = ArrayD(raw.gga_lat_deg.shape(), kNaN);
  if (!raw.vtg_speed_mps.same_shape(raw.vtg_course_deg)) raw.vtg_speed_mps = ArrayD();
  if (raw.vtg_speed_mps.empty()) raw.vtg_course_deg = ArrayD();
  if (raw.vtg_mode_indicator.shape() != raw.vtg_course_deg.shape())
    raw.vtg_mode_indicator = Array<ShortText>(raw.vtg_course_deg.shape(), ShortText(""));
  raw.ext_gga_utc = series(rs, "GPS", "Utc", n);
  raw.ext_gga_lat_deg = series(rs, "GPS", "Latitude", n);
  raw.ext_gga_lon_deg = series(rs, "GPS", "Longitude", n);
  raw.ext_gga_alt_m = series(rs, "GPS", "Altitude", n);
  raw.ext_gga_diff = series(rs, "GPS", "GPS_Quality", n);
  raw.ext_gga_hdop = series(rs, "GPS", "HDOP", n);
  raw.ext_gga_num_sats = series(rs, "GPS", "Satellites", n);
  raw.ext_vtg_course_deg = ArrayD({n}, kNaN);
  raw.ext_vtg_speed_mps = ArrayD({n}, kNaN);
  return raw;
}

}  // namespace

Array<ShortText> TransectData::sontek_ping_type(const ArrayD& corr, const ArrayD& freq,
                                                const ArrayD& expected_std) {
  // RS5: the expected spread of the velocities tells pulse-coherent (small) from broadband.
  if (!expected_std.empty() && expected_std.dim(0) == 4 && expected_std.ndim() == 3) {
    const std::size_t cells = expected_std.dim(1), n = expected_std.dim(2);
    Array<ShortText> out({n}, ShortText("PC/BB"));
    for (std::size_t e = 0; e < n; ++e) {
      double sum = 0.0;
      std::size_t beams = 0;
      for (std::size_t b = 0; b < 4; ++b) {
        double s = 0.0;
        std::size_t k = 0;
        for (std::size_t c = 0; c < cells; ++c)
          if (!std::isnan(expected_std(b, c, e))) s += expected_std(b, c, e), ++k;
        if (k) sum += s / static_cast<double>(k), ++beams;
      }
      const double mean = beams ? sum / static_cast<double>(beams) : kNaN;
      if (mean < 0.01)
        out[e] = "PC";
      else if (mean > 0.025)
        out[e] = "BB";
    }
    return out;
  }
  // S5/M9: coherent pings report correlations; the 3 MHz and 1 MHz beams form separate classes.
  const std::size_t n = freq.size();
  Array<ShortText> out({n}, ShortText("1I"));
  const bool has_corr = corr.ndim() == 3 && corr.dim(2) == n;
  for (std::size_t e = 0; e < n; ++e) {
    double sum = 0.0;
    if (has_corr)
      for (std::size_t c = 0; c < corr.dim(1); ++c)
        for (std::size_t b = 0; b < corr.dim(0); ++b)
          if (!std::isnan(corr(b, c, e))) sum += corr(b, c, e);
    const bool coherent = sum > 0;
    const bool high = freq[e] == 3000;
    out[e] = high ? (coherent ? "3C" : "3I") : (coherent ? "1C" : "1I");
  }
  return out;
}

void TransectData::sontek(const MatSonTek& rs, const std::string& file_name_in) {
  file_name = file_name_in;
  if (rs.has("System", "InstrumentModel"))
    adcp.nortek(rs);
  else
    adcp.sontek(rs);

  // Timing: the clock counts seconds since 2000-01-01 00:00 UTC.
  const std::vector<double> time = rs.require("System", "Time").as_numbers();
  const std::size_t n = time.size();
  if (n == 0) throw MatFileError(rs.file_name + ": the transect holds no ensemble");
  ArrayD ens_dur({n}, 0.0);
  for (std::size_t e = 1; e < n; ++e) ens_dur[e] = time[e] - time[e - 1];
  const double start = time.front() + kRiverSurveyorEpoch;
  double end = time.back() + kRiverSurveyorEpoch;
  const std::vector<DateTime::ClockStep> steps = DateTime::repair_clock_steps(ens_dur);
  if (!steps.empty()) {
    // After a clock step the recorded times are off by it: the end is the start plus the time
    // the ensembles took.
    double spent = 0.0;
    for (std::size_t e = 1; e < n; ++e)
      if (!std::isnan(ens_dur[e])) spent += ens_dur[e];
    end = start + spent;
  }
  for (const DateTime::ClockStep& s : steps)
    load_report.clock_steps.push_back({time[s.ensemble - 1] + kRiverSurveyorEpoch, s.step_sec});
  date_time.populate_data(utc_date(start), start, end, ens_dur);
  checked = true;

  const double coord = rs.scalar("Setup", "coordinateSystem", 2.0);
  if (coord == 0)
    throw CoordError(
        "Beam Coordinates are not supported for all RiverSuveyor firmware releases, use Earth "
        "coordinates.");
  // An export in instrument coordinates (x, y, z of the instrument): the water velocities are
  // referenced to bottom track like an Earth export, and a bottom-track-referenced discharge does
  // not depend on a rotation about the vertical. Rotated by heading only, as ship coordinates
  // are, the discharge is the acquisition software's own (it computes such a file in the
  // instrument frame); tilting with pitch and roll would move it by a few tenths of a percent.
  // GPS velocities cannot be combined with it: the heading's axis convention in these files
  // cannot be confirmed, so only bottom track references the transect.
  const bool instrument_frame = coord == 1;
  const std::string coord_sys = instrument_frame ? "Ship" : "Earth";
  if (instrument_frame)
    load_report.notes.push_back(
        "exported in instrument coordinates; rotated by heading only (pitch and roll are not "
        "corrected) and referenced to bottom track only (GPS references are not available)");

  // Bottom track.
  const ArrayD bt_freq = frequency_khz(rs.numbers("BottomTrack", "BT_Frequency"), n, true);
  const ArrayD bt_vel = rs.ensemble_columns("BottomTrack", "BT_Vel", n, 4);
  if (bt_vel.empty())
    throw MatFileError(rs.file_name + ": the bottom-track velocities do not match the ensembles");
  boat_vel.add_boat_object("SonTek", bt_vel, bt_freq, coord_sys, "BT");

  // GPS: positions and velocities when any ensemble has a fix.
  gps.emplace();
  double quality = 0.0;
  for (double q : rs.numbers("GPS", "GPS_Quality"))
    if (!std::isnan(q)) quality += q;
  if (quality > 0) {
    gps->populate_data(sontek_gps_raw(rs, n), "End", "End", "Average");
    // In the instrument frame the positions stay for the map, without GPS boat velocities.
    if (!instrument_frame && !gps->gga_velocity_ens_mps.empty())
      boat_vel.add_boat_object("SonTek", gps->gga_velocity_ens_mps, {}, "Earth", "GGA");
    if (!instrument_frame && !gps->vtg_velocity_ens_mps.empty())
      boat_vel.add_boat_object("SonTek", gps->vtg_velocity_ens_mps, {}, "Earth", "VTG");
  }
  const double track = rs.scalar("Setup", "trackReference", 1.0);
  const std::string nav = track == 2 ? "GGA" : track == 3 ? "VTG" : "BT";
  const bool lacking =
      (nav == nav_ref::kGGA && !boat_vel.gga_vel) || (nav == nav_ref::kVTG && !boat_vel.vtg_vel);
  boat_vel.set_nav_reference(lacking ? "BT" : nav);
  if (lacking)
    load_report.notes.push_back(fmt::format(
        "the transect was referenced to {} but holds no {} data; bottom track is used", nav, nav));

  // Cells: the size and the depth of the top of the first cell may change every ensemble.
  const MatValue& vel_value = rs.require("WaterTrack", "Velocity");
  const std::size_t cells = vel_value.numel() / (4 * n);
  if (cells == 0 || cells * 4 * n != vel_value.numel())
    throw MatFileError(rs.file_name + ": the water velocities do not match the ensembles");
  const ArrayD cell_size_ens = series(rs, "System", "Cell_Size", n);
  const ArrayD cell_start = series(rs, "System", "Cell_Start", n);
  ArrayD cell_depth({cells, n}), cell_size({cells, n});
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t j = 0; j < cells; ++j) {
      cell_depth(j, e) = (static_cast<double>(j) + 0.5) * cell_size_ens[e] + cell_start[e];
      cell_size(j, e) = cell_size_ens[e];
    }

  // Depths: beam and vertical-beam ranges are already below the surface; 0 means no detection.
  const double draft = rs.scalar("Setup", "sensorDepth", 0.0);
  ArrayD bt_depth = rs.ensemble_columns("BottomTrack", "BT_Beam_Depth", n, 4);
  if (bt_depth.empty())
    throw MatFileError(rs.file_name + ": the bottom-track depths do not match the ensembles");
  for (double& d : bt_depth)
    if (d == 0) d = kNaN;
  depths.add_depth_object(bt_depth, "BT", bt_freq, draft, cell_depth, cell_size);
  if (rs.has("BottomTrack", "VB_Depth")) {
    const ArrayD vb_series = series(rs, "BottomTrack", "VB_Depth", n);
    ArrayD vb({1, n});
    for (std::size_t e = 0; e < n; ++e) vb(0, e) = vb_series[e] == 0 ? kNaN : vb_series[e];
    const double f = adcp.frequency_khz.size() > 1 ? adcp.frequency_khz[1] : kNaN;
    depths.add_depth_object(vb, "VB", ArrayD({n}, f), draft, cell_depth, cell_size);
  }
  depths.selected = rs.scalar("Setup", "depthReference", 1.0) < 0.5 && depths.vb_depths
                        ? "vb_depths"
                        : "bt_depths";

  // Water velocities, 4 x cells x ensembles.
  const ArrayD wt_freq = frequency_khz(rs.numbers("WaterTrack", "WT_Frequency"), n, false);
  ArrayD vel = rs.beam_cell_ensemble("WaterTrack", "Velocity", cells, n);
  const ArrayD snr = rs.beam_cell_ensemble("System", "SNR", cells, n);
  const ArrayD corr = rs.beam_cell_ensemble("WaterTrack", "Correlation", cells, n);
  // The fourth component is the difference of the two vertical estimates; scaled to the error
  // velocity of a 25 degree Janus geometry (older firmware stores half of it).
  const ArrayD& m = adcp.t_matrix.matrix;
  const bool half = m.ndim() >= 2 && m.dim(0) == 4 && m.dim(1) >= 1 && std::abs(m(3, 0)) < 0.5;
  const double scale = (half ? 2.0 : 1.0) / (std::sqrt(2.0) * tand(25.0));
  const ArrayD boat = rs.ensemble_columns("Summary", "Boat_Vel", n, 4);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      vel(3, c, e) *= scale;
      // Stored over the bottom. The summary's boat velocity is the bottom as seen from the boat
      // (the negative of the boat's velocity), so adding it gives the water relative to the
      // instrument, as the processing expects.
      if (!boat.empty()) {
        vel(0, c, e) += boat(0, e);
        vel(1, c, e) += boat(1, e);
      }
    }

  // Side lobe: the ensemble's lag effect is half the transmit length plus one cell.
  const double discard = rs.scalar("Setup", "extrapolation_dDiscardPercent", kNaN);
  const double discard_cells = rs.scalar("Setup", "extrapolation_nDiscardCells", kNaN);
  ArrayD lag({n});
  const ArrayD transmit = series(rs, "Summary", "Transmit_Length", n);
  const bool has_transmit = rs.has("Summary", "Transmit_Length");
  const DepthData& btd = *depths.bt_depths;
  for (std::size_t e = 0; e < n; ++e) {
    const double first_cell = btd.depth_cell_size_m(0, e);
    lag[e] = has_transmit ? (transmit[e] + first_cell) / 2.0 : first_cell;
  }
  const SideLobe sl = side_lobe_cutoff(btd.depth_orig_m, btd.draft_orig_m, btd.depth_cell_depth_m,
                                       lag, "Percent", 1.0 - discard / 100.0);

  std::string water_mode = "Unknown";
  if (!corr.empty()) {
    std::size_t nan = 0;
    for (double v : corr) nan += std::isnan(v);
    water_mode = nan == 0 ? "HD" : nan == corr.size() ? "IC" : "Variable";
  }
  const double excluded = std::max(0.0, rs.scalar("Setup", "screeningDistance", 0.0) - draft);
  const ArrayD expected_std = rs.beam_cell_ensemble("WaterTrack", "Vel_Expected_StdDev", cells, n);

  WaterData::Input w;
  w.vel_in = std::move(vel);
  w.freq_in = wt_freq;
  w.coord_sys_in = coord_sys;
  w.nav_ref_in = "None";
  w.rssi_in = snr;
  w.rssi_units_in = "SNR";
  w.excluded_dist_in = excluded;
  w.cells_above_sl_in = sl.cells_above_sl;
  w.sl_cutoff_per_in = discard;
  w.sl_cutoff_num_in = discard_cells;
  w.sl_cutoff_type_in = "Percent";
  w.sl_lag_effect_in = lag;
  w.sl_cutoff_m = sl.sl_cutoff_m;
  w.wm_in = water_mode;
  w.blank_in = excluded;
  w.corr_in = corr;
  w.ping_type = sontek_ping_type(corr, wt_freq, expected_std);
  w_vel.populate_data(std::move(w));

  // Edges: the acquisition software marks each ensemble's phase (2 start edge, 3 transect,
  // 4 end edge).
  edges.populate_data("Variable", "VectorProf");
  const ArrayD step = series(rs, "System", "Step", n);
  std::size_t step2 = 0, step4 = 0;
  in_transect_idx.clear();
  for (std::size_t e = 0; e < n; ++e) {
    step2 += step[e] == 2;
    step4 += step[e] == 4;
    if (step[e] == 3) in_transect_idx.push_back(e);
  }
  const bool right_start = rs.scalar("Setup", "startEdge", 0.0) > 0.1;
  start_edge = orig_start_edge = right_start ? "Right" : "Left";
  auto edge_of = [&](int side, std::size_t count) {
    const std::string prefix = fmt::format("Edges_{}__", side);
    const double method = rs.scalar("Setup", prefix + "Method", kNaN);
    std::string type = method == 2   ? "Triangular"
                       : method == 1 ? "Rectangular"
                       : method == 0 ? "User Q"
                                     : "";
    if (type.empty()) {
      type = "Triangular";
      load_report.notes.push_back(
          fmt::format("the {} edge method {} is not known; a triangular edge is used",
                      side == 0 ? "left" : "right", method));
    }
    const double q = rs.scalar("Setup", prefix + "EstimatedQ", kNaN);
    EdgeData edge;
    edge.populate_data(type, rs.scalar("Setup", prefix + "DistanceToBank", 0.0),
                       static_cast<double>(count), std::nullopt,
                       std::isnan(q) ? std::nullopt : std::optional<double>(q));
    return edge;
  };
  edges.left = edge_of(0, right_start ? step4 : step2);
  edges.right = edge_of(1, right_start ? step2 : step4);

  // Extrapolation as set in the acquisition software.
  const double top = rs.scalar("Setup", "extrapolation_Top_nFitType", kNaN);
  const double bot = rs.scalar("Setup", "extrapolation_Bottom_nFitType", kNaN);
  const std::string bot_method =
      bot == 0 ? "Constant"
      : bot == 1
          ? (rs.scalar("Setup", "extrapolation_Bottom_nEntirePro", 0.0) > 1.1 ? "No Slip" : "Power")
          : "";
  extrap.populate_data(top == 0   ? "Constant"
                       : top == 1 ? "Power"
                       : top == 2 ? "3-Point"
                                  : "",
                       bot_method, rs.scalar("Setup", "extrapolation_Bottom_dExponent", 1.0 / 6.0));

  // Sensors.
  const double magvar = rs.scalar("Setup", "magneticDeclination", 0.0);
  std::optional<ArrayD> mag_error;
  std::optional<std::array<double, 2>> pitch_limit, roll_limit;
  if (rs.has("Compass")) {
    if (rs.has("Compass", "Magnetic_error")) mag_error = series(rs, "Compass", "Magnetic_error", n);
    // Limits of the calibration; one of 90 degrees or more means the calibration set none.
    const std::array<double, 2> p{rs.scalar("Compass", "Maximum_Pitch", kNaN),
                                  rs.scalar("Compass", "Minimum_Pitch", kNaN)};
    const std::array<double, 2> r{rs.scalar("Compass", "Maximum_Roll", kNaN),
                                  rs.scalar("Compass", "Minimum_Roll", kNaN)};
    const bool implausible = std::abs(p[0]) >= 90 || std::abs(p[1]) >= 90 || std::abs(r[0]) >= 90 ||
                             std::abs(r[1]) >= 90;
    const bool present = rs.has("Compass", "Maximum_Pitch") && rs.has("Compass", "Minimum_Pitch") &&
                         rs.has("Compass", "Maximum_Roll") && rs.has("Compass", "Minimum_Roll");
    if (present && !implausible) pitch_limit = p, roll_limit = r;
  }
  sensors.heading_deg.internal.emplace();
  sensors.heading_deg.internal->populate_data(series(rs, "System", "Heading", n), "internal",
                                              magvar, 0.0, mag_error, pitch_limit, roll_limit);
  sensors.heading_deg.set_selected("internal");
  if (rs.has("System", "GPS_Compass_Heading")) {
    const ArrayD ext = series(rs, "System", "GPS_Compass_Heading", n);
    double change = 0.0;
    for (std::size_t e = 1; e < n; ++e)
      if (!std::isnan(ext[e]) && !std::isnan(ext[e - 1])) change += std::abs(ext[e] - ext[e - 1]);
    if (change > 0) {
      sensors.heading_deg.external.emplace();
      sensors.heading_deg.external->populate_data(ext, "external", magvar,
                                                  rs.scalar("Setup", "hdtHeadingCorrection", 0.0));
      if (rs.scalar("Setup", "headingSource", 0.0) > 1.1)
        sensors.heading_deg.set_selected("external");
    }
  }
  auto internal = [&](SensorStructure<SensorData>& s, const ArrayD& data,
                      const std::string& source) {
    s.internal.emplace();
    s.internal->populate_data(data, source);
    s.set_selected("internal");
  };
  const char* attitude = rs.has("Compass", "Pitch")  ? "Compass"
                         : rs.has("System", "Pitch") ? "System"
                                                     : nullptr;
  if (attitude) {
    internal(sensors.pitch_deg, series(rs, attitude, "Pitch", n), "internal");
    internal(sensors.roll_deg, series(rs, attitude, "Roll", n), "internal");
  }
  ArrayD temperature = series(rs, "System", "Temperature", n);
  const MatValue* units = rs.field("System", "Units");
  const MatValue* t_unit = units ? units->field("Temperature") : nullptr;
  if (t_unit && t_unit->as_text().find('C') == std::string::npos)
    for (double& t : temperature) t = 0.5555555555555556 * (t - 32.0);
  internal(sensors.temperature_deg_c, temperature, "internal");
  const double salinity = rs.scalar("Setup", "userSalinity", 0.0);
  sensors.salinity_ppt.internal.emplace();
  sensors.salinity_ppt.internal->populate_data(ArrayD({1}, salinity), "Manual");
  sensors.salinity_ppt.user.emplace();
  sensors.salinity_ppt.user->populate_data(ArrayD({1}, salinity), "Manual");
  sensors.salinity_ppt.set_selected("user");
  internal(sensors.speed_of_sound_mps, Sensors::speed_of_sound(temperature, ArrayD({n}, salinity)),
           "Vadora");

  // The water velocities referenced to the selected boat velocity, and depths with gaps filled
  // from the other sources along the (earth) boat track.
  boat_vel.change_coord_sys("Earth", sensors, adcp);
  w_vel.change_coord_sys("Earth", sensors, adcp);
  boat_vel.composite_tracks(date_time.ens_duration_sec, "Off");
  w_vel.set_nav_reference(boat_vel);
  depths.composite = "On";
  depths.composite_depths(along_track(), "On");
}

}  // namespace vadora
