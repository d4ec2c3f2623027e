/*
 * Converts between the program's in-memory values and MatValue, the tree that stands for a MATLAB
 * file's contents. One overload set, out(), builds a MatValue and the other, in(), fills a
 * reference from one; the argument's type picks the conversion, and wrapper types such as OneBased
 * or BeamLast select a layout that the plain type cannot express. Structures are handled by
 * calling the same overloads on their fields, so a change to one pair affects the settings too.
 * Multi-dimensional data goes to and from the file in column-major order, the first index running
 * fastest. Reading is tolerant: a value of the wrong kind either leaves the target as it was or
 * empties it, depending on the overload.
 */
#include "persistence/mat_convert.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "settings/vocabulary.h"

namespace vadora::mat {

namespace {

// A series goes to the file as a 1 x n row, since a MATLAB array has at least two dimensions: {5}
// becomes {1, 5}. Other shapes pass through unchanged.
std::vector<std::size_t> shape_of(const std::vector<std::size_t>& shape, int ndim) {
  if (ndim == 1 && shape.size() == 1) return {1, shape[0]};
  return shape;
}

// A structure key must be a MATLAB name: keys that begin with a digit or an underscore (bottom-
// track thresholds are keyed by frequency) cannot be saved and are left out.
bool saveable_key(const std::string& k) {
  // The cast matters: isdigit is undefined for a negative char, which a non-ASCII key could
  // produce.
  return !k.empty() && !std::isdigit(static_cast<unsigned char>(k[0])) && k[0] != '_';
}

// The dimensions of a value in the file brought to `ndim`: missing trailing ones added,
// surplus trailing singletons dropped; false when they cannot be.
bool fit_dims(std::vector<std::size_t> dims, int ndim, std::vector<std::size_t>& out) {
  const std::size_t n = static_cast<std::size_t>(ndim);
  std::size_t total = 1;
  for (std::size_t d : dims) total *= d;
  // One dimension accepts any shape by flattening it, so {1, 5} and {5, 1} both become {5}, and
  // {2, 3} becomes {6}.
  if (n == 1) {
    out = {total};
    return true;
  }
  while (dims.size() > n && dims.back() == 1) dims.pop_back();
  // Only trailing singletons may go. For ndim 2, {4, 5, 1} becomes {4, 5}, while {4, 5, 2} fails;
  // for ndim 3, {4, 5} becomes {4, 5, 1}.
  if (dims.size() > n) return false;
  while (dims.size() < n) dims.push_back(1);
  out = std::move(dims);
  return true;
}

// Moves element (i, j, k) to (j, k, i), so a 4 x 30 x 100 array becomes 30 x 100 x 4. The argument
// must have three dimensions; the callers test that first.
template <typename T>
Array<T> permute_first_to_last(const Array<T>& a) {
  const std::size_t b = a.dim(0), c = a.dim(1), e = a.dim(2);
  Array<T> out({c, e, b});
  for (std::size_t k = 0; k < e; ++k)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t i = 0; i < b; ++i) out(j, k, i) = a(i, j, k);
  return out;
}
// The inverse of permute_first_to_last: 30 x 100 x 4 becomes 4 x 30 x 100 again.
template <typename T>
Array<T> permute_last_to_first(const Array<T>& a) {
  const std::size_t c = a.dim(0), e = a.dim(1), b = a.dim(2);
  Array<T> out({b, c, e});
  for (std::size_t k = 0; k < e; ++k)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t i = 0; i < b; ++i) out(i, j, k) = a(j, k, i);
  return out;
}

ArrayD numeric_array(const MatValue& m, int ndim) {
  // A 0 x 0 value yields an array without dimensions, which out() writes as empty again. Other
  // zero-sized shapes, such as 0 x 5, go on to fit_dims and keep their shape where ndim allows.
  if (m.type == MatValue::Type::Empty ||
      (m.numel() == 0 && m.dims == std::vector<std::size_t>{0, 0}))
    return {};
  std::vector<std::size_t> shape;
  if (!fit_dims(m.dims, ndim, shape)) return {};
  // The NaN fill is what the caller gets when the number of values differs from the shape; copying
  // regardless could run past the end of the array.
  ArrayD a(shape, kNaN);
  const std::vector<double> values = m.as_numbers();
  if (values.size() == a.size()) std::copy(values.begin(), values.end(), a.begin());
  return a;
}

