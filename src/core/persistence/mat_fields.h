/*
 * Walks the fields of the measurement's classes, handing a visitor one name and one reference at a
 * time. With Writer as the visitor the object is const and the calls append name and value pairs
 * in the order written here; with Reader the object is mutable and the calls look the name up and
 * fill the member. The wrappers copy no data: their type picks the out() or in() overload that
 * knows the saved form. A member that is itself a listed class leads back into fields(). Reading
 * goes by name, so the order of the calls shapes the written file but does not affect reading.
 */
#pragma once

// The saved form of every class of a measurement: one list per class, in the order of the saved
// file, naming each field by its object name (the renaming table gives the saved name). The same
// list drives the writer and the reader, so the two cannot drift apart.
//
// Wrappers mark fields whose saved form is not the plain one: the number of dimensions of an
// array (a 1 x n row in the file may be a 1-D series or a one-row matrix), indices saved
// 1-based, times saved as MATLAB day numbers, beam-first arrays saved beam-last, and the
// reference names saved in their mixed-case form.

#include <concepts>
#include <type_traits>

#include "discharge/ComputeExtrap.h"
#include "discharge/ExtrapQSensitivity.h"
#include "discharge/MovingBedTests.h"
#include "discharge/NormData.h"
#include "discharge/QComp.h"
#include "discharge/SelectFit.h"
#include "io/PreMeasurement.h"
#include "qa/QAData.h"
#include "transect/TransectData.h"
#include "uncertainty/Oursin.h"
#include "uncertainty/Uncertainty.h"

