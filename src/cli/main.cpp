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
#include "io/FileAccess.h"
#include "json_writer.h"
#include "mmt_json.h"
#include "measurement/Measurement.h"
#include "numeric/memory_reuse.h"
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
  -h, --help      show this help and exit (after a command: that command's help)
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
  bool summary = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--summary")
      summary = true;
    else
      return fail(fmt::format("pd0: unknown option '{}'", args[i]));
  }
  const vadora::Pd0TRDI pd0(file);
  if (!pd0.has_data())
    return fail(fmt::format("{}: {}", file.string(),
                            pd0.file_bytes() == 0 ? "is empty" : "no PD0 ensembles found"));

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

int cmd_mmt(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("mmt: missing FILE");
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  fmt::print("{}\n", vadora::cli::to_json(mmt).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace));
  return 0;
}

// Tells on standard error what of the measurement could not be used: data files that gave no
// transect, damaged stretches of the files that did, settings the measurement file lacked.
void report_losses(const std::vector<vadora::AllocatedTransects::Skipped>& skipped,
                   const std::vector<vadora::TransectData>& transects) {
  for (const auto& s : skipped)
    fmt::print(stderr, "vadora-cli: {}: {}; not loaded\n", s.file_name, s.reason);
  for (const vadora::TransectData& t : transects) {
    const auto& r = t.load_report;
    if (r.skipped_bytes > 0)
      fmt::print(stderr, "vadora-cli: {}: {} damaged or cut-off ensemble(s), {} byte(s) skipped\n",
                 t.file_name, r.skipped_ensembles, r.skipped_bytes);
    for (const std::string& note : r.notes)
      fmt::print(stderr, "vadora-cli: {}: {}\n", t.file_name, note);
  }
}

nlohmann::json load_report_json(const vadora::TransectData::LoadReport& r) {
  return {{"skipped_ensembles", r.skipped_ensembles},
          {"skipped_bytes", r.skipped_bytes},
          {"notes", r.notes}};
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
  const vadora::AllocatedTransects loaded = vadora::allocate_transects(mmt, "Q", false);
  const std::vector<vadora::TransectData>& transects = loaded.transects;
  report_losses(loaded.skipped, transects);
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
        {"load_report", load_report_json(t.load_report)},
    });
  }
  if (transects.empty())
    return fail(fmt::format("{}: no transect could be read", std::string(args[0])));
  fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

nlohmann::json fit_json(const vadora::SelectFit& f, const std::string& file) {
  return {{"file_name", file},
          {"fit_method", f.fit_method},
          {"top_method", f.top_method},
          {"bot_method", f.bot_method},
          {"exponent", number_or_null(f.exponent)},
          {"top_method_auto", f.top_method_auto},
          {"bot_method_auto", f.bot_method_auto},
          {"exponent_auto", number_or_null(f.exponent_auto)}};
}

// The extrapolation analysis: the composite selection, each transect's, the sensitivity table.
nlohmann::json extrapolation_json(const vadora::Measurement& meas) {
  if (!meas.extrap_fit || meas.extrap_fit->sel_fit.empty()) return nullptr;
  const vadora::ComputeExtrap& x = *meas.extrap_fit;
  const vadora::SelectFit& c = x.sel_fit.back();
  nlohmann::json out = {{"top_method", c.top_method},
                        {"bot_method", c.bot_method},
                        {"exponent", number_or_null(c.exponent)},
                        {"fit_method", x.fit_method},
                        {"threshold", x.threshold},
                        {"messages", x.messages},
                        {"transects", nlohmann::json::array()}};
  for (std::size_t i = 0; i + 1 < x.sel_fit.size(); ++i)
    out["transects"].push_back(fit_json(x.sel_fit[i], x.norm_data[i].file_name));
  if (x.q_sensitivity) {
    const vadora::ExtrapQSensitivity& s = *x.q_sensitivity;
    const double means[] = {s.q_pp_mean, s.q_pp_opt_mean, s.q_cns_mean,
                            s.q_cns_opt_mean, s.q_3p_ns_mean, s.q_3p_ns_opt_mean};
    const double diffs[] = {s.q_pp_per_diff, s.q_pp_opt_per_diff, s.q_cns_per_diff,
                            s.q_cns_opt_per_diff, s.q_3p_ns_per_diff, s.q_3p_ns_opt_per_diff};
    nlohmann::json table = nlohmann::json::array();
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& comb = vadora::ExtrapQSensitivity::kCombinations[k];
      const double exp = !comb.optimised ? 0.1667 : k < 2 ? s.pp_exp : s.ns_exp;
      table.push_back({{"name", comb.name},
                       {"top", comb.top},
                       {"bottom", comb.bot},
                       {"exponent", number_or_null(exp)},
                       {"mean_q", number_or_null(means[k])},
                       {"percent_diff", number_or_null(diffs[k])}});
    }
    if (s.man_top)
      table.push_back({{"name", "manual"},
                       {"top", *s.man_top},
                       {"bottom", *s.man_bot},
                       {"exponent", number_or_null(*s.man_exp)},
                       {"mean_q", number_or_null(s.q_man_mean)},
                       {"percent_diff", number_or_null(s.q_man_per_diff)}});
    out["sensitivity"] = std::move(table);
  }
  return out;
}

