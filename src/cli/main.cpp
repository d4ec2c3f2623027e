// vadora-cli: the headless batch tool over the computation library.

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "batch.h"
#include "ensemble_geojson.h"
#include "io/FileAccess.h"
#include "io/MMTtrdi.h"
#include "io/MatSonTek.h"
#include "io/Pd0TRDI.h"
#include "json_writer.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementSelection.h"
#include "measurement_json.h"
#include "mmt_json.h"
#include "numeric/common_functions.h"
#include "numeric/memory_reuse.h"
#include "persistence/Meas2Matlab.h"
#include "persistence/ensemble_dataset.h"
#include "persistence/exports.h"
#include "persistence/report.h"
#include "settings/vocabulary.h"
#include "synth/SyntheticMeasurement.h"
#include "transect/TransectData.h"
#include "usage.h"

namespace {

using vadora::cli::JsonWriter;
using vadora::cli::UsageError;

// Printed in three places in main: on standard output with status 0 for -h or --help, and on
// standard error with status 2 when no command is given or the command is unknown. The longer text
// of a single command lives in kCommands, so a changed option has to be edited in both.
constexpr const char* kUsage = R"(Usage: vadora-cli COMMAND [ARGS...]

Headless access to the Vadora discharge computation.

Commands:
  pd0 FILE [--summary]   decode a PD0 ensemble file and print its components as JSON
                         (--summary: only the count of non-NaN values and their sum per array)
  mmt FILE               parse a WinRiver II measurement file and print it as JSON
  transects MEAS.mmt     build every transect of a measurement file and print a summary of each
  process MEAS.mmt [--proc default|original|none] [--checked-only] [--oursin [--seed N]]
          [--save OUT_Vadora.mat [--stylesheet si|english]]
                         process a measurement, print its results as JSON, optionally save it
  process SAVED_Vadora.mat [--proc none|default] [--save ...]
                         reopen a saved measurement (as saved, or reprocessed)
  process F1.mat F2.mat ... | FOLDER [--proc ...] [--save ...]
                         process RiverSurveyor (SonTek, Nortek) transect files, or every
                         transect file of a folder (Loop/Smba files are its moving-bed tests)
  kml MEAS [--out FILE.kml]
                         ship tracks of the checked transects for Google Earth
  batch PATH... [--jobs N] [--save] [--oursin] [--csv OUT.csv [--resume]] [--json OUT.json]
        [--report DIR]
                         process every measurement under the paths in parallel, one CSV row each
  synth OUT_DIR [--seed N] [--transects N] [--moving-bed SPEED] [--gps] [--invalid PERCENT]
                         write a measurement of a channel of known discharge
  export MEAS [--format csv|geojson|netcdf] [--out FILE|-]
                         one row per ensemble (and per edge) of the checked transects
  report MEAS [--html OUT.html] [--pdf OUT.pdf]
                         a page with the results, tables, graphs and quality messages
  edi MEAS.mmt [--transect N] [--percent P1,P2,...]
                         equal-discharge-increment stations of one transect

Options:
  -h, --help      show this help and exit (after a command: that command's help)
  -V, --version   print the program version and exit

Options take their value as "--opt value" or "--opt=value"; "-" as the file of --out, --csv or
--json writes to standard output. JSON documents carry "format_version". Results are in SI units
(m, m/s, m3/s, s). Exit status: 0 done, 1 a measurement could not be read, processed or saved,
2 a wrong command line (with the command's usage).
)";

// Prints the message and returns 1, so that a command can end with "return fail(...)" and have the
// message and the exit status agree. Standard error is used because standard output may be feeding
// a JSON or CSV reader.
int fail(const std::string& message) {
  fmt::print(stderr, "vadora-cli: {}\n", message);
  return 1;
}

// Running count and sum of one PD0 field for the --summary output. NaN marks a missing value and
// changes neither member, so a field of nothing but NaN ends as count 0 and sum 0.
struct CountSum {
  std::size_t count = 0;
  double sum = 0.0;
  void add(double v) {
    if (std::isnan(v)) return;
    ++count;
    sum += v;
  }
};

// Builds the JSON by hand in the writer's string and prints it in one piece at the end. With
// --summary each field shrinks to a count and a sum under a flat "component.field" key; without it
// each component becomes an object holding its full arrays.
int cmd_pd0(const std::vector<std::string_view>& args) {
  if (args.empty()) throw UsageError("pd0: missing FILE");
  const std::filesystem::path file{std::string(args[0])};
  bool summary = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--summary")
      summary = true;
    else
      throw UsageError(fmt::format("pd0: unknown option '{}'", args[i]));
  }
  // Decoding is done by the constructor, before any output exists. A file without ensembles can
  // therefore end with status 1 and nothing on standard output.
  const vadora::Pd0TRDI pd0(file);
  if (!pd0.has_data())
    return fail(fmt::format("{}: {}", file.string(),
                            pd0.file_bytes() == 0 ? "is empty" : "no PD0 ensembles found"));

  // JsonWriter adds no separators between top-level members. This function writes each comma
  // itself, and since format_version, n_ensembles and n_cells come first, what follows can put a
  // comma before its key without testing whether it is the first.
  JsonWriter w;
  std::string& out = w.out();
  out += '{';
  w.key("format_version");
  w.number(vadora::cli::kJsonFormatVersion);
  out += ',';
  w.key("n_ensembles");
  w.number(static_cast<double>(pd0.n_ensembles()));
  out += ',';
  w.key("n_cells");
  w.number(static_cast<double>(pd0.n_cells()));
  // The generic lambda is compiled once for each component type, which is why the type is
  // recovered with decay_t and its static visit is used to walk the fields.
  pd0.for_each_component([&](const char* name, const auto& component) {
    using C = std::decay_t<decltype(component)>;
    if (!summary) {
      out += ',';
      w.key(name);
      w.component(component);
      return;
    }
    // The branches are chosen at compile time by the field's type, because the loops of one
    // container would not compile for another. A new field type that matches no branch lands in
    // the last one and is left out of the summary without a message.
    C::visit(component, [&](const char* field, const auto& value) {
      using T = std::decay_t<decltype(value)>;
      // Fresh for each field, so counts do not carry over from one field to the next.
      CountSum cs;
      if constexpr (std::is_same_v<T, vadora::ArrayD>) {
        for (double v : value) cs.add(v);
      } else if constexpr (std::is_same_v<T, vadora::RunArray> ||
                           std::is_same_v<T, vadora::VelocityProfile>) {
        // These types are walked through their own for_each, without asking for the dense or
        // converted array that JsonWriter uses for the full output.
        value.for_each([&](double v) { cs.add(v); });
      } else if constexpr (std::is_same_v<T, vadora::SampleArray<double>>) {
        // Elements never written hold their column's fill: NaN adds nothing and 0 only counts,
        // so the written values alone give the sum of the dense array in its own order.
        const bool fills_add_nothing = [&] {
          // One column with a fill that is neither NaN nor 0 is enough to rule out the shortcut,
          // because its unwritten elements would add to the sum. An array with no columns passes
          // the test and ends with whatever for_each_written delivers.
          for (std::size_t k = 0; k < value.dim(1); ++k)
            if (const double f = value.fill(k); !std::isnan(f) && f != 0.0) return false;
          return true;
        }();
        if (fills_add_nothing) {
          // Example with 3 ensembles, column 0 filled with 0, column 1 with NaN, and 1, 2 and 0
          // values written per ensemble, none of them NaN. The written values count 3, the
          // zero-filled column adds 3, and the loop below takes back the 2 elements of column 0
          // that were written. The result is 4: three written values and one unwritten zero.
          value.for_each_written([&](double v) { cs.add(v); });
          // The zeros: every element of a zero-filled column that was not written.
          for (std::size_t k = 0; k < value.dim(1); ++k)
            if (value.fill(k) == 0.0) cs.count += value.dim(0);
          // Written elements of a zero-filled column were counted twice, by for_each_written and
          // by the whole-column addition. This must come after that addition, since the count is
          // unsigned and could otherwise pass below zero. A written NaN is corrected too: it was
          // not counted as a value, but its place in the column was.
          for (std::size_t e = 0; e < value.dim(0); ++e)
            for (std::size_t k = 0; k < value.count(e); ++k)
              if (value.fill(k) == 0.0) --cs.count;
        } else {
          // Some fill is a real number, so each element has to be visited, written or not.
          value.for_each([&](double v) { cs.add(v); });
        }
      } else if constexpr (std::is_same_v<T, vadora::CountProfile>) {
        // Whole numbers below 2^53 at every step: the integer total is the sum of the doubles in
        // any order, exactly.
        std::uint64_t total = 0;
        // The values arrive as runs of bytes. A byte cannot be NaN, so a run of n values adds n to
        // the count without looking at them one by one.
        value.for_each_held_run([&](const std::uint8_t* v, std::size_t n) {
          cs.count += n;
          for (std::size_t i = 0; i < n; ++i) total += v[i];
        });
        cs.sum = static_cast<double>(total);
      } else if constexpr (std::is_same_v<T, double>) {
        // A scalar field gives count 1 and its own value as the sum, or count 0 and sum 0 when it
        // is NaN.
        cs.add(value);
      } else {
        // Leaves before the comma and the key are written, so a skipped field leaves no trace in
        // the JSON.
        return;  // texts and id lists have no sum
      }
      out += ',';
      // The key is a temporary string; its c_str() stays valid because the temporary lives until
      // the end of this statement and the writer appends the text to its output before returning.
      w.key(fmt::format("{}.{}", name, field).c_str());
      out += "{\"count\":";
      w.number(static_cast<double>(cs.count));
      out += ",\"sum\":";
      // An infinite sum is printed as null, because the writer puts null for whatever is not
      // finite.
      w.number(cs.sum);
      out += '}';
    });
  });
  out += "}\n";
  // Written by length, after the whole document has been built. The result of the write is not
  // looked at here because main flushes standard output and tests it after each command.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Takes exactly one argument; a second one is refused instead of ignored, so a mistyped option
// does not pass unnoticed.
int cmd_mmt(const std::vector<std::string_view>& args) {
  if (args.empty()) throw UsageError("mmt: missing FILE");
  if (args.size() > 1) throw UsageError(fmt::format("mmt: unexpected argument '{}'", args[1]));
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  nlohmann::json j = vadora::cli::to_json(mmt);
  // Added to the finished object at the top level. The library keeps object keys sorted by
  // default, so the key appears in its alphabetical place and not at the end.
  j["format_version"] = vadora::cli::kJsonFormatVersion;
  // The replace handler matters for texts that come from the measurement file: bytes that are not
  // valid UTF-8 are printed as the replacement character, where the library's default would throw
  // and lose the whole document.
  fmt::print("{}\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

// Tells on standard error what of the measurement could not be used: data files that gave no
// transect, damaged stretches of the files that did, settings the measurement file lacked.
void report_losses(const std::vector<vadora::AllocatedTransects::Skipped>& skipped,
                   const std::vector<vadora::TransectData>& transects,
                   const std::vector<std::string>& notes = {}) {
  // Goes from the widest loss to the narrowest: files that gave no transect, then notes on the
  // measurement, then the state of each loaded transect. All of it goes to standard error, which
  // keeps the JSON or CSV on standard output readable by a program.
  for (const auto& s : skipped)
    fmt::print(stderr, "vadora-cli: {}: {}; not loaded\n", s.file_name, s.reason);
  for (const std::string& note : notes) fmt::print(stderr, "vadora-cli: {}\n", note);
  for (const vadora::TransectData& t : transects) {
    const auto& r = t.load_report;
    // The number of skipped bytes decides whether the line appears, so a transect with nothing
    // skipped prints nothing here. Its notes are printed either way.
    if (r.skipped_bytes > 0)
      fmt::print(stderr, "vadora-cli: {}: {} damaged or cut-off ensemble(s), {} byte(s) skipped\n",
                 t.file_name, r.skipped_ensembles, r.skipped_bytes);
    for (const std::string& note : r.notes)
      fmt::print(stderr, "vadora-cli: {}: {}\n", t.file_name, note);
  }
}

// The same facts report_losses prints, for the JSON. Here the counts are present even when they
// are 0, so a reader can rely on the keys.
nlohmann::json load_report_json(const vadora::TransectData::LoadReport& r) {
  return {{"skipped_ensembles", r.skipped_ensembles},
          {"skipped_bytes", r.skipped_bytes},
          {"notes", r.notes}};
}

// Sum over the values that are not NaN. An empty array and one of only NaN both give 0, so a 0 in
// the output does not tell whether there were data.
double nan_sum(const vadora::ArrayD& a) {
  double s = 0.0;
  for (double v : a)
    if (!std::isnan(v)) s += v;
  return s;
}

using vadora::cli::number_or_null;

nlohmann::json edge_json(const vadora::EdgeData& e) {
  nlohmann::json j = {{"type", e.type},
                      {"distance_m", number_or_null(e.distance_m)},
                      {"number_ensembles", e.number_ensembles}};
  // The two optional values appear as keys only when the edge has them. A missing key therefore
  // means "not set", which is different from a key whose value is null.
  if (e.cust_coef) j["cust_coef"] = number_or_null(*e.cust_coef);
  if (e.user_discharge_cms) j["user_discharge_cms"] = number_or_null(*e.user_discharge_cms);
  return j;
}

// Works on the transects directly, without building a Measurement, so no discharge is computed
// here. The sums of depths and velocities in the output give one number per transect that can be
// compared between runs.
int cmd_transects(const std::vector<std::string_view>& args) {
  if (args.empty()) throw UsageError("transects: missing MEAS.mmt");
  if (args.size() > 1)
    throw UsageError(fmt::format("transects: unexpected argument '{}'", args[1]));
  const vadora::MMTtrdi mmt{std::filesystem::path(std::string(args[0]))};
  const vadora::AllocatedTransects loaded = vadora::allocate_transects(mmt, "Q", false);
  const std::vector<vadora::TransectData>& transects = loaded.transects;
  // Comes before the test for an empty result, so that when no transect loads the reason for each
  // file is printed ahead of the final error.
  report_losses(loaded.skipped, transects);
  nlohmann::json out = nlohmann::json::array();
  for (const vadora::TransectData& t : transects) {
    // Each of the three pointers is null when the transect has no data for its selected reference.
    // Below, a missing depth or heading gives NAN for the draft or the magnetic variation, while a
    // missing depth or boat gives 0 for the sums.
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
  // Tested after the loop but before anything is printed: with no transects the command ends with
  // status 1 and writes no empty JSON document.
  if (transects.empty())
    return fail(fmt::format("{}: no transect could be read", std::string(args[0])));
  const nlohmann::json doc = {{"format_version", vadora::cli::kJsonFormatVersion},
                              {"transects", std::move(out)}};
  fmt::print("{}\n", doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

// What the command line names: a WinRiver II measurement file, a saved measurement, or
// RiverSurveyor transect files (given one by one, or as their folder).
using Input = vadora::MeasurementSelection;

// Turns the names into paths and leaves it to classify_selection to decide what they are. A
// problem comes back in the error member of the result, which the callers test before using source
// or files.
Input classify_input(const std::vector<std::string_view>& names) {
  std::vector<std::filesystem::path> files;
  for (std::string_view n : names) files.emplace_back(std::string(n));
  return vadora::classify_selection(files);
}

// Runs in a fixed order: find the files, classify them, read the options, check the style sheet,
// load and process, save, print. Classification comes before the options because the default
// processing and the values --proc accepts depend on whether the input is a saved measurement.
int cmd_process(const std::vector<std::string_view>& args) {
  if (args.empty())
    throw UsageError("process: missing MEAS.mmt, SAVED_Vadora.mat or transect files");
  // The measurement: the files before the first option.
  std::size_t first_option = 0;
  while (first_option < args.size() && !args[first_option].starts_with("--")) ++first_option;
  // Files must stand before the options. With "F1.mat F2.mat --proc none" the loop stops at 2 and
  // the first two arguments are the input; a file name after an option is refused below as an
  // unknown option.
  if (first_option == 0)
    throw UsageError("process: missing MEAS.mmt, SAVED_Vadora.mat or transect files");
  const Input input = classify_input({args.begin(), args.begin() + first_option});
  if (!input.error.empty()) return fail("process: " + input.error);
  const bool saved = input.source == vadora::source::kVadora;
  const std::filesystem::path& file = input.files.front();
  // A saved measurement opens as it was saved, raw data get the default processing. --proc
  // overrides either.
  std::string proc = saved ? "None" : "Vadora";
  std::optional<std::filesystem::path> save_to;
  std::optional<bool> stylesheet_si;
  vadora::Measurement::LoadOptions options;
  for (std::size_t i = first_option; i < args.size(); ++i) {
    // Done once for the three options, so that their branches below can read args[++i] without
    // going past the end. An option with a value that is added later needs this test too, or its
    // own as --seed has.
    if ((args[i] == "--proc" || args[i] == "--save" || args[i] == "--stylesheet") &&
        i + 1 >= args.size()) {
      if (args[i] == "--proc")
        throw UsageError("process: --proc needs a value (default, original or none)");
      throw UsageError(fmt::format("process: {} needs a value", args[i]));
    }
    if (args[i] == "--checked-only") {
      options.checked = true;
    } else if (args[i] == "--oursin") {
      options.run_oursin = true;
    } else if (args[i] == "--seed") {
      if (i + 1 >= args.size()) throw UsageError("process: --seed needs a value");
      const auto v = vadora::parse_number(args[++i]);
      // The bound of 9.0e15 lies just under 2^53 (about 9.007e15), up to which a double holds each
      // whole number exactly, so the seed used is the one typed. NaN is caught by the comparison
      // with its floor, which is true for NaN, and infinity by the bound.
      if (!v || *v < 0 || *v != std::floor(*v) || *v > 9.0e15)
        throw UsageError(fmt::format("process: seed '{}' is not a whole number", args[i]));
      options.oursin_seed = static_cast<std::uint64_t>(*v);
    } else if (args[i] == "--proc") {
      const std::string_view p = args[++i];
      // "original" is accepted only for raw data; for a saved measurement it falls through to the
      // error, whose text lists the values valid for that kind of input.
      if (p == "default")
        proc = "Vadora";
      else if (p == "original" && !saved)
        proc = "Original";
      else if (p == "none")
        proc = "None";
      else
        throw UsageError(fmt::format(
            "process: unknown processing '{}' ({})", p,
            saved ? "none or default for a saved measurement" : "default, original or none"));
    } else if (args[i] == "--save") {
      save_to = std::filesystem::path(std::string(args[++i]));
      std::error_code ec;
      const std::string name = save_to->filename().string();
      // Refuses targets that cannot name a MAT file before any processing time is spent: a path
      // ending in a slash (its file name is empty), a folder, or "-", since two files are written
      // here and not a stream. The error_code form lets a path that does not exist yet pass
      // without an exception.
      if (name.empty() || name == "." || name == ".." || name == "-" ||
          std::filesystem::is_directory(*save_to, ec))
        throw UsageError(fmt::format("process: --save needs a file name, not '{}'", args[i]));
    } else if (args[i] == "--stylesheet") {
      const std::string_view u = args[++i];
      if (u != "si" && u != "english")
        throw UsageError(fmt::format("process: unknown style sheet '{}' (si or english)", u));
      stylesheet_si = u == "si";
    } else {
      throw UsageError(fmt::format("process: unknown option '{}'", args[i]));
    }
  }
  // Can be decided only after the loop, because the two options may come in either order.
  if (stylesheet_si && !save_to) throw UsageError("process: --stylesheet needs --save");
  if (stylesheet_si) {
    // Found before anything is saved: a program without its data files saves nothing.
    const std::filesystem::path sheet =
        vadora::data_folder() /
        (*stylesheet_si ? "VadoraStylesheet_si.xsl" : "VadoraStylesheet_english.xsl");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sheet, ec))
      return fail(
          fmt::format("{}: no such file (the style sheets are installed in "
                      "../share/vadora beside the program's folder); nothing saved",
                      sheet.string()));
  }
  // RiverSurveyor data are one file per transect, so the whole list is passed on. The other
  // sources are a single file, and only the first one is used.
  const vadora::Measurement meas =
      input.riversurveyor() ? vadora::Measurement(input.files, input.source, proc, options)
                            : vadora::Measurement(file, input.source, proc, options);
  report_losses(meas.skipped_files, meas.transects, meas.load_notes);
  // Two separate failures: nothing could be read, or transects were read but none is checked. Both
  // end before the save, so no file is written for a measurement without results.
  if (meas.transects.empty())
    return fail(fmt::format("{}: no transect could be read", input.shown));
  if (meas.checked_transect_idx.empty())
    return fail(fmt::format("{}: no transect is checked", input.shown));
  // Saving comes before printing. If it throws, main reports the error with status 1 and no JSON
  // has been printed that would look like a complete run.
  if (save_to) {
    // The MAT file, the summary beside it (same name, ".xml") and, on request, the style sheet.
    const auto [mat, xml] =
        vadora::Meas2Matlab::save_with_summary(meas, *save_to, std::string(vadora::Vadora_version));
    // The style sheet goes into the folder of the MAT file. A bare file name such as
    // "A_Vadora.mat" has an empty parent path, which is replaced by "." for the current folder.
    if (stylesheet_si)
      vadora::copy_stylesheet(vadora::data_folder(), *stylesheet_si,
                              mat.parent_path().empty() ? "." : mat.parent_path());
    // The names go to standard error because standard output carries the JSON that follows.
    fmt::print(stderr, "vadora-cli: saved {} and {}\n", mat.string(), xml.string());
  }
  nlohmann::json result = vadora::cli::measurement_json(meas);
  result["format_version"] = vadora::cli::kJsonFormatVersion;
  fmt::print("{}\n", result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}

int cmd_synth(const std::vector<std::string_view>& args) {
  // A first argument that starts with "--" is an option, so the folder is missing; without this
  // test the measurement would be written to a folder named like the option.
  if (args.empty() || args[0].starts_with("--")) throw UsageError("synth: missing OUT_DIR");
  const std::filesystem::path folder{std::string(args[0])};
  vadora::SyntheticOptions o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // The only option without a value; the continue keeps it away from the code below, which takes
    // the next argument as a number.
    if (a == "--gps") {
      o.gps = true;
      continue;
    }
    // Unknown names are refused before a value is asked for, so a mistyped last option is reported
    // as unknown and not as lacking a value. It also means that the final else below can only be
    // --invalid.
    if (a != "--seed" && a != "--transects" && a != "--moving-bed" && a != "--invalid")
      throw UsageError(fmt::format("synth: unknown option '{}'", a));
    if (i + 1 >= args.size()) throw UsageError(fmt::format("synth: {} needs a value", a));
    const auto v = vadora::parse_number(args[++i]);
    if (!v) throw UsageError(fmt::format("synth: {} '{}' is not a number", a, args[i]));
    if (a == "--seed") {
      if (*v < 0 || *v != std::floor(*v) || *v > 9.0e15)
        throw UsageError(fmt::format("synth: seed '{}' is not a whole number", args[i]));
      o.seed = static_cast<std::uint64_t>(*v);
    } else if (a == "--transects") {
      if (*v != std::floor(*v)) throw UsageError("synth: --transects needs a whole number");
      // Clamped before the conversion, because converting a double outside the range of int is
      // undefined. 5000 becomes 1000, and -7 becomes -1, so a negative number stays negative and
      // does not turn into a usable count.
      o.transects = static_cast<int>(std::clamp(*v, -1.0, 1000.0));
    } else if (a == "--moving-bed") {
      o.moving_bed_mps = *v;
    } else {
      o.invalid_percent = *v;
    }
  }
  // std::invalid_argument is caught here to put the command's name before the message. Other
  // exceptions pass on to main; both ways end with status 1.
  try {
    const vadora::SyntheticMeasurement m = vadora::write_synthetic_measurement(folder, o);
    fmt::print("{}\ntrue discharge {:.4f} m3/s\n", m.mmt.string(), m.true_discharge_cms);
  } catch (const std::invalid_argument& e) {
    return fail(fmt::format("synth: {}", e.what()));
  }
  return 0;
}

int cmd_kml(const std::vector<std::string_view>& args) {
  if (args.empty()) throw UsageError("kml: missing MEAS.mmt, SAVED_Vadora.mat or transect files");
  const std::filesystem::path file{std::string(args[0])};
  std::optional<std::filesystem::path> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size())
      out = std::filesystem::path(std::string(args[++i]));
    else if (args[i] == "--out")
      throw UsageError("kml: --out needs a value");
    else
      throw UsageError(fmt::format("kml: unknown option '{}'", args[i]));
  }
  // Classified after the options have been read, so a wrong option is reported with the usage
  // before any file is looked at.
  const Input input = classify_input({args[0]});
  if (!input.error.empty()) return fail("kml: " + input.error);
  const vadora::Measurement meas =
      input.riversurveyor()
          ? vadora::Measurement(input.files, input.source, "Vadora")
          : vadora::Measurement(file, input.source,
                                input.source == vadora::source::kVadora ? "None" : "Vadora");
  report_losses(meas.skipped_files, meas.transects, meas.load_notes);
  // Both conditions must hold for the same transect: GGA data in an unchecked transect do not
  // count, because only checked transects are drawn. The test stands before the writing, so no KML
  // file without tracks is left behind.
  const bool any_gga = std::any_of(meas.transects.begin(), meas.transects.end(), [](const auto& t) {
    return t.checked && t.boat_vel.gga_vel.has_value();
  });
  if (!any_gga)
    return fail(fmt::format("{}: no checked transect has GGA positions", file.string()));
  if (out && vadora::cli::is_stdout(out->string())) {
    std::fputs(vadora::ship_track_kml(meas).c_str(), stdout);  // checked once in main()
    return 0;
  }
  // Without --out the name comes from kml_file_name(). The name is printed below because the
  // caller could not know it beforehand.
  const std::filesystem::path target = out.value_or(vadora::kml_file_name());
  vadora::write_ship_track_kml(meas, target);
  fmt::print("{}\n", target.string());
  return 0;
}

// The measurement named by `name` for a command that reads it: raw data with `proc` ("" for the
// default processing), a saved measurement as saved unless `proc` says otherwise. Null (after the
// message) when it cannot be opened.
std::unique_ptr<vadora::Measurement> open_for(const char* command, std::string_view name,
                                              std::string proc) {
  // There are two ways to fail. Input that cannot be used prints its message and returns null, and
  // the caller returns 1; a wrong option throws UsageError, which main turns into the usage text
  // and status 2.
  const Input input = classify_input({name});
  if (!input.error.empty()) {
    fail(fmt::format("{}: {}", command, input.error));
    return nullptr;
  }
  // The option parsers of export and report accept "original" without knowing the input, so this
  // combination can be refused only here, once the files are classified.
  if (input.source == vadora::source::kVadora && proc == vadora::processing::kOriginal)
    throw UsageError(fmt::format("{}: --proc original is not for a saved measurement", command));
  // An empty string means that no --proc was given. This differs from "--proc default", which
  // arrives as "Vadora": for a saved measurement the empty string keeps it as saved, while
  // "Vadora" reprocesses it.
  if (proc.empty()) proc = input.source == vadora::source::kVadora ? "None" : "Vadora";
  auto meas = std::make_unique<vadora::Measurement>(vadora::open_selection(input, proc));
  report_losses(meas->skipped_files, meas->transects, meas->load_notes);
  if (meas->transects.empty()) {
    fail(fmt::format("{}: no transect could be read", input.shown));
    return nullptr;
  }
  return meas;
}

// Reads the options first, then opens the measurement, then writes in one of three formats. CSV
// and GeoJSON are built as one string and can go to standard output; NetCDF is written to a named
// file by its own function.
int cmd_export(const std::vector<std::string_view>& args) {
  if (args.empty() || args[0].starts_with("--"))
    throw UsageError("export: missing MEAS.mmt, SAVED_Vadora.mat or transect folder");
  std::optional<std::filesystem::path> out;
  // Left empty unless --proc is given, so that open_for can choose the default that suits the
  // input.
  std::string proc;
  std::string_view format = "csv";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "--out" || args[i] == "--format" || args[i] == "--proc") &&
        i + 1 >= args.size())
      throw UsageError(fmt::format("export: {} needs a value", args[i]));
    if (args[i] == "--out") {
      out = std::filesystem::path(std::string(args[++i]));
    } else if (args[i] == "--format") {
      // A view into the argument strings that main keeps for the whole run, so no copy is needed.
      format = args[++i];
      if (format != "csv" && format != "geojson" && format != "netcdf")
        throw UsageError(
            fmt::format("export: unknown format '{}' (csv, geojson or netcdf)", args[i]));
    } else if (args[i] == "--proc") {
      const std::string_view p = args[++i];
      if (p != "default" && p != "original" && p != "none")
        throw UsageError(
            fmt::format("export: unknown processing '{}' (default, original or none)", p));
      proc = p == "original" ? "Original" : p == "none" ? "None" : "Vadora";
    } else {
      throw UsageError(fmt::format("export: unknown option '{}'", args[i]));
    }
  }
  // A null result means that the message has already been printed, so only the status is left to
  // return.
  const auto opened = open_for("export", args[0], proc);
  if (!opened) return 1;
  const vadora::Measurement& meas = *opened;
  if (meas.checked_transect_idx.empty())
    return fail(fmt::format("{}: no transect is checked", args[0]));
  if (format == "netcdf") {
    // A binary file: written to a named file only, never to a terminal.
    if (!out || vadora::cli::is_stdout(out->string()))
      throw UsageError("export: --format netcdf needs --out FILE.nc");
    vadora::write_netcdf(meas, *out);
    fmt::print(stderr, "vadora-cli: wrote {}\n", out->string());
    return 0;
  }
  const std::string table =
      format == "geojson" ? vadora::cli::ensemble_geojson(meas) : vadora::ensemble_csv(meas);
  if (!out || vadora::cli::is_stdout(out->string())) {
    std::fputs(table.c_str(), stdout);  // checked once in main()
    return 0;
  }
  // The complete text exists before the file is touched, so an error while building it leaves an
  // earlier file of that name as it was.
  vadora::write_file_atomically(*out, table);
  fmt::print(stderr, "vadora-cli: wrote {}\n", out->string());
  return 0;
}