// Goes through numeric_array, so the shape rules are the same. NaN has no logical counterpart and
// becomes false.
ArrayB logical_array(const MatValue& m, int ndim) {
  const ArrayD d = numeric_array(m, ndim);
  if (d.ndim() == 0) return {};
  ArrayB b(d.shape(), false);
  for (std::size_t i = 0; i < d.size(); ++i) b[i] = d[i] != 0.0 && !std::isnan(d[i]);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

MatValue out(double v) { return MatValue::number(v); }
MatValue out(int v) { return MatValue::whole(v); }
MatValue out(bool v) { return MatValue::boolean(v); }
MatValue out(std::size_t v) { return MatValue::whole(static_cast<std::int64_t>(v)); }
MatValue out(const std::string& v) { return MatValue::text(v); }
MatValue out(const std::vector<double>& v) { return MatValue::row(v); }
MatValue out(const std::vector<std::size_t>& v) {
  return MatValue::integers(std::vector<double>(v.begin(), v.end()), {1, v.size()});
}
MatValue out(const std::vector<int>& v) {
  return MatValue::integers(std::vector<double>(v.begin(), v.end()), {1, v.size()});
}
// The bits are widened to one byte each, because a std::vector<bool> is packed and the logicals
// take bytes.
MatValue out(const std::vector<bool>& v) {
  return MatValue::logicals(std::vector<std::uint8_t>(v.begin(), v.end()), {1, v.size()});
}
MatValue out(const std::vector<std::string>& v) { return MatValue::text_rows(v); }
MatValue out(const std::array<double, 2>& v) { return MatValue::row({v[0], v[1]}); }
MatValue out(const std::vector<std::array<int, 4>>& v) {
  std::vector<double> values(v.size() * 4);
  // Column-major over (n, 4): with two rows, row 1 column 2 lands at 1 + 2 * 2 = 5. The reader
  // uses the same indexing.
  for (std::size_t r = 0; r < v.size(); ++r)
    for (std::size_t c = 0; c < 4; ++c) values[r + v.size() * c] = v[r][c];
  return MatValue::integers(std::move(values), {v.size(), 4});
}

// Each class becomes a field holding the row {upper, lower}. The reader takes the two back by
// position, so the order must stay the same on both sides.
MatValue out(const ClassThresholds& v) {
  std::vector<std::pair<std::string, MatValue>> f;
  for (const auto& [key, limits] : v)
    if (saveable_key(key)) f.emplace_back(key, MatValue::row({limits.upper_mps, limits.lower_mps}));
  return MatValue::structure(std::move(f));
}

// A single value takes precedence over the table by class. With neither, an empty value is
// written, which the reader turns back into a default FilterThreshold.
MatValue out(const FilterThreshold& v) {
  if (v.value_mps) return MatValue::number(*v.value_mps);
  if (!v.by_class.empty()) return out(v.by_class);
  return MatValue::empty();
}

MatValue out(const std::map<std::string, std::string>& v) {
  std::vector<std::pair<std::string, MatValue>> f;
  for (const auto& [key, value] : v)
    if (saveable_key(key)) f.emplace_back(key, MatValue::text(value));
  return MatValue::structure(std::move(f));
}

// Messages: one row per message of (text, severity, module), all as text.
MatValue out(const std::vector<QAMessage>& v) {
  if (v.empty()) return MatValue::empty();
  // Column-major over (n, 3): two messages are laid out as text 0, text 1, severity 0, severity 1,
  // module 0, module 1. The enums are stored as their decimal numbers, so renumbering them would
  // change the meaning of saved files.
  std::vector<std::string> texts(v.size() * 3);
  for (std::size_t i = 0; i < v.size(); ++i) {
    texts[i] = v[i].text;
    texts[i + v.size()] = std::to_string(static_cast<int>(v[i].severity));
    texts[i + 2 * v.size()] = std::to_string(static_cast<int>(v[i].module));
  }
  return MatValue::text_array(texts, {v.size(), 3});
}

// The generic lambda lets the static type of each setting choose its out() overload; a new setting
// type therefore needs an overload of its own.
MatValue out(const ProcessingSettings& s) {
  std::vector<std::pair<std::string, MatValue>> f;
  visit_settings(s, [&](const char* key, const auto& value) { f.emplace_back(key, out(value)); });
  return MatValue::structure(std::move(f));
}

MatValue out(Unused) { return MatValue::empty(); }

MatValue out(const OursinTable& t) {
  const std::size_t rows = t.rows.size(), cols = t.columns.size();
  // Cells that a short row lacks stay NaN, and entries beyond the number of columns are not
  // written, so the result is a full rectangle.
  std::vector<double> values(rows * cols, kNaN);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols && c < t.rows[r].size(); ++c)
      values[r + rows * c] = t.rows[r][c];
  return MatValue::numeric(std::move(values), {rows, cols});
}

