#pragma once

#include <stdexcept>
#include <string>

// Conversions between the values of the measurement's classes and MAT-file values, in both
// directions, for every kind of field the field lists use.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "io/MatValue.h"
#include "numeric/ShortText.h"
#include "persistence/mat_fields.h"
#include "persistence/mat_names.h"
#include "settings/ProcessingSettings.h"

namespace vadora::mat {

// MATLAB's day number of 1970-01-01 00:00 UTC (as other readers of these files use it).
inline constexpr double kEpochDays = 719529.0000000003;

// ---------------------------------------------------------------------------------------------
// Writing

MatValue out(double v);
MatValue out(int v);
MatValue out(bool v);
MatValue out(std::size_t v);
MatValue out(const std::string& v);
MatValue out(const std::vector<double>& v);
MatValue out(const std::vector<std::size_t>& v);
MatValue out(const std::vector<int>& v);
MatValue out(const std::vector<bool>& v);
MatValue out(const std::vector<std::string>& v);
MatValue out(const std::array<double, 2>& v);
MatValue out(const std::vector<std::array<int, 4>>& v);
MatValue out(const FilterThreshold& v);
MatValue out(const ClassThresholds& v);
MatValue out(const std::map<std::string, std::string>& v);
MatValue out(const std::vector<QAMessage>& v);
MatValue out(const ProcessingSettings& s);
MatValue out(Unused);
MatValue out(const OursinTable& t);  // a bare matrix, rows x columns
MatValue out(const std::map<std::string, double>& v);
MatValue out(Dims<const ArrayD> v);
MatValue out(const ArrayD& series);  // an array not marked otherwise is a series
MatValue out(Dims<const ArrayB> v);
MatValue out(Dims<const Array<ShortText>> v);
MatValue out(OneBased<const std::vector<std::size_t>> v);
MatValue out(SerialDays<const double> v);
MatValue out(BeamLast<const ArrayD> v);
MatValue out(BeamLast<const ArrayB> v);
MatValue out(LastFirst<const ArrayD> v);
MatValue out(RefName<const std::string> v);
MatValue out(Column<const std::vector<double>> v);
MatValue out(Whole<const double> v);

// Objects: a structure of their fields, saved names in order.
struct Writer {
  std::vector<std::pair<std::string, MatValue>> fields;
  template <class T>
  void operator()(std::string_view name, const T& value);
};

template <class T>
requires requires(Writer& w, const T& t) { fields(w, t); }
MatValue out(const T& object) {
  Writer w;
  fields(w, object);
  return MatValue::structure(std::move(w.fields));
}
template <class T>
MatValue out(const std::optional<T>& v) {
  return v ? out(*v) : MatValue::empty();
}
// A list of objects: a structure array (the number NaN when empty).
template <class T>
requires requires(Writer& w, const T& t) { fields(w, t); }
MatValue out(const std::vector<T>& list) {
  if (list.empty()) return MatValue::number(kNaN);
  std::vector<MatValue> records;
  records.reserve(list.size());
  for (const T& item : list) records.push_back(out(item));
  return MatValue::structure_array(records);
}

template <class T>
void Writer::operator()(std::string_view name, const T& value) {
  fields.emplace_back(std::string(saved_name(name)), out(value));
}

// ---------------------------------------------------------------------------------------------
// Reading. Missing fields keep the value the object has; values of another kind than expected
// are read as well as they can be (a number where a list was expected gives a one-element
// list, an empty array gives an empty value).

void in(const MatValue& m, double& v);
void in(const MatValue& m, int& v);
void in(const MatValue& m, bool& v);
void in(const MatValue& m, std::size_t& v);
void in(const MatValue& m, std::string& v);
void in(const MatValue& m, std::vector<double>& v);
void in(const MatValue& m, std::vector<std::size_t>& v);
void in(const MatValue& m, std::vector<int>& v);
void in(const MatValue& m, std::vector<bool>& v);
void in(const MatValue& m, std::vector<std::string>& v);
void in(const MatValue& m, std::array<double, 2>& v);
void in(const MatValue& m, std::vector<std::array<int, 4>>& v);
void in(const MatValue& m, FilterThreshold& v);
void in(const MatValue& m, ClassThresholds& v);
void in(const MatValue& m, std::map<std::string, std::string>& v);
void in(const MatValue& m, std::vector<QAMessage>& v);
void in(const MatValue& m, ProcessingSettings& s);
void in(const MatValue& m, Unused);
void in(const MatValue& m, OursinTable& t);  // the columns the object already names
void in(const MatValue& m, std::map<std::string, double>& v);
void in(const MatValue& m, Dims<ArrayD> v);
void in(const MatValue& m, ArrayD& series);
void in(const MatValue& m, Dims<ArrayB> v);
void in(const MatValue& m, Dims<Array<ShortText>> v);
void in(const MatValue& m, OneBased<std::vector<std::size_t>> v);
void in(const MatValue& m, SerialDays<double> v);
void in(const MatValue& m, BeamLast<ArrayD> v);
void in(const MatValue& m, BeamLast<ArrayB> v);
void in(const MatValue& m, LastFirst<ArrayD> v);
void in(const MatValue& m, RefName<std::string> v);
void in(const MatValue& m, Column<std::vector<double>> v);
void in(const MatValue& m, Whole<double> v);

struct Reader {
  const MatValue& record;
  template <class T>
  void operator()(std::string_view name, T&& value);
};

template <class T>
requires requires(Reader& r, T& t) { fields(r, t); }
void in(const MatValue& m, T& object) {
  if (!m.is_struct() || m.numel() == 0) return;
  const MatValue first = m.numel() == 1 ? m : m.record(0);
  Reader r{first};
  fields(r, object);
}
template <class T>
void in(const MatValue& m, std::optional<T>& v) {
  if (m.is_empty() ||
      (m.type == MatValue::Type::Number && m.numel() == 1 && m.as_number() != m.as_number())) {
    v.reset();
    return;
  }
  T value{};
  in(m, value);
  v = std::move(value);
}
// Records of one kind a saved measurement holds at most (transects, fits, tests, discharges): a
// file that declares more is damaged, however few bytes it takes (records without fields).
inline constexpr std::size_t kMaxRecords = 1000;

template <class T>
requires requires(Reader& r, T& t) { fields(r, t); }
void in(const MatValue& m, std::vector<T>& list) {
  list.clear();
  if (!m.is_struct()) return;
  if (m.numel() > kMaxRecords)
    throw std::runtime_error("a list of " + std::to_string(m.numel()) +
                             " records, more than any saved measurement holds");
  for (std::size_t i = 0; i < m.numel(); ++i) {
    T item{};
    in(m.record(i), item);
    list.push_back(std::move(item));
  }
}

template <class T>
void Reader::operator()(std::string_view name, T&& value) {
  if (const MatValue* f = record.field(std::string(saved_name(name)))) in(*f, value);
}

}  // namespace vadora::mat