int cmd_report(const std::vector<std::string_view>& args) {
  if (args.empty() || args[0].starts_with("--"))
    throw UsageError("report: missing MEAS.mmt, SAVED_Vadora.mat or transect folder");
  // An empty path means that this document was not asked for. The default name below, the call
  // that writes the report and the printed list all depend on that convention.
  std::filesystem::path html, pdf;
  std::string proc;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "--html" || args[i] == "--pdf" || args[i] == "--proc") && i + 1 >= args.size())
      throw UsageError(fmt::format("report: {} needs a value", args[i]));
    if (args[i] == "--html") {
      html = std::string(args[++i]);
    } else if (args[i] == "--pdf") {
      pdf = std::string(args[++i]);
    } else if (args[i] == "--proc") {
      const std::string_view p = args[++i];
      if (p != "default" && p != "original" && p != "none")
        throw UsageError(
            fmt::format("report: unknown processing '{}' (default, original or none)", p));
      proc = p == "original" ? "Original" : p == "none" ? "None" : "Vadora";
    } else {
      throw UsageError(fmt::format("report: unknown option '{}'", args[i]));
    }
  }
  const auto opened = open_for("report", args[0], proc);
  if (!opened) return 1;
  const vadora::Measurement& meas = *opened;
  // The default applies only when neither document was named; --pdf alone writes no HTML page. The
  // name is taken from the input: "data/site.mmt" gives "site_report.html", and the folder
  // "data/site/" gives the same after its final slash is dropped.
  if (html.empty() && pdf.empty()) {
    // Named after the measurement, in the current folder.
    std::filesystem::path shown = std::filesystem::path(std::string(args[0])).lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();  // a folder named with a final '/'
    html = (shown.has_stem() ? shown.stem() : shown.filename()).string() + "_report.html";
  }
  vadora::write_measurement_report(meas, html, pdf);
  // Prints the names of the documents asked for, one per line, after the writing has returned
  // without an exception.
  for (const auto& f : {html, pdf})
    if (!f.empty()) fmt::print("{}\n", f.string());
  return 0;
}

