#include "io/MatValue.h"

#include <matio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

#include "io/FileAccess.h"

namespace vadora {

namespace {

std::size_t product(const std::vector<std::size_t>& dims) {
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

// UTF-8 to UTF-16 and back (invalid bytes become U+FFFD).
std::u16string to_utf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builders

MatValue MatValue::number(double v) { return numeric({v}, {1, 1}); }

MatValue MatValue::whole(std::int64_t v) {
  return integers({static_cast<double>(v)}, {1, 1});
}

MatValue MatValue::boolean(bool v) { return logicals({static_cast<std::uint8_t>(v)}, {1, 1}); }

MatValue MatValue::text(const std::string& utf8) {
  MatValue m;
  m.type = Type::Text;
  m.chars = to_utf16(utf8);
  m.dims = {m.chars.empty() ? 0u : 1u, m.chars.size()};
  return m;
}

MatValue MatValue::text_rows(const std::vector<std::string>& rows) {
  return text_array(rows, {rows.size()});
}

MatValue MatValue::text_array(const std::vector<std::string>& texts,
                              std::vector<std::size_t> dims) {
  std::vector<std::u16string> wide;
  wide.reserve(texts.size());
  std::size_t width = 0;
  for (const std::string& t : texts) {
    wide.push_back(to_utf16(t));
    width = std::max(width, wide.back().size());
  }
  MatValue m;
  m.type = Type::Text;
  if (texts.empty()) {
    m.dims = {0, 0};
    return m;
  }
  // Character k of text i sits at i + n * k (the text index varies fastest).
  const std::size_t n = texts.size();
  m.chars.assign(n * width, u' ');
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < wide[i].size(); ++k) m.chars[i + n * k] = wide[i][k];
  if (dims.size() == 1) dims.insert(dims.begin(), 0), dims[0] = dims[1], dims[1] = 1;
  if (dims.size() == 2 && dims[1] == 1) dims.pop_back();  // a list: one row per text
  dims.push_back(width);
  m.dims = std::move(dims);
  return m;
}

MatValue MatValue::numeric(std::vector<double> values, std::vector<std::size_t> dims) {
  MatValue m;
  m.type = Type::Number;
  m.numbers = std::move(values);
  m.dims = std::move(dims);
  return m;
}

MatValue MatValue::integers(std::vector<double> values, std::vector<std::size_t> dims) {
  MatValue m = numeric(std::move(values), std::move(dims));
  m.integer = true;
  return m;
}

MatValue MatValue::logicals(std::vector<std::uint8_t> values, std::vector<std::size_t> dims) {
  MatValue m;
  m.type = Type::Logical;
  m.logical = std::move(values);
  m.dims = std::move(dims);
  return m;
}

MatValue MatValue::row(std::vector<double> values) {
  const std::size_t n = values.size();
  return numeric(std::move(values), {1, n});
}

MatValue MatValue::structure(std::vector<std::pair<std::string, MatValue>> fields) {
  MatValue m;
  m.type = Type::Struct;
  m.dims = {1, 1};
  for (auto& [name, value] : fields) {
    m.field_names.push_back(name);
    m.elements.push_back(std::move(value));
  }
  return m;
}

MatValue MatValue::structure_array(const std::vector<MatValue>& records) {
  MatValue m;
  m.type = Type::Struct;
  m.dims = {1, records.size()};
  if (records.empty()) return m;
  m.field_names = records.front().field_names;
  for (const MatValue& r : records) {
    for (const std::string& f : m.field_names) {
      const MatValue* v = r.field(f);
      m.elements.push_back(v ? *v : MatValue{});
    }
  }
  return m;
}

MatValue MatValue::cell_row(std::vector<MatValue> cells) {
  MatValue m;
  m.type = Type::Cell;
  m.dims = {1, cells.size()};
  m.elements = std::move(cells);
  return m;
}

// ---------------------------------------------------------------------------------------------
// Accessors

std::size_t MatValue::numel() const { return type == Type::Empty ? 0 : product(dims); }

const MatValue* MatValue::field(const std::string& name, std::size_t element) const {
  if (type != Type::Struct) return nullptr;
  const auto it = std::find(field_names.begin(), field_names.end(), name);
  if (it == field_names.end()) return nullptr;
  const std::size_t f = static_cast<std::size_t>(it - field_names.begin());
  const std::size_t i = element * field_names.size() + f;
  return i < elements.size() ? &elements[i] : nullptr;
}

MatValue MatValue::record(std::size_t element) const {
  MatValue m;
  m.type = Type::Struct;
  m.dims = {1, 1};
  m.field_names = field_names;
  for (std::size_t f = 0; f < field_names.size(); ++f) {
    const std::size_t i = element * field_names.size() + f;
    m.elements.push_back(i < elements.size() ? elements[i] : MatValue{});
  }
  return m;
}

std::vector<std::string> MatValue::as_text_rows() const {
  std::vector<std::string> out;
  if (type != Type::Text || chars.empty() || dims.empty()) return out;
  // The last dimension runs along a text; the others index the texts.
  const std::size_t width = dims.back();
  if (width == 0) return out;
  const std::size_t n = chars.size() / width;
  for (std::size_t i = 0; i < n; ++i) {
    std::u16string t;
    for (std::size_t k = 0; k < width; ++k) t.push_back(chars[i + n * k]);
    out.push_back(rtrim(to_utf8(t)));
  }
  return out;
}

std::string MatValue::as_text() const {
  if (type != Type::Text || chars.empty()) return {};
  if (dims.size() == 2 && dims[0] == 1) return to_utf8(chars);
  const std::vector<std::string> rows = as_text_rows();
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
  return out;
}

double MatValue::as_number() const {
  if (type == Type::Number && !numbers.empty()) return numbers.front();
  if (type == Type::Logical && !logical.empty()) return logical.front() ? 1.0 : 0.0;
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> MatValue::as_numbers() const {
  if (type == Type::Number) return numbers;
  if (type == Type::Logical) return std::vector<double>(logical.begin(), logical.end());
  return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

struct VarDeleter {
  void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using VarPtr = std::unique_ptr<matvar_t, VarDeleter>;

// matio reports through a log function; its messages are collected for the error we throw
// rather than printed.
thread_local std::string g_matio_message;
void matio_log(int level, char* message) {
  if (level <= 2 && message) g_matio_message = message;  // errors and critical messages
}
void init_matio_log() {
  static std::once_flag once;
  std::call_once(once, [] { Mat_LogInitFunc("vadora", matio_log); });
}

VarPtr to_matvar(const char* name, const MatValue& v) {
  std::vector<std::size_t> dims = v.dims;
  while (dims.size() < 2) dims.push_back(1);
  const int rank = static_cast<int>(dims.size());
  matvar_t* out = nullptr;
  switch (v.type) {
    case MatValue::Type::Empty: {
      std::size_t zero[2] = {0, 0};
      out = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, zero, nullptr, 0);
      break;
    }
    case MatValue::Type::Number:
      if (v.integer) {
        std::vector<std::int64_t> ints(v.numbers.size());
        for (std::size_t i = 0; i < ints.size(); ++i)
          ints[i] = std::isfinite(v.numbers[i]) ? static_cast<std::int64_t>(v.numbers[i]) : 0;
        out = Mat_VarCreate(name, MAT_C_INT64, MAT_T_INT64, rank, dims.data(),
                            ints.empty() ? nullptr : ints.data(), 0);
      } else {
        out = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, rank, dims.data(),
                            v.numbers.empty() ? nullptr : const_cast<double*>(v.numbers.data()),
                            0);
      }
      break;
    case MatValue::Type::Logical:
      out = Mat_VarCreate(name, MAT_C_UINT8, MAT_T_UINT8, rank, dims.data(),
                          v.logical.empty() ? nullptr : const_cast<std::uint8_t*>(v.logical.data()),
                          MAT_F_LOGICAL);
      break;
    case MatValue::Type::Text: {
      // UTF-8 data with the dimensions counting characters, as other MATLAB-file writers and
      // readers expect for text beyond ASCII.
      std::string utf8 = to_utf8(v.chars);
      out = Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UTF8, rank, dims.data(),
                          utf8.empty() ? nullptr : utf8.data(), 0);
      break;
    }
    case MatValue::Type::Struct: {
      std::vector<const char*> names;
      for (const std::string& f : v.field_names) names.push_back(f.c_str());
      names.push_back(nullptr);  // the list of field names ends with a null entry
      out = Mat_VarCreateStruct2(name, rank, dims.data(), names.data());
      if (!out) break;
      VarPtr holder(out);
      const std::size_t n = product(dims), nf = v.field_names.size();
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t f = 0; f < nf; ++f) {
          VarPtr field = to_matvar(v.field_names[f].c_str(), v.elements.at(e * nf + f));
          Mat_VarSetStructFieldByName(out, v.field_names[f].c_str(), e, field.release());
        }
      return holder;
    }
    case MatValue::Type::Cell: {
      out = Mat_VarCreate(name, MAT_C_CELL, MAT_T_CELL, rank, dims.data(), nullptr, 0);
      if (!out) break;
      VarPtr holder(out);
      for (std::size_t i = 0; i < v.elements.size(); ++i) {
        VarPtr cell = to_matvar("", v.elements[i]);
        Mat_VarSetCell(out, static_cast<int>(i), cell.release());
      }
      return holder;
    }
  }
  if (!out) throw MatFileError(std::string("cannot convert the value of ") + name);
  return VarPtr(out);
}

}  // namespace

