#include "batch.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

#include "Version.h"
#include "io/FileAccess.h"
#include "json_writer.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementSelection.h"
#include "measurement_json.h"
#include "numeric/common_functions.h"
#include "numeric/parallel.h"
#include "persistence/Meas2Matlab.h"
#include "persistence/exports.h"
#include "persistence/report.h"
#include "settings/vocabulary.h"
#include "usage.h"

namespace vadora::cli {

namespace {

namespace fs = std::filesystem;

bool saved_name(const fs::path& f) {
  return ascii_lower(f.filename().string()).ends_with("_vadora.mat");
}

// The measurements of one folder (not its sub-folders): each .mmt file, each saved file, and the
// RiverSurveyor transect files together.
void scan_folder(const fs::path& folder, std::vector<BatchItem>& out,
                 std::vector<BatchItem>& problems) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Regular files, and links (a broken one is a measurement that cannot be read: reported).
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) || it->is_symlink(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  const std::size_t before = out.size();
  bool ensembles = false;  // PD0 ensemble files, which are measured data without their .mmt
  for (const fs::path& f : files) {
    const std::string ext = ascii_lower(f.extension().string());
    if (ext == ".mmt")
      out.push_back({"TRDI", {f}, f, {}});
    else if (ext == ".mat" && saved_name(f))
      out.push_back({"Vadora", {f}, f, {}});
    ensembles = ensembles || ext == ".pd0" || ext == ".000";
  }
  std::vector<fs::path> transects;
  for (const fs::path& f : Measurement::sontek_transect_files(folder))
    if (!saved_name(f)) transects.push_back(f);
  if (!transects.empty()) out.push_back({"SonTek", transects, folder, {}});
  // Data that no measurement names: reported, not passed over in silence.
  if (ensembles && out.size() == before)
    problems.push_back({"",
                        {folder},
                        folder,
                        "holds PD0 ensemble files but no measurement file (.mmt) to process them"});
}

struct Row {
  std::string station, station_number, file, source, processing, error;
  std::string date, start_time, end_time, instrument;  // first and last checked transect
  std::string worst_qa, qa_attention, version;
  std::size_t checked = 0;
  double mean_total = kNaN, uncertainty_95 = kNaN, oursin_95 = kNaN, seconds = 0.0;
  std::vector<std::pair<std::string, std::string>> qa;  // category, status
  std::string saved;
};

const char* const kQaCategories[] = {
    "transects", "system_tst", "compass", "temperature", "movingbed",     "user", "depths",
    "bt_vel",    "gga_vel",    "vtg_vel", "w_vel",       "extrapolation", "edges"};

// A text cell (station names, file names): quoted as needed, formula-like texts defused.
std::string csv_field(const std::string& s) { return csv_text(s); }

std::string number(double v, const char* spec = "{:.6g}") {
  return std::isfinite(v) ? fmt::format(fmt::runtime(spec), v) : std::string();
}

fs::path save_name(const BatchItem& item) {
  if (item.source == vadora::source::kVadora) {
    std::string stem = item.shown.stem().string();
    if (ascii_lower(stem).ends_with("_vadora")) stem.resize(stem.size() - 7);
    return item.shown.parent_path() / (stem + "_reprocessed_Vadora.mat");
  }
  if (item.source == vadora::source::kTRDI)
    return item.shown.parent_path() / (item.shown.stem().string() + "_Vadora.mat");
  // RiverSurveyor: a folder's transects are saved in it under its name; one transect file named
  // on its own beside it under its name.
  std::error_code ec;
  if (!fs::is_directory(item.shown, ec))
    return item.shown.parent_path() / (item.shown.stem().string() + "_Vadora.mat");
  return item.shown / (item.shown.filename().string() + "_Vadora.mat");
}

// Report files, one per measurement, named after it: the measurement file's or folder's name,
// numbered in path order where two share a name.
std::map<std::string, std::string> report_names(const std::vector<BatchItem>& items) {
  std::map<std::string, std::string> names;
  std::map<std::string, int> used;
  for (const BatchItem& item : items) {
    std::string stem =
        item.source == vadora::source::kSonTek || item.source == vadora::source::kNortek
            ? item.shown.filename().string()
            : item.shown.stem().string();
    if (stem.empty()) stem = "measurement";
    const int n = ++used[ascii_lower(stem)];
    names[item.shown.string()] = n == 1 ? stem + ".html" : fmt::format("{}_{}.html", stem, n);
  }
  return names;
}

// A link as a URL path: every byte outside the unreserved set percent-encoded.
std::string url_path(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

Row process(const BatchItem& item, bool save, bool oursin, const fs::path& report = {}) {
  Row row;
  row.file = item.shown.string();
  row.source = item.source;
  const auto start = std::chrono::steady_clock::now();
  try {
    // The found files, decided as the window and the command line decide a selection.
    const MeasurementSelection sel = classify_selection(item.files);
    if (!sel.error.empty()) throw std::runtime_error(sel.error);
    row.source = sel.source;
    Measurement::LoadOptions options;
    options.run_oursin = oursin;
    const Measurement meas = open_selection(sel, "Vadora", options);
    row.station = meas.station_name;
    row.station_number = meas.station_number;
    row.processing = meas.processing;
    row.version = Vadora_version;
    row.checked = meas.checked_transect_idx.size();
    if (meas.transects.empty()) throw std::runtime_error("no transect could be read");
    if (meas.checked_transect_idx.empty()) throw std::runtime_error("no transect is checked");
    double sum = 0.0;
    for (std::size_t i : meas.checked_transect_idx) sum += meas.discharge[i].total;
    row.mean_total = sum / static_cast<double>(row.checked);
    if (meas.uncertainty) row.uncertainty_95 = meas.uncertainty->total_95_user;
    if (oursin && meas.oursin && !meas.oursin->u_measurement_user.rows.empty())
      row.oursin_95 = meas.oursin->u_measurement_user.at(0, "total_95");
    if (meas.qa) {
      const nlohmann::json qa = qa_json(*meas.qa);
      for (const char* c : kQaCategories)
        row.qa.emplace_back(c, qa[c]["status"].get<std::string>());
      // The worst status, and the categories a hydrographer must look at.
      int worst = -1;
      for (const auto& [c, status] : row.qa) {
        const int rank = status == vadora::qa_status::kWarning   ? 2
                         : status == vadora::qa_status::kCaution ? 1
                         : status == vadora::qa_status::kGood    ? 0
                                                                 : -1;
        worst = std::max(worst, rank);
        if (rank > 0) row.qa_attention += (row.qa_attention.empty() ? "" : ";") + c;
      }
      row.worst_qa = worst == 2 ? "warning" : worst == 1 ? "caution" : worst == 0 ? "good" : "";
    }
    // When and with what, by the instrument's clock: the first checked transect's start, the last
    // one's end.
    const TransectData& first = meas.transects[meas.checked_transect_idx.front()];
    const TransectData& last = meas.transects[meas.checked_transect_idx.back()];
    auto clock = [](double serial, const char* format) {
      if (!std::isfinite(serial)) return std::string();
      const std::time_t when = static_cast<std::time_t>(std::floor(serial));
      std::tm tm{};
      gmtime_r(&when, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, format, &tm);
      return std::string(buf);
    };
    row.date = clock(first.date_time.start_serial_time, "%Y-%m-%d");
    row.start_time = clock(first.date_time.start_serial_time, "%H:%M:%S");
    row.end_time = clock(last.date_time.end_serial_time, "%H:%M:%S");
    row.instrument = first.adcp.model;
    if (!first.adcp.serial_num.empty()) row.instrument += " " + first.adcp.serial_num;
    if (save) {
      const auto [mat, xml] =
          Meas2Matlab::save_with_summary(meas, save_name(item), std::string(Vadora_version));
      row.saved = mat.string();
    }
    if (!report.empty()) write_measurement_report(meas, report, {});
  } catch (const std::exception& e) {
    row.error = e.what();
  }
  row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return row;
}

std::string csv_header() {
  std::string out =
      "station,station_number,file,source,processing,date,start_time,end_time,instrument,"
      "checked_transects,mean_total_cms,uncertainty_95_percent,oursin_95_percent,worst_qa,"
      "qa_attention";
  for (const char* c : kQaCategories) out += fmt::format(",qa_{}", c);
  return out + ",program_version,seconds,saved,error\n";
}

std::string csv_row(const Row& r) {
  std::string out =
      fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}", csv_field(r.station),
                  csv_field(r.station_number), csv_field(r.file), r.source, r.processing, r.date,
                  r.start_time, r.end_time, csv_field(r.instrument),
                  r.error.empty() ? std::to_string(r.checked) : std::string(),
                  number(r.mean_total, "{:.6f}"), number(r.uncertainty_95, "{:.3f}"),
                  number(r.oursin_95, "{:.3f}"), r.worst_qa, r.qa_attention);
  for (const char* c : kQaCategories) {
    const auto it =
        std::find_if(r.qa.begin(), r.qa.end(), [&](const auto& p) { return p.first == c; });
    out += "," + (it == r.qa.end() ? std::string() : it->second);
  }
  out += fmt::format(",{},{:.3f},{},{}\n", csv_field(r.version), r.seconds, csv_field(r.saved),
                     csv_field(r.error));
  return out;
}

