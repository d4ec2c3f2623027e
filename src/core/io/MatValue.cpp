/*
 * Builds MAT values, writes them to level 5 files and reads them back. Arrays are held
 * column-major, and text is UTF-16 inside a value but UTF-8 for callers. Writing goes from
 * mat_file_bytes() through matrix(), which recurses into structures and cells, to a MatSink that
 * deflates the bytes; the sizes in the tags come from matrix_size(), so those two functions must
 * change together. Reading goes from read_mat_file() through inflate_bounded() to Mat5Reader,
 * where element() bounds each piece before matrix() decodes it. Malformed input and values that do
 * not fit the format raise MatFileError.
 */
#include "io/MatValue.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>

#include "io/FileAccess.h"

namespace vadora {

namespace {

// An empty list gives 1, not 0, which is why callers treat Type::Empty separately.
std::size_t product(const std::vector<std::size_t>& dims) {
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

// UTF-8 to UTF-16 (invalid bytes become U+FFFD); back with to_utf8.
std::u16string to_utf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte that starts no complete sequence keeps these defaults: one U+FFFD goes out and
    // decoding resumes at the next byte, so the loop moves on for every input.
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
      // Code points above the basic plane need a surrogate pair: U+1F600 leaves 0xF600, whose
      // upper bits give 0xD83D and whose low ten bits give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Removes the blanks that pad shorter texts to the common width; blanks that belonged to the text
// itself go with them.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builders

MatValue MatValue::number(double v) { return numeric({v}, {1, 1}); }

// The value is held as a double, so magnitudes above 2^53 may be rounded before they reach the
// file.
MatValue MatValue::whole(std::int64_t v) { return integers({static_cast<double>(v)}, {1, 1}); }

MatValue MatValue::boolean(bool v) { return logicals({static_cast<std::uint8_t>(v)}, {1, 1}); }

MatValue MatValue::text(const std::string& utf8) {
  MatValue m;
  m.type = Type::Text;
  m.chars = to_utf16(utf8);
  // An empty text is 0 x 0 and any other 1 x n. The length counts UTF-16 units, so a character
  // outside the basic plane counts twice.
  m.dims = {m.chars.empty() ? 0u : 1u, m.chars.size()};
  return m;
}

MatValue MatValue::text_rows(const std::vector<std::string>& rows) {
  return text_array(rows, {rows.size()});
}

// Pads the texts with blanks to the longest one and interleaves them: "ab" and "c" are stored as
// a, c, b, blank with dims {2, 2}.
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
  // A plain list {n} is first turned into {n, 1}, and the next line takes the 1 off again, so both
  // spellings end as {n, width}. A grid such as {2, 3} ends as {2, 3, width}.
  if (dims.size() == 1) dims.insert(dims.begin(), 0), dims[0] = dims[1], dims[1] = 1;
  if (dims.size() == 2 && dims[1] == 1) dims.pop_back();  // a list: one row per text
  dims.push_back(width);
  m.dims = std::move(dims);
  return m;
}

// The count is not compared with the dimensions here; a mismatch comes out as an exception when
// matrix() writes the value.
MatValue MatValue::numeric(std::vector<double> values, std::vector<std::size_t> dims) {
  MatValue m;
  m.type = Type::Number;
  m.numbers = std::move(values);
  m.dims = std::move(dims);
  return m;
}

MatValue MatValue::integers(std::vector<double> values, std::vector<std::size_t> dims) {
  MatValue m = numeric(std::move(values), std::move(dims));
  // The numbers stay doubles; the flag makes matrix() write them as 64-bit integers, and the
  // reader sets it again for integer classes.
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

// The first record decides the fields. Names found only in later records are dropped, and a name
// that a later record lacks is filled with a default value, so that each record keeps the same
// number of slots and field() can compute positions.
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

// Elements lie record by record: with 3 fields, field 1 of record 2 is at 2 * 3 + 1 = 7. A record
// past the end gives null, and when a name is repeated the first one is found.
const MatValue* MatValue::field(const std::string& name, std::size_t element) const {
  if (type != Type::Struct) return nullptr;
  const auto it = std::find(field_names.begin(), field_names.end(), name);
  if (it == field_names.end()) return nullptr;
  const std::size_t f = static_cast<std::size_t>(it - field_names.begin());
  const std::size_t i = element * field_names.size() + f;
  return i < elements.size() ? &elements[i] : nullptr;
}

// Copies one record out as a 1 x 1 structure; slots past the end are filled with default values,
// so an index out of range gives the field names without contents.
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
  // Character k of text i lies n places after character k - 1, so for a, c, b, blank with width 2,
  // text 0 takes places 0 and 2.
  const std::size_t n = chars.size() / width;
  for (std::size_t i = 0; i < n; ++i) {
    std::u16string t;
    for (std::size_t k = 0; k < width; ++k) t.push_back(chars[i + n * k]);
    out.push_back(rtrim(to_utf8(t)));
  }
  return out;
}

// A single row comes back as stored, trailing blanks included, whereas several rows are trimmed by
// as_text_rows() and joined by line breaks.
std::string MatValue::as_text() const {
  if (type != Type::Text || chars.empty()) return {};
  if (dims.size() == 2 && dims[0] == 1) return to_utf8(chars);
  const std::vector<std::string> rows = as_text_rows();
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
  return out;
}

// NaN stands for "no number", both for an empty array and for a type that holds none.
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

namespace {

// Data types (mi) and array classes (mx) of the level 5 format, for writing and reading.
enum : std::uint32_t {
  miINT8 = 1,
  miUINT8 = 2,
  miINT16 = 3,
  miUINT16 = 4,
  miINT32 = 5,
  miUINT32 = 6,
  miSINGLE = 7,
  miDOUBLE = 9,
  miINT64 = 12,
  miUINT64 = 13,
  miMATRIX = 14,
  miCOMPRESSED = 15,
  miUTF8 = 16,
  miUTF16 = 17,
  miUTF32 = 18
};
// The class tells what an array is, the data type how its bytes are stored. The two may differ
// within one array, so the reader consults both.
enum : std::uint32_t {
  mxCELL = 1,
  mxSTRUCT = 2,
  mxOBJECT = 3,
  mxCHAR = 4,
  mxSPARSE = 5,
  mxDOUBLE = 6,
  mxSINGLE = 7,
  mxINT8 = 8,
  mxUINT8 = 9,
  mxINT16 = 10,
  mxUINT16 = 11,
  mxINT32 = 12,
  mxUINT32 = 13,
  mxINT64 = 14,
  mxUINT64 = 15
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Writing. A level 5 MAT file: a 128-byte header, then one compressed element per variable whose
// inflated bytes are the variable's miMATRIX element. Every element starts on an 8-byte boundary
// and its tag gives its size, so each array's size is computed first (a dry run) and its bytes
// are then streamed through the compressor. The layout is the one the format's documentation
// gives and that MATLAB, scipy and this program's reader read.

constexpr std::uint32_t kLogicalFlag = 0x0200;

static_assert(std::endian::native == std::endian::little,
              "the writer copies numbers in the machine's order and declares little-endian");

// Rounds up to a multiple of 8: 13 gives 16, while 0 and 16 stay as they are.
std::size_t padded8(std::size_t n) { return (n + 7) / 8 * 8; }

// Where the bytes of one variable go: counted (the dry run) or compressed.
class MatSink {
 public:
  // Both pointers are borrowed. The caller initialises the stream before the first write, keeps it
  // and the string alive until finish() returns, and ends the stream itself.
  explicit MatSink(z_stream* z = nullptr, std::string* out = nullptr) : z_(z), out_(out) {}
  std::size_t count() const { return count_; }
  void bytes(const void* data, std::size_t n) {
    count_ += n;
    if (!z_ || n == 0) return;
    z_->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    // element() has already limited its data to 32 bits, so this cast keeps the whole length.
    z_->avail_in = static_cast<uInt>(n);
    while (z_->avail_in > 0) drain(Z_NO_FLUSH);
  }
  void u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    bytes(b, 4);
  }
  void zeros(std::size_t n) {
    static const std::uint8_t z[8] = {};
    while (n) {
      const std::size_t k = std::min<std::size_t>(n, 8);
      bytes(z, k);
      n -= k;
    }
  }
  void finish() {
    // Signals the end of input and drains until zlib reports the end of the stream; stopping
    // earlier would leave a truncated variable, because deflate holds back output.
    if (!z_) return;
    z_->avail_in = 0;
    while (drain(Z_FINISH) != Z_STREAM_END) {
    }
  }