MatValue out(const std::map<std::string, double>& v) {
  std::vector<std::pair<std::string, MatValue>> f;
  for (const auto& [key, value] : v)
    if (saveable_key(key)) f.emplace_back(key, MatValue::number(value));
  return MatValue::structure(std::move(f));
}

MatValue out(Dims<const ArrayD> v) {
  // An array without dimensions is written as empty; numeric_array restores it as such.
  if (v.a.ndim() == 0) return MatValue::empty();
  return MatValue::numeric(std::vector<double>(v.a.begin(), v.a.end()), shape_of(v.a.shape(), v.n));
}
MatValue out(const ArrayD& series) { return out(Dims<const ArrayD>{series, 1}); }
MatValue out(Dims<const ArrayB> v) {
  if (v.a.ndim() == 0) return MatValue::empty();
  return MatValue::logicals(std::vector<std::uint8_t>(v.a.begin(), v.a.end()),
                            shape_of(v.a.shape(), v.n));
}
MatValue out(Dims<const Array<ShortText>> v) {
  if (v.a.ndim() == 0 || v.a.empty()) return MatValue::empty();
  std::vector<std::string> texts;
  texts.reserve(v.a.size());
  for (const ShortText& t : v.a) texts.push_back(t.str());
  return MatValue::text_array(texts, v.a.shape());
}
MatValue out(OneBased<const std::vector<std::size_t>> v) {
  std::vector<double> values;
  values.reserve(v.v.size());
  // MATLAB indices start at one: {0, 4} is saved as {1, 5}.
  for (std::size_t i : v.v) values.push_back(static_cast<double>(i) + 1.0);
  const std::size_t n = values.size();
  return MatValue::integers(std::move(values), {1, n});
}
// Seconds become days, shifted by kEpochDays: 43200 s is saved as kEpochDays + 0.5. The reader
// subtracts the offset before scaling back.
MatValue out(SerialDays<const double> v) { return MatValue::number(v.v / 86400.0 + kEpochDays); }
MatValue out(BeamLast<const ArrayD> v) {
  // Only three-dimensional arrays are permuted; others keep their own order of dimensions.
  if (v.v.ndim() != 3) return out(Dims<const ArrayD>{v.v, static_cast<int>(v.v.ndim())});
  const ArrayD p = permute_first_to_last(v.v);
  return MatValue::numeric(std::vector<double>(p.begin(), p.end()), p.shape());
}
MatValue out(BeamLast<const ArrayB> v) {
  if (v.v.ndim() != 3) return out(Dims<const ArrayB>{v.v, static_cast<int>(v.v.ndim())});
  const ArrayB p = permute_first_to_last(v.v);
  return MatValue::logicals(std::vector<std::uint8_t>(p.begin(), p.end()), p.shape());
}
MatValue out(LastFirst<const ArrayD> v) {
  if (v.v.ndim() != 3) return out(Dims<const ArrayD>{v.v, 2});
  // (row x column x frequency) saved as (frequency x row x column).
  const std::size_t r = v.v.dim(0), c = v.v.dim(1), f = v.v.dim(2);
  std::vector<double> values(v.v.size());
  // Element (i, j, k) goes to k + f * (i + r * j). With r = 2, c = 3, f = 4, element (1, 2, 3)
  // lands at 3 + 4 * (1 + 2 * 2) = 23, the last of 24.
  for (std::size_t k = 0; k < f; ++k)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t i = 0; i < r; ++i) values[k + f * (i + r * j)] = v.v(i, j, k);
  return MatValue::numeric(std::move(values), {f, r, c});
}
MatValue out(RefName<const std::string> v) { return MatValue::text(std::string(saved_name(v.v))); }
MatValue out(Column<const std::vector<double>> v) {
  // An empty column is saved as a single NaN, which the reader takes as the mark for empty.
  if (v.v.empty()) return MatValue::number(kNaN);
  return MatValue::numeric(v.v, {v.v.size(), 1});
}
MatValue out(Whole<const double> v) {
  // Below 9e15, just under 2^53, a double holds whole numbers exactly and the cast fits 64 bits.
  // So 3.0 is saved as the integer 3, while 3.5, NaN and infinities stay floating-point.
  if (std::isfinite(v.v) && v.v == std::trunc(v.v) && std::abs(v.v) < 9e15)
    return MatValue::whole(static_cast<std::int64_t>(v.v));
  return MatValue::number(v.v);
}