int cmd_process(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("process: missing MEAS.mmt");
  std::string proc = "Original";
  bool checked_only = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--checked-only")
      checked_only = true;
    else if (args[i] == "--proc") {
      if (i + 1 >= args.size()) return fail("process: --proc needs a value (original or none)");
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
  report_losses(meas.skipped_files, meas.transects);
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
         {"end_serial_time", number_or_null(t.date_time.end_serial_time)},
         {"load_report", load_report_json(t.load_report)}});
    if (t.checked && std::isfinite(q.total)) sum += q.total, ++count;
  }
  out["mean_total"] =
      count ? number_or_null(sum / static_cast<double>(count)) : nlohmann::json(nullptr);
  out["extrapolation"] = extrapolation_json(meas);
  out["moving_bed_tests"] = nlohmann::json::array();
  for (const vadora::MovingBedTests& m : meas.mb_tests)
    out["moving_bed_tests"].push_back({{"type", m.type},
                                       {"file_name", m.transect.file_name},
                                       {"duration_sec", number_or_null(m.duration_sec)},
                                       {"percent_invalid_bt", number_or_null(m.percent_invalid_bt)},
                                       {"flow_spd_mps", number_or_null(m.flow_spd_mps)},
                                       {"mb_spd_mps", number_or_null(m.mb_spd_mps)},
                                       {"percent_mb", number_or_null(m.percent_mb)},
                                       {"moving_bed", m.moving_bed},
                                       {"test_quality", m.test_quality},
                                       {"messages", m.messages},
                                       {"selected", m.selected},
                                       {"use_2_correct", m.use_2_correct}});
  out["skipped_files"] = nlohmann::json::array();
  for (const auto& s : meas.skipped_files)
    out["skipped_files"].push_back({{"file_name", s.file_name}, {"reason", s.reason}});
  fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

// Every command with its usage line and what it does.
struct Command {
  const char* name;
  const char* usage;
  const char* help;
  int (*run)(const std::vector<std::string_view>&);
};
const Command kCommands[] = {
    {"pd0", "pd0 FILE [--summary]",
     "Decodes a PD0 ensemble file and prints every component as JSON (NaN as null).\n"
     "  --summary   only the count of non-NaN values and their sum for each array\n",
     cmd_pd0},
    {"mmt", "mmt MEAS.mmt", "Parses a WinRiver II measurement file and prints its tables as JSON.\n",
     cmd_mmt},
    {"transects", "transects MEAS.mmt",
     "Builds every transect of a measurement file and prints a summary of each as JSON. Data\n"
     "files that could not be used are named on standard error.\n",
     cmd_transects},
    {"process", "process MEAS.mmt [--proc original|none] [--checked-only]",
     "Computes the discharge of a measurement and prints it as JSON.\n"
     "  --proc original   the filters and methods recorded in the file (default)\n"
     "  --proc none       no filters and no interpolation\n"
     "  --checked-only    load only the transects checked in the file\n",
     cmd_process},
};

}  // namespace

int main(int argc, char** argv) {
  vadora::keep_freed_memory_for_reuse();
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
    for (const Command& c : kCommands) {
      if (cmd != c.name) continue;
      for (std::string_view a : rest)
        if (a == "-h" || a == "--help") {
          fmt::print("Usage: vadora-cli {}\n\n{}", c.usage, c.help);
          return 0;
        }
      return c.run(rest);
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  fmt::print(stderr, "vadora-cli: unknown command '{}' (see --help)\n", cmd);
  return 2;
}
