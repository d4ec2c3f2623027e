/*
 * Turns transects into named variables with units over ensembles and cells, and writes the checked
 * ones as groups of one NetCDF-4 file. transect_dataset builds the variables in memory,
 * measurement_attributes gathers the file-level description, and write_netcdf passes both through
 * put_group and put_attributes. Numeric arrays of the wrong length are replaced by NaN of the
 * expected length, because the NetCDF write calls take a bare pointer and rely on the declared
 * dimensions. The library is opened at run time by netcdf(), whose function table is loaded once
 * and shared; check() turns its error codes into FileError.
 */
#include "persistence/ensemble_dataset.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <netcdf.h>
#include <netcdf_mem.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Version.h"
#include "io/FileAccess.h"
#include "persistence/exports.h"
#include "settings/vocabulary.h"

namespace vadora {

// Linear search by name. The pointer refers into `variables`, so it is valid until that vector
// changes; an unknown name gives nullptr, which callers must test for.
const DataVariable* TransectDataset::find(const std::string& variable) const {
  for (const DataVariable& v : variables)
    if (v.name == variable) return &v;
  return nullptr;
}

// Sums the durations onto the start time. The first duration is not added, since the first
// ensemble defines the start, and a non-finite one is skipped because adding it would turn the
// later times into NaN. A start of 100 with durations {0.5, 1, NaN, 2} gives 100, 101, 101, 103.
std::vector<double> ensemble_times(const TransectData& t) {
  const ArrayD& dur = t.date_time.ens_duration_sec;
  std::vector<double> time(dur.size(), kNaN);
  double clock = t.date_time.start_serial_time;
  for (std::size_t e = 0; e < dur.size(); ++e) {
    if (e > 0 && std::isfinite(dur[e])) clock += dur[e];
    time[e] = clock;
  }
  return time;
}

namespace {

using Attrs = std::vector<DataAttribute>;

// A null `units` or `standard_name` leaves that attribute out instead of writing an empty one.
Attrs described(const char* units, const char* long_name, const char* standard_name = nullptr) {
  Attrs a;
  if (standard_name) a.push_back({"standard_name", std::string(standard_name)});
  a.push_back({"long_name", std::string(long_name)});
  if (units) a.push_back({"units", std::string(units)});
  return a;
}

// A per-ensemble or cell x ensemble array (column-major, cell fastest) as it lies in memory:
// dimension order (ensemble, cell) puts the cell last, so the bytes are the same.
DataVariable numbers(std::string name, std::vector<std::string> dims, const ArrayD& a,
                     std::size_t expected, Attrs attrs) {
  DataVariable v{std::move(name), std::move(dims), {}, {}, false, std::move(attrs)};
  // The element count is what gets compared, so `dims` must match the memory order. With 2 cells
  // and 3 ensembles, element 3 is cell 1 of ensemble 1, counting from 0.
  if (a.size() == expected) {
    v.values.assign(a.data(), a.data() + a.size());
  } else {
    // Absent or of another length (a damaged file): missing rather than shifted values.
    v.values.assign(expected, kNaN);
  }
  return v;
}

// 0/1 flags; the writer adds flag_values 0, 1 of the flag's own type.
DataVariable flags(std::string name, std::vector<std::string> dims, std::vector<std::int8_t> f,
                   const char* long_name, const char* meanings = "invalid valid") {
  // The data goes into the variable's `flags` member while `values` stays empty; the `true` below
  // makes put_group store bytes. The words in `meanings` are separated by spaces and follow the
  // order of the values, 0 first.
  Attrs a{{"long_name", std::string(long_name)}, {"flag_meanings", std::string(meanings)}};
  return DataVariable{std::move(name), std::move(dims), {}, std::move(f), true, std::move(a)};
}

// No dimensions makes this a scalar, which put_group writes without compression or a fill value.
DataVariable single(std::string name, double value, Attrs attrs) {
  return DataVariable{std::move(name), {}, {value}, {}, false, std::move(attrs)};
}

std::string setting_text(const std::string& v) { return v; }
std::string setting_text(int v) { return std::to_string(v); }
// Without this overload a bool would be promoted to int and appear as "1" or "0".
std::string setting_text(bool v) { return v ? "true" : "false"; }
// Infinities are also written as "NaN".
std::string setting_text(double v) { return std::isfinite(v) ? fmt::format("{}", v) : "NaN"; }
// A single threshold takes precedence over the limits by class. Otherwise the classes are joined
// as in "a: -0.1 to 0.3, b: -0.2 to 0.2", and with neither the text is "none".
std::string setting_text(const FilterThreshold& v) {
  if (v.value_mps) return setting_text(*v.value_mps);
  std::string out;
  for (const auto& [cls, lim] : v.by_class)
    out += fmt::format("{}{}: {} to {}", out.empty() ? "" : ", ", cls, setting_text(lim.lower_mps),
                       setting_text(lim.upper_mps));
  return out.empty() ? "none" : out;
}
// Must stay below the overloads above: for built-in and standard library types, the call inside
// finds just the functions declared before the template.
template <class T>
std::string setting_text(const std::optional<T>& v) {
  return v ? setting_text(*v) : "none";
}

// A selection other than GGA or VTG is reported as "BT". The results are string literals, so the
// pointer can be kept.
const char* reference_name(const std::string& selected) {
  return selected == boat_ref::kGGA ? "GGA" : selected == boat_ref::kVTG ? "VTG" : "BT";
}

}  // namespace

TransectDataset transect_dataset(const Measurement& meas, std::size_t index) {
  if (index >= meas.transects.size()) throw std::out_of_range("no such transect");
  const TransectData& t = meas.transects[index];
  // The number of durations sets the length of the ensemble dimension, and the per-ensemble arrays
  // below are measured against it.
  const std::size_t n_ens = t.date_time.ens_duration_sec.size();
  const std::size_t n_cells = t.w_vel.n_cells();
  // If the water velocities disagree on the number of ensembles, the cell dimension and `nc`
  // become 0, so the cell variables are still declared but hold no values.
  const bool cells_fit = t.w_vel.n_ensembles() == n_ens;
  TransectDataset ds;
  // Numbered from 1 by position in the measurement, so unchecked transects leave gaps: with the
  // first and third checked, the groups are transect_1 and transect_3.
  ds.name = fmt::format("transect_{}", index + 1);
  ds.dims = {{"ensemble", n_ens}, {"cell", cells_fit ? n_cells : 0}};
  const std::vector<std::string> E{"ensemble"}, EC{"ensemble", "cell"};
  const std::size_t nc = cells_fit ? n_ens * n_cells : 0;
  auto& vars = ds.variables;
  const char* ref = reference_name(t.boat_vel.selected);

  // Coordinates.
  {
    DataVariable ens{"ensemble", E,     {},
                     {},         false, described(nullptr, "ensemble number in the file")};
    for (std::size_t e = 0; e < n_ens; ++e) ens.values.push_back(static_cast<double>(e + 1));
    // The numbers are held as doubles in `values`; this makes put_group convert them and store
    // NC_INT.
    ens.is_integer = true;
    vars.push_back(std::move(ens));
    Attrs time_attrs =
        described("seconds since 1970-01-01 00:00:00", "time of the ensemble", "time");
    time_attrs.push_back({"calendar", std::string("standard")});
    time_attrs.push_back(
        {"comment", std::string("by the instrument's clock, which need not be UTC")});
    vars.push_back({"time", E, ensemble_times(t), {}, false, std::move(time_attrs)});
  }
  // Indices beyond the number of ensembles are ignored instead of writing past the end.
  std::vector<std::int8_t> in_transect(n_ens, 0);
  for (std::size_t e : t.in_transect_idx)
    if (e < n_ens) in_transect[e] = 1;
  vars.push_back(flags("in_transect", E, in_transect,
                       "ensemble between the start and end of the transect (not an edge ensemble)",
                       "edge_or_outside in_transect"));

  // Water velocities, referenced to the navigation reference.
  const std::string water_ref = fmt::format("relative to the bed, by the {} boat velocity", ref);
  // The horizontal components share this helper because they depend on the boat velocity used,
  // which the added comment names. The vertical and error velocities below go without that
  // comment.
  auto water = [&](const char* name, const ArrayD& a, const char* long_name, const char* std_name) {
    Attrs attrs = described("m s-1", long_name, std_name);
    attrs.push_back({"comment", water_ref});
    vars.push_back(numbers(name, EC, a, nc, std::move(attrs)));
  };
  water("water_velocity_east", t.w_vel.u_processed_mps,
        "eastward water velocity (filtered and interpolated)", "eastward_sea_water_velocity");
  water("water_velocity_north", t.w_vel.v_processed_mps,
        "northward water velocity (filtered and interpolated)", "northward_sea_water_velocity");
  vars.push_back(numbers("water_velocity_up", EC, t.w_vel.w_mps, nc,
                         described("m s-1", "upward water velocity", "upward_sea_water_velocity")));
  vars.push_back(numbers("water_velocity_error", EC, t.w_vel.d_mps, nc,
                         described("m s-1", "error velocity of the water track")));
  {
    // With mismatched sizes `valid` is empty, so `cells_fit` in the loop condition keeps the
    // assignment from running. The index follows the cell-fastest order of numbers(): with 20
    // cells, cell 3 of ensemble 2 is element 43.
    std::vector<std::int8_t> valid(nc, 0);
    for (std::size_t e = 0; e < n_ens && cells_fit; ++e)
      for (std::size_t c = 0; c < n_cells; ++c)
        valid[e * n_cells + c] = t.w_vel.valid_data(water_layer::composite, c, e) ? 1 : 0;
    vars.push_back(flags("water_valid", EC, std::move(valid),
                         "cell kept by every water-track filter (else interpolated or missing)"));
  }

  // Depths.
  const DepthData* depth = t.depths.selected_data();
  // An empty array standing in for absent data: its size differs from a non-zero expected count,
  // so numbers() fills the variable with NaN and the variable still exists.
  static const ArrayD kNone;
  vars.push_back(numbers("cell_depth", EC, depth ? depth->depth_cell_depth_m : kNone, nc, [] {
    Attrs a = described("m", "depth of the cell centre below the water surface", "depth");
    a.push_back({"positive", std::string("down")});
    return a;
  }()));
  vars.push_back(numbers("cell_size", EC, depth ? depth->depth_cell_size_m : kNone, nc,
                         described("m", "vertical size of the cell")));
  {
    Attrs a = described("m", "water depth (processed)", "sea_floor_depth_below_sea_surface");
    if (depth) a.push_back({"source", std::string(t.depths.selected)});
    vars.push_back(
        numbers("depth", E, depth ? depth->depth_processed_m : kNone, n_ens, std::move(a)));
  }

  // Boat velocities.
  const BoatData* boat = t.boat_vel.selected_data();
  Attrs boat_e = described("m s-1", "eastward boat velocity of the navigation reference");
  Attrs boat_n = described("m s-1", "northward boat velocity of the navigation reference");
  boat_e.push_back({"reference", std::string(ref)});
  boat_n.push_back({"reference", std::string(ref)});
  vars.push_back(numbers("boat_velocity_east", E, boat ? boat->u_processed_mps : kNone, n_ens,
                         std::move(boat_e)));
  vars.push_back(numbers("boat_velocity_north", E, boat ? boat->v_processed_mps : kNone, n_ens,
                         std::move(boat_n)));
  // Bottom track is exported beside the navigation reference, whichever reference is selected;
  // null when the transect has none.
  const BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  vars.push_back(numbers("bt_velocity_east", E, bt ? bt->u_processed_mps : kNone, n_ens,
                         described("m s-1", "eastward boat velocity by bottom track (processed)")));
  vars.push_back(
      numbers("bt_velocity_north", E, bt ? bt->v_processed_mps : kNone, n_ens,
              described("m s-1", "northward boat velocity by bottom track (processed)")));

  // Positions: only where the file has GGA positions, never zeros in their place.
  if (t.gps && t.gps->gga_lat_ens_deg.size() == n_ens && t.gps->gga_lon_ens_deg.size() == n_ens) {
    // The sizes have just been checked, so numbers() copies the positions. A transect without them
    // lacks these variables entirely, and a reader has to allow for that.
    vars.push_back(numbers("latitude", E, t.gps->gga_lat_ens_deg, n_ens,
                           described("degrees_north", "latitude (GGA)", "latitude")));
    vars.push_back(numbers("longitude", E, t.gps->gga_lon_ens_deg, n_ens,
                           described("degrees_east", "longitude (GGA)", "longitude")));
    if (t.gps->gga_serial_time_ens.size() == n_ens)
      vars.push_back(numbers("gga_utc_time_of_day", E, t.gps->gga_serial_time_ens, n_ens,
                             described("s", "UTC time of day of the GGA position")));
  }

  // Track and discharge, for the in-transect ensembles.
  const BoatStructure::Track track =
      t.boat_vel.compute_boat_track(t.date_time.ens_duration_sec, t.in_transect_idx);
  // Null when no discharge was computed for this transect; the discharge variables and totals
  // below then become NaN.
  const QComp* q = index < meas.discharge.size() ? &meas.discharge[index] : nullptr;
  // Scatters values counted along in_transect_idx back to their ensembles. With 5 ensembles and
  // indices {1, 2, 3}, the values {a, b, c} become {NaN, a, b, c, NaN}. Surplus values or indices
  // are dropped.
  auto spread = [&](const std::vector<double>& per_in_transect) {
    std::vector<double> out(n_ens, kNaN);
    for (std::size_t k = 0; k < t.in_transect_idx.size() && k < per_in_transect.size(); ++k)
      if (t.in_transect_idx[k] < n_ens) out[t.in_transect_idx[k]] = per_in_transect[k];
    return out;
  };
  auto spread_array = [&](const ArrayD& a) {
    return spread(std::vector<double>(a.data(), a.data() + a.size()));
  };
  const std::string track_comment =
      fmt::format("from the first in-transect ensemble, by the {} boat velocity", ref);
  // The first entry spells out its tuple type, which gives the list its element type; the plain
  // braces that follow depend on it. The pointers refer to `track`, which outlives the loop.
  for (const auto& [name, values, long_name] :
       {std::tuple<const char*, const std::vector<double>*, const char*>{
            "track_x", &track.track_x_m, "eastward track distance"},
        {"track_y", &track.track_y_m, "northward track distance"},
        {"distance_made_good", &track.dmg_m, "distance made good"}}) {
    Attrs a = described("m", long_name);
    a.push_back({"comment", track_comment});
    vars.push_back({name, E, spread(*values), {}, false, std::move(a)});
  }
  const char* q_comment = "before the moving-bed correction (see correction_factor)";
  // Null pointers stand for a missing discharge and produce a column of NaN below.
  for (const auto& [name, values, long_name] :
       {std::tuple<const char*, const ArrayD*, const char*>{
            "q_top", q ? &q->top_ens : nullptr, "top (extrapolated) discharge of the ensemble"},
        {"q_middle", q ? &q->middle_ens : nullptr, "middle (measured) discharge of the ensemble"},
        {"q_bottom", q ? &q->bottom_ens : nullptr,
         "bottom (extrapolated) discharge of the ensemble"}}) {
    Attrs a = described("m3 s-1", long_name);
    a.push_back({"comment", std::string(q_comment)});
    vars.push_back({name,
                    E,
                    values ? spread_array(*values) : std::vector<double>(n_ens, kNaN),
                    {},
                    false,
                    std::move(a)});
  }
  {
    std::vector<std::int8_t> v_bt(n_ens, 0), v_depth(n_ens, 0);
    for (std::size_t e = 0; e < n_ens; ++e) {
      // The tests run left to right, so a null pointer or an array shorter than the ensemble count
      // ends the expression as 0 before an element is read.
      v_bt[e] = bt && e < bt->u_processed_mps.size() && std::isfinite(bt->u_processed_mps[e]);
      v_depth[e] = depth && e < depth->depth_processed_m.size() &&
                   std::isfinite(depth->depth_processed_m[e]);
    }
    vars.push_back(
        flags("bt_valid", E, std::move(v_bt), "bottom-track velocity valid after filtering"));
    vars.push_back(flags("depth_valid", E, std::move(v_depth), "processed depth available"));
  }

  // The transect's totals.
  const double nan = kNaN;
  Attrs total =
      described("m3 s-1", "discharge of the transect", "water_volume_transport_in_river_channel");
  total.push_back({"comment", std::string("moving-bed correction applied")});
  // The scalars are added even without a discharge, as NaN, so their names can be relied on in
  // each group.
  vars.push_back(single("q_total", q ? q->total : nan, std::move(total)));
  vars.push_back(
      single("q_total_uncorrected", q ? q->total_uncorrected : nan,
             described("m3 s-1", "discharge of the transect before the moving-bed correction")));
  for (const auto& [name, value, long_name] :
       {std::tuple<const char*, double, const char*>{"q_top_total", q ? q->top : nan,
                                                     "top discharge of the transect"},
        {"q_middle_total", q ? q->middle : nan, "middle discharge of the transect"},
        {"q_bottom_total", q ? q->bottom : nan, "bottom discharge of the transect"},
        {"q_left", q ? q->left : nan, "left-edge discharge"},
        {"q_right", q ? q->right : nan, "right-edge discharge"}})
    vars.push_back(single(name, value, described("m3 s-1", long_name)));
  vars.push_back(single("left_distance", t.edges.left.distance_m,
                        described("m", "distance from the left edge to the bank")));
  vars.push_back(single("right_distance", t.edges.right.distance_m,
                        described("m", "distance from the right edge to the bank")));
  vars.push_back(single("correction_factor", q ? q->correction_factor : nan,
                        described("1", "moving-bed correction factor of the transect")));

  // An attribute holds either text or a double, so the checked state is stored as "yes" or "no".
  ds.attributes = {{"file_name", t.file_name},
                   {"start_edge", t.start_edge},
                   {"navigation_reference", std::string(ref)},
                   {"checked", std::string(t.checked ? "yes" : "no")},
                   {"start_time", iso_time(t.date_time.start_serial_time)},
                   {"end_time", iso_time(t.date_time.end_serial_time)}};
  return ds;
}

// Collects the file-level attributes. The instrument and date come from the first checked
// transect, which stands for the whole measurement; with none checked, those three attributes are
// omitted.
std::vector<DataAttribute> measurement_attributes(const Measurement& meas) {
  std::vector<DataAttribute> a{
      {"Conventions", std::string("CF-1.8")},
      {"title", fmt::format("Moving-boat ADCP discharge measurement {}", meas.station_name)},
      {"source", std::string("moving-boat acoustic Doppler current profiler")},
      {"station_name", meas.station_name},
      {"station_number", meas.station_number},
      {"processing", meas.processing},
      {"program_version", std::string(Vadora_version)}};
  const TransectData* first = nullptr;
  for (const TransectData& t : meas.transects)
    if (t.checked) {
      first = &t;
      break;
    }
  if (first) {
    a.push_back({"instrument", fmt::format("{} {}", first->adcp.manufacturer, first->adcp.model)});
    a.push_back({"instrument_serial_number", first->adcp.serial_num});
    a.push_back({"measurement_date", first->date_time.date});
  }
  const auto means = Measurement::mean_discharges(meas);
  // The lookup relies on mean_discharges supplying the key "total_mean".
  a.push_back({"mean_discharge_m3s", means.at("total_mean")});
  // Left out when there is no uncertainty result, so a reader must test for its presence.
  if (meas.uncertainty) a.push_back({"uncertainty_95_percent", meas.uncertainty->total_95_user});
  std::string settings;
  const ProcessingSettings current = meas.current_settings();
  // Called with differing value types; overload resolution picks the matching setting_text at
  // compile time. A setting of a new type therefore needs an overload or a conversion to an
  // existing one.
  visit_settings(current, [&](const char* key, const auto& v) {
    settings += fmt::format("{} = {}\n", key, setting_text(v));
  });
  a.push_back({"processing_settings", settings});
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // UTC, to agree with the "Z" in the format below. The _r form fills the caller's `tm` instead of
  // shared static storage.
  gmtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  a.push_back({"history", fmt::format("{} created by {}", buf, Vadora_version)});
  return a;
}

namespace {

#ifndef VADORA_NETCDF_SONAME
// Can be set by the build, but must be a string literal because it is joined to neighbouring
// literals in the error texts below.
#define VADORA_NETCDF_SONAME "libnetcdf.so"
#endif

// The NetCDF functions used, from the library opened when the first NetCDF file is written: it is
// not linked, because with HDF5 and the network and security libraries it brings it would add
// about 20 ms to the start of every run of every program, and only this export needs it.
struct NetcdfApi {
  // decltype takes the signature from the NetCDF header without evaluating the expression, so
  // naming the function creates no link dependency.
  decltype(&::nc_strerror) strerror = nullptr;
  decltype(&::nc_create_mem) create_mem = nullptr;
  decltype(&::nc_close_memio) close_memio = nullptr;
  decltype(&::nc_abort) abort = nullptr;
  decltype(&::nc_def_grp) def_grp = nullptr;
  decltype(&::nc_def_dim) def_dim = nullptr;
  decltype(&::nc_def_var) def_var = nullptr;
  decltype(&::nc_def_var_deflate) def_var_deflate = nullptr;
  decltype(&::nc_put_att_text) put_att_text = nullptr;
  decltype(&::nc_put_att_double) put_att_double = nullptr;
  decltype(&::nc_put_att_schar) put_att_schar = nullptr;
  decltype(&::nc_put_var_schar) put_var_schar = nullptr;
  decltype(&::nc_put_var_int) put_var_int = nullptr;
  decltype(&::nc_put_var_double) put_var_double = nullptr;
};

// The library's functions; FileError naming `file` when it cannot be opened.
const NetcdfApi& netcdf(const std::filesystem::path& file) {
  // Keeps the outcome of the one load attempt. The message holds no file name, because later calls
  // reuse it for other files.
  struct Loaded {
    NetcdfApi api;
    std::string error;
  };
  // A static local is initialised once, even with several threads calling. A failure is remembered
  // as well: later calls throw again without another attempt to open the library.
  static const Loaded loaded = [] {
    Loaded l;
    // RTLD_NOW resolves the library's undefined functions here, so a broken installation fails
    // before writing begins. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
    // later.
    void* lib = ::dlopen(VADORA_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      // dlerror may return null, and assigning that to a string would be undefined.
      const char* why = ::dlerror();
      l.error = why ? why : VADORA_NETCDF_SONAME " not found";
      return l;
    }
    // `fn` is bound to a member of the table, and its own type supplies the cast. The first
    // missing name is kept as the error, so one incomplete library makes the whole table unusable.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      if (!fn && l.error.empty())
        l.error = std::string(name) + " missing from " VADORA_NETCDF_SONAME;
    };
    NetcdfApi& a = l.api;
    get(a.strerror, "nc_strerror");
    get(a.create_mem, "nc_create_mem");
    get(a.close_memio, "nc_close_memio");
    get(a.abort, "nc_abort");
    get(a.def_grp, "nc_def_grp");
    get(a.def_dim, "nc_def_dim");
    get(a.def_var, "nc_def_var");
    get(a.def_var_deflate, "nc_def_var_deflate");
    get(a.put_att_text, "nc_put_att_text");
    get(a.put_att_double, "nc_put_att_double");
    get(a.put_att_schar, "nc_put_att_schar");
    get(a.put_var_schar, "nc_put_var_schar");
    get(a.put_var_int, "nc_put_var_int");
    get(a.put_var_double, "nc_put_var_double");
    return l;  // the library stays open for the life of the program
  }();
  if (!loaded.error.empty())
    throw FileError(
        fmt::format("{}: cannot be written as NetCDF (the NetCDF library cannot be "
                    "opened: {})",
                    file.string(), loaded.error));
  return loaded.api;
}

// The call to netcdf() for the error text does not load anything new: a status to test means the
// table was already in use.
void check(int status, const std::filesystem::path& file) {
  if (status != NC_NOERR)
    throw FileError(fmt::format("{}: cannot be written as NetCDF ({})", file.string(),
                                netcdf(file).strerror(status)));
}

// `var` is a variable's id, or NC_GLOBAL for attributes of the file or group `nc` itself.
void put_attributes(int nc, int var, const std::vector<DataAttribute>& attrs,
                    const std::filesystem::path& file) {
  const NetcdfApi& nc_api = netcdf(file);
  for (const DataAttribute& a : attrs) {
    if (const auto* s = std::get_if<std::string>(&a.value)) {
      // The length is passed explicitly and excludes the terminating zero.
      check(nc_api.put_att_text(nc, var, a.name.c_str(), s->size(), s->c_str()), file);
    } else {
      const double d = std::get<double>(a.value);
      check(nc_api.put_att_double(nc, var, a.name.c_str(), NC_DOUBLE, 1, &d), file);
    }
  }
}

// Writes one dataset as a group: attributes, then dimensions, then variables with their data.
// Definitions and data can alternate because a NetCDF-4 file switches between define and data mode
// by itself.
void put_group(int root, const TransectDataset& ds, const std::filesystem::path& file) {
  const NetcdfApi& nc_api = netcdf(file);
  int grp = 0;
  check(nc_api.def_grp(root, ds.name.c_str(), &grp), file);
  put_attributes(grp, NC_GLOBAL, ds.attributes, file);
  std::vector<int> dim_ids;
  // A size of 0 equals NC_UNLIMITED, so an empty dimension is created as an unlimited one with no
  // entries yet.
  for (const auto& [name, size] : ds.dims) {
    int id = 0;
    check(nc_api.def_dim(grp, name.c_str(), size, &id), file);
    dim_ids.push_back(id);
  }
  // dim_ids is filled in the order of ds.dims, so one index serves both. An undeclared name is a
  // programming error, hence logic_error and not FileError.
  auto dim_id = [&](const std::string& name) {
    for (std::size_t k = 0; k < ds.dims.size(); ++k)
      if (ds.dims[k].first == name) return dim_ids[k];
    throw std::logic_error("undeclared dimension " + name);
  };
  for (const DataVariable& v : ds.variables) {
    std::vector<int> dims;
    for (const std::string& d : v.dims) dims.push_back(dim_id(d));
    int id = 0;
    // The flag test comes first, so a variable marked as both flag and integer would be stored as
    // bytes.
    const nc_type type = v.is_flag ? NC_BYTE : v.is_integer ? NC_INT : NC_DOUBLE;
    check(
        nc_api.def_var(grp, v.name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &id),
        file);
    // Scalars have no chunks to compress and are skipped. The last three arguments switch on byte
    // shuffling and deflate, at level 4.
    if (!dims.empty() && type == NC_DOUBLE) check(nc_api.def_var_deflate(grp, id, 1, 1, 4), file);
    if (v.is_flag) {
      // The attribute has the same type as the variable, NC_BYTE, as the CF conventions ask.
      const signed char fv[] = {0, 1};
      check(nc_api.put_att_schar(grp, id, "flag_values", NC_BYTE, 2, fv), file);
    } else if (!v.dims.empty() && !v.is_integer) {
      // Marks the NaN used for missing values as the fill value. It has to be set before data is
      // written to the variable, and its type must match the variable's.
      const double fill = kNaN;
      check(nc_api.put_att_double(grp, id, "_FillValue", NC_DOUBLE, 1, &fill), file);
    }
    put_attributes(grp, id, v.attributes, file);
    if (v.is_flag) {
      // The write takes no length and reads as many elements as the dimensions give, 6 for 3
      // ensembles by 2 cells, so the vector must have that size. Empty vectors are skipped here
      // and below.
      if (!v.flags.empty())
        check(nc_api.put_var_schar(grp, id, reinterpret_cast<const signed char*>(v.flags.data())),
              file);
    } else if (v.is_integer) {
      // The conversion cuts off fractions, which is harmless for the ensemble numbers stored this
      // way.
      std::vector<int> whole(v.values.begin(), v.values.end());
      if (!whole.empty()) check(nc_api.put_var_int(grp, id, whole.data()), file);
    } else if (!v.values.empty()) {
      check(nc_api.put_var_double(grp, id, v.values.data()), file);
    }
  }
}

}  // namespace

