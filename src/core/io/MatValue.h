#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vadora {

// A value of a MATLAB level 5 MAT file as a plain tree: numeric and logical arrays, character
// arrays, structures (and structure arrays) and cell arrays, every one with its dimensions as
// stored (column-major, at least two). The writer builds one and the file layer writes it as a
// level 5 file; the reader gets one back and walks it with the accessors below.
class MatValue {
 public:
  enum class Type { Empty, Number, Logical, Text, Struct, Cell };

  Type type = Type::Empty;
  std::vector<std::size_t> dims{0, 0};
  std::vector<double> numbers;           // Number; whole numbers of an integer class too
  bool integer = false;                  // Number stored as an integer class (64-bit when written)
  std::vector<std::uint8_t> logical;     // Logical
  std::u16string chars;                  // Text, column-major
  std::vector<std::string> field_names;  // Struct
  std::vector<MatValue> elements;        // Struct: element e, field f at e * fields + f; Cell

  // Builders.
  static MatValue empty() { return {}; }
  static MatValue number(double v);
  static MatValue whole(std::int64_t v);  // a 1 x 1 64-bit integer
  static MatValue boolean(bool v);
  static MatValue text(const std::string& utf8);
  // A character matrix: one row per text, blank-padded to the longest.
  static MatValue text_rows(const std::vector<std::string>& rows);
  // A character array of shape dims x (longest text), blank-padded; `texts` column-major in dims.
  static MatValue text_array(const std::vector<std::string>& texts, std::vector<std::size_t> dims);
  static MatValue numeric(std::vector<double> values, std::vector<std::size_t> dims);
  static MatValue integers(std::vector<double> values, std::vector<std::size_t> dims);
  static MatValue logicals(std::vector<std::uint8_t> values, std::vector<std::size_t> dims);
  static MatValue row(std::vector<double> values);  // 1 x n
  // A 1 x 1 structure with the given fields in order.
  static MatValue structure(std::vector<std::pair<std::string, MatValue>> fields);
  // A 1 x n structure array of records that share their field names (those of the first).
  static MatValue structure_array(const std::vector<MatValue>& records);
  static MatValue cell_row(std::vector<MatValue> cells);  // 1 x n cell array

  // Accessors for reading.
  std::size_t numel() const;
  bool is_empty() const { return numel() == 0 || type == Type::Empty; }
  bool is_struct() const { return type == Type::Struct; }
  // The field of a structure element, or null when the value is not a structure, the element
  // does not exist or the field is missing.
  const MatValue* field(const std::string& name, std::size_t element = 0) const;
  bool has(const std::string& name) const { return field(name) != nullptr; }
  // The structure record `element` as a 1 x 1 structure.
  MatValue record(std::size_t element) const;
  // Texts: the whole array as one text (a 1 x n row), or one text per row of a character
  // matrix, or per leading index of an n-dimensional one (trailing blanks removed).
  std::string as_text() const;
  std::vector<std::string> as_text_rows() const;
  // Numbers (logicals as 0/1); NaN when the value holds none.
  double as_number() const;
  bool as_bool() const { return as_number() != 0.0 && as_number() == as_number(); }
  std::vector<double> as_numbers() const;
};

// A MAT file that could not be read or written, with the file name and the cause.
class MatFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the variables as a compressed level 5 MAT file: under a temporary name in the target
// folder first, renamed into place only when complete, so a failed save never leaves a partial
// file nor destroys the previous one.
void write_mat_file(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, MatValue>>& variables);
// The bytes of that file, made in memory (for saving it together with other files).
std::string mat_file_bytes(const std::vector<std::pair<std::string, MatValue>>& variables);

// Reads every variable of a level 5 MAT file. The sizes the file declares are checked against
// the file's own size before any data is read, so a damaged or hostile file cannot make the
// reader allocate without bound. Throws MatFileError naming the file.
std::vector<std::pair<std::string, MatValue>> read_mat_file(const std::filesystem::path& path);

}  // namespace vadora