 private:
  int drain(int flush) {
    std::uint8_t chunk[1 << 15];
    z_->next_out = chunk;
    z_->avail_out = sizeof chunk;
    const int rc = deflate(z_, flush);
    // Z_BUF_ERROR is let through, since zlib uses it for a call that could make no progress and
    // the stream remains usable.
    if (rc == Z_STREAM_ERROR) throw MatFileError("the compressor failed");
    out_->append(reinterpret_cast<const char*>(chunk), sizeof chunk - z_->avail_out);
    return rc;
  }
  z_stream* z_;
  std::string* out_;
  std::size_t count_ = 0;
};

// A data element: tag, data, zeros to the next 8-byte boundary.
void element(MatSink& s, std::uint32_t type, const void* data, std::size_t n) {
  // The tag has 32 bits for the size, so a longer array cannot be described and is refused before
  // anything is emitted for it.
  if (n > std::numeric_limits<std::uint32_t>::max())
    throw MatFileError("an array is too large for a MAT file");
  s.u32(type);
  s.u32(static_cast<std::uint32_t>(n));
  s.bytes(data, n);
  s.zeros(padded8(n) - n);
}

// The element size of a variable (8-byte tag included), computed without compressing.
std::size_t matrix_size(const std::string& name, const MatValue& v);

// Emits the parts in the order the reader expects them: flags, dimensions, name, then data or
// nested arrays. Lists with fewer than two dimensions are filled up with ones, as the format
// requires two.
void matrix(MatSink& s, const std::string& name, const MatValue& v) {
  std::vector<std::size_t> dims = v.dims;
  while (dims.size() < 2) dims.push_back(1);
  // A 1 x 1 double named "x" takes 8 (tag) + 16 (flags) + 16 (dimensions) + 16 (name) + 16 (data)
  // = 72 bytes, and its tag declares 64, as a tag does not count itself.
  const std::size_t total = matrix_size(name, v);
  if (total - 8 > std::numeric_limits<std::uint32_t>::max())
    throw MatFileError("a variable is too large for a MAT file");
  s.u32(miMATRIX);
  s.u32(static_cast<std::uint32_t>(total - 8));
  // Array flags: the class, and the logical flag of logical arrays.
  std::uint32_t cls = mxDOUBLE;
  switch (v.type) {
    case MatValue::Type::Empty:
      cls = mxDOUBLE;
      break;
    case MatValue::Type::Number:
      cls = v.integer ? mxINT64 : mxDOUBLE;
      break;
    case MatValue::Type::Logical:
      cls = mxUINT8 | kLogicalFlag;
      break;
    case MatValue::Type::Text:
      cls = mxCHAR;
      break;
    case MatValue::Type::Struct:
      cls = mxSTRUCT;
      break;
    case MatValue::Type::Cell:
      cls = mxCELL;
      break;
  }
  // The second word is the element limit of sparse arrays, which are not written, so it stays
  // zero.
  const std::uint32_t flags[2] = {cls, 0};
  element(s, miUINT32, flags, sizeof flags);
  std::vector<std::int32_t> d32;
  if (v.type == MatValue::Type::Empty) {
    // Written as 0 x 0 whatever the value's own dimensions say; matrix_size() likewise counts two
    // dimensions for this case.
    d32 = {0, 0};
  } else {
    for (std::size_t d : dims) {
      if (d > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw MatFileError("an array dimension is too large for a MAT file");
      d32.push_back(static_cast<std::int32_t>(d));
    }
  }
  element(s, miINT32, d32.data(), d32.size() * 4);
  element(s, miINT8, name.data(), name.size());
  const std::size_t n = v.type == MatValue::Type::Empty ? 0 : product(dims);
  switch (v.type) {
    case MatValue::Type::Empty:
      element(s, miDOUBLE, nullptr, 0);
      break;
    case MatValue::Type::Number:
      if (v.numbers.size() != n)
        throw MatFileError("an array holds another number of values than its size");
      if (v.integer) {
        // NaN and infinities have no integer form and are stored as 0.
        std::vector<std::int64_t> ints(n);
        for (std::size_t i = 0; i < n; ++i)
          ints[i] = std::isfinite(v.numbers[i]) ? static_cast<std::int64_t>(v.numbers[i]) : 0;
        element(s, miINT64, ints.data(), n * 8);
      } else {
        element(s, miDOUBLE, v.numbers.data(), n * 8);
      }
      break;
    case MatValue::Type::Logical:
      if (v.logical.size() != n)
        throw MatFileError("an array holds another number of values than its size");
      element(s, miUINT8, v.logical.data(), n);
      break;
    case MatValue::Type::Text: {
      // UTF-8 data with the dimensions counting characters.
      const std::string utf8 = to_utf8(v.chars);
      element(s, miUTF8, utf8.data(), utf8.size());
      break;
    }
    case MatValue::Type::Struct: {
      // All names share slots of one width, the longest name plus a terminating zero: "BT_Depth"
      // and "Units" give 9, with the names at offsets 0 and 9. Starting from 1 keeps the width
      // valid for a structure without fields.
      std::size_t len = 1;
      for (const std::string& f : v.field_names) len = std::max(len, f.size() + 1);
      // The field-name length as a small element: type and size in one word, then the value.
      s.u32((4u << 16) | miINT32);
      s.u32(static_cast<std::uint32_t>(len));
      std::string names(v.field_names.size() * len, '\0');
      for (std::size_t f = 0; f < v.field_names.size(); ++f)
        names.replace(f * len, v.field_names[f].size(), v.field_names[f]);
      element(s, miINT8, names.data(), names.size());
      if (v.elements.size() != n * v.field_names.size())
        throw MatFileError("a structure holds another number of fields than its size");
      // Nested arrays carry no name of their own. They follow record by record, the same order in
      // which field() indexes them.
      for (const MatValue& e : v.elements) matrix(s, "", e);
      break;
    }
    case MatValue::Type::Cell:
      if (v.elements.size() != n)
        throw MatFileError("a cell array holds another number of cells than its size");
      for (const MatValue& e : v.elements) matrix(s, "", e);
      break;
  }
}

// Has to count exactly the bytes that matrix() emits for the same value. A difference would put a
// wrong size into the tag, and a reader would look for the next array in the wrong place.
std::size_t matrix_size(const std::string& name, const MatValue& v) {
  // The contents of structures and cells are sized by a dry run of their writing; numbers and
  // texts by arithmetic (they are the bulk of a file).
  std::vector<std::size_t> dims = v.dims;
  while (dims.size() < 2) dims.push_back(1);
  const std::size_t n = v.type == MatValue::Type::Empty ? 0 : product(dims);
  // In order: the variable's own tag, the flags with their tag, the dimensions with theirs, and
  // the name with its own. Each data part is padded to 8 bytes, as element() does when writing.
  std::size_t size = 8 + 16 + 8 + padded8(4 * (v.type == MatValue::Type::Empty ? 2 : dims.size())) +
                     8 + padded8(name.size());
  switch (v.type) {
    case MatValue::Type::Empty:
      return size + 8;
    case MatValue::Type::Number:
      return size + 8 + n * 8;
    case MatValue::Type::Logical:
      return size + 8 + padded8(n);
    case MatValue::Type::Text:
      // Counts UTF-8 bytes, not characters, because that is what is stored: an accented "e" is one
      // character in the dimensions but two bytes here.
      return size + 8 + padded8(to_utf8(v.chars).size());
    case MatValue::Type::Struct: {
      std::size_t len = 1;
      for (const std::string& f : v.field_names) len = std::max(len, f.size() + 1);
      // The first 8 bytes are the small element with the name width, the next 8 the tag of the
      // name table.
      size += 8 + 8 + padded8(v.field_names.size() * len);
      for (const MatValue& e : v.elements) size += matrix_size("", e);
      return size;
    }
    case MatValue::Type::Cell:
      for (const MatValue& e : v.elements) size += matrix_size("", e);
      return size;
  }
  return size;
}

}  // namespace

std::string mat_file_bytes(const std::vector<std::pair<std::string, MatValue>>& variables) {
  // Filled with blanks so that the unused part of the descriptive text is padded; the fields with
  // a fixed place are set afterwards.
  std::string out(128, ' ');
  const std::string text = "MATLAB 5.0 MAT-file, written by Vadora";
  out.replace(0, text.size(), text);
  for (std::size_t i = 116; i < 124; ++i) out[i] = '\0';  // no subsystem data
  out[124] = 0x00, out[125] = 0x01;                       // version 0x0100, little-endian
  out[126] = 'I', out[127] = 'M';
  for (const auto& [name, value] : variables) {
    std::string compressed;
    // Each variable gets its own zlib stream, since every compressed element must inflate without
    // the others.
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw MatFileError("the compressor failed");
    // zlib allocates memory behind the stream that no destructor frees, so deflateEnd() has to run
    // on the failing path as well, before the exception goes on.
    try {
      MatSink sink(&z, &compressed);
      matrix(sink, name, value);
      sink.finish();
    } catch (...) {
      deflateEnd(&z);
      throw;
    }
    deflateEnd(&z);
    if (compressed.size() > std::numeric_limits<std::uint32_t>::max())
      throw MatFileError("a variable is too large for a MAT file");
    // The size is the exact compressed length and no padding follows. The reader's element() makes
    // the same exception for miCOMPRESSED, so both sides agree on where the next variable starts.
    const std::uint32_t head[2] = {miCOMPRESSED, static_cast<std::uint32_t>(compressed.size())};
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += compressed;
  }
  return out;
}

void write_mat_file(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, MatValue>>& variables) {
  // The whole file is made in memory first: a value that cannot be written stops the save before
  // anything touches the disk, and the disk sees one checked write.
  const std::string bytes = mat_file_bytes(variables);
  // A failure on disk is passed on as MatFileError with its message kept, the same type that an
  // unwritable value raises.
  try {
    write_file_atomically(path, bytes);
  } catch (const FileError& e) {
    throw MatFileError(e.what());
  }
}

// ---------------------------------------------------------------------------------------------
// Reading. The level 5 format is decoded here with every size checked against the bytes that
// hold it: the file is untrusted input, and a decoder that believed a corrupt size would
// allocate without bound.

namespace {

// Zero marks a type without plain values, such as miMATRIX; matrix() rejects it before dividing by
// this size.
std::size_t type_bytes(std::uint32_t type) {
  switch (type) {
    case miINT8:
    case miUINT8:
    case miUTF8:
      return 1;
    case miINT16:
    case miUINT16:
    case miUTF16:
      return 2;
    case miINT32:
    case miUINT32:
    case miSINGLE:
    case miUTF32:
      return 4;
    case miDOUBLE:
    case miINT64:
    case miUINT64:
      return 8;
    default:
      return 0;
  }
}

constexpr std::size_t kMaxFields = 4096;

// Decodes arrays from a buffer it does not own. The byte order is fixed at construction, while the
// budget runs down over all variables read through the same object.
class Mat5Reader {
 public:
  Mat5Reader(std::string file, bool little, std::size_t budget)
      : file_(std::move(file)), little_(little), budget_(budget) {}