void write_netcdf(const Measurement& meas, const std::filesystem::path& file) {
  // Comes before the library is loaded and the image is built, so an unusable target is found
  // before that work.
  check_writable(file);
  const NetcdfApi& nc_api = netcdf(file);
  // Built in memory, then saved as every other file is (whole beside the target, flushed, renamed).
  int nc = -1;
  // Zero-initialised so that the free in the handler below gets a null pointer, which does
  // nothing, when the failure comes before the close.
  NC_memio image{};
  try {
    // The name is a label for the in-memory file and creates nothing on disk. The size is a
    // starting allocation of 1 MiB.
    check(nc_api.create_mem(file.filename().c_str(), NC_NETCDF4, 1 << 20, &nc), file);
    put_attributes(nc, NC_GLOBAL, measurement_attributes(meas), file);
    // The dataset is a temporary, so the arrays of one transect are released before the next are
    // built.
    for (std::size_t i = 0; i < meas.transects.size(); ++i)
      if (meas.transects[i].checked) put_group(nc, transect_dataset(meas, i), file);
    // The id is cleared before the status is checked: after the close attempt it must not be
    // aborted again, which the handler would do if check() threw while `nc` was still set.
    const int status = nc_api.close_memio(nc, &image);
    nc = -1;
    check(status, file);
  } catch (...) {
    // Reached with an open file when an error came before the close; abort discards it without
    // producing an image.
    if (nc >= 0) nc_api.abort(nc);
    std::free(image.memory);
    throw;
  }
  // After a successful close the image belongs to the caller. The owner frees it even if copying
  // or writing throws.
  const std::unique_ptr<void, decltype(&std::free)> owned(image.memory, &std::free);
  // The explicit size matters because the binary image can contain zero bytes, where a plain C
  // string would end.
  write_file_atomically(file, std::string(static_cast<const char*>(image.memory), image.size));
}

}  // namespace vadora