void write_mat_file(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, MatValue>>& variables) {
  init_matio_log();
  // Every variable is converted first: a value that cannot be written stops the save before
  // anything touches the disk.
  std::vector<VarPtr> vars;
  for (const auto& [name, value] : variables) vars.push_back(to_matvar(name.c_str(), value));

  const std::filesystem::path tmp = temporary_sibling(path);
  {
    mat_t* mat = Mat_CreateVer(tmp.string().c_str(), nullptr, MAT_FT_MAT5);
    if (!mat)
      throw MatFileError(path.filename().string() + ": cannot be written in " +
                         path.parent_path().string());
    bool ok = true;
    for (VarPtr& v : vars) ok = ok && Mat_VarWrite(mat, v.get(), MAT_COMPRESSION_ZLIB) == 0;
    ok = (Mat_Close(mat) == 0) && ok;
    if (!ok) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      throw MatFileError(path.filename().string() + ": writing failed" +
                         (g_matio_message.empty() ? "" : " (" + g_matio_message + ")"));
    }
  }
  replace_file(tmp, path);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

std::size_t class_bytes(matio_classes c) {
  switch (c) {
    case MAT_C_DOUBLE:
    case MAT_C_INT64:
    case MAT_C_UINT64:
      return 8;
    case MAT_C_SINGLE:
    case MAT_C_INT32:
    case MAT_C_UINT32:
      return 4;
    case MAT_C_INT16:
    case MAT_C_UINT16:
    case MAT_C_CHAR:
      return 2;
    case MAT_C_INT8:
    case MAT_C_UINT8:
      return 1;
    default:
      return 8;  // a pointer per element of structures and cells
  }
}

