#include "io/MatSonTek.h"

#include <cmath>
#include <string_view>

namespace vadora {

// A saved measurement is refused first so that it gets its own message instead of a complaint
// about missing structures. Unit conversion waits until the required structures are known to be
// there.
MatSonTek::MatSonTek(const std::filesystem::path& file) : file_name(file.filename().string()) {
  // When a name occurs twice in the file, the later variable replaces the earlier one.
  for (auto& [name, value] : read_mat_file(file)) structures[name] = std::move(value);
  if (structures.count("meas_struct"))
    throw MatFileError(file_name + ": a measurement saved by this program, not a transect file");
  for (const char* s : {"BottomTrack", "Setup", "System", "WaterTrack", "Summary"})
    if (!has(s))
      throw MatFileError(file_name + ": not a RiverSurveyor transect file (no \"" + s + "\")");
  convert_units();
  // NMEA mode indicators stored as character codes: NaN means none.
  if (auto it = structures.find("RawGPSData"); it != structures.end()) {
    MatValue& raw = it->second;
    // The first record's fields (an empty structure array has none).
    for (std::size_t f = 0; f < raw.field_names.size() && f < raw.elements.size(); ++f)
      if (raw.field_names[f] == "VtgMode" && raw.elements[f].type == MatValue::Type::Number)
        for (double& v : raw.elements[f].numbers)
          if (std::isnan(v)) v = 0.0;
  }
}

bool MatSonTek::has(const std::string& s) const {
  const auto it = structures.find(s);
  return it != structures.end() && it->second.is_struct();
}

bool MatSonTek::has(const std::string& s, const std::string& f) const {
  return field(s, f) != nullptr;
}

// The pointer leads into `structures`, so it holds only while that entry stays unchanged. An entry
// that is not a structure also gives null.
const MatValue* MatSonTek::field(const std::string& s, const std::string& f) const {
  const auto it = structures.find(s);
  return it == structures.end() ? nullptr : it->second.field(f);
}

const MatValue& MatSonTek::require(const std::string& s, const std::string& f) const {
  const MatValue* v = field(s, f);
  if (!v) throw MatFileError(file_name + ": the field " + s + "." + f + " is missing");
  return *v;
}

// A text, cell or structure field gives an empty vector too, since as_numbers() yields values for
// numeric and logical arrays only.
std::vector<double> MatSonTek::numbers(const std::string& s, const std::string& f) const {
  const MatValue* v = field(s, f);
  return v ? v->as_numbers() : std::vector<double>{};
}

double MatSonTek::scalar(const std::string& s, const std::string& f, double fallback) const {
  const std::vector<double> v = numbers(s, f);
  return v.empty() ? fallback : v.front();
}

// A numeric field is rendered from its first number: 3.0 gives "3", while 2.5 gives "2.500000".
std::string MatSonTek::text(const std::string& s, const std::string& f) const {
  const MatValue* v = field(s, f);
  if (!v) return {};
  if (v->type == MatValue::Type::Text) return v->as_text();
  const std::vector<double> n = v->as_numbers();
  if (n.empty()) return {};
  const double x = n.front();
  return x == std::floor(x) ? std::to_string(static_cast<long long>(x)) : std::to_string(x);
}

ArrayD MatSonTek::ensemble_columns(const std::string& s, const std::string& f, std::size_t n,
                                   std::size_t k) const {
  const std::vector<double> v = numbers(s, f);
  ArrayD out({k, n}, kNaN);
  // A missing field gives an empty array, but a field of another size gives k x n of NaN. With n =
  // 100, column 2 of ensemble 5 is read from v[205].
  if (v.size() != n * k) return v.empty() ? ArrayD() : out;
  // Stored n x k column-major: element (e, j) at e + n j.
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t e = 0; e < n; ++e) out(j, e) = v[e + n * j];
  return out;
}

