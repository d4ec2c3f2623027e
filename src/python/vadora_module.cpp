// The `vadora` Python module: measurements opened, reprocessed, saved and exported by the same
// computation as the window and the command line, with transects as xarray data sets.

#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Version.h"
#include "ensemble_geojson.h"
#include "io/FileAccess.h"
#include "measurement/MeasurementSelection.h"
#include "measurement_json.h"
#include "numeric/common_functions.h"
#include "persistence/Meas2Matlab.h"
#include "persistence/ensemble_dataset.h"
#include "persistence/exports.h"
#include "persistence/report.h"
#include "settings/vocabulary.h"
#include "synth/SyntheticMeasurement.h"

namespace py = pybind11;
namespace fs = std::filesystem;
using namespace pybind11::literals;

namespace {

using vadora::Measurement;

// JSON documents (the command line's) become plain Python objects.
py::object to_python(const nlohmann::json& j) {
  // Goes through JSON text and Python's own parser, so the result holds only built-in types.
  // Invalid UTF-8 in a string is replaced instead of making dump throw, and a NaN number is
  // written as null, which arrives as None.
  return py::module_::import("json").attr("loads")(
      j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Maps the Python-facing names to the ones the measurement code takes. The match is
// case-sensitive, and anything else raises ValueError.
std::string processing_name(const std::string& p) {
  if (p == "default") return "Vadora";
  if (p == "original") return "Original";
  if (p == "none") return "None";
  throw py::value_error(fmt::format("unknown processing '{}' (default, original or none)", p));
}

// The style sheets are installed in share/vadora (three levels above the module in
// lib/python3/dist-packages) or copied beside the module in the build tree.
fs::path stylesheet_folder() {
  // Importing the module from within itself gives its file location; this needs the GIL, so
  // callers must look the folder up before releasing it.
  const fs::path here =
      fs::path(py::module_::import("vadora").attr("__file__").cast<std::string>()).parent_path();
  // The first folder that holds the SI sheet wins. The error_code form of exists makes an
  // unreadable folder count as a miss instead of throwing.
  for (const fs::path& f : {here, here / "../../../share/vadora", vadora::data_folder()}) {
    std::error_code ec;
    if (fs::exists(f / "VadoraStylesheet_si.xsl", ec)) return f;
  }
  return here;
}

struct PyMeasurement;

// A handle made of a shared measurement and a position in it, not a copy of the transect. It keeps
// the measurement alive after the Python Measurement is gone and shows the new values after a
// reprocessing.
struct PyTransect {
  std::shared_ptr<Measurement> meas;
  std::size_t index;
  // The bounds-checked at() turns a stale index into a Python IndexError instead of an invalid
  // read.
  const vadora::TransectData& t() const { return meas->transects.at(index); }
  py::object to_xarray() const;
};

// The Python-side measurement. Its transect handles share the same object, so apply_settings and
// oursin change what they show too.
struct PyMeasurement {
  std::shared_ptr<Measurement> meas;
  std::string shown;

  double mean_total() const { return Measurement::mean_discharges(*meas).at("total_mean"); }

  // Builds the table column by column: one entry per transect in every list, then one for the
  // mean. Each list must grow by the same count, or pandas refuses the dictionary.
  py::object summary() const {
    py::object pd = py::module_::import("pandas");
    py::list names, checked;
    std::vector<double> start, end, total, top, middle, bottom, left, right;
    // Transects and discharges are matched by index, and a transect without a computed discharge
    // gets no row.
    for (std::size_t i = 0; i < meas->transects.size() && i < meas->discharge.size(); ++i) {
      const auto& t = meas->transects[i];
      const auto& q = meas->discharge[i];
      names.append(t.file_name);
      checked.append(t.checked);
      start.push_back(t.date_time.start_serial_time), end.push_back(t.date_time.end_serial_time);
      total.push_back(q.total), top.push_back(q.top), middle.push_back(q.middle);
      bottom.push_back(q.bottom), left.push_back(q.left), right.push_back(q.right);
    }
    const auto means = Measurement::mean_discharges(*meas);
    names.append("Mean");
    // The mean row has no check state and no times; its NaN times become NaT in to_datetime.
    checked.append(py::none());
    start.push_back(vadora::kNaN), end.push_back(vadora::kNaN);
    total.push_back(means.at("total_mean")), top.push_back(means.at("top_mean"));
    middle.push_back(means.at("mid_mean")), bottom.push_back(means.at("bot_mean"));
    left.push_back(means.at("left_mean")), right.push_back(means.at("right_mean"));
    py::dict cols;
    cols["transect"] = names;
    // The instruments stamp ensembles to the centisecond.
    cols["start_time"] =
        pd.attr("to_datetime")(py::cast(start), "unit"_a = "s").attr("round")("10ms");
    cols["end_time"] = pd.attr("to_datetime")(py::cast(end), "unit"_a = "s").attr("round")("10ms");
    cols["total"] = total, cols["top"] = top, cols["middle"] = middle, cols["bottom"] = bottom;
    cols["left"] = left, cols["right"] = right, cols["checked"] = checked;
    py::object df = pd.attr("DataFrame")(cols);
    df.attr("attrs")["units"] = "m3/s";
    df.attr("attrs")["station_name"] = meas->station_name;
    return df;
  }

  // The complete JSON document is built for each request and one part taken from it, so the result
  // reflects the current state. A part that is absent comes back as None.
  py::object json_part(const char* key) const {
    const nlohmann::json j = vadora::cli::measurement_json(*meas);
    return j.contains(key) ? to_python(j[key]) : py::none();
  }

  // Changes the named settings and reprocesses; unknown keys and values of the wrong kind are
  // refused before anything changes.
  void apply_settings(const py::dict& changes) {
    // All changes go into this copy. The measurement is touched only after the loop has accepted
    // every key, so an exception halfway leaves it as it was.
    vadora::ProcessingSettings s = meas->current_settings();
    // A value equal to the current one is no change (so a whole settings dict can be given back).
    const py::dict current = to_python(vadora::cli::settings_json(s));
    for (const auto& [k, v] : changes) {
      const std::string key = py::cast<std::string>(k);
      if (current.contains(k) &&
          py::object(current[k]).equal(py::reinterpret_borrow<py::object>(v)))
        continue;
      // The visitor offers the settings fields one by one with their names; found stays false when
      // no name matches the key, which becomes a KeyError after the visit.
      bool found = false;
      vadora::visit_settings(s, [&](const char* name, auto& field) {
        if (key != name) return;
        found = true;
        using T = std::decay_t<decltype(field)>;
        // The branch is chosen at compile time from the field's type. Every mismatch is signalled
        // as cast_error, including the explicit throws with an empty text, so that the handler
        // below can raise one TypeError naming the setting and the value.
        try {
          if constexpr (std::is_same_v<T, vadora::FilterThreshold>) {
            if (v.is_none()) {
              field.set_value(std::nullopt);
            } else if (py::isinstance<py::dict>(v)) {
              // Limits per class as the settings show them: {class: [upper, lower]}.
              vadora::ClassThresholds table;
              for (const auto& [c, lim] : py::cast<py::dict>(v)) {
                const auto pair = py::cast<std::vector<std::optional<double>>>(lim);
                // The vector cast accepts any length, so the count is checked here. None in either
                // place means no limit on that side and is stored as NaN: [0.5, None] becomes
                // {0.5, NaN}.
                if (pair.size() != 2) throw py::cast_error("");
                table[py::cast<std::string>(c)] = {pair[0].value_or(vadora::kNaN),
                                                   pair[1].value_or(vadora::kNaN)};
              }
              field.set_table(std::move(table));
            } else {
              field.set_value(py::cast<double>(v));
            }
          } else if constexpr (std::is_same_v<T, std::optional<double>>) {
            // None empties the optional; a number fills it.
            field =
                v.is_none() ? std::optional<double>() : std::optional<double>(py::cast<double>(v));
          } else if constexpr (std::is_same_v<T, bool>) {
            // The type is tested first because py::cast<bool> would also convert None or a number.
            if (!py::isinstance<py::bool_>(v)) throw py::cast_error("");
            field = py::cast<bool>(v);
          } else if constexpr (std::is_same_v<T, int>) {
            // Python's bool is a subclass of int, so True would otherwise be stored as 1.
            if (!py::isinstance<py::int_>(v) || py::isinstance<py::bool_>(v))
              throw py::cast_error("");
            field = py::cast<int>(v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            // The cast alone would accept bytes as well as str.
            if (!py::isinstance<py::str>(v)) throw py::cast_error("");
            field = py::cast<std::string>(v);
          } else {
            field = py::cast<T>(v);
          }
        } catch (const py::cast_error&) {
          throw py::type_error(fmt::format("setting '{}': {} is not a value of its kind", key,
                                           py::repr(v).cast<std::string>()));
        }
      });
      if (!found) throw py::key_error(fmt::format("no setting '{}'", key));
    }
    // Every Python object has been read by now, so the GIL can be released and other Python
    // threads run during the reprocessing.
    py::gil_scoped_release release;
    meas->apply_settings(s);
  }

  // Switches the model on for this measurement and runs it. Both the switch and a given seed stay
  // stored in the measurement; without a seed the stored one is used.
  py::object oursin(std::optional<std::uint64_t> seed) {
    {
      // The inner scope ends before json_part, which creates Python objects and so needs the GIL
      // back.
      py::gil_scoped_release release;
      meas->run_oursin = true;
      if (seed) meas->oursin_seed = *seed;
      meas->compute_oursin();
    }
    return json_part("oursin");
  }

  // The style sheet name is checked before anything is written, so a wrong one leaves no files
  // behind.
  void save(const fs::path& path, std::optional<std::string> stylesheet) {
    if (stylesheet && *stylesheet != "si" && *stylesheet != "english")
      throw py::value_error("stylesheet: 'si' or 'english'");
    // Looked up while the GIL is still held, since stylesheet_folder calls into Python.
    const fs::path sheets = stylesheet ? stylesheet_folder() : fs::path();
    py::gil_scoped_release release;
    // The sheet goes beside the file actually written, whose path is returned here. A bare file
    // name has an empty parent path, for which "." stands in.
    const auto [mat, xml] =
        vadora::Meas2Matlab::save_with_summary(*meas, path, vadora::Vadora_version);
    if (stylesheet)
      vadora::copy_stylesheet(sheets, *stylesheet == "si",
                              mat.parent_path().empty() ? "." : mat.parent_path());
  }

  void export_to(const fs::path& path, const std::string& format) {
    // Refusing unknown names here lets the last branch below stand for csv without another test.
    if (format != "csv" && format != "geojson" && format != "netcdf")
      throw py::value_error(fmt::format("unknown format '{}' (csv, geojson or netcdf)", format));
    py::gil_scoped_release release;
    if (format == "netcdf")
      vadora::write_netcdf(*meas, path);
    else if (format == "geojson")
      vadora::write_file_atomically(path, vadora::cli::ensemble_geojson(*meas));
    else
      vadora::write_file_atomically(path, vadora::ensemble_csv(*meas));
  }

  // The extension alone picks the format, in any letter case. The writer takes an HTML and a PDF
  // path, and the one not wanted is passed empty.
  void report(const fs::path& path) {
    const bool pdf = vadora::ascii_lower(path.extension().string()) == ".pdf";
    py::gil_scoped_release release;
    vadora::write_measurement_report(*meas, pdf ? fs::path() : path, pdf ? path : fs::path());
  }

  // Unchecked transects are included, so list positions match the measurement's own indices.
  std::vector<PyTransect> transects() const {
    std::vector<PyTransect> out;
    for (std::size_t i = 0; i < meas->transects.size(); ++i) out.push_back({meas, i});
    return out;
  }
};

// A vector's numbers as a NumPy array of the given shape, owning them (no second copy).
py::array_t<double> as_numpy(std::vector<double>&& v, std::vector<py::ssize_t> shape) {
  // The vector is moved to the heap and the capsule becomes the array's base object, so NumPy uses
  // the buffer directly and the vector is deleted when the last array referring to it goes. The
  // product of the shape must equal the number of values, because nothing here checks it.
  auto* owned = new std::vector<double>(std::move(v));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(shape, owned->data(), free);
}

// Converts the data set in three steps: dimension sizes are indexed by name, each variable becomes
// an xarray Variable with a shape looked up from those sizes, and the assembled Dataset is
// decoded. Flags and integers are copied into narrower arrays; floating-point values are moved
// without a copy.
py::object PyTransect::to_xarray() const {
  vadora::TransectDataset ds = vadora::transect_dataset(*meas, index);
  py::object xr = py::module_::import("xarray");
  py::object np = py::module_::import("numpy");
  std::map<std::string, py::ssize_t> sizes;
  for (const auto& [name, size] : ds.dims) sizes[name] = static_cast<py::ssize_t>(size);
  auto attrs_of = [](const std::vector<vadora::DataAttribute>& attrs) {
    py::dict d;
    // An attribute's value is a variant, and visiting it lets pybind11 convert whichever type it
    // holds.
    for (const auto& a : attrs) std::visit([&](const auto& v) { d[a.name.c_str()] = v; }, a.value);
    return d;
  };
  py::dict vars, coords;
  for (vadora::DataVariable& v : ds.variables) {
    std::vector<py::ssize_t> shape;
    // A variable naming a dimension that the data set does not declare makes at() throw instead of
    // giving a wrong shape.
    for (const std::string& d : v.dims) shape.push_back(sizes.at(d));
    py::object data;
    py::dict attrs = attrs_of(v.attributes);
    if (v.is_flag) {
      py::array_t<std::int8_t> a(shape);
      std::copy(v.flags.begin(), v.flags.end(), a.mutable_data());
      data = a;
      attrs["flag_values"] = np.attr("array")(py::make_tuple(0, 1), "dtype"_a = "int8");
    } else if (v.is_integer) {
      // The values are held as doubles, so an integer variable needs an element-by-element
      // conversion.
      py::array_t<std::int32_t> a(shape);
      std::copy(v.values.begin(), v.values.end(), a.mutable_data());
      data = a;
    } else {
      // Moving empties v.values, which is fine because ds is local and each variable is visited
      // once.
      data = as_numpy(std::move(v.values), shape);
    }
    py::object var = xr.attr("Variable")(py::cast(v.dims), data, attrs);
    if (v.name == "ensemble")
      coords[v.name.c_str()] = var;
    else
      vars[v.name.c_str()] = var;
  }
  py::object out = xr.attr("Dataset")(vars, coords, attrs_of(ds.attributes));
  // Times as datetime64, as a NetCDF reader decodes them.
  return xr.attr("decode_cf")(out).attr("load")();
}

// Accepts one path, given as a string or a path-like object, or an iterable of them. Python
// objects are turned into C++ paths first, so that classifying and reading the files can run
// without the GIL.
PyMeasurement open(const py::object& what, std::optional<std::string> processing) {
  std::vector<fs::path> names;
  // A string is itself iterable, so it has to be recognised before the loop, which would otherwise
  // take each character as a path.
  if (py::isinstance<py::str>(what) || py::hasattr(what, "__fspath__"))
    names.emplace_back(py::str(py::module_::import("os").attr("fspath")(what)).cast<std::string>());
  else
    for (const py::handle& h : what)
      names.emplace_back(py::str(py::module_::import("os").attr("fspath")(h)).cast<std::string>());
  if (names.empty()) throw py::value_error("open: nothing to open");
  // An empty name means the caller made no choice; the default depends on the kind of source and
  // is settled after the selection has been classified.
  std::string proc = processing ? processing_name(*processing) : "";
  PyMeasurement out;
  {
    py::gil_scoped_release release;
    const vadora::MeasurementSelection sel = vadora::classify_selection(names);
    if (!sel.error.empty()) throw vadora::FileError(sel.error);
    // pybind11 turns invalid_argument into ValueError. Being a plain C++ exception, it can be
    // thrown while the GIL is released.
    if (sel.source == vadora::source::kVadora && proc == vadora::processing::kOriginal)
      throw std::invalid_argument("processing 'original' is not for a saved measurement");
    // A saved measurement defaults to "None" and instrument files to "Vadora", whereas an explicit
    // choice is kept.
    if (proc.empty()) proc = sel.source == vadora::source::kVadora ? "None" : "Vadora";
    out.meas = std::make_shared<Measurement>(vadora::open_selection(sel, proc));
    out.shown = sel.shown;
    // An opened measurement with no transects is reported as a failure, so callers of open receive
    // at least one.
    if (out.meas->transects.empty())
      throw vadora::FileError(fmt::format("{}: no transect could be read", sel.shown));
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(vadora, m) {
  m.doc() =
      "Discharge from moving-boat ADCP transects: open, reprocess, save and export measurements.";
  m.attr("__version__") = VADORA_VERSION_NUMBER;
  // Deriving from OSError lets scripts catch file problems with a plain "except OSError".
  py::register_exception<vadora::FileError>(m, "FileError", PyExc_OSError);

  // No constructor is bound, so Python code gets these objects only from Measurement.transects.
  py::class_<PyTransect>(m, "Transect")
      .def_property_readonly("file_name", [](const PyTransect& t) { return t.t().file_name; })
      .def_property_readonly("checked", [](const PyTransect& t) { return t.t().checked; })
      .def_property_readonly("start_edge", [](const PyTransect& t) { return t.t().start_edge; })
      .def_property_readonly("total",
                             [](const PyTransect& t) {
                               // A transect beyond the end of the discharge list has no result yet
                               // and reports NaN.
                               return t.index < t.meas->discharge.size()
                                          ? t.meas->discharge[t.index].total
                                          : vadora::kNaN;
                             })
      .def("to_xarray", &PyTransect::to_xarray,
           "The transect as an xarray.Dataset: the variables, units and attributes of the NetCDF "
           "export.")
      .def("__repr__", [](const PyTransect& t) {
        return fmt::format("<vadora.Transect {}>", t.t().file_name);
      });

  // The properties are computed at each access, so they follow the latest reprocessing. What they
  // return are separate Python objects: editing the settings dict changes nothing until it is
  // passed to apply_settings.
  py::class_<PyMeasurement>(m, "Measurement")
      .def_property_readonly("station_name",
                             [](const PyMeasurement& p) { return p.meas->station_name; })
      .def_property_readonly("station_number",
                             [](const PyMeasurement& p) { return p.meas->station_number; })
      .def_property_readonly("processing",
                             [](const PyMeasurement& p) { return p.meas->processing; })
      .def_property_readonly("mean_total", &PyMeasurement::mean_total,
                             "Mean discharge of the checked transects, m3/s.")
      .def_property_readonly(
          "summary", &PyMeasurement::summary,
          "One row per transect and the mean: total, top, middle, bottom, left, right (m3/s), "
          "start and end time (instrument clock), checked.")
      .def_property_readonly("uncertainty",
                             [](const PyMeasurement& p) { return p.json_part("uncertainty"); })
      .def_property_readonly("qa", [](const PyMeasurement& p) { return p.json_part("qa"); })
      .def_property_readonly(
          "settings",
          [](const PyMeasurement& p) {
            // The same conversion apply_settings compares against, which is why an unmodified
            // entry of this dict counts as no change.
            return to_python(vadora::cli::settings_json(p.meas->current_settings()));
          })
      .def_property_readonly("moving_bed_tests",
                             [](const PyMeasurement& p) { return p.json_part("moving_bed_tests"); })
      .def_property_readonly("extrapolation",
                             [](const PyMeasurement& p) { return p.json_part("extrapolation"); })
      .def_property_readonly("transects", &PyMeasurement::transects)
      .def(
          "to_dict",
          [](const PyMeasurement& p) { return to_python(vadora::cli::measurement_json(*p.meas)); },
          "Everything `vadora-cli process` prints, as a dict.")
      .def("apply_settings", &PyMeasurement::apply_settings, "changes"_a,
           "Changes the named settings (keys of `settings`) and reprocesses the measurement.")
      .def("oursin", &PyMeasurement::oursin, "seed"_a = py::none(),
           "Runs the Oursin uncertainty model and returns its tables.")
      .def("save", &PyMeasurement::save, "path"_a, "stylesheet"_a = py::none(),
           "Saves NAME_Vadora.mat and its XML summary (and the style sheet: 'si' or 'english').")
      .def("export", &PyMeasurement::export_to, "path"_a, "format"_a = "csv",
           "Per-ensemble export: 'csv', 'geojson' or 'netcdf'.")
      .def("report", &PyMeasurement::report, "path"_a,
           "The report: PDF for a .pdf name, else HTML.")
      .def("__repr__", [](const PyMeasurement& p) {
        // The mean is recomputed from the current discharges whenever the object is printed.
        return fmt::format("<vadora.Measurement {} ({} transects, mean {:.3f} m3/s)>", p.shown,
                           p.meas->transects.size(), p.mean_total());
      });

  m.def(
      "open", &open, "path"_a, "processing"_a = py::none(),
      "Opens a WinRiver II measurement (.mmt), RiverSurveyor transect files (a list) or their "
      "folder, or a saved measurement (*_Vadora.mat). processing: 'default', 'original' or "
      "'none'; unset: the default processing for instrument files, a saved measurement as saved.");
  m.def(
      "synth",
      [](const fs::path& folder, std::uint64_t seed, int transects, bool gps, double moving_bed,
         double invalid) {
        // Options not set here keep their defaults from SyntheticOptions.
        vadora::SyntheticOptions o;
        o.seed = seed, o.transects = transects, o.gps = gps, o.moving_bed_mps = moving_bed;
        o.invalid_percent = invalid;
        // The arguments are already C++ values, and the returned double is converted after this
        // scope has taken the GIL back.
        py::gil_scoped_release release;
        const auto s = vadora::write_synthetic_measurement(folder, o);
        return s.true_discharge_cms;
      },
      "folder"_a, "seed"_a = 1, "transects"_a = 4, "gps"_a = false, "moving_bed"_a = 0.0,
      "invalid"_a = 0.0,
      "Writes FOLDER/synthetic.mmt and its PD0 files, a channel of known discharge; returns that "
      "discharge, m3/s.");
}