// Bytes a variable will take in memory, from its declared dimensions; false on overflow or
// beyond `budget`.
bool declared_size(matvar_t* v, std::size_t& total, std::size_t budget, int depth) {
  if (!v || depth > 64) return false;
  std::size_t n = 1;
  for (int d = 0; d < v->rank; ++d) {
    if (v->dims[d] != 0 && n > std::numeric_limits<std::size_t>::max() / v->dims[d]) return false;
    n *= v->dims[d];
  }
  const std::size_t bytes = class_bytes(v->class_type);
  if (n > (budget - std::min(total, budget)) / bytes) return false;
  total += n * bytes + 64;
  if (total > budget) return false;
  if (v->class_type == MAT_C_STRUCT) {
    const std::size_t nf = Mat_VarGetNumberOfFields(v);
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t f = 0; f < nf; ++f)
        if (matvar_t* field = Mat_VarGetStructFieldByIndex(v, f, e);
            field && !declared_size(field, total, budget, depth + 1))
          return false;
  } else if (v->class_type == MAT_C_CELL) {
    for (std::size_t i = 0; i < n; ++i)
      if (matvar_t* c = Mat_VarGetCell(v, static_cast<int>(i));
          c && !declared_size(c, total, budget, depth + 1))
        return false;
  }
  return true;
}

template <typename T>
void copy_numbers(const matvar_t* v, std::size_t n, std::vector<double>& out) {
  const T* p = static_cast<const T*>(v->data);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(p[i]);
}