namespace vadora::mat {

// An array with its number of dimensions in memory.
template <class A>
struct Dims {
  // Refers to the field itself, so a Reader that passes the wrapper on by value still fills the
  // object. The object has to outlive the wrapper, which holds here because the wrapper is a
  // temporary within one visitor call.
  A& a;
  // Decides how an ambiguous shape is read: a saved 1 x 300 row becomes a series of 300 values
  // with 1, and a matrix of one row and 300 columns with 2.
  int n;
};
// A is deduced together with its constness. A const object gives Dims<const ArrayD>, which matches
// an out() overload; a mutable one gives Dims<ArrayD>, which matches in(). The other wrapper
// functions rely on the same deduction, which is why one field list compiles for both directions.
template <class A>
Dims<A> d1(A& a) {
  return {a, 1};
}
// Marks a matrix, such as cell x ensemble. Without it an ArrayD counts as a series, and a matrix
// with a single row would lose its second dimension when read back.
template <class A>
Dims<A> d2(A& a) {
  return {a, 2};
}
template <class A>
Dims<A> d3(A& a) {
  return {a, 3};
}

// A field of the file that this program does not keep: saved empty, ignored on reading.
struct Unused {};

// A number that other readers expect as a whole number when it is one (64-bit integer).
template <class T>
struct Whole {
  // Only the saved type changes, the member stays what it is in memory. A value of 10.0 is saved
  // as the integer 10, while 2.5 is not whole and keeps its fraction.
  T& v;
};
// The conversions declared for this wrapper take double, so marking a member of another type does
// not compile until an out() and in() pair is added for it.
template <class T>
Whole<T> whole(T& v) {
  return {v};
}

// Indices saved 1-based.
template <class T>
struct OneBased {
  // Memory counts from 0, as C++ containers do: the list 0, 1, 4 is saved as 1, 2, 5 and has to
  // come back as 0, 1, 4. The shift must therefore happen in both directions or in neither.
  T& v;
};
template <class T>
OneBased<T> one_based(T& v) {
  return {v};
}
// Seconds since 1970 saved as MATLAB day numbers.
template <class T>
struct SerialDays {
  // The member stays in seconds. With kEpochDays as the day number of 1970-01-01, a time of 43200
  // s is half a day later and is saved as about 719529.5.
  T& v;
};
template <class T>
SerialDays<T> serial_days(T& v) {
  return {v};
}
// A 3-D beam-first array (beam x cell x ensemble) saved beam-last (cell x ensemble x beam).
template <class T>
struct BeamLast {
  // Only the order of the axes differs. Four beams, 50 cells and 300 ensembles are 4 x 50 x 300 in
  // memory and 50 x 300 x 4 in the file, so the value at beam b, cell c, ensemble e is saved at c,
  // e, b.
  T& v;
};
template <class T>
BeamLast<T> beam_last(T& v) {
  return {v};
}
// A 3-D array whose last axis is saved first (one transformation matrix per frequency).
template <class T>
struct LastFirst {
  // Three 4 x 4 matrices are 4 x 4 x 3 in memory and 3 x 4 x 4 in the file. This rotates the axes
  // the opposite way to BeamLast, so neither mark can replace the other.
  T& v;
};
template <class T>
LastFirst<T> last_first(T& v) {
  return {v};
}
// Reference names: "bt_vel" saved "btVel", "bt_depths" saved "btDepths".
template <class T>
struct RefName {
  // Needed because this is the text of a value. The renaming table is looked up with field names,
  // so it does not touch what a field contains.
  T& v;
};
template <class T>
RefName<T> ref_name(T& v) {
  return {v};
}
// A series saved as a column (n x 1).
template <class T>
struct Column {
  // Five values are saved as 5 x 1. An unmarked list of doubles goes through the plain overload
  // instead, so dropping the mark changes which conversion sets the saved shape.
  T& v;
};
template <class T>
Column<T> column(T& v) {
  return {v};
}

// Opens a function template for exactly one class, const or not. The exact match matters for
// classes with a base: QAData::Transects must not fall into the list of QACategory, which would
// leave out its own flags without any error. A derived class with no list is rejected at compile
// time instead. The argument must not contain a bare comma, which the preprocessor would take as
// the start of a second argument.
#define VADORA_MAT_FIELDS(Type) \
  template <class V, class T>   \
  requires std::same_as<std::remove_const_t<T>, Type>

// Here and in the lists below, the string is the key for the renaming table and the member is only
// where the value lives. A member can be renamed freely as long as its string stays; changing the
// string changes which saved field is written and looked up.
VADORA_MAT_FIELDS(InstrumentData) void fields(V& v, T& a) {
  v("serial_num", a.serial_num);
  v("manufacturer", a.manufacturer);
  v("model", a.model);
  v("firmware", a.firmware);
  v("frequency_khz", d1(a.frequency_khz));
  v("beam_angle_deg", a.beam_angle_deg);
  v("beam_pattern", a.beam_pattern);
  v("t_matrix", a.t_matrix);
  v("configuration_commands", a.configuration_commands);
}

VADORA_MAT_FIELDS(TransformationMatrix) void fields(V& v, T& a) {
  v("source", a.source);
  v("matrix", last_first(a.matrix));
}

VADORA_MAT_FIELDS(DateTime) void fields(V& v, T& a) {
  v("date", a.date);
  // Both ends become day numbers while the durations below stay in seconds. An interval of 864 s
  // therefore shows as 0.01 between two saved times but as 864 in a duration field.
  v("start_serial_time", serial_days(a.start_serial_time));
  v("end_serial_time", serial_days(a.end_serial_time));
  v("transect_duration_sec", a.transect_duration_sec);
  v("ens_duration_sec", d1(a.ens_duration_sec));
}

VADORA_MAT_FIELDS(Edges) void fields(V& v, T& a) {
  v("rec_edge_method", a.rec_edge_method);
  v("vel_method", a.vel_method);
  v("left", a.left);
  v("right", a.right);
}

// Current values and their orig_ counterparts are separate fields, and neither is derived from the
// other on reading. A value left out of this list would keep whatever a newly made object starts
// with after a file is loaded.
VADORA_MAT_FIELDS(EdgeData) void fields(V& v, T& a) {
  v("type", a.type);
  v("distance_m", a.distance_m);
  v("cust_coef", a.cust_coef);
  v("number_ensembles", a.number_ensembles);
  v("user_discharge_cms", a.user_discharge_cms);
  v("orig_type", a.orig_type);
  v("orig_distance_m", a.orig_distance_m);
  v("orig_cust_coef", a.orig_cust_coef);
  v("orig_number_ensembles", a.orig_number_ensembles);
  v("orig_user_discharge_cms", a.orig_user_discharge_cms);
}

VADORA_MAT_FIELDS(ExtrapData) void fields(V& v, T& a) {
  v("top_method_orig", a.top_method_orig);
  v("bot_method_orig", a.bot_method_orig);
  v("exponent_orig", a.exponent_orig);
  v("top_method", a.top_method);
  v("bot_method", a.bot_method);
  v("exponent", a.exponent);
}

VADORA_MAT_FIELDS(Sensors) void fields(V& v, T& a) {
  v("heading_deg", a.heading_deg);
  v("pitch_deg", a.pitch_deg);
  v("roll_deg", a.roll_deg);
  v("temperature_deg_c", a.temperature_deg_c);
  v("salinity_ppt", a.salinity_ppt);
  v("speed_of_sound_mps", a.speed_of_sound_mps);
}

// Written out instead of using the macro because one list serves two instantiations. The members
// have the same names in both, and the conversion of each nested value then picks the list for
// HeadingData or SensorData by its type.
template <class V, class T>
requires std::same_as<std::remove_const_t<T>, SensorStructure<HeadingData>> ||
    std::same_as<std::remove_const_t<T>, SensorStructure<SensorData>>
void fields(V& v, T& a) {
  // Carries no ref_name mark, unlike the selected fields of BoatStructure and DepthStructure, so
  // it takes the plain conversion of its type.
  v("selected", a.selected);
  v("internal", a.internal);
  v("external", a.external);
  v("user", a.user);
}

VADORA_MAT_FIELDS(SensorData) void fields(V& v, T& a) {
  v("data", d1(a.data));
  v("data_orig", d1(a.data_orig));
  v("source", a.source);
}

VADORA_MAT_FIELDS(HeadingData) void fields(V& v, T& a) {
  v("data", d1(a.data));
  // Spelled original_data where SensorData has data_orig. Each string is its own key, so bringing
  // the two into line would change the field that is looked up.
  v("original_data", d1(a.original_data));
  v("source", a.source);
  v("mag_var_deg", a.mag_var_deg);
  v("mag_var_orig_deg", a.mag_var_orig_deg);
  v("align_correction_deg", a.align_correction_deg);
  v("align_correction_orig_deg", a.align_correction_orig_deg);
  v("mag_error", a.mag_error);
  v("pitch_limit", a.pitch_limit);
  v("roll_limit", a.roll_limit);
}

// The arrays fall into three groups: beam_last for 3-D arrays, d2 for matrices and d1 for series.
// A new array needs the mark of its group, because an ArrayD without a mark is converted as a
// series.
VADORA_MAT_FIELDS(WaterData) void fields(V& v, T& a) {
  v("raw_vel_mps", beam_last(a.raw_vel_mps));
  // The key lacks the unit that the member name carries, and BoatData uses frequency_khz as its
  // key. The renaming table sees only the string, so the two keys are not interchangeable.
  v("frequency", d1(a.frequency_khz));
  v("orig_coord_sys", a.orig_coord_sys);
  v("orig_nav_ref", a.orig_nav_ref);
  v("corr", beam_last(a.corr));
  v("rssi", beam_last(a.rssi));
  v("rssi_units", a.rssi_units);
  v("water_mode", a.water_mode);
  v("blanking_distance_m", a.blanking_distance_m);
  v("cells_above_sl", d2(a.cells_above_sl));
  v("cells_above_sl_bt", d2(a.cells_above_sl_bt));
  v("sl_lag_effect_m", d1(a.sl_lag_effect_m));
  v("u_earth_no_ref_mps", d2(a.u_earth_no_ref_mps));
  v("v_earth_no_ref_mps", d2(a.v_earth_no_ref_mps));
  v("u_mps", d2(a.u_mps));
  v("v_mps", d2(a.v_mps));
  v("u_processed_mps", d2(a.u_processed_mps));
  v("v_processed_mps", d2(a.v_processed_mps));
  v("w_mps", d2(a.w_mps));
  v("d_mps", d2(a.d_mps));
  v("invalid_index", a.invalid_index);
  v("num_invalid", a.num_invalid);
  v("valid_data", beam_last(a.valid_data));
  v("beam_filter", a.beam_filter);
  v("d_filter", a.d_filter);
  v("d_filter_thresholds", a.d_filter_thresholds);
  v("w_filter", a.w_filter);
  v("w_filter_thresholds", a.w_filter_thresholds);
  v("excluded_dist_m", a.excluded_dist_m);
  v("orig_excluded_dist_m", a.orig_excluded_dist_m);
  v("smooth_filter", a.smooth_filter);
  v("smooth_speed", d1(a.smooth_speed));
  v("smooth_upper_limit", d1(a.smooth_upper_limit));
  v("smooth_lower_limit", d1(a.smooth_lower_limit));
  v("snr_filter", a.snr_filter);
  v("snr_rng", d1(a.snr_rng));
  v("wt_depth_filter", a.wt_depth_filter);
  v("interpolate_ens", a.interpolate_ens);
  v("interpolate_cells", a.interpolate_cells);
  v("coord_sys", a.coord_sys);
  v("nav_ref", a.nav_ref);
  v("sl_cutoff_percent", a.sl_cutoff_percent);
  v("sl_cutoff_number", a.sl_cutoff_number);
  v("sl_cutoff_type", a.sl_cutoff_type);
  v("sl_cutoff_m", d1(a.sl_cutoff_m));
  v("ping_type", d2(a.ping_type));
  v("d_meas_thresholds", a.d_meas_thresholds);
  v("w_meas_thresholds", a.w_meas_thresholds);
  v("use_measurement_thresholds", a.use_measurement_thresholds);
}

VADORA_MAT_FIELDS(BoatStructure) void fields(V& v, T& a) {
  v("selected", ref_name(a.selected));
  v("bt_vel", a.bt_vel);
  v("gga_vel", a.gga_vel);
  v("vtg_vel", a.vtg_vel);
  v("composite", a.composite);
}

// The raw velocities, corr and rssi are matrices here, where WaterData has 3-D arrays marked
// beam_last, and the velocity components are series rather than matrices. Marks copied from one
// list to the other would give the wrong shape.
VADORA_MAT_FIELDS(BoatData) void fields(V& v, T& a) {
  v("raw_vel_mps", d2(a.raw_vel_mps));
  v("frequency_khz", d1(a.frequency_khz));
  v("orig_coord_sys", a.orig_coord_sys);
  v("nav_ref", a.nav_ref);
  v("corr", d2(a.corr));
  v("rssi", d2(a.rssi));
  v("coord_sys", a.coord_sys);
  v("u_mps", d1(a.u_mps));
  v("v_mps", d1(a.v_mps));
  v("w_mps", d1(a.w_mps));
  v("d_mps", d1(a.d_mps));
  v("num_invalid", a.num_invalid);
  v("bottom_mode", a.bottom_mode);
  v("u_processed_mps", d1(a.u_processed_mps));
  v("v_processed_mps", d1(a.v_processed_mps));
  v("processed_source", a.processed_source);
  v("d_filter", a.d_filter);
  v("d_filter_thresholds", a.d_filter_thresholds);
  v("w_filter", a.w_filter);
  v("w_filter_thresholds", a.w_filter_thresholds);
  v("gps_diff_qual_filter", a.gps_diff_qual_filter);
  v("gps_altitude_filter", a.gps_altitude_filter);
  v("gps_altitude_filter_change", a.gps_altitude_filter_change);
  v("gps_HDOP_filter", a.gps_HDOP_filter);
  v("gps_HDOP_filter_max", a.gps_HDOP_filter_max);
  v("gps_HDOP_filter_change", a.gps_HDOP_filter_change);
  v("smooth_filter", a.smooth_filter);
  v("smooth_speed", d1(a.smooth_speed));
  v("smooth_upper_limit", d1(a.smooth_upper_limit));
  v("smooth_lower_limit", d1(a.smooth_lower_limit));
  v("interpolate", a.interpolate);
  v("beam_filter", a.beam_filter);
  v("valid_data", d2(a.valid_data));
  v("d_meas_thresholds", a.d_meas_thresholds);
  v("w_meas_thresholds", a.w_meas_thresholds);
  v("use_measurement_thresholds", a.use_measurement_thresholds);
}

// The marks follow the prefix for two groups: raw_ arrays are matrices and ext_ arrays are series.
// The per-ensemble results at the end are mixed: utm_ens_m and the two velocity arrays are
// matrices, the other kept ones are series.
VADORA_MAT_FIELDS(GPSData) void fields(V& v, T& a) {
  v("raw_gga_lat_deg", d2(a.raw_gga_lat_deg));
  v("raw_gga_lon_deg", d2(a.raw_gga_lon_deg));
  v("raw_gga_altitude_m", d2(a.raw_gga_altitude_m));
  v("raw_gga_differential", d2(a.raw_gga_differential));
  v("raw_gga_hdop", d2(a.raw_gga_hdop));
  v("raw_gga_utc", d2(a.raw_gga_utc));
  v("raw_gga_serial_time", d2(a.raw_gga_serial_time));
  v("raw_gga_num_sats", d2(a.raw_gga_num_sats));
  v("raw_vtg_course_deg", d2(a.raw_vtg_course_deg));
  v("raw_vtg_speed_mps", d2(a.raw_vtg_speed_mps));
  v("raw_vtg_delta_time", d2(a.raw_vtg_delta_time));
  v("raw_vtg_mode_indicator", d2(a.raw_vtg_mode_indicator));
  v("raw_gga_delta_time", d2(a.raw_gga_delta_time));
  v("ext_gga_lat_deg", d1(a.ext_gga_lat_deg));
  v("ext_gga_lon_deg", d1(a.ext_gga_lon_deg));
  v("ext_gga_altitude_m", d1(a.ext_gga_altitude_m));
  v("ext_gga_differential", d1(a.ext_gga_differential));
  v("ext_gga_hdop", d1(a.ext_gga_hdop));
  v("ext_gga_utc", d1(a.ext_gga_utc));
  v("ext_gga_serial_time", d1(a.ext_gga_serial_time));
  v("ext_gga_num_sats", d1(a.ext_gga_num_sats));
  v("ext_vtg_course_deg", d1(a.ext_vtg_course_deg));
  v("ext_vtg_speed_mps", d1(a.ext_vtg_speed_mps));
  v("gga_position_method", a.gga_position_method);
  v("gga_velocity_method", a.gga_velocity_method);
  v("vtg_velocity_method", a.vtg_velocity_method);
  v("gga_lat_ens_deg", d1(a.gga_lat_ens_deg));
  v("gga_lon_ens_deg", d1(a.gga_lon_ens_deg));
  v("utm_ens_m", d2(a.utm_ens_m));
  v("gga_velocity_ens_mps", d2(a.gga_velocity_ens_mps));
  v("gga_serial_time_ens", d1(a.gga_serial_time_ens));
  v("vtg_velocity_ens_mps", d2(a.vtg_velocity_ens_mps));
  // Keeps the name and its place in the written structure, so a reader that expects the field
  // finds it empty. A value found under this name when reading is dropped.
  v("per_good_ens", Unused{});
  v("hdop_ens", d1(a.hdop_ens));
  v("num_sats_ens", d1(a.num_sats_ens));
  v("altitude_ens_m", d1(a.altitude_ens_m));
  v("diff_qual_ens", d1(a.diff_qual_ens));
}

VADORA_MAT_FIELDS(DepthStructure) void fields(V& v, T& a) {
  v("selected", ref_name(a.selected));
  v("bt_depths", a.bt_depths);
  v("vb_depths", a.vb_depths);
  v("ds_depths", a.ds_depths);
  v("composite", a.composite);
}

VADORA_MAT_FIELDS(DepthData) void fields(V& v, T& a) {
  v("depth_orig_m", d2(a.depth_orig_m));
  v("depth_beams_m", d2(a.depth_beams_m));
  v("depth_processed_m", d1(a.depth_processed_m));
  v("depth_freq_kHz", d1(a.depth_freq_kHz));
  v("depth_invalid_index", Unused{});
  v("depth_source", a.depth_source);
  v("depth_source_ens", a.depth_source_ens);
  v("draft_orig_m", a.draft_orig_m);
  v("draft_use_m", a.draft_use_m);
  v("depth_cell_depth_orig_m", d2(a.depth_cell_depth_orig_m));
  v("depth_cell_depth_m", d2(a.depth_cell_depth_m));
  v("depth_cell_size_orig_m", d2(a.depth_cell_size_orig_m));
  v("depth_cell_size_m", d2(a.depth_cell_size_m));
  // The smoothed depth and its limits are matrices here, while smooth_speed and the limits of the
  // same names in WaterData and BoatData are series.
  v("smooth_depth", d2(a.smooth_depth));
  v("smooth_upper_limit", d2(a.smooth_upper_limit));
  v("smooth_lower_limit", d2(a.smooth_lower_limit));
  v("avg_method", a.avg_method);
  v("filter_type", a.filter_type);
  v("interp_type", a.interp_type);
  v("valid_data_method", a.valid_data_method);
  // A series in this class, a matrix in BoatData, a 3-D array in WaterData and a list of indices
  // in NormData. The mark has to follow the class, not the field name.
  v("valid_data", d1(a.valid_data));
  v("valid_beams", d2(a.valid_beams));
}

// Members that are listed classes themselves become nested structures inside the one for the
// transect. On reading, a nested structure that is absent from the file leaves that member as it
// was, without an error.
VADORA_MAT_FIELDS(TransectData) void fields(V& v, T& a) {
  v("adcp", a.adcp);
  v("file_name", a.file_name);
  v("w_vel", a.w_vel);
  v("boat_vel", a.boat_vel);
  v("gps", a.gps);
  v("sensors", a.sensors);
  v("depths", a.depths);
  v("edges", a.edges);
  v("extrap", a.extrap);
  v("start_edge", a.start_edge);
  v("orig_start_edge", a.orig_start_edge);
  v("date_time", a.date_time);
  v("checked", a.checked);
  // The shift lets readers that count from 1 use the list directly. Without the mark, a first
  // ensemble at index 0 would be saved as 0, which is no valid MATLAB index.
  v("in_transect_idx", one_based(a.in_transect_idx));
}

VADORA_MAT_FIELDS(QComp) void fields(V& v, T& a) {
  v("top", a.top);
  v("middle", a.middle);
  v("bottom", a.bottom);
  v("top_ens", d1(a.top_ens));
  v("middle_cells", d2(a.middle_cells));
  v("middle_ens", d1(a.middle_ens));
  v("bottom_ens", d1(a.bottom_ens));
  v("left", a.left);
  // left_idx and right_idx are not marked one_based and go through the plain conversion of their
  // type. Adding the mark would shift them by one against files already saved.
  v("left_idx", a.left_idx);
  v("right", a.right);
  v("right_idx", a.right_idx);
  v("total_uncorrected", a.total_uncorrected);
  v("total", a.total);
  v("correction_factor", a.correction_factor);
  v("int_cells", a.int_cells);
  v("int_ens", a.int_ens);
}

VADORA_MAT_FIELDS(NormData) void fields(V& v, T& a) {
  v("file_name", a.file_name);
  v("cell_depth_normalized", d2(a.cell_depth_normalized));
  v("unit_normalized", d2(a.unit_normalized));
  v("unit_normalized_med", a.unit_normalized_med);
  v("unit_normalized_no", a.unit_normalized_no);
  v("unit_normalized_z", a.unit_normalized_z);
  v("unit_normalized_25", a.unit_normalized_25);
  v("unit_normalized_75", a.unit_normalized_75);
  v("data_type", a.data_type);
  v("data_extent", a.data_extent);
  // Holds indices rather than flags, so it is shifted by one like in_transect_idx of the transect.
  v("valid_data", one_based(a.valid_data));
  v("weights", d2(a.weights));
  v("use_weighted", a.use_weighted);
  v("sub_from_left", a.sub_from_left);
  v("use_q", a.use_q);
}

VADORA_MAT_FIELDS(SelectFit) void fields(V& v, T& a) {
  v("fit_method", a.fit_method);
  v("top_method", a.top_method);
  v("bot_method", a.bot_method);
  v("exponent", a.exponent);
  v("exp_method", a.exp_method);
  // These four lists are saved as n x 1. The mark is set field by field: residuals further down
  // does not have it and takes the plain conversion.
  v("u", column(a.u));
  v("u_auto", column(a.u_auto));
  v("z", column(a.z));
  v("z_auto", column(a.z_auto));
  v("residuals", a.residuals);
  v("coef", a.coef);
  v("bot_method_auto", a.bot_method_auto);
  v("top_method_auto", a.top_method_auto);
  v("exponent_auto", a.exponent_auto);
  v("top_fit_r2", a.top_fit_r2);
  v("top_max_diff", a.top_max_diff);
  v("bot_diff", a.bot_diff);
  v("bot_r2", a.bot_r2);
  v("fit_r2", a.fit_r2);
  v("ns_exponent", a.ns_exponent);
  v("pp_exponent", a.pp_exponent);
  v("top_r2", a.top_r2);
  v("rsqr", a.rsqr);
  v("exponent_95_ci", a.exponent_95_ci);
  v("data_type", a.data_type);
}

// No field here needs a wrapper, so each takes the conversion that fits its own type. The _opt_
// variants sit next to their plain counterparts, and that order is the order in the file.
VADORA_MAT_FIELDS(ExtrapQSensitivity) void fields(V& v, T& a) {
  v("q_pp_mean", a.q_pp_mean);
  v("q_pp_opt_mean", a.q_pp_opt_mean);
  v("q_cns_mean", a.q_cns_mean);
  v("q_cns_opt_mean", a.q_cns_opt_mean);
  v("q_3p_ns_mean", a.q_3p_ns_mean);
  v("q_3p_ns_opt_mean", a.q_3p_ns_opt_mean);
  v("q_pp_per_diff", a.q_pp_per_diff);
  v("q_pp_opt_per_diff", a.q_pp_opt_per_diff);
  v("q_cns_per_diff", a.q_cns_per_diff);
  v("q_cns_opt_per_diff", a.q_cns_opt_per_diff);
  v("q_3p_ns_per_diff", a.q_3p_ns_per_diff);
  v("q_3p_ns_opt_per_diff", a.q_3p_ns_opt_per_diff);
  v("pp_exp", a.pp_exp);
  v("ns_exp", a.ns_exp);
  v("man_top", a.man_top);
  v("man_bot", a.man_bot);
  v("man_exp", a.man_exp);
  v("q_man_mean", a.q_man_mean);
  v("q_man_per_diff", a.q_man_per_diff);
  v("q_pp_list", a.q_pp_list);
  v("q_pp_opt_list", a.q_pp_opt_list);
  v("q_cns_list", a.q_cns_list);
  v("q_cns_opt_list", a.q_cns_opt_list);
  v("q_3p_ns_list", a.q_3p_ns_list);
  v("q_3p_ns_opt_list", a.q_3p_ns_opt_list);
  v("q_top_pp_list", a.q_top_pp_list);
  v("q_top_pp_opt_list", a.q_top_pp_opt_list);
  v("q_top_cns_list", a.q_top_cns_list);
  v("q_top_cns_opt_list", a.q_top_cns_opt_list);
  v("q_top_3p_ns_list", a.q_top_3p_ns_list);
  v("q_top_3p_ns_opt_list", a.q_top_3p_ns_opt_list);
  v("q_bot_pp_list", a.q_bot_pp_list);
  v("q_bot_pp_opt_list", a.q_bot_pp_opt_list);
  v("q_bot_cns_list", a.q_bot_cns_list);
  v("q_bot_cns_opt_list", a.q_bot_cns_opt_list);
  v("q_bot_3p_ns_list", a.q_bot_3p_ns_list);
  v("q_bot_3p_ns_opt_list", a.q_bot_3p_ns_opt_list);
}

// Where a member is a list of a listed class, it is saved as a structure array. An empty list is
// saved as the number NaN, which is not a structure and so reads back as an empty list. Reading a
// list with more than kMaxRecords records throws before any record is read.
VADORA_MAT_FIELDS(ComputeExtrap) void fields(V& v, T& a) {
  v("threshold", a.threshold);
  v("subsection", a.subsection);
  v("fit_method", a.fit_method);
  v("norm_data", a.norm_data);
  v("sel_fit", a.sel_fit);
  v("q_sensitivity", a.q_sensitivity);
  v("messages", a.messages);
  v("use_weighted", a.use_weighted);
  v("use_q", a.use_q);
  v("sub_from_left", a.sub_from_left);
}

// The bt_ and gps_ groups at the end repeat five of the general results, from percent_mb to
// flow_spd_mps. All three sets are saved as they are, so reading does not work out the general
// values from the other two.
VADORA_MAT_FIELDS(MovingBedTests) void fields(V& v, T& a) {
  v("type", a.type);
  v("transect", a.transect);
  v("duration_sec", a.duration_sec);
  v("percent_invalid_bt", a.percent_invalid_bt);
  v("compass_diff_deg", a.compass_diff_deg);
  v("flow_dir", a.flow_dir);
  v("mb_dir", a.mb_dir);
  v("dist_us_m", a.dist_us_m);
  v("flow_spd_mps", a.flow_spd_mps);
  v("mb_spd_mps", a.mb_spd_mps);
  v("percent_mb", a.percent_mb);
  v("moving_bed", a.moving_bed);
  v("user_valid", a.user_valid);
  v("test_quality", a.test_quality);
  v("use_2_correct", a.use_2_correct);
  v("selected", a.selected);
  v("messages", a.messages);
  v("near_bed_speed_mps", a.near_bed_speed_mps);
  v("stationary_us_track", a.stationary_us_track);
  v("stationary_cs_track", a.stationary_cs_track);
  v("stationary_mb_vel", a.stationary_mb_vel);
  // Not marked with ref_name, unlike the selected reference of the boat data, so its text takes
  // the plain string form.
  v("ref", a.ref);
  v("bt_percent_mb", a.bt_percent_mb);
  v("bt_dist_us_m", a.bt_dist_us_m);
  v("bt_mb_dir", a.bt_mb_dir);
  v("bt_mb_spd_mps", a.bt_mb_spd_mps);
  v("bt_flow_spd_mps", a.bt_flow_spd_mps);
  v("gps_percent_mb", a.gps_percent_mb);
  v("gps_dist_us_m", a.gps_dist_us_m);
  v("gps_mb_dir", a.gps_mb_dir);
  v("gps_mb_spd_mps", a.gps_mb_spd_mps);
  v("gps_flow_spd_mps", a.gps_flow_spd_mps);
}

// Apart from cov, each value has a _user counterpart. The whole first set comes before the whole
// second set, so a new pair goes in at two places to keep that order.
VADORA_MAT_FIELDS(Uncertainty) void fields(V& v, T& a) {
  v("cov", a.cov);
  v("cov_95", a.cov_95);
  v("invalid_95", a.invalid_95);
  v("edges_95", a.edges_95);
  v("extrapolation_95", a.extrapolation_95);
  v("moving_bed_95", a.moving_bed_95);
  v("systematic", a.systematic);
  v("total_95", a.total_95);
  v("cov_95_user", a.cov_95_user);
  v("invalid_95_user", a.invalid_95_user);
  v("edges_95_user", a.edges_95_user);
  v("extrapolation_95_user", a.extrapolation_95_user);
  v("moving_bed_95_user", a.moving_bed_95_user);
  v("systematic_user", a.systematic_user);
  v("total_95_user", a.total_95_user);
}

// Quality results. Every category is a table of its messages and status plus its own flags.
template <class V, class T>
requires std::derived_from<std::remove_const_t<T>, QACategory>
void category_fields(V& v, T& a) {
  // T is deduced as the derived class, and these members are reached through its base. Callers put
  // this call first, so messages and status lead the saved structure ahead of the flags of the
  // category.
  v("messages", a.messages);
  v("status", a.status);
}
// Adds the interpolation results after the common fields. The constraint admits InterpolationQA
// itself as well as classes derived from it, so QAData::Depths can reuse the list and then append
// its own field.
template <class V, class T>
requires std::derived_from<std::remove_const_t<T>, InterpolationQA>
void interpolation_fields(V& v, T& a) {
  category_fields(v, a);
  v("q_total", d2(a.q_total));
  v("q_max_run", d2(a.q_max_run));
  v("q_total_caution", d2(a.q_total_caution));
  v("q_total_warning", d2(a.q_total_warning));
  v("q_max_run_caution", d2(a.q_max_run_caution));
  v("q_max_run_warning", d2(a.q_max_run_warning));
  v("all_invalid", a.all_invalid);
}

// For a category with no flags of its own. The helper accepts derived classes, but this overload
// takes only the exact type, so a derived category cannot end up here and lose its flags.
VADORA_MAT_FIELDS(QACategory) void fields(V& v, T& a) { category_fields(v, a); }
VADORA_MAT_FIELDS(InterpolationQA) void fields(V& v, T& a) { interpolation_fields(v, a); }
VADORA_MAT_FIELDS(QAData::Transects) void fields(V& v, T& a) {
  category_fields(v, a);
  v("duration", a.duration);
  v("number", a.number);
  v("recip", a.recip);
  v("sign", a.sign);
  v("uncertainty", a.uncertainty);
}
VADORA_MAT_FIELDS(QAData::Compass) void fields(V& v, T& a) {
  category_fields(v, a);
  v("status1", a.status1);
  v("status2", a.status2);
  v("magvar", a.magvar);
  v("align", a.align);
  // The index lists from here on carry no one_based mark and are saved through the plain
  // conversion of their type, as are those of QAData::Edges. Only in_transect_idx and the
  // valid_data of NormData are shifted by one.
  v("magvar_idx", a.magvar_idx);
  v("mag_error_idx", a.mag_error_idx);
  v("pitch_mean_warning_idx", a.pitch_mean_warning_idx);
  v("pitch_mean_caution_idx", a.pitch_mean_caution_idx);
  v("pitch_std_caution_idx", a.pitch_std_caution_idx);
  v("roll_mean_warning_idx", a.roll_mean_warning_idx);
  v("roll_mean_caution_idx", a.roll_mean_caution_idx);
  v("roll_std_caution_idx", a.roll_std_caution_idx);
}
VADORA_MAT_FIELDS(QAData::MovingBed) void fields(V& v, T& a) {
  category_fields(v, a);
  v("code", a.code);
}
VADORA_MAT_FIELDS(QAData::User) void fields(V& v, T& a) {
  category_fields(v, a);
  v("sta_name", a.sta_name);
  v("sta_number", a.sta_number);
}
// Calls interpolation_fields alone, because that already includes the common fields. Calling
// category_fields as well would append messages and status to the written structure a second time.
VADORA_MAT_FIELDS(QAData::Depths) void fields(V& v, T& a) {
  interpolation_fields(v, a);
  v("draft", a.draft);
}
// The quality result for the edges, a different type from the Edges class listed earlier. The
// exact type match keeps the two overloads apart although the short names are equal.
VADORA_MAT_FIELDS(QAData::Edges) void fields(V& v, T& a) {
  category_fields(v, a);
  v("left_q", a.left_q);
  v("right_q", a.right_q);
  v("left_sign", a.left_sign);
  v("right_sign", a.right_sign);
  v("left_zero", a.left_zero);
  v("right_zero", a.right_zero);
  v("left_type", a.left_type);
  v("right_type", a.right_type);
  v("left_q_idx", a.left_q_idx);
  v("right_q_idx", a.right_q_idx);
  v("left_zero_idx", a.left_zero_idx);
  v("right_zero_idx", a.right_zero_idx);
  v("left_dist_moved_idx", a.left_dist_moved_idx);
  v("right_dist_moved_idx", a.right_dist_moved_idx);
  v("invalid_transect_left_idx", a.invalid_transect_left_idx);
  v("invalid_transect_right_idx", a.invalid_transect_right_idx);
}

VADORA_MAT_FIELDS(QAData) void fields(V& v, T& a) {
  // The four thresholds are doubles in memory but are marked whole for readers that expect an
  // integer: 25.0 is saved as 25, and a threshold with a fraction keeps it.
  v("q_run_threshold_caution", whole(a.q_run_threshold_caution));
  v("q_run_threshold_warning", whole(a.q_run_threshold_warning));
  v("q_total_threshold_caution", whole(a.q_total_threshold_caution));
  v("q_total_threshold_warning", whole(a.q_total_threshold_warning));
  v("transects", a.transects);
  v("system_tst", a.system_tst);
  v("compass", a.compass);
  v("temperature", a.temperature);
  v("movingbed", a.movingbed);
  v("user", a.user);
  v("depths", a.depths);
  v("boat", a.boat);
  v("bt_vel", a.bt_vel);
  v("gga_vel", a.gga_vel);
  v("vtg_vel", a.vtg_vel);
  v("w_vel", a.w_vel);
  v("extrapolation", a.extrapolation);
  v("edges", a.edges);
  v("settings_dict", a.settings_dict);
}

// System-test and compass records: the text, its time stamp and what was read from it.
VADORA_MAT_FIELDS(PreMeasurement::Pt3Table) void fields(V& v, T& a) {
  v("corrTable", a.corr_table);
  v("sdc", a.sdc);
  v("cdc", a.cdc);
  v("noiseFloor", a.noise_floor);
}
// The keys are short forms of the member names, so the pairing in these four lines is what ties a
// saved table to its condition. Swapping two members would still compile and read, but with the
// tables exchanged.
VADORA_MAT_FIELDS(PreMeasurement::Pt3Conditions) void fields(V& v, T& a) {
  v("hw", a.high_wide);
  v("hn", a.high_narrow);
  v("lw", a.low_wide);
  v("ln", a.low_narrow);
}
// Two sets of conditions, each leading to Pt3Conditions and from there to Pt3Table if the members
// have those types, so the saved form is three structures deep.
VADORA_MAT_FIELDS(PreMeasurement::Pt3) void fields(V& v, T& a) {
  v("hardLimit", a.hard_limit);
  v("linear", a.linear);
}

// The Oursin model: settings as tables, lists, and the result tables as bare matrices (their
// column order is part of the file's layout).
VADORA_MAT_FIELDS(Oursin) void fields(V& v, T& a) {
  // The settings in use and the defaults are both saved, so a reloaded model keeps the defaults it
  // was saved with, provided the file has the field.
  v("user_advanced_settings", a.user_advanced_settings);
  v("default_advanced_settings", a.default_advanced_settings);
  v("user_specified_u", a.user_specified_u);
  v("bot_meth", a.bot_meth);
  v("exp_95ic_min", a.exp_95ic_min);
  v("exp_95ic_max", a.exp_95ic_max);
  v("pp_exp", a.pp_exp);
  v("ns_exp", a.ns_exp);
  v("exp_pp_min", a.exp_pp_min);
  v("exp_pp_max", a.exp_pp_max);
  v("exp_ns_min", a.exp_ns_min);
  v("exp_ns_max", a.exp_ns_max);
  v("d_right_error_min", a.d_right_error_min);
  v("d_left_error_min", a.d_left_error_min);
  v("d_right_error_max", a.d_right_error_max);
  v("d_left_error_max", a.d_left_error_max);
  v("draft_error_list", a.draft_error_list);
  v("u_syst_list", a.u_syst_list);
  v("u_compass_list", a.u_compass_list);
  v("u_meas_list", a.u_meas_list);
  v("u_ens_list", a.u_ens_list);
  v("u_movbed_list", a.u_movbed_list);
  v("u_invalid_water_list", a.u_invalid_water_list);
  v("u_invalid_boat_list", a.u_invalid_boat_list);
  v("u_invalid_depth_list", a.u_invalid_depth_list);
  v("u_top_list", a.u_top_list);
  v("u_bot_list", a.u_bot_list);
  v("u_left_list", a.u_left_list);
  v("u_right_list", a.u_right_list);
  // The user lists do not mirror the lists above: only some names contain mean, u_movbed_user_list
  // comes before u_meas_mean_user_list, and the invalid lists stand in another order. Both the
  // names and the order belong to the file's layout, so one block cannot be generated from the
  // other.
  v("u_syst_mean_user_list", a.u_syst_mean_user_list);
  v("u_compass_user_list", a.u_compass_user_list);
  v("u_movbed_user_list", a.u_movbed_user_list);
  v("u_meas_mean_user_list", a.u_meas_mean_user_list);
  v("u_ens_user_list", a.u_ens_user_list);
  v("u_top_mean_user_list", a.u_top_mean_user_list);
  v("u_bot_mean_user_list", a.u_bot_mean_user_list);
  v("u_left_mean_user_list", a.u_left_mean_user_list);
  v("u_right_mean_user_list", a.u_right_mean_user_list);
  v("u_invalid_boat_user_list", a.u_invalid_boat_user_list);
  v("u_invalid_depth_user_list", a.u_invalid_depth_user_list);
  v("u_invalid_water_user_list", a.u_invalid_water_user_list);
  v("cov_68", a.cov_68);
  v("nb_transects", a.nb_transects);
  v("checked_idx", a.checked_idx);
  // A result table is saved without its column names, and reading fills the columns the object
  // already names. Those names must therefore be set before the read and stay in the saved order;
  // a column inserted in the middle would put the values of older files under the wrong names.
  v("sim_original", a.sim_original);
  v("sim_extrap_pp_16", a.sim_extrap_pp_16);
  v("sim_extrap_pp_opt", a.sim_extrap_pp_opt);
  v("sim_extrap_pp_min", a.sim_extrap_pp_min);
  v("sim_extrap_pp_max", a.sim_extrap_pp_max);
  v("sim_extrap_cns_16", a.sim_extrap_cns_16);
  v("sim_extrap_cns_opt", a.sim_extrap_cns_opt);
  v("sim_extrap_cns_min", a.sim_extrap_cns_min);
  v("sim_extrap_cns_max", a.sim_extrap_cns_max);
  v("sim_extrap_3pns_16", a.sim_extrap_3pns_16);
  v("sim_extrap_3pns_opt", a.sim_extrap_3pns_opt);
  v("sim_edge_min", a.sim_edge_min);
  v("sim_edge_max", a.sim_edge_max);
  v("sim_draft_min", a.sim_draft_min);
  v("sim_draft_max", a.sim_draft_max);
  v("sim_cells_trdi", a.sim_cells_trdi);
  v("sim_cells_above", a.sim_cells_above);
  v("sim_cells_below", a.sim_cells_below);
  v("sim_cells_before", a.sim_cells_before);
  v("sim_cells_after", a.sim_cells_after);
  v("sim_shallow", a.sim_shallow);
  v("sim_depth_hold", a.sim_depth_hold);
  v("sim_depth_next", a.sim_depth_next);
  v("sim_boat_hold", a.sim_boat_hold);
  v("sim_boat_next", a.sim_boat_next);
  // The contribution tables stand apart from the totals they belong to, and this first one comes
  // ahead of u. Since reading goes by name the position matters only for the written file.
  v("u_contribution_meas", a.u_contribution_meas);
  v("u", a.u);
  v("u_measurement", a.u_measurement);
  v("u_contribution", a.u_contribution);
  v("u_contribution_measurement", a.u_contribution_measurement);
  v("u_user", a.u_user);
  v("u_measurement_user", a.u_measurement_user);
  v("u_contribution_user", a.u_contribution_user);
  v("u_contribution_measurement_user", a.u_contribution_measurement_user);
}

#undef VADORA_MAT_FIELDS

}  // namespace vadora::mat