  // Counts the memory the values take against the budget.
  void charge(std::size_t bytes) {
    // Comparing before subtracting keeps the unsigned budget from wrapping round. Nothing is given
    // back, so this counts the sum of all charges.
    if (bytes > budget_) fail("declares more data than a file of its size can hold");
    budget_ -= bytes;
  }

  [[noreturn]] void fail(const std::string& what) const { throw MatFileError(file_ + ": " + what); }

  // A data element within [at, end): its type, its bytes and where the next one starts.
  struct Element {
    // `data` points into the caller's buffer, which has to outlive the element; `next` is an
    // offset from the same base that was passed to element().
    std::uint32_t type = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;
  };
  Element element(const std::uint8_t* base, std::size_t at, std::size_t end) const {
    // The first comparison comes before the subtraction because end - at would wrap to a huge
    // number if `at` were past the end.
    if (end < at || end - at < 8) fail("is damaged (a data element is cut off)");
    const std::uint32_t first = u32(base + at);
    Element e;
    // A full tag has a small type number, so its upper half is zero. A first word of 0x00040005
    // therefore means type 5 (miINT32) with 4 bytes of data in the same 8-byte unit.
    if (first >> 16) {  // small element: type and size in 4 bytes, data in the next 4
      e.type = first & 0xFFFF;
      e.size = first >> 16;
      if (e.size > 4) fail("is damaged (a small data element claims more than 4 bytes)");
      e.data = base + at + 4;
      e.next = at + 8;
      return e;
    }
    e.type = first;
    e.size = u32(base + at + 4);
    // Written as a subtraction on the side already known to be valid, so a huge declared size
    // cannot overflow a sum and pass.
    if (e.size > end - at - 8) fail("is damaged (a data element runs past its end)");
    e.data = base + at + 8;
    // Other elements are padded to 8 bytes: 13 bytes of data advance by 8 + 16. Padding missing at
    // the very end is tolerated by stopping at `end`, so `next` never points past the buffer.
    const std::size_t padded = e.type == miCOMPRESSED ? e.size : (e.size + 7) / 8 * 8;
    e.next = at + 8 + std::min(padded, end - at - 8);
    return e;
  }