// Reads the options, processes the measurement, picks one transect and prints its stations as
// JSON. Unlike export and report it does not classify its input but opens the file directly as
// TRDI data.
int cmd_edi(const std::vector<std::string_view>& args) {
  if (args.empty()) throw UsageError("edi: missing MEAS.mmt");
  // Stays empty unless --transect is given. A plain 0 could not serve as "not given", because 0 is
  // a valid index.
  std::optional<std::size_t> transect;
  std::vector<double> percents{10, 30, 50, 70, 90};
  std::string proc = "Vadora";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "--transect" || args[i] == "--percent" || args[i] == "--proc") &&
        i + 1 >= args.size())
      throw UsageError(fmt::format("edi: {} needs a value", args[i]));
    if (args[i] == "--transect") {
      const auto v = vadora::parse_number(args[++i]);
      // A whole number a measurement can have (a conversion of 1e300 to an index is undefined).
      if (!v || *v < 0 || *v != std::floor(*v) || *v > 1e6)
        throw UsageError(fmt::format("edi: transect '{}' is not an index", args[i]));
      transect = static_cast<std::size_t>(*v);
    } else if (args[i] == "--percent") {
      // The list on the command line replaces the five defaults and does not add to them; when the
      // option is repeated, the last list counts.
      percents.clear();
      std::string_view list = args[++i];
      // Takes one item per pass. For "10,50" the comma is at 2, the item is "10" and "50" remains;
      // then no comma is found, substr up to npos gives "50", and the list becomes empty, which
      // ends the loop. A single trailing comma adds no item.
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const auto v = vadora::parse_number(item);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // along with 0, 100 and whatever lies outside them.
        if (!v || !(*v > 0 && *v < 100))
          throw UsageError(
              fmt::format("edi: percentage '{}' is not a number between 0 and 100", item));
        percents.push_back(*v);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    } else if (args[i] == "--proc") {
      const std::string_view p = args[++i];
      if (p != "default" && p != "original" && p != "none")
        throw UsageError(
            fmt::format("edi: unknown processing '{}' (default, original or none)", p));
      proc = p == "original" ? "Original" : p == "none" ? "None" : "Vadora";
    } else {
      throw UsageError(fmt::format("edi: unknown option '{}'", args[i]));
    }
  }
  const std::filesystem::path file{std::string(args[0])};
  const vadora::Measurement meas(file, "TRDI", proc);
  report_losses(meas.skipped_files, meas.transects, meas.load_notes);
  if (meas.transects.empty())
    return fail(fmt::format("{}: no transect could be read", file.string()));
  // Without --transect the first checked transect is used, or transect 0 when none is checked.
  // With checked transects 2 and 3 the default is 2. An index given by the user may name an
  // unchecked transect.
  const std::size_t idx =
      transect.value_or(meas.checked_transect_idx.empty() ? 0 : meas.checked_transect_idx.front());
  // The index is compared with the number of transects, so with 4 transects 3 is the highest
  // accepted. The size is at least 1 here because an empty measurement ended above, so the size
  // minus 1 in the message cannot wrap around.
  if (idx >= meas.transects.size())
    return fail(fmt::format("edi: the measurement has {} transects (0 to {})",
                            meas.transects.size(), meas.transects.size() - 1));
  // Stations are placed at shares of the total discharge, and a share of zero has no position
  // across the section.
  if (meas.discharge[idx].total == 0.0) return fail("The selected transect has no discharge");
  const std::vector<vadora::Measurement::EdiStation> stations =
      vadora::Measurement::compute_edi(meas, idx, percents);
  nlohmann::json out = {{"format_version", vadora::cli::kJsonFormatVersion},
                        {"file_name", meas.transects[idx].file_name},
                        {"transect", idx},
                        {"stations", nlohmann::json::array()}};
  for (const auto& st : stations)
    out["stations"].push_back({{"percent", st.percent},
                               {"target_q", vadora::cli::number_or_null(st.target_q)},
                               {"actual_q", vadora::cli::number_or_null(st.actual_q)},
                               {"distance_m", vadora::cli::number_or_null(st.distance_m)},
                               {"depth_m", vadora::cli::number_or_null(st.depth_m)},
                               {"velocity_mps", vadora::cli::number_or_null(st.velocity_mps)},
                               {"lat_deg", vadora::cli::number_or_null(st.lat_deg)},
                               {"lon_deg", vadora::cli::number_or_null(st.lon_deg)}});
  fmt::print("{}\n", out.dump());
  return 0;
}

