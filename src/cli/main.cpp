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

namespace {

using vadora::cli::JsonWriter;

constexpr const char* kUsage = R"(Usage: vadora-cli COMMAND [ARGS...]

Headless access to the Vadora discharge computation.

Commands:
  pd0 FILE [--summary]   decode a PD0 ensemble file and print its components as JSON
                         (--summary: only the count of non-NaN values and their sum per array)
  mmt FILE               parse a WinRiver II measurement file and print it as JSON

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
  if (!std::filesystem::is_regular_file(file, ec)) return fail(fmt::format("{}: no such file", file.string()));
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
  nlohmann::json j = {{"Checked", t.Checked},       {"Files", t.Files},
                      {"Notes", t.Notes},           {"active_config", t.active_config},
                      {"field_config", t.field_config}};
  if (t.moving_bed_type) j["moving_bed_type"] = *t.moving_bed_type;
  return j;
}

int cmd_mmt(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("mmt: missing FILE");
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  nlohmann::json out = {{"project", mmt.project}, {"site_info", mmt.site_info},
                        {"summary", mmt.summary}, {"qaqc", mmt.qaqc},
                        {"path", mmt.path.string()}};
  out["transects"] = nlohmann::json::array();
  for (const auto& t : mmt.transects) out["transects"].push_back(transect_json(t));
  out["mbt_transects"] = nlohmann::json::array();
  for (const auto& t : mmt.mbt_transects) out["mbt_transects"].push_back(transect_json(t));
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
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  fmt::print(stderr, "vadora-cli: unknown command '{}' (see --help)\n", cmd);
  return 2;
}