MatValue from_matvar(matvar_t* v, const std::string& file, int depth) {
  MatValue m;
  if (!v || depth > 64) return m;
  m.dims.assign(v->dims, v->dims + std::max(v->rank, 0));
  while (m.dims.size() < 2) m.dims.push_back(1);
  const std::size_t n = product(m.dims);
  auto need_data = [&](std::size_t elem) {
    if (n > 0 && (!v->data || v->nbytes < n * elem))
      throw MatFileError(file + ": a variable holds less data than its size says");
  };
  if (v->isComplex) throw MatFileError(file + ": complex numbers are not expected");
  switch (v->class_type) {
    case MAT_C_EMPTY:
      m.type = MatValue::Type::Empty;
      m.dims = {0, 0};
      break;
    case MAT_C_DOUBLE:
    case MAT_C_SINGLE:
    case MAT_C_INT8:
    case MAT_C_UINT8:
    case MAT_C_INT16:
    case MAT_C_UINT16:
    case MAT_C_INT32:
    case MAT_C_UINT32:
    case MAT_C_INT64:
    case MAT_C_UINT64: {
      const std::size_t elem = static_cast<std::size_t>(std::max(v->data_size, 0));
      if (elem == 0 && n > 0) throw MatFileError(file + ": a numeric variable has no element size");
      need_data(elem);
      std::vector<double> values;
      switch (v->class_type) {
        case MAT_C_DOUBLE: copy_numbers<double>(v, n, values); break;
        case MAT_C_SINGLE: copy_numbers<float>(v, n, values); break;
        case MAT_C_INT8: copy_numbers<std::int8_t>(v, n, values); break;
        case MAT_C_UINT8: copy_numbers<std::uint8_t>(v, n, values); break;
        case MAT_C_INT16: copy_numbers<std::int16_t>(v, n, values); break;
        case MAT_C_UINT16: copy_numbers<std::uint16_t>(v, n, values); break;
        case MAT_C_INT32: copy_numbers<std::int32_t>(v, n, values); break;
        case MAT_C_UINT32: copy_numbers<std::uint32_t>(v, n, values); break;
        case MAT_C_INT64: copy_numbers<std::int64_t>(v, n, values); break;
        default: copy_numbers<std::uint64_t>(v, n, values); break;
      }
      if (v->isLogical) {
        m.type = MatValue::Type::Logical;
        m.logical.resize(n);
        for (std::size_t i = 0; i < n; ++i) m.logical[i] = values[i] != 0.0;
      } else {
        m.type = MatValue::Type::Number;
        m.integer = v->class_type != MAT_C_DOUBLE && v->class_type != MAT_C_SINGLE;
        m.numbers = std::move(values);
      }
      break;
    }
    case MAT_C_CHAR: {
      m.type = MatValue::Type::Text;
      const std::size_t elem = static_cast<std::size_t>(std::max(v->data_size, 0));
      if (n == 0) break;
      if (elem != 1 && elem != 2 && elem != 4)
        throw MatFileError(file + ": a text variable has an unknown encoding");
      if (elem != 1) need_data(elem);
      if (elem == 1 && v->data_type == MAT_T_UTF8) {
        // UTF-8 bytes; the dimensions count characters.
        if (!v->data) throw MatFileError(file + ": a text variable holds no data");
        m.chars = to_utf16(std::string(static_cast<const char*>(v->data), v->nbytes));
        if (m.chars.size() != n)
          throw MatFileError(file + ": a text variable holds a different number of characters "
                                    "than its size says");
      } else if (elem == 1) {
        need_data(elem);
        const char* p = static_cast<const char*>(v->data);
        for (std::size_t i = 0; i < n; ++i) m.chars.push_back(static_cast<unsigned char>(p[i]));
      } else if (elem == 2) {
        const char16_t* p = static_cast<const char16_t*>(v->data);
        m.chars.assign(p, p + n);
      } else {
        const char32_t* p = static_cast<const char32_t*>(v->data);
        for (std::size_t i = 0; i < n; ++i)
          m.chars.push_back(p[i] < 0x10000 ? static_cast<char16_t>(p[i]) : u'\uFFFD');
      }
      break;
    }
    case MAT_C_STRUCT: {
      m.type = MatValue::Type::Struct;
      const std::size_t nf = Mat_VarGetNumberOfFields(v);
      char* const* names = Mat_VarGetStructFieldnames(v);
      for (std::size_t f = 0; f < nf; ++f)
        m.field_names.emplace_back(names && names[f] ? names[f] : "");
      m.elements.reserve(n * nf);
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t f = 0; f < nf; ++f)
          m.elements.push_back(from_matvar(Mat_VarGetStructFieldByIndex(v, f, e), file, depth + 1));
      break;
    }
    case MAT_C_CELL: {
      m.type = MatValue::Type::Cell;
      m.elements.reserve(n);
      for (std::size_t i = 0; i < n; ++i)
        m.elements.push_back(from_matvar(Mat_VarGetCell(v, static_cast<int>(i)), file, depth + 1));
      break;
    }
    default:
      throw MatFileError(file + ": holds a kind of variable that is not expected (sparse, "
                                "function or object)");
  }
  return m;
}