// Every command with its usage line and what it does.
struct Command {
  // Compared with the first argument exactly, including case; it also begins the error message
  // when standard output fails.
  const char* name;
  // Printed after "vadora-cli ", so it begins with the command's name. It appears both in the
  // command's help and after a usage error.
  const char* usage;
  // Printed after a blank line with nothing added behind it, so each text has to end with its own
  // line break.
  const char* help;
  // Gets the arguments after the command's name and returns the exit status. It throws UsageError
  // for a wrong command line (status 2); other exceptions end in main with status 1.
  int (*run)(const std::vector<std::string_view>&);
};
// The table main searches from top to bottom. A new command needs an entry here and a line in
// kUsage; the texts are passed to fmt as arguments and not as format strings, so braces in them
// need no escaping.
const Command kCommands[] = {
    {"pd0", "pd0 FILE [--summary]",
     "Decodes a PD0 ensemble file and prints every component as JSON (NaN as null).\n"
     "  --summary   only the count of non-NaN values and their sum for each array\n",
     cmd_pd0},
    {"mmt", "mmt MEAS.mmt",
     "Parses a WinRiver II measurement file and prints its tables as JSON.\n", cmd_mmt},
    {"transects", "transects MEAS.mmt",
     "Builds every transect of a measurement file and prints a summary of each as JSON. Data\n"
     "files that could not be used are named on standard error.\n",
     cmd_transects},
    {"process",
     "process MEAS.mmt|SAVED_Vadora.mat|F1.mat F2.mat ...|FOLDER\n"
     "                  [--proc default|original|none] [--checked-only]\n"
     "                  [--oursin [--seed N]]\n"
     "                  [--save OUT_Vadora.mat [--stylesheet si|english]]",
     "Processes a measurement and prints its results as JSON: transects and their discharge,\n"
     "mean total, extrapolation analysis, moving-bed tests, settings, uncertainty, quality\n"
     "assessment and summary.\n"
     "RiverSurveyor (SonTek, Nortek) transect files are given one by one or as their folder;\n"
     "a folder's Loop*.mat and Smba*.mat files are its moving-bed tests, and its CompassCal and\n"
     "SystemTest folders its compass calibrations and system tests.\n"
     "  --proc default    the program's default processing (the default for raw data)\n"
     "  --proc original   the filters and methods recorded in the data (not for saved files)\n"
     "  --proc none       no filters and no interpolation; for a saved measurement: exactly\n"
     "                    as saved (the default for .mat files)\n"
     "  --checked-only    load only the transects checked in the file\n"
     "  --oursin          also run the Oursin uncertainty model (adds \"oursin\" to the JSON)\n"
     "  --seed N          seed of its Bayesian sampler (default: a fixed seed, so results repeat)\n"
     "  --save FILE       save the measurement (MAT file, \".mat\" added when missing) and its\n"
     "                    XML summary beside it (same name, \".xml\")\n"
     "  --stylesheet si|english\n"
     "                    also copy the summary style sheet for those units beside them as\n"
     "                    VadoraStylesheet.xsl\n",
     cmd_process},
    {"batch",
     "batch PATH... [--jobs N] [--save] [--oursin] [--csv OUT.csv [--resume]] [--json OUT.json] "
     "[--report DIR]",
     "Processes every measurement under the given files and folders (searched recursively):\n"
     "WinRiver II files (.mmt), saved measurements (*_Vadora.mat, reprocessed) and the\n"
     "RiverSurveyor transect files of each folder, with the default processing, in parallel.\n"
     "Prints one CSV row per measurement: station name and number, file, source, processing,\n"
     "date, start and end time (instrument clock), instrument, checked transects, mean total\n"
     "(m3/s), uncertainty (95 %), the worst QA status and the categories at caution or warning,\n"
     "the QA status of each category, program version, seconds taken, saved file and error. A "
     "measurement that fails is reported in its row; the exit\n"
     "status is 1 when any failed. Each row is written as soon as its measurement is done (to\n"
     "standard output, or to OUT.csv.partial, which becomes OUT.csv at the end, sorted by file);\n"
     "progress goes to standard error.\n"
     "  --jobs N       at most N measurements at a time (default: one per core)\n"
     "  --save         write NAME_Vadora.mat and NAME_Vadora.xml beside each measurement (a\n"
     "                 saved one as NAME_reprocessed_Vadora.mat)\n"
     "  --oursin       also the Oursin model's 95 % uncertainty (column oursin_95_percent)\n"
     "  --csv FILE     the rows into FILE instead of standard output\n"
     "  --resume       keep the rows FILE (or FILE.partial, from an interrupted run) has for\n"
     "                 measurements that finished without error, and process only the others\n"
     "  --json FILE    the rows also as JSON, with the CSV's column names (\"-\": standard\n"
     "                 output, instead of the CSV unless --csv names a file)\n"
     "  --report DIR   each measurement's report (as the report command writes it) into DIR,\n"
     "                 named after the measurement, and DIR/index.html: the summary table with\n"
     "                 a link to each report\n",
     vadora::cli::cmd_batch},
    {"synth",
     "synth OUT_DIR [--seed N] [--transects 4] [--moving-bed SPEED] [--gps] [--invalid PERCENT]",
     "Writes a measurement of a channel whose discharge is known (synthetic.mmt and one PD0 file\n"
     "per transect, beam coordinates) into OUT_DIR and prints the measurement file's name and the\n"
     "true discharge. The channel is 60 m wide and 3 m deep with sloping banks; the boat holds\n"
     "10 ensembles at each edge and crosses at 0.5 m/s, alternating banks.\n"
     "  --moving-bed SPEED  the bed moves downstream at SPEED m/s; adds a stationary test\n"
     "  --gps               GGA and VTG sentences in every ensemble\n"
     "  --invalid PERCENT   share of crossing ensembles without water or bottom track\n",
     cmd_synth},
    {"kml", "kml MEAS.mmt|SAVED_Vadora.mat|FOLDER [--out FILE.kml]",
     "Writes the ship tracks (GGA positions) of the checked transects as a KML file for Google\n"
     "Earth (default name: the local date and time, YYYYMMDD_HHMMSS_Vadora.kml) and prints its\n"
     "name.\n"
     "  --out FILE     the KML file (\"-\": standard output)\n",
     cmd_kml},
    {"export",
     "export MEAS.mmt|SAVED_Vadora.mat|FOLDER [--format csv|geojson|netcdf] [--out FILE|-] [--proc "
     "...]",
     "Writes one CSV row per in-transect ensemble of every checked transect, then one per edge\n"
     "(SI units): transect, ensemble, time by the instrument's clock (ISO 8601), GGA latitude and\n"
     "longitude (empty without GPS), track x/y and distance made good, depth, boat and\n"
     "depth-averaged water velocity east/north (navigation reference), the ensemble's top, "
     "middle,\n"
     "bottom and total discharge and their running sum, validity of bottom track, water track and\n"
     "depth, edge distance, moving-bed correction factor, and the UTC of the GGA position. A\n"
     "transect's rows sum to its uncorrected total. Default processing for raw data, as saved for\n"
     "a saved measurement.\n"
     "  --format geojson  the same as GeoJSON: a LineString per transect (its discharges as\n"
     "                    properties) and a Point per ensemble; no geometry without GPS\n"
     "  --format netcdf   NetCDF-4 (CF-1.8), one group per checked transect: every ensemble of\n"
     "                    its file by cell, the processed water velocities, validity, cell\n"
     "                    depths, boat velocities, depths, times, positions, ensemble\n"
     "                    discharges and the totals; needs --out\n"
     "  --out FILE        the file (default and \"-\": standard output)\n",
     cmd_export},
    {"report",
     "report MEAS.mmt|SAVED_Vadora.mat|FOLDER [--html OUT.html] [--pdf OUT.pdf] [--proc ...]",
     "Writes the measurement's report: station, date, instrument, mean discharge and its\n"
     "uncertainty, the transect and uncertainty tables, the ship tracks, a water-speed contour,\n"
     "the extrapolation profile and the discharges in time, the quality messages, comments and\n"
     "settings. The HTML page holds everything (figures inline, no style sheet, no scripts) and\n"
     "opens in any browser; the PDF is the same content on A4 for the archive. Without --html and\n"
     "--pdf: NAME_report.html in the current folder. Prints the names of the files written.\n"
     "  --html FILE   the HTML page\n"
     "  --pdf FILE    the PDF document\n",
     cmd_report},
    {"edi", "edi MEAS.mmt [--transect N] [--percent 10,30,50,70,90] [--proc ...]",
     "Equal-discharge-increment stations of one transect (0-based index; default the first\n"
     "checked) for the given percentages of its discharge, as JSON.\n",
     cmd_edi},
};

}  // namespace

