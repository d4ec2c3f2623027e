#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

// Numbers per ensemble (n, or n x k with the ensemble fastest) that mostly repeat from one
// ensemble to the next: an instrument's configuration (cell size, blanking, pings) is the same
// through a whole file, and its sensors change slowly or not at all. Each column is held as runs
// of equal values while the runs are few, and as a plain array once they are not; reads see
// exactly the array the values were written to (the same bits, NaN payloads and -0 included).
//
// Writes go ensemble by ensemble in ascending order within a column, as a decoder fills them;
// writing again the latest ensemble replaces its value, and any other write out of order turns
// the array plain.
class RunArray {
 public:
  RunArray() = default;
  // An array of the given shape (n or n x k), every value `fill`.
  explicit RunArray(std::vector<std::size_t> shape, double fill = kNaN)
      : shape_(std::move(shape)), fill_(fill) {
    if (shape_.empty()) return;
    if (shape_.size() > 2) throw std::invalid_argument("RunArray: 1 or 2 dimensions");
    if (dim(0) > UINT32_MAX) throw std::length_error("RunArray: too many ensembles");
    columns_.resize(dim(1));
  }

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t dim(std::size_t d) const {
    if (shape_.empty()) return 0;
    return d < shape_.size() ? shape_[d] : 1;
  }
  std::size_t size() const { return dim(0) * dim(1); }
  bool empty() const { return size() == 0; }
  // Whether the values are held as a plain array (more runs than pays to keep).
  bool plain() const { return is_plain_; }

  double operator()(std::size_t e, std::size_t k) const {
    if (plain()) return plain_(e, k);
    const Column& c = columns_[k];
    if (e >= c.covered()) return fill_;
    // The latest run answers the ensemble just written without a search.
    if (e >= c.start(c.end.size() - 1)) return c.value.back();
    const auto r = std::upper_bound(c.end.begin(), c.end.end(), e) - c.end.begin();
    return c.value[static_cast<std::size_t>(r)];
  }
  double operator[](std::size_t i) const { return (*this)(i % dim(0), i / dim(0)); }

  void set(std::size_t e, double v) { set(e, 0, v); }
  void set(std::size_t e, std::size_t k, double v) {
    if (e >= dim(0) || k >= dim(1)) throw std::out_of_range("RunArray: index out of range");
    if (plain()) {
      plain_(e, k) = v;
      return;
    }
    Column& c = columns_[k];
    const std::size_t covered = c.covered();
    // The common case: the next ensemble continues the latest run.
    if (e == covered && !c.value.empty() && same(c.value.back(), v)) {
      c.end.back() = static_cast<std::uint32_t>(e + 1);
      return;
    }
    if (e + 1 == covered) {
      c.replace_last(v);
    } else if (e >= covered) {
      if (e > covered) c.append(e, fill_);  // the ensembles in between keep the fill
      c.append(e + 1, v);
    } else {
      make_plain();
      plain_(e, k) = v;
      return;
    }
    if (++writes_since_check_ >= kCheckEvery) check_runs();
  }

  // Calls f(value) for every element in column-major order.
  template <typename F>
  void for_each(F&& f) const {
    if (plain()) {
      for (double v : plain_) f(v);
      return;
    }
    const std::size_t n = dim(0);
    for (const Column& c : columns_) {
      std::size_t e = 0;
      for (std::size_t r = 0; r < c.end.size(); ++r)
        for (; e < c.end[r]; ++e) f(c.value[r]);
      for (; e < n; ++e) f(fill_);
    }
  }

  ArrayD dense() const {
    if (shape_.empty()) return {};
    if (plain()) return plain_;
    ArrayD out(shape_);
    double* p = out.begin();
    for_each([&](double v) { *p++ = v; });
    return out;
  }

 private:
  // Runs of one column: run r holds value[r] for ensembles end[r - 1] (0 for the first) up to
  // end[r]; ensembles from the last end on hold the fill.
  struct Column {
    std::vector<std::uint32_t> end;
    std::vector<double> value;

    std::size_t covered() const { return end.empty() ? 0 : end.back(); }
    std::size_t start(std::size_t r) const { return r == 0 ? 0 : end[r - 1]; }
    // Extends the values through ensemble `upto` - 1 with v.
    void append(std::size_t upto, double v) {
      if (!value.empty() && same(value.back(), v))
        end.back() = static_cast<std::uint32_t>(upto);
      else {
        end.push_back(static_cast<std::uint32_t>(upto));
        value.push_back(v);
      }
    }
    // The latest ensemble written takes v instead.
    void replace_last(double v) {
      const std::size_t last = end.size() - 1, upto = end[last];
      if (same(value[last], v)) return;
      if (upto - start(last) == 1) {
        end.pop_back();
        value.pop_back();
      } else {
        --end[last];
      }
      append(upto, v);
    }
  };

  static bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }

  // Runs cost 12 bytes against a plain array's 8 per element: once they pass an eighth of the
  // elements the plain array is the smaller (and reads faster).
  static constexpr std::size_t kCheckEvery = 256;
  void check_runs() {
    writes_since_check_ = 0;
    std::size_t runs = 0;
    for (const Column& c : columns_) runs += c.end.size();
    if (runs > size() / 8) make_plain();
  }
  void make_plain() {
    plain_ = dense();
    columns_.clear();
    columns_.shrink_to_fit();
    is_plain_ = true;
  }

  std::vector<std::size_t> shape_;
  double fill_ = kNaN;
  std::vector<Column> columns_;  // while held as runs
  ArrayD plain_;                 // once plain
  bool is_plain_ = false;
  std::size_t writes_since_check_ = 0;
};

}  // namespace vadora