std::string csv(const std::vector<Row>& rows) {
  std::string out = csv_header();
  for (const Row& r : rows) out += csv_row(r);
  return out;
}

// The cells of one CSV record as csv_row writes them (quotes doubled inside quoted cells; the
// apostrophe put before a formula-like text taken away again). Empty when the text is not one
// record of our own.
std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        cells.back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        cells.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  for (std::string& cell : cells)
    if (cell.size() > 1 && cell[0] == '\'' &&
        std::string_view("=+-@\t\r").find(cell[1]) != std::string_view::npos)
      cell.erase(0, 1);
  return cells;
}

// The rows of an earlier run's CSV (complete, or the ".partial" an interrupted run left) that
// finished without an error, so a resumed run does not process them again. Records are one line
// each unless a quoted cell holds a line break; such a record is left to be processed again.
std::vector<Row> finished_rows(const fs::path& file) {
  std::vector<Row> out;
  std::string text;
  try {
    text = read_file_text(file, std::size_t{1} << 30);
  } catch (const std::exception&) {
    return out;
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines.front() + "\n" != csv_header()) return out;
  const std::vector<std::string> names = csv_cells(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = csv_cells(lines[i]);
    if (cells.size() != names.size()) continue;
    std::map<std::string, std::string> cell;
    for (std::size_t k = 0; k < names.size(); ++k) cell[names[k]] = cells[k];
    if (!cell["error"].empty() || cell["file"].empty()) continue;
    Row r;
    r.station = cell["station"];
    r.station_number = cell["station_number"];
    r.date = cell["date"];
    r.start_time = cell["start_time"];
    r.end_time = cell["end_time"];
    r.instrument = cell["instrument"];
    r.worst_qa = cell["worst_qa"];
    r.qa_attention = cell["qa_attention"];
    r.version = cell["program_version"];
    r.file = cell["file"];
    r.source = cell["source"];
    r.processing = cell["processing"];
    r.checked = static_cast<std::size_t>(parse_number(cell["checked_transects"]).value_or(0.0));
    r.mean_total = parse_number(cell["mean_total_cms"]).value_or(kNaN);
    r.uncertainty_95 = parse_number(cell["uncertainty_95_percent"]).value_or(kNaN);
    r.oursin_95 = parse_number(cell["oursin_95_percent"]).value_or(kNaN);
    for (const char* c : kQaCategories)
      if (const std::string& status = cell[fmt::format("qa_{}", c)]; !status.empty())
        r.qa.emplace_back(c, status);
    r.seconds = parse_number(cell["seconds"]).value_or(0.0);
    r.saved = cell["saved"];
    out.push_back(std::move(r));
  }
  return out;
}