// ---------------------------------------------------------------------------------------------
// Reading

void in(const MatValue& m, double& v) {
  // A numeric value without elements reads as NaN, as does an empty one; non-empty text leaves v
  // as it was.
  if (m.type == MatValue::Type::Number || m.type == MatValue::Type::Logical)
    v = m.numel() ? m.as_number() : kNaN;
  else if (m.is_empty())
    v = kNaN;
}
void in(const MatValue& m, int& v) {
  const double d = m.as_number();
  // Converting NaN or infinity to int is undefined, so v then keeps its previous value. Fractions
  // are cut towards zero: 2.9 gives 2.
  if (std::isfinite(d)) v = static_cast<int>(d);
}
void in(const MatValue& m, bool& v) {
  // A flag may be stored as text; a text other than the four listed reads as false. A non-text
  // value without elements leaves v unchanged.
  if (m.type == MatValue::Type::Text) {
    const std::string t = m.as_text();
    v = t == "True" || t == "true" || t == setting::kOn || t == "1";
  } else if (m.numel()) {
    v = m.as_bool();
  }
}
void in(const MatValue& m, std::size_t& v) {
  const double d = m.as_number();
  // Negative numbers are refused as well, since they cannot be represented in an unsigned type.
  if (std::isfinite(d) && d >= 0) v = static_cast<std::size_t>(d);
}
void in(const MatValue& m, std::string& v) {
  if (m.type == MatValue::Type::Text || m.is_empty()) v = m.as_text();
}
void in(const MatValue& m, std::vector<double>& v) { v = m.as_numbers(); }
void in(const MatValue& m, std::vector<std::size_t>& v) {
  v.clear();
  for (double d : m.as_numbers())
    if (std::isfinite(d) && d >= 0) v.push_back(static_cast<std::size_t>(d));
}
void in(const MatValue& m, std::vector<int>& v) {
  v.clear();
  for (double d : m.as_numbers())
    if (std::isfinite(d)) v.push_back(static_cast<int>(d));
}
void in(const MatValue& m, std::vector<bool>& v) {
  v.clear();
  // Unlike the integer lists, this keeps one entry per number, with NaN as false, so positions are
  // preserved.
  for (double d : m.as_numbers()) v.push_back(d != 0.0 && !std::isnan(d));
}
void in(const MatValue& m, std::vector<std::string>& v) {
  v.clear();
  if (m.type == MatValue::Type::Text) {
    // A single row of characters is one string; a character array of another shape holds one
    // string per row.
    if (m.dims.size() == 2 && m.dims[0] == 1)
      v.push_back(m.as_text());
    else
      v = m.as_text_rows();
  } else if (m.type == MatValue::Type::Cell) {
    for (const MatValue& c : m.elements)
      if (c.type == MatValue::Type::Text) v.push_back(c.as_text());
  }
}
void in(const MatValue& m, std::array<double, 2>& v) {
  const std::vector<double> d = m.as_numbers();
  if (d.size() == 2) v = {d[0], d[1]};
}
void in(const MatValue& m, std::vector<std::array<int, 4>>& v) {
  v.clear();
  const std::vector<double> d = m.as_numbers();
  // Anything but an n x 4 table leaves the list empty, because the indexing below steps by whole
  // columns of n values.
  if (d.empty() || m.dims.size() != 2 || m.dims[1] != 4) return;
  const std::size_t rows = m.dims[0];
  for (std::size_t r = 0; r < rows; ++r)
    v.push_back({static_cast<int>(d[r]), static_cast<int>(d[r + rows]),
                 static_cast<int>(d[r + 2 * rows]), static_cast<int>(d[r + 3 * rows])});
}
void in(const MatValue& m, ClassThresholds& v) {
  v.clear();
  if (!m.is_struct() || m.numel() == 0) return;
  for (std::size_t f = 0; f < m.field_names.size(); ++f) {
    // Elements run parallel to the field names. A field with fewer than two numbers is skipped, so
    // its class is absent from the table.
    const std::vector<double> d = m.elements[f].as_numbers();
    if (d.size() >= 2) v[m.field_names[f]] = {d[0], d[1]};
  }
}
void in(const MatValue& m, FilterThreshold& v) {
  if (m.type == MatValue::Type::Number && m.numel() == 1) {
    v.set_value(m.as_number());
  } else if (m.is_struct()) {
    ClassThresholds t;
    in(m, t);
    v.set_table(std::move(t));
  } else {
    v = FilterThreshold{};
  }
}
void in(const MatValue& m, std::map<std::string, std::string>& v) {
  // The map is not cleared: entries already present survive unless the file has a field of the
  // same name.
  if (!m.is_struct() || m.numel() == 0) return;
  for (std::size_t f = 0; f < m.field_names.size(); ++f)
    v[m.field_names[f]] = m.elements[f].as_text();
}