// The top-level layout of a level 5 file: a 128-byte header whose last four bytes give the
// version (0x0100) and the byte order ("IM"/"MI"), then whole data elements, each a tag (type,
// byte count) and its bytes. A file cut short or padded with foreign bytes fails here, before
// the decoder sees it.
void check_mat5_layout(const std::filesystem::path& path, const std::string& file) {
  const std::string bytes = read_file_text(path, std::uintmax_t{1} << 31);
  if (bytes.size() < 128) throw MatFileError(file + ": not a MATLAB MAT file (too short)");
  const bool little = bytes[126] == 'I' && bytes[127] == 'M';
  const bool big = bytes[126] == 'M' && bytes[127] == 'I';
  if (!little && !big) throw MatFileError(file + ": not a MATLAB MAT file");
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t b = static_cast<unsigned char>(bytes[at + k]);
      v |= little ? b << (8 * k) : b << (8 * (3 - k));
    }
    return v;
  };
  std::size_t at = 128;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) throw MatFileError(file + ": is cut off (incomplete variable)");
    const std::uint32_t type = u32(at), nbytes = u32(at + 4);
    if (type != 14 && type != 15)
      throw MatFileError(file + ": holds data that is not a MATLAB variable");
    std::size_t len = 8 + static_cast<std::size_t>(nbytes);
    if (type == 14) len = (len + 7) / 8 * 8;  // uncompressed variables are padded to 8 bytes
    if (len > bytes.size() - at) {
      if (type == 14 && 8 + static_cast<std::size_t>(nbytes) == bytes.size() - at) break;
      throw MatFileError(file + ": is cut off (incomplete variable)");
    }
    at += len;
  }
}

}  // namespace

std::vector<std::pair<std::string, MatValue>> read_mat_file(const std::filesystem::path& path) {
  init_matio_log();
  const std::string file = path.filename().string();
  const std::uintmax_t size = check_regular_file(path, std::uintmax_t{1} << 31);
  // What the variables may take in memory: compressed arrays of missing values shrink a lot,
  // so the bound is generous, but a few bytes can never claim gigabytes.
  const std::size_t budget = static_cast<std::size_t>(
      std::min<std::uintmax_t>(std::uintmax_t{3} << 30, 64 * std::max<std::uintmax_t>(size, 1 << 20)));

  check_mat5_layout(path, file);
  g_matio_message.clear();
  mat_t* mat = Mat_Open(path.string().c_str(), MAT_ACC_RDONLY);
  if (!mat) throw MatFileError(file + ": not a MATLAB MAT file");
  std::unique_ptr<mat_t, int (*)(mat_t*)> closer(mat, Mat_Close);
  if (Mat_GetVersion(mat) != MAT_FT_MAT5)
    throw MatFileError(file + ": not a MATLAB level 5 MAT file (version 7.3 and level 4 files "
                              "are not read)");

  std::vector<std::pair<std::string, MatValue>> out;
  std::size_t total = 0;
  while (true) {
    VarPtr info(Mat_VarReadNextInfo(mat));
    if (!info) break;
    if (!declared_size(info.get(), total, budget, 0))
      throw MatFileError(file + ": declares more data than a file of its size can hold");
    const std::string name = info->name ? info->name : "";
    VarPtr full(Mat_VarRead(mat, name.c_str()));
    if (!full)
      throw MatFileError(file + ": the variable \"" + name + "\" cannot be read" +
                         (g_matio_message.empty() ? "" : " (" + g_matio_message + ")"));
    out.emplace_back(name, from_matvar(full.get(), file, 0));
  }
  if (out.empty()) throw MatFileError(file + ": holds no readable variable");
  return out;
}

}  // namespace vadora