// What a batch tells while it runs, on standard error: on a terminal one line rewritten in place
// (done/total, the measurement just finished, time left at the pace so far); otherwise one line
// per finished measurement, for logs.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), tty_(isatty(STDERR_FILENO) == 1) {}
  void finished(const Row& r) {
    ++done_;
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double left =
        done_ ? spent / static_cast<double>(done_) * static_cast<double>(total_ - done_) : 0.0;
    const std::string what =
        r.error.empty() ? fmt::format("{:.1f} s", r.seconds) : "failed: " + r.error;
    if (tty_) {
      fmt::print(stderr, "\r\033[Kvadora-cli: batch: {}/{} {} ({}), about {:.0f} s left", done_,
                 total_, fs::path(r.file).filename().string(), what, left);
      if (done_ == total_) fmt::print(stderr, "\n");
    } else {
      fmt::print(stderr, "vadora-cli: batch: {}/{} {} ({})\n", done_, total_, r.file, what);
    }
    std::fflush(stderr);
  }

 private:
  std::size_t total_, done_ = 0;
  bool tty_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The rows as JSON: {"format_version": 1, "rows": [...]}, each row an object with the CSV's
// column names in the CSV's order, numbers as numbers and a missing value as null.
std::string json_rows(const std::vector<Row>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Row& r : rows) {
    auto text = [](const std::string& v) {
      return v.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v);
    };
    nlohmann::ordered_json row = {
        {"station", r.station},
        {"station_number", r.station_number},
        {"file", r.file},
        {"source", r.source},
        {"processing", r.processing},
        {"date", text(r.date)},
        {"start_time", text(r.start_time)},
        {"end_time", text(r.end_time)},
        {"instrument", text(r.instrument)},
        {"checked_transects", r.error.empty() ? nlohmann::ordered_json(r.checked) : nullptr},
        {"mean_total_cms", number_or_null(r.mean_total)},
        {"uncertainty_95_percent", number_or_null(r.uncertainty_95)},
        {"oursin_95_percent", number_or_null(r.oursin_95)},
        {"worst_qa", text(r.worst_qa)},
        {"qa_attention", text(r.qa_attention)}};
    for (const char* c : kQaCategories) {
      const auto it =
          std::find_if(r.qa.begin(), r.qa.end(), [&](const auto& p) { return p.first == c; });
      row[fmt::format("qa_{}", c)] =
          it == r.qa.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(it->second);
    }
    row["program_version"] = text(r.version);
    row["seconds"] = r.seconds;
    row["saved"] = r.saved;
    row["error"] = r.error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.error);
    list.push_back(std::move(row));
  }
  const nlohmann::ordered_json doc = {{"format_version", kJsonFormatVersion},
                                      {"rows", std::move(list)}};
  return doc.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int fail(const std::string& message) {
  fmt::print(stderr, "vadora-cli: {}\n", message);
  return 1;
}

}  // namespace