ArrayD MatSonTek::beam_cell_ensemble(const std::string& s, const std::string& f, std::size_t cells,
                                     std::size_t n) const {
  const std::vector<double> v = numbers(s, f);
  // With 10 cells, cell 2 of beam 1 in ensemble 3 comes from v[2 + 10 * (1 + 12)], that is v[132].
  if (v.size() != cells * 4 * n || v.empty()) return {};
  ArrayD out({4, cells, n});
  // Stored cells x 4 x n: (c, b, e) at c + cells (b + 4 e).
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t b = 0; b < 4; ++b)
      for (std::size_t c = 0; c < cells; ++c) out(b, c, e) = v[c + cells * (b + 4 * e)];
  return out;
}

ArrayD MatSonTek::ensemble_samples(const std::string& s, const std::string& f,
                                   std::size_t n) const {
  const MatValue* m = field(s, f);
  if (!m || n == 0) return {};
  const std::vector<double> v = m->as_numbers();
  // The sample count is derived from the total, so 1000 numbers over 100 ensembles give 10 samples
  // each; a remainder means the field is not per ensemble.
  if (v.empty() || v.size() % n) return {};
  const std::size_t k = v.size() / n;
  ArrayD out({n, k});
  std::copy(v.begin(), v.end(), out.begin());  // both n x k, first index fastest
  return out;
}

// Files in English units carry "ft" as the unit of the bottom-track depth; every field named in
// a structure's "Units" table is converted by its unit (but for the transmit length, below).
void MatSonTek::convert_units() {
  const MatValue* unit = field("BottomTrack", "Units");
  const MatValue* bt_depth = unit ? unit->field("BT_Depth") : nullptr;
  if (!bt_depth || bt_depth->as_text() != "ft") return;
  for (const char* s : {"BottomTrack", "GPS", "Setup", "Summary", "System", "WaterTrack"}) {
    auto it = structures.find(s);
    if (it == structures.end() || !it->second.is_struct()) continue;
    MatValue& st = it->second;
    const MatValue* units = st.field("Units");
    if (!units || !units->is_struct()) continue;
    std::vector<std::pair<std::string, std::string>> changes;
    for (std::size_t u = 0; u < units->field_names.size() && u < units->elements.size(); ++u)
      changes.emplace_back(units->field_names[u], units->elements[u].as_text());
    for (auto& [name, text] : changes) {
      double scale = 1.0, offset = 0.0;
      std::string to;
      if (text == "ft")
        scale = 0.3048, to = "m";
      else if (text == "ft/s")
        scale = 0.3048, to = "m/s";
      else if (text == "degF")
        scale = 0.5555555555555556, offset = -32.0, to = "degC";
      else if (text == "cfs")
        scale = 0.028316846592000004, to = "m3/s";
      else if (text == "ft2")
        scale = 0.09290304, to = "m2";
      else
        continue;
      // The transmit length is recorded in metres whatever its label says: the acquisition
      // software's own side-lobe cutoff (the cells it leaves out of each exported profile) and
      // its middle discharge follow (transmit length in metres + cell size) / 2.
      if (std::string_view(s) == "Summary" && name == "Transmit_Length") scale = 1.0;
      for (std::size_t f = 0; f < st.field_names.size() && f < st.elements.size(); ++f)
        if (st.field_names[f] == name && st.elements[f].type == MatValue::Type::Number)
          for (double& v : st.elements[f].numbers) v = (v + offset) * scale;
      for (std::size_t f = 0; f < st.field_names.size() && f < st.elements.size(); ++f)
        if (st.field_names[f] == "Units")
          for (std::size_t u = 0;
               u < st.elements[f].field_names.size() && u < st.elements[f].elements.size(); ++u)
            if (st.elements[f].field_names[u] == name)
              st.elements[f].elements[u] = MatValue::text(to);
    }
  }
}

std::string mat_file_source(const std::filesystem::path& file) {
  const auto vars = read_mat_file(file);
  // These names are searched through the whole file before the instrument model is looked at, so
  // they win wherever they stand.
  for (const auto& [name, value] : vars)
    if (name == "version" || name == "meas_struct") return "Vadora";
  for (const auto& [name, value] : vars)
    if (name == "System" && value.has("InstrumentModel")) return "Nortek";
  return "SonTek";
}

}  // namespace vadora
