#pragma once

// Streaming JSON output of decoded components: arrays nested in their shape order (first index
// outermost), NaN as null. Written directly rather than through a DOM so a large file prints in
// one pass without a copy of every array.

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "io/CountProfile.h"
#include "io/Pd0Wt.h"
#include "numeric/Array.h"
#include "numeric/RunArray.h"
#include "numeric/SampleArray.h"
#include "numeric/ShortText.h"
#include "numeric/TextArray.h"

namespace vadora::cli {

// Every JSON document the tool prints or writes carries this under "format_version"; it grows
// when a key changes meaning or goes away (new keys alone do not change it).
inline constexpr int kJsonFormatVersion = 1;

class JsonWriter {
 public:
  std::string& out() { return out_; }

  void number(double v) {
    if (std::isfinite(v))
      fmt::format_to(std::back_inserter(out_), "{}", v);
    else
      out_ += "null";
  }
  void string(const std::string& s) {
    out_ += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void key(const char* k) {
    string(k);
    out_ += ':';
  }

  template <typename T>
  void array(const Array<T>& a) {
    if (a.empty() && a.ndim() == 0) {
      out_ += "[]";
      return;
    }
    nested(a, 0, 0, 1);
  }

  void value(double v) { number(v); }
  void value(const std::string& s) { string(s); }
  template <typename T>
  void value(const Array<T>& a) {
    array(a);
  }
  template <typename T>
  void value(const SampleArray<T>& a) {
    array(a.dense());
  }
  void value(const TextArray& a) { array(a.dense()); }
  void value(const RunArray& a) { array(a.dense()); }
  void value(const CountProfile& a) { array(a.to_double()); }
  void value(const VelocityProfile& a) { array(a.to_double()); }
  void value(const std::vector<std::vector<int>>& lists) {
    out_ += '[';
    for (std::size_t i = 0; i < lists.size(); ++i) {
      if (i) out_ += ',';
      out_ += '[';
      for (std::size_t k = 0; k < lists[i].size(); ++k) {
        if (k) out_ += ',';
        fmt::format_to(std::back_inserter(out_), "{}", lists[i][k]);
      }
      out_ += ']';
    }
    out_ += ']';
  }

  // A component as an object of its fields.
  template <typename Component>
  void component(const Component& c) {
    out_ += '{';
    bool first = true;
    Component::visit(c, [&](const char* name, const auto& field) {
      if (!first) out_ += ',';
      first = false;
      key(name);
      value(field);
    });
    out_ += '}';
  }

 private:
  // Element (i0, i1, i2) lives at i0 + d0 * (i1 + d1 * i2); `offset` and `stride` locate the
  // indices fixed so far.
  template <typename T>
  void nested(const Array<T>& a, std::size_t dim, std::size_t offset, std::size_t stride) {
    out_ += '[';
    const std::size_t n = a.dim(dim);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out_ += ',';
      const std::size_t off = offset + i * stride;
      if (dim + 1 < a.ndim()) {
        nested(a, dim + 1, off, stride * a.dim(dim));
      } else if constexpr (std::is_same_v<T, std::string>) {
        string(a[off]);
      } else if constexpr (std::is_same_v<T, ShortText>) {
        string(a[off].str());
      } else {
        number(static_cast<double>(a[off]));
      }
    }
    out_ += ']';
  }

  std::string out_;
};

}  // namespace vadora::cli