std::vector<BatchItem> find_measurements(const std::vector<fs::path>& paths,
                                         std::vector<BatchItem>& problems) {
  std::vector<BatchItem> out;
  std::set<fs::path> seen_folders;
  for (const fs::path& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> folders{p};
      for (fs::recursive_directory_iterator
               it(p, fs::directory_options::skip_permission_denied, ec),
           end;
           !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
      std::sort(folders.begin() + 1, folders.end());
      // Each real folder once: a link to a folder already listed ("again -> .") adds nothing.
      for (const fs::path& f : folders) {
        std::error_code cec;
        const fs::path real = fs::canonical(f, cec);
        if (!cec && !seen_folders.insert(real).second) continue;
        scan_folder(f, out, problems);
      }
    } else if (fs::exists(p, ec) || fs::is_symlink(p, ec)) {
      const std::string ext = ascii_lower(p.extension().string());
      if (ext == ".mmt")
        out.push_back({"TRDI", {p}, p, {}});
      else if (ext == ".mat" && saved_name(p))
        out.push_back({"Vadora", {p}, p, {}});
      else if (ext == ".mat")
        out.push_back({"SonTek", {p}, p, {}});
      else
        problems.push_back({"", {p}, p, {}});
    } else {
      problems.push_back({"", {p}, p, {}});
    }
  }
  return out;
}