  // A whole variable (miMATRIX element bytes) as a value; `name` receives its name.
  MatValue matrix(const std::uint8_t* p, std::size_t size, std::string* name, int depth) {
    // Each nesting level is a recursive call, so the limit keeps a deeply nested file from
    // exhausting the stack.
    if (depth > 64) fail("nests structures too deeply");
    MatValue m;
    charge(sizeof(MatValue));
    if (size == 0) return m;  // an empty array inside a structure or cell
    // Clears whatever dimensions a new value starts with, as those from the file are appended
    // below.
    m.dims.clear();
    // The parts are found by position, not by a label: flags, dimensions, name, then data. Each
    // one starts at the `next` of the one before, so this order cannot be changed.
    const Element flags = element(p, 0, size);
    if (flags.type != miUINT32 || flags.size < 8) fail("is damaged (array flags)");
    const std::uint32_t f = u32(flags.data);
    const std::uint32_t cls = f & 0xFF;
    const bool complex = f & 0x800, logical = f & 0x200;
    const Element dims_el = element(p, flags.next, size);
    if (dims_el.type != miINT32 || dims_el.size < 8 || dims_el.size % 4)
      fail("is damaged (dimensions)");
    std::size_t n = 1;
    for (std::size_t k = 0; k < dims_el.size / 4; ++k) {
      const std::int32_t d = static_cast<std::int32_t>(u32(dims_el.data + 4 * k));
      if (d < 0) fail("is damaged (negative dimension)");
      m.dims.push_back(static_cast<std::size_t>(d));
      // Dividing tests the product before it is formed: for 70000 x 70000 the quotient is 61356,
      // which 70000 exceeds, so the array is refused. A zero dimension skips the test, which also
      // avoids dividing by zero.
      if (d && n > std::numeric_limits<std::uint32_t>::max() / static_cast<std::size_t>(d))
        fail("is damaged (an array larger than any file)");
      n *= static_cast<std::size_t>(d);
    }
    while (m.dims.size() < 2) m.dims.push_back(1);
    // Charged before any storage for the values is reserved, so that large dimensions in a small
    // file fail here and not in the allocator.
    charge(sizeof(MatValue) + n * sizeof(double));
    const Element name_el = element(p, dims_el.next, size);
    if (name_el.type != miINT8 && name_el.type != miUINT8) fail("is damaged (array name)");
    // Nested arrays are read with a null pointer, as their names are not wanted.
    if (name) name->assign(reinterpret_cast<const char*>(name_el.data), name_el.size);
    std::size_t at = name_el.next;
    if (complex) fail("holds complex numbers, which a saved measurement never has");

    // `count` nested arrays from `at` on: the cells, or the fields of every structure record.
    auto nested = [&](std::size_t count, const char* what) {
      // Callers first hold the count against the bytes left, which is what keeps this reservation
      // in proportion to the input.
      m.elements.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        const Element c = element(p, at, size);
        if (c.type != miMATRIX) fail(what);
        // Every nested array gets only its own bytes as bounds, so a wrong size inside it cannot
        // reach into its neighbour.
        m.elements.push_back(matrix(c.data, c.size, nullptr, depth + 1));
        at = c.next;
      }
    };
    switch (cls) {
      case mxCELL: {
        m.type = MatValue::Type::Cell;
        // Each cell needs at least an 8-byte tag, so 800 remaining bytes can hold no more than 100
        // cells. Taking the smaller of `at` and `size` keeps the subtraction from wrapping.
        if (n > (size - std::min(at, size)) / 8) fail("is damaged (more cells than bytes)");
        nested(n, "is damaged (a cell is not an array)");
        return m;
      }
      case mxSTRUCT: {
        m.type = MatValue::Type::Struct;
        const Element len_el = element(p, at, size);
        if (len_el.type != miINT32 || len_el.size != 4) fail("is damaged (field name length)");
        const std::size_t len = u32(len_el.data);
        const Element names = element(p, len_el.next, size);
        if (names.type != miINT8 && names.type != miUINT8) fail("is damaged (field names)");
        if (len == 0 && names.size) fail("is damaged (field names without length)");
        // Names fill slots of equal width, so 18 bytes with a width of 9 make 2 fields. A zero
        // width is allowed only with an empty table and means no fields.
        const std::size_t nf = len ? names.size / len : 0;
        // A saved measurement's structures have a few hundred fields at most.
        if (nf > kMaxFields)
          fail("is damaged (a structure with more fields than any saved measurement)");
        charge(nf * (sizeof(std::string) + len));
        for (std::size_t k = 0; k < nf; ++k) {
          const char* s = reinterpret_cast<const char*>(names.data + k * len);
          // A name shorter than its slot ends at the first zero, and one that fills the slot has
          // no zero at all; the bounded length covers both.
          m.field_names.emplace_back(s, strnlen(s, len));
        }
        at = names.next;
        // The same 8-byte minimum as for cells, here per field of each record. Dividing twice
        // avoids forming n * nf before it is known to be small.
        if (nf && n > (size - std::min(at, size)) / 8 / nf)
          fail("is damaged (more fields than bytes)");
        nested(n * nf, "is damaged (a field is not an array)");
        return m;
      }
      case mxCHAR: {
        m.type = MatValue::Type::Text;
        // No data element is read for an empty text, so one that is absent does no harm.
        if (n == 0) return m;
        const Element d = element(p, at, size);
        if (d.type == miUTF8) {
          m.chars = to_utf16(std::string(reinterpret_cast<const char*>(d.data), d.size));
        } else if (d.type == miUINT8 || d.type == miINT8) {
          // Each byte is taken as a code unit of its own, not as UTF-8: 0xE9 becomes U+00E9.
          for (std::size_t i = 0; i < d.size; ++i) m.chars.push_back(d.data[i]);
        } else if (d.type == miUINT16 || d.type == miUTF16 || d.type == miINT16) {
          for (std::size_t i = 0; i + 1 < d.size; i += 2)
            m.chars.push_back(static_cast<char16_t>(u16(d.data + i)));
        } else if (d.type == miUTF32 || d.type == miUINT32 || d.type == miINT32) {
          for (std::size_t i = 0; i + 3 < d.size; i += 4) {
            // A code point above the basic plane becomes a single U+FFFD, not a surrogate pair, so
            // that the length still matches the dimensions, which count it once.
            const std::uint32_t c = u32(d.data + i);
            m.chars.push_back(c < 0x10000 ? static_cast<char16_t>(c) : u'\uFFFD');
          }
        } else {
          fail("holds text in an unknown encoding");
        }
        // Some writers store a blank one-character text (an empty unit) without its data;
        // missing characters are blanks, as other readers take them.
        if (m.chars.size() < n && n - m.chars.size() <= 8) m.chars.resize(n, u' ');
        if (m.chars.size() != n)
          fail("is damaged (a text holds another number of characters than its size)");
        return m;
      }
      case mxDOUBLE:
      case mxSINGLE:
      case mxINT8:
      case mxUINT8:
      case mxINT16:
      case mxUINT16:
      case mxINT32:
      case mxUINT32:
      case mxINT64:
      case mxUINT64: {
        // The bytes are decoded by their stored type and not by the class, because writers may
        // store a double array of small whole numbers as single bytes. With no elements the data
        // part is not looked at.
        const Element d = n ? element(p, at, size) : Element{};
        const std::size_t eb = n ? type_bytes(d.type) : 1;
        if (n && (eb == 0 || d.type == miUTF8 || d.type == miUTF16 || d.type == miUTF32))
          fail("holds numbers of an unknown type");
        // This match is also what keeps the loop below inside the element, since it reads n values
        // of `eb` bytes each.
        if (n && d.size / eb != n)
          fail("is damaged (an array holds another number of values than its size)");
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = number(d.type, d.data + i * eb);
        // The logical flag goes before the class, which is typically uint8 for such arrays; every
        // nonzero value becomes 1.
        if (logical) {
          m.type = MatValue::Type::Logical;
          m.logical.resize(n);
          for (std::size_t i = 0; i < n; ++i) m.logical[i] = values[i] != 0.0;
        } else {
          m.type = MatValue::Type::Number;
          // Only the class decides this, so a double array stored as bytes still counts as
          // floating point.
          m.integer = cls != mxDOUBLE && cls != mxSINGLE;
          m.numbers = std::move(values);
        }
        return m;
      }
      default:
        fail("holds a kind of variable that is not expected (sparse, function or object)");
    }
  }