// A text is one message; an array of three entries whose second is a number one message; rows
// of three entries one message each.
void in(const MatValue& m, std::vector<QAMessage>& v) {
  v.clear();
  // Severity and module arrive as text. stoi throws when the text does not start with a number or
  // is out of range, and the fallback then keeps the message itself.
  auto number = [](const std::string& s, int fallback) {
    try {
      return std::stoi(s);
    } catch (const std::exception&) {
      return fallback;
    }
  };
  // A lone text carries no severity or module, so it gets caution and transects. An empty text
  // adds no message.
  if (m.type == MatValue::Type::Text && m.dims.size() == 2 && m.dims[0] <= 1) {
    const std::string t = m.as_text();
    if (!t.empty()) v.push_back({t, Severity::caution, QAModule::transects});
    return;
  }
  if (m.type == MatValue::Type::Text && m.dims.size() == 3 && m.dims[1] == 3) {
    const std::vector<std::string> rows = m.as_text_rows();  // column-major over (n, 3)
    const std::size_t n = m.dims[0];
    // With n = 2, message 1 is built from texts 1, 3 and 5. The bound on i + 2 * n stops the loop
    // if fewer than 3n texts came back.
    for (std::size_t i = 0; i < n && i + 2 * n < rows.size(); ++i)
      v.push_back({rows[i], static_cast<Severity>(number(rows[i + n], 2)),
                   static_cast<QAModule>(number(rows[i + 2 * n], 0))});
    return;
  }
  if (m.type == MatValue::Type::Text) {  // rows of text, one message each
    for (const std::string& t : m.as_text_rows())
      v.push_back({t, Severity::caution, QAModule::transects});
    return;
  }
  if (m.type == MatValue::Type::Cell) {
    for (const MatValue& c : m.elements) {
      // Each cell is read into a list of its own because in() clears its target; passing v would
      // discard the messages gathered so far.
      std::vector<QAMessage> one;
      in(c, one);
      v.insert(v.end(), one.begin(), one.end());
    }
  }
}

namespace {

template <class T>
void read_setting(const MatValue& m, T& value) {
  in(m, value);
}
template <class T>
void read_setting(const MatValue& m, std::optional<T>& value) {
  in(m, value);
}

}  // namespace

void in(const MatValue& m, ProcessingSettings& s) {
  if (!m.is_struct()) return;
  visit_settings(s, [&](const char* key, auto& value) {
    // A setting that the file does not have keeps the value already in s, so the caller's initial
    // values act as the defaults.
    if (const MatValue* f = m.field(key)) read_setting(*f, value);
  });
  // Older files keep the filter switch as a number and an empty SNR filter for "Off".
  if (const MatValue* f = m.field("WTwtDepthFilter"); f && f->type != MatValue::Type::Text)
    s.WTwtDepthFilter = f->as_bool() ? "On" : "Off";
  if (s.WTsnrFilter.empty()) s.WTsnrFilter = "Off";
  // References under their saved names.
  for (const char* r : {"bt_vel", "gga_vel", "vtg_vel"})
    if (s.NavRef == saved_name(r)) s.NavRef = r;
  for (const char* r : {"bt_depths", "vb_depths", "ds_depths"})
    if (s.depthReference == saved_name(r)) s.depthReference = r;
}

void in(const MatValue&, Unused) {}

// The columns of t must be set before the call, as their number decides how the flat values split:
// 12 values over 6 columns give two rows. A count that does not divide evenly leaves the table
// without rows.
void in(const MatValue& m, OursinTable& t) {
  t.rows.clear();
  const std::vector<double> values = m.as_numbers();
  const std::size_t cols = t.columns.size();
  if (values.empty() || cols == 0 || values.size() % cols) return;
  // A single row may have lost its row dimension; the column count decides.
  const std::size_t rows = values.size() / cols;
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<double> row(cols);
    for (std::size_t c = 0; c < cols; ++c) row[c] = values[r + rows * c];
    t.rows.push_back(std::move(row));
  }
}