// The report folder's index: the summary table, each measurement linked to its report.
std::string report_index(const std::vector<Row>& rows,
                         const std::map<std::string, std::string>& reports, const fs::path& dir) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
      "charset=\"utf-8\">\n<title>Measurements</title>\n"
      "<style>body{font-family:Helvetica,Arial,sans-serif;font-size:14px;margin:24px}"
      "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px "
      "8px}th{background:#eee}"
      "td.n{text-align:right}.warning{color:#b00000;font-weight:bold}.caution{color:#8a6d00}</"
      "style>\n"
      "</head>\n<body>\n<h1>Measurements</h1>\n<table>\n<tr><th>Station</th><th>Number</"
      "th><th>Date</th>"
      "<th>Start</th><th>Transects</th><th>Mean discharge (m&sup3;/s)</th><th>Uncertainty (95 "
      "%)</th>"
      "<th>Quality</th><th>Needs attention</th><th>Measurement</th><th>Error</th></tr>\n";
  for (const Row& r : rows) {
    const auto it = reports.find(r.file);
    std::error_code ec;
    const bool linked = it != reports.end() && r.error.empty() && fs::exists(dir / it->second, ec);
    const std::string name = html_escape(r.file);
    std::string attention = html_escape(r.qa_attention);
    for (std::size_t p = attention.find(';'); p != std::string::npos;
         p = attention.find(';', p + 2))
      attention.replace(p, 1, "; ");
    h += fmt::format(
        "<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td class=\"n\">{}</td><td "
        "class=\"n\">{}</td>"
        "<td class=\"n\">{}</td><td class=\"{}\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
        html_escape(r.station), html_escape(r.station_number), r.date, r.start_time, r.checked,
        number(r.mean_total, "{:.3f}"), number(r.uncertainty_95, "{:.1f}"), r.worst_qa, r.worst_qa,
        attention, linked ? fmt::format("<a href=\"{}\">{}</a>", url_path(it->second), name) : name,
        html_escape(r.error));
  }
  return h + fmt::format("</table>\n<p>{} measurements; made by {}.</p>\n</body>\n</html>\n",
                         rows.size(), Vadora_version);
}