  // The bytes are combined by shifting, which works for both file orders and needs no alignment.
  std::uint16_t u16(const std::uint8_t* p) const {
    return little_ ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                   : static_cast<std::uint16_t>(p[1] | p[0] << 8);
  }
  // For the bytes 0E 00 00 00, little-endian order gives 14; the other order shifts the first byte
  // to the top instead.
  std::uint32_t u32(const std::uint8_t* p) const {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= static_cast<std::uint32_t>(p[k]) << (8 * (little_ ? k : 3 - k));
    return v;
  }
  std::uint64_t u64(const std::uint8_t* p) const {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
      v |= static_cast<std::uint64_t>(p[k]) << (8 * (little_ ? k : 7 - k));
    return v;
  }
  // Widens every stored type to double, so 64-bit integers beyond 2^53 are rounded. The caller has
  // ruled out text and unknown types, which leaves miUINT64 for the default branch.
  double number(std::uint32_t type, const std::uint8_t* p) const {
    switch (type) {
      case miINT8:
        return static_cast<std::int8_t>(p[0]);
      case miUINT8:
        return p[0];
      case miINT16:
        return static_cast<std::int16_t>(u16(p));
      case miUINT16:
        return u16(p);
      case miINT32:
        return static_cast<std::int32_t>(u32(p));
      case miUINT32:
        return u32(p);
      case miSINGLE: {
        const std::uint32_t b = u32(p);
        float f;
        // Copies the bit pattern, since a cast would convert the integer's value instead; the byte
        // order has been settled by u32().
        std::memcpy(&f, &b, 4);
        return f;
      }
      case miDOUBLE: {
        const std::uint64_t b = u64(p);
        double d;
        std::memcpy(&d, &b, 8);
        return d;
      }
      case miINT64:
        return static_cast<double>(static_cast<std::int64_t>(u64(p)));
      default:
        return static_cast<double>(u64(p));
    }
  }