// As with the text map, existing entries stay unless a field of the same name replaces them.
void in(const MatValue& m, std::map<std::string, double>& v) {
  if (!m.is_struct() || m.numel() == 0) return;
  for (std::size_t f = 0; f < m.field_names.size(); ++f)
    v[m.field_names[f]] = m.elements[f].as_number();
}

void in(const MatValue& m, Dims<ArrayD> v) { v.a = numeric_array(m, v.n); }
void in(const MatValue& m, ArrayD& series) { series = numeric_array(m, 1); }
void in(const MatValue& m, Dims<ArrayB> v) { v.a = logical_array(m, v.n); }
void in(const MatValue& m, Dims<Array<ShortText>> v) {
  if (m.type != MatValue::Type::Text || m.chars.empty()) {
    v.a = {};
    return;
  }
  const std::vector<std::string> texts = m.as_text_rows();
  // A 4 x 100 x 8 character array therefore holds 4 x 100 texts of up to 8 characters.
  std::vector<std::size_t> lead(m.dims.begin(), m.dims.end() - 1);  // the last runs along a text
  std::vector<std::size_t> shape;
  if (m.dims.size() == 2 && m.dims[0] == 1) lead = {1};  // a single text
  // When the leading dimensions cannot be brought to v.n, the texts are kept as a flat list.
  if (!fit_dims(lead, v.n, shape)) shape = {texts.size()};
  Array<ShortText> a(shape);
  // The copy below is bounded by the number of texts, so the array must have exactly that many
  // elements.
  if (a.size() != texts.size()) {
    v.a = {};
    return;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) a[i] = ShortText(texts[i]);
  v.a = std::move(a);
}
void in(const MatValue& m, OneBased<std::vector<std::size_t>> v) {
  v.v.clear();
  // Values below 1 must be dropped before the subtraction: 0 - 1 would wrap to the largest
  // std::size_t.
  for (double d : m.as_numbers())
    if (std::isfinite(d) && d >= 1) v.v.push_back(static_cast<std::size_t>(d) - 1);
}
void in(const MatValue& m, SerialDays<double> v) {
  const double d = m.as_number();
  v.v = std::isnan(d) ? kNaN : (d - kEpochDays) * 86400.0;
}
void in(const MatValue& m, BeamLast<ArrayD> v) {
  // Trailing singletons missing in the file are put back before permuting: 30 x 100 is read as 30
  // x 100 x 1 and becomes 1 x 30 x 100.
  const ArrayD a = numeric_array(m, 3);
  v.v = a.ndim() == 3 ? permute_last_to_first(a) : a;
}
void in(const MatValue& m, BeamLast<ArrayB> v) {
  const ArrayB a = logical_array(m, 3);
  v.v = a.ndim() == 3 ? permute_last_to_first(a) : a;
}
void in(const MatValue& m, LastFirst<ArrayD> v) {
  // The number of dimensions in the file decides: only a three-dimensional value is reordered,
  // mirroring the writer, which saves other arrays without moving a dimension.
  if (m.dims.size() != 3) {
    v.v = numeric_array(m, 2);
    return;
  }
  const ArrayD a = numeric_array(m, 3);  // frequency x row x column
  const std::size_t f = a.dim(0), r = a.dim(1), c = a.dim(2);
  ArrayD out({r, c, f});
  for (std::size_t k = 0; k < f; ++k)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t i = 0; i < r; ++i) out(i, j, k) = a(k, i, j);
  v.v = std::move(out);
}
void in(const MatValue& m, RefName<std::string> v) {
  const std::string t = m.as_text();
  // The text is stored first, so a name that matches no saved reference is kept as it stands.
  v.v = t;
  for (const char* r : {"bt_vel", "gga_vel", "vtg_vel", "bt_depths", "vb_depths", "ds_depths"})
    if (t == saved_name(r)) v.v = r;
}
void in(const MatValue& m, Column<std::vector<double>> v) {
  v.v = m.as_numbers();
  // Undoes the writer's single NaN for an empty column.
  if (v.v.size() == 1 && std::isnan(v.v[0])) v.v.clear();
}
void in(const MatValue& m, Whole<double> v) {
  // A value without elements leaves the target unchanged, unlike the plain double reader, which
  // sets NaN for an empty value.
  if (m.numel()) v.v = m.as_number();
}

}  // namespace vadora::mat