int cmd_batch(const std::vector<std::string_view>& args) {
  std::vector<fs::path> paths;
  std::optional<fs::path> csv_out, json_out;
  bool save = false, resume = false, oursin = false;
  std::optional<fs::path> report_dir;
  unsigned jobs = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if ((a == "--csv" || a == "--json" || a == "--jobs" || a == "--report") && i + 1 >= args.size())
      throw UsageError(fmt::format("batch: {} needs a value", a));
    if (a == "--save") {
      save = true;
    } else if (a == "--resume") {
      resume = true;
    } else if (a == "--oursin") {
      oursin = true;
    } else if (a == "--csv") {
      csv_out = fs::path(std::string(args[++i]));
    } else if (a == "--json") {
      json_out = fs::path(std::string(args[++i]));
    } else if (a == "--report") {
      report_dir = fs::path(std::string(args[++i]));
    } else if (a == "--jobs") {
      const auto v = parse_number(args[++i]);
      if (!v || *v < 1 || *v != std::floor(*v) || *v > 1024)
        throw UsageError(
            fmt::format("batch: --jobs '{}' is not a whole number from 1 to 1024", args[i]));
      jobs = static_cast<unsigned>(*v);
    } else if (a.starts_with("--")) {
      throw UsageError(fmt::format("batch: unknown option '{}'", a));
    } else {
      paths.emplace_back(std::string(a));
    }
  }
  if (paths.empty()) throw UsageError("batch: missing PATH");
  const auto to_stdout = [](const std::optional<fs::path>& out) {
    return out && is_stdout(out->string());
  };
  if (to_stdout(csv_out) && to_stdout(json_out))
    throw UsageError("batch: only one of --csv and --json can be standard output");
  if (resume && (!csv_out || to_stdout(csv_out)))
    throw UsageError("batch: --resume needs --csv FILE (the rows of the run it resumes)");
  // The outputs must be writable before hours of processing depend on them.
  for (const std::optional<fs::path>& out : {csv_out, json_out}) {
    if (!out || to_stdout(out)) continue;
    try {
      check_writable(*out);
    } catch (const std::exception& e) {
      return fail(fmt::format("batch: {}", e.what()));
    }
  }
  if (report_dir) {
    std::error_code ec;
    fs::create_directories(*report_dir, ec);
    if (ec || !fs::is_directory(*report_dir, ec))
      return fail(fmt::format("batch: {}: the report folder cannot be made", report_dir->string()));
    try {
      check_writable(*report_dir / "index.html");
    } catch (const std::exception& e) {
      return fail(fmt::format("batch: {}", e.what()));
    }
  }
  std::vector<BatchItem> problems;
  std::vector<BatchItem> items = find_measurements(paths, problems);
  const std::map<std::string, std::string> reports =
      report_dir ? report_names(items) : std::map<std::string, std::string>{};

  // Resuming: the measurements an earlier run finished (its CSV, or what an interrupted run left
  // in the ".partial" beside it) are kept as they are and not processed again.
  const fs::path partial =
      csv_out && !to_stdout(csv_out) ? fs::path(csv_out->string() + ".partial") : fs::path();
  std::vector<Row> kept;
  if (resume) {
    std::error_code ec;
    kept = finished_rows(fs::exists(*csv_out, ec) ? *csv_out : partial);
    std::set<std::string> finished;
    for (const Row& r : kept) finished.insert(r.file);
    std::erase_if(items,
                  [&](const BatchItem& item) { return finished.count(item.shown.string()) > 0; });
    fmt::print(stderr, "vadora-cli: batch: resuming: {} measurement(s) already done, {} to go\n",
               kept.size(), items.size());
  }

  // Standard output carries one document: the CSV, unless the JSON was asked for there.
  const bool csv_to_stdout = to_stdout(csv_out) || (!csv_out && !to_stdout(json_out));
  // Each row leaves as soon as its measurement is done: on standard output, or appended to the
  // ".partial" file that becomes the CSV once every measurement is done, so an interrupted run
  // keeps what it finished.
  std::FILE* stream = nullptr;
  if (csv_to_stdout) {
    stream = stdout;
  } else if (!partial.empty()) {
    stream = std::fopen(partial.c_str(), "wb");
    if (!stream) return fail(fmt::format("batch: {}: cannot be written", partial.string()));
  }
  std::mutex out_mutex;
  bool stream_failed = false;
  auto emit = [&](const std::string& text) {
    if (!stream || stream_failed) return;
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) {
      // The rows are still written whole at the end; only the running copy is lost.
      stream_failed = true;
      if (stream != stdout)
        fmt::print(stderr, "vadora-cli: batch: {}: cannot be written; the rows follow at the end\n",
                   partial.string());
    }
  };
  emit(csv_header());
  for (const Row& r : kept) emit(csv_row(r));

  // Independent measurements over the cores, limited to `jobs` threads when asked; one
  // measurement per task, so a slow one does not hold up the others.
  std::vector<Row> rows(items.size());
  Progress progress(items.size());
  parallel_for_each_index(items.size(), static_cast<unsigned>(jobs), [&](std::size_t i) {
    // The batch keeps the cores busy with whole measurements; each is processed on one.
    const OneCoreScope one_core;
    Row row = process(items[i], save, oursin,
                      report_dir ? *report_dir / reports.at(items[i].shown.string()) : fs::path());
    const std::lock_guard lock(out_mutex);
    emit(csv_row(row));
    progress.finished(row);
    rows[i] = std::move(row);
  });
  for (const BatchItem& p : problems) {
    Row r;
    r.file = p.shown.string();
    std::error_code ec;
    r.error = !p.problem.empty()        ? p.problem
              : fs::exists(p.shown, ec) ? "not a measurement (.mmt, .mat or a folder)"
                                        : "no such file or folder";
    emit(csv_row(r));
    rows.push_back(std::move(r));
  }
  rows.insert(rows.begin(), std::make_move_iterator(kept.begin()),
              std::make_move_iterator(kept.end()));

  // The finished files: the rows in path order, each written whole and renamed into place.
  if (stream && stream != stdout) std::fclose(stream);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.file < b.file; });
  if (csv_out && !to_stdout(csv_out)) {
    write_file_atomically(*csv_out, csv(rows));
    std::error_code ec;
    fs::remove(partial, ec);
  }
  if (json_out && !to_stdout(json_out)) write_file_atomically(*json_out, json_rows(rows));
  if (report_dir)
    write_file_atomically(*report_dir / "index.html", report_index(rows, reports, *report_dir));
  if (to_stdout(json_out)) fmt::print("{}", json_rows(rows));
  std::size_t failed = 0;
  for (const Row& r : rows) failed += !r.error.empty();
  fmt::print(stderr, "vadora-cli: batch: {} measurements, {} failed\n", rows.size(), failed);
  return failed ? 1 : 0;
}

}  // namespace vadora::cli