 private:
  std::string file_;
  bool little_;
  std::size_t budget_;
};

constexpr std::size_t kMaxInflateRatio = 256;

// Inflates a compressed variable, refusing to produce more than `limit` bytes.
std::vector<std::uint8_t> inflate_bounded(const std::uint8_t* p, std::size_t size,
                                          std::size_t limit, const std::string& file) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw MatFileError(file + ": cannot be decompressed");
  std::vector<std::uint8_t> out;
  z.next_in = const_cast<Bytef*>(p);
  // The size comes from a 32-bit tag, so it fits the counter zlib uses.
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  std::uint8_t chunk[1 << 16];
  while (rc != Z_STREAM_END) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR lands here too: it is what inflate returns when it is called without input and
    // has nothing left to give out. Every exit from this loop by exception has to end the stream
    // first.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw MatFileError(file + ": is damaged (compressed data cannot be decompressed)");
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // The bytes actually decompressed bound what they may expand to: a saved measurement
    // compresses about 5:1, and bytes that are not part of the stream (padding after it) count
    // for nothing.
    if (out.size() > kMaxInflateRatio * z.total_in + (std::size_t{1} << 20)) {
      inflateEnd(&z);
      throw MatFileError(file +
                         ": holds compressed data that expands beyond any saved measurement");
    }
    if (out.size() > limit) {
      inflateEnd(&z);
      throw MatFileError(file + ": declares more data than a file of its size can hold");
    }
    // Room left in the chunk means that inflate had nothing more to deliver, so used-up input
    // without an end mark is a truncated stream. A full chunk may still have output waiting, and
    // the loop goes round again.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw MatFileError(file + ": is cut off (compressed data ends early)");
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace

// Returns the variables in file order and keeps repeated names; merging them is left to the
// caller.
std::vector<std::pair<std::string, MatValue>> read_mat_file(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  const std::vector<std::uint8_t> bytes = read_file_bytes(path, std::uintmax_t{1} << 31);
  if (bytes.size() < 128) throw MatFileError(file + ": not a MATLAB MAT file (too short)");
  // The two header letters show the byte order: a little-endian writer leaves them as "IM", a
  // big-endian one as "MI".
  const bool little = bytes[126] == 'I' && bytes[127] == 'M';
  const bool big = bytes[126] == 'M' && bytes[127] == 'I';
  if (!little && !big) throw MatFileError(file + ": not a MATLAB level 5 MAT file");
  // What the variables may take in memory: compressed arrays of missing values shrink a lot,
  // so the bound is generous, but a few bytes can never claim gigabytes.
  std::size_t budget = static_cast<std::size_t>(std::min<std::uintmax_t>(
      std::uintmax_t{3} << 30, 64 * std::max<std::uintmax_t>(bytes.size(), 1 << 20)));

  // The budget is 64 times the file size, with at least 1 MiB assumed and 3 GiB as the cap: a 10
  // KiB file gets 64 MiB, a 10 MiB file 640 MiB. The reader keeps its own copy and runs it down,
  // while each inflation below is limited by the full amount.
  Mat5Reader reader(file, little, budget);
  std::vector<std::pair<std::string, MatValue>> out;
  std::size_t at = 128;
  while (at < bytes.size()) {
    const auto e = reader.element(bytes.data(), at, bytes.size());
    std::string name;
    if (e.type == miCOMPRESSED) {
      // Decoding copies what it needs out of this buffer, so it can be freed at the end of each
      // round and only one inflated variable is held at a time.
      const std::vector<std::uint8_t> inner = inflate_bounded(e.data, e.size, budget, file);
      const auto m = reader.element(inner.data(), 0, inner.size());
      if (m.type != miMATRIX)
        throw MatFileError(file + ": holds data that is not a MATLAB variable");
      MatValue v = reader.matrix(m.data, m.size, &name, 0);
      out.emplace_back(name, std::move(v));
    } else if (e.type == miMATRIX) {
      MatValue v = reader.matrix(e.data, e.size, &name, 0);
      out.emplace_back(name, std::move(v));
    } else {
      throw MatFileError(file + ": holds data that is not a MATLAB variable");
    }
    // An element covers at least its 8-byte tag, so each round moves forward and the loop ends;
    // fewer than 8 stray bytes at the end are reported as damage by element().
    at = e.next;
  }
  // A header with nothing after it passes every check above, so the empty result is refused here.
  if (out.empty()) throw MatFileError(file + ": holds no variable");
  return out;
}

}  // namespace vadora