// Splits the arguments, answers the program's own options, then finds the command in the table and
// runs it. The status is 0 for done, 1 for a failure and 2 for a wrong command line.
int main(int argc, char** argv) {
  vadora::keep_freed_memory_for_reuse();
  // "--opt=value" is "--opt value".
  std::vector<std::string> storage;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::size_t eq = a.find('=');
    // Splits at the first "=" only, so "--out=a=b.csv" becomes "--out" and "a=b.csv". The position
    // must be above 2 to leave at least one character for the option's name. Arguments without the
    // leading dashes stay whole, so a file name may contain "=".
    if (a.starts_with("--") && eq != std::string::npos && eq > 2) {
      storage.push_back(a.substr(0, eq));
      storage.push_back(a.substr(eq + 1));
    } else {
      storage.push_back(a);
    }
  }
  // The views point into the strings of storage, so they are made only after the loop has
  // finished: a later push_back could move the strings and leave the views dangling. storage then
  // has to stay unchanged until main returns.
  std::vector<std::string_view> args(storage.begin(), storage.end());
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
      // The arguments are searched for the help option before the command runs, so "process a.mmt
      // --help" prints the help and opens no file, wherever the option stands.
      for (std::string_view a : rest)
        if (a == "-h" || a == "--help") {
          fmt::print("Usage: vadora-cli {}\n\n{}", c.usage, c.help);
          return 0;
        }
      try {
        const int rc = c.run(rest);
        // Whatever a command printed: a full disk or a closed pipe behind standard output is a
        // failure, not a result.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
          return fail(fmt::format("{}: standard output cannot be written", c.name));
        return rc;
      } catch (const vadora::cli::UsageError& e) {
        // Caught inside the loop because the command's usage line is known only here. The outer
        // handler takes the other exceptions, which are about the data or the files, and prints no
        // usage for them.
        fmt::print(stderr,
                   "vadora-cli: {}\nUsage: vadora-cli {}\n(vadora-cli {} --help for more)\n",
                   e.what(), c.usage, c.name);
        return 2;
      }
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Reached only when no name in the table matched, since a matching command returns from within
  // the loop.
  fmt::print(stderr, "vadora-cli: unknown command '{}'\n{}", cmd, kUsage);
  return 2;
}
