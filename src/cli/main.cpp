// vadora-cli: the headless batch tool over the computation library.

#include <fmt/core.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "io/MMTtrdi.h"
#include "io/Pd0TRDI.h"
#include "json_writer.h"
#include "measurement/Measurement.h"
#include "transect/TransectData.h"

namespace {

using vadora::cli::JsonWriter;

constexpr const char* kUsage = R"(Usage: vadora-cli COMMAND [ARGS...]

Headless access to the Vadora discharge computation.

Commands:
  pd0 FILE [--summary]   decode a PD0 ensemble file and print its components as JSON
                         (--summary: only the count of non-NaN values and their sum per array)
  mmt FILE               parse a WinRiver II measurement file and print it as JSON
  transects MEAS.mmt     build every transect of a measurement file and print a summary of each
  process MEAS.mmt [--proc original|none] [--checked-only]
                         compute the discharge of a measurement and print it as JSON

Options:
  -h, --help      show this help and exit
  -V, --version   print the program version and exit
)";

int fail(const std::string& message) {
  fmt::print(stderr, "vadora-cli: {}\n", message);
  return 1;
}

// Calls f(name, component) for every component of the decoder that holds data.
template <typename F>
void for_each_component(const vadora::Pd0TRDI& pd0, F&& f) {
  if (pd0.Hdr) f("Hdr", *pd0.Hdr);
  if (pd0.Inst) f("Inst", *pd0.Inst);
  if (pd0.Cfg) f("Cfg", *pd0.Cfg);
  if (pd0.Sensor) f("Sensor", *pd0.Sensor);
  if (pd0.Wt) f("Wt", *pd0.Wt);
  if (pd0.Bt) f("Bt", *pd0.Bt);
  if (pd0.Surface) f("Surface", *pd0.Surface);
  if (pd0.AutoMode) f("AutoMode", *pd0.AutoMode);
  if (pd0.Gps2) f("Gps2", *pd0.Gps2);
  if (pd0.Nmea) f("Nmea", *pd0.Nmea);
}

struct CountSum {
  std::size_t count = 0;
  double sum = 0.0;
  void add(double v) {
    if (std::isnan(v)) return;
    ++count;
    sum += v;
  }
};

int cmd_pd0(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("pd0: missing FILE");
  const std::filesystem::path file{std::string(args[0])};
  const bool summary = args.size() > 1 && args[1] == "--summary";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return fail(fmt::format("{}: no such file", file.string()));
  const vadora::Pd0TRDI pd0(file);
  if (!pd0.has_data()) return fail(fmt::format("{}: no PD0 ensembles found", file.string()));

  JsonWriter w;
  std::string& out = w.out();
  out += '{';
  w.key("n_ensembles");
  w.number(static_cast<double>(pd0.n_ensembles()));
  out += ',';
  w.key("n_cells");
  w.number(static_cast<double>(pd0.n_cells()));
  for_each_component(pd0, [&](const char* name, const auto& component) {
    using C = std::decay_t<decltype(component)>;
    if (!summary) {
      out += ',';
      w.key(name);
      w.component(component);
      return;
    }
    C::visit(component, [&](const char* field, const auto& value) {
      using T = std::decay_t<decltype(value)>;
      CountSum cs;
      if constexpr (std::is_same_v<T, vadora::ArrayD>) {
        for (double v : value) cs.add(v);
      } else if constexpr (std::is_same_v<T, double>) {
        cs.add(value);
      } else {
        return;  // texts and id lists have no sum
      }
      out += ',';
      w.key(fmt::format("{}.{}", name, field).c_str());
      out += "{\"count\":";
      w.number(static_cast<double>(cs.count));
      out += ",\"sum\":";
      w.number(cs.sum);
      out += '}';
    });
  });
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

nlohmann::json transect_json(const vadora::MMTtransect& t) {
  nlohmann::json j = {{"Checked", t.Checked},
                      {"Files", t.Files},
                      {"Notes", t.Notes},
                      {"active_config", t.active_config},
                      {"field_config", t.field_config}};
  if (t.moving_bed_type) j["moving_bed_type"] = *t.moving_bed_type;
  return j;
}

int cmd_mmt(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("mmt: missing FILE");
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  nlohmann::json out = {{"project", mmt.project},
                        {"site_info", mmt.site_info},
                        {"summary", mmt.summary},
                        {"qaqc", mmt.qaqc},
                        {"path", mmt.path.string()}};
  out["transects"] = nlohmann::json::array();
  for (const auto& t : mmt.transects) out["transects"].push_back(transect_json(t));
  out["mbt_transects"] = nlohmann::json::array();
  for (const auto& t : mmt.mbt_transects) out["mbt_transects"].push_back(transect_json(t));
  fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

double nan_sum(const vadora::ArrayD& a) {
  double s = 0.0;
  for (double v : a)
    if (!std::isnan(v)) s += v;
  return s;
}

nlohmann::json number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

nlohmann::json edge_json(const vadora::EdgeData& e) {
  nlohmann::json j = {{"type", e.type},
                      {"distance_m", number_or_null(e.distance_m)},
                      {"number_ensembles", e.number_ensembles}};
  if (e.cust_coef) j["cust_coef"] = number_or_null(*e.cust_coef);
  if (e.user_discharge_cms) j["user_discharge_cms"] = number_or_null(*e.user_discharge_cms);
  return j;
}

int cmd_transects(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("transects: missing MEAS.mmt");
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  std::vector<std::size_t> kept;
  const std::vector<vadora::TransectData> transects =
      vadora::allocate_transects(mmt, "Q", false, &kept);
  nlohmann::json out = nlohmann::json::array();
  for (const vadora::TransectData& t : transects) {
    const vadora::DepthData* depth = t.depths.selected_data();
    const vadora::BoatData* boat = t.boat_vel.selected_data();
    const vadora::HeadingData* heading = t.sensors.heading_deg.selected_variant();
    out.push_back({
        {"file_name", t.file_name},
        {"checked", t.checked},
        {"n_ensembles", t.w_vel.n_ensembles()},
        {"n_cells", t.w_vel.n_cells()},
        {"date", t.date_time.date},
        {"start_serial_time", number_or_null(t.date_time.start_serial_time)},
        {"end_serial_time", number_or_null(t.date_time.end_serial_time)},
        {"duration_sec", number_or_null(t.date_time.transect_duration_sec)},
        {"start_edge", t.start_edge},
        {"edges", {{"left", edge_json(t.edges.left)}, {"right", edge_json(t.edges.right)}}},
        {"draft_m", number_or_null(depth ? depth->draft_use_m : NAN)},
        {"mag_var_deg", number_or_null(heading ? heading->mag_var_deg : NAN)},
        {"extrap",
         {{"top_method", t.extrap.top_method},
          {"bot_method", t.extrap.bot_method},
          {"exponent", number_or_null(t.extrap.exponent)}}},
        {"depth_reference", t.depths.selected},
        {"depth_composite", t.depths.composite},
        {"nav_reference", t.boat_vel.selected},
        {"model", t.adcp.model},
        {"sum_depth_processed_m", depth ? nan_sum(depth->depth_processed_m) : 0.0},
        {"sum_boat_u_mps", boat ? nan_sum(boat->u_processed_mps) : 0.0},
        {"sum_boat_v_mps", boat ? nan_sum(boat->v_processed_mps) : 0.0},
        {"sum_water_u_mps", nan_sum(t.w_vel.u_processed_mps)},
        {"sum_water_v_mps", nan_sum(t.w_vel.v_processed_mps)},
    });
  }
  if (transects.empty())
    return fail(fmt::format("{}: no transect could be read", std::string(args[0])));
  fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

int cmd_process(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("process: missing MEAS.mmt");
  std::string proc = "Original";
  bool checked_only = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--checked-only")
      checked_only = true;
    else if (args[i] == "--proc" && i + 1 < args.size()) {
      const std::string_view p = args[++i];
      if (p == "original")
        proc = "Original";
      else if (p == "none")
        proc = "None";
      else
        return fail(fmt::format("process: unknown processing '{}' (original or none)", p));
    } else {
      return fail(fmt::format("process: unknown option '{}'", args[i]));
    }
  }
  const std::filesystem::path file{std::string(args[0])};
  const vadora::Measurement meas(file, "TRDI", proc, checked_only);
  if (meas.transects.empty())
    return fail(fmt::format("{}: no transect could be read", file.string()));
  if (meas.checked_transect_idx.empty())
    return fail(fmt::format("{}: no transect is checked", file.string()));
  nlohmann::json out = {{"station_name", meas.station_name},
                        {"station_number", meas.station_number},
                        {"processing", meas.processing},
                        {"transects", nlohmann::json::array()}};
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < meas.transects.size(); ++i) {
    const vadora::TransectData& t = meas.transects[i];
    const vadora::QComp& q = meas.discharge[i];
    out["transects"].push_back(
        {{"file_name", t.file_name},
         {"checked", t.checked},
         {"top", number_or_null(q.top)},
         {"middle", number_or_null(q.middle)},
         {"bottom", number_or_null(q.bottom)},
         {"left", number_or_null(q.left)},
         {"right", number_or_null(q.right)},
         {"total_uncorrected", number_or_null(q.total_uncorrected)},
         {"total", number_or_null(q.total)},
         {"int_cells", number_or_null(q.int_cells)},
         {"int_ens", number_or_null(q.int_ens)},
         {"duration_sec", number_or_null(t.date_time.transect_duration_sec)},
         {"start_serial_time", number_or_null(t.date_time.start_serial_time)},
         {"end_serial_time", number_or_null(t.date_time.end_serial_time)}});
    if (t.checked && std::isfinite(q.total)) sum += q.total, ++count;
  }
  out["mean_total"] =
      count ? number_or_null(sum / static_cast<double>(count)) : nlohmann::json(nullptr);
  fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  const std::string_view cmd = args[0];
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  try {
    if (cmd == "-h" || cmd == "--help") {
      fmt::print("{}", kUsage);
      return 0;
    }
    if (cmd == "-V" || cmd == "--version") {
      fmt::print("{}\n", vadora::Vadora_version);
      return 0;
    }
    if (cmd == "pd0") return cmd_pd0(rest);
    if (cmd == "mmt") return cmd_mmt(rest);
    if (cmd == "transects") return cmd_transects(rest);
    if (cmd == "process") return cmd_process(rest);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  fmt::print(stderr, "vadora-cli: unknown command '{}' (see --help)\n", cmd);
  return 2;
}
