#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

// An ensemble x sample array (n x m) that keeps in memory only the samples written.
//
// Navigation samples arrive a handful per ensemble (two or three fixes in most, six in a few),
// but the arrays that hold them are m = 20 samples wide from the start (and wider after an ensemble
// with more). Each ensemble's samples are appended in order to one list, with the position of the
// ensemble's first sample; every element never written holds the array's initial value and is
// answered from `fill(k)`. Reads see exactly the dense array; `dense()` builds it for code that
// wants an Array.
//
// The initial value of the columns the array was made with can differ from that of columns added
// by widening (latitude starts at 0 in the first 20 columns, NaN in columns widened later).
template <typename T>
class SampleArray {
 public:
  SampleArray() = default;
  // n x m, every value `initial`.
  SampleArray(std::size_t n, std::size_t m, const T& initial)
      : shape_{n, m}, n0_(m), initial_(initial), widened_(initial) {}

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t dim(std::size_t d) const {
    if (shape_.empty()) return 0;
    return d < shape_.size() ? shape_[d] : 1;
  }
  std::size_t size() const { return dim(0) * dim(1); }
  bool empty() const { return size() == 0; }

  // The value of column k where nothing was written.
  const T& fill(std::size_t k) const { return k < n0_ ? initial_ : widened_; }
  // Samples written to ensemble e (columns 0 .. count - 1).
  std::size_t count(std::size_t e) const { return end(e) - begin(e); }
  // Samples written in all.
  std::size_t written() const { return values_.size(); }

  const T& operator()(std::size_t e, std::size_t k) const {
    const std::size_t b = begin(e);
    return k < end(e) - b ? values_[b + k] : fill(k);
  }
  // Element i in column-major order (ensemble fastest), as in Array.
  const T& operator[](std::size_t i) const { return (*this)(i % shape_[0], i / shape_[0]); }

  // Writes the next sample of ensemble e: column count(e), below the current width. Ensembles are
  // written in ascending order, each one's samples together.
  void append(std::size_t e, const T& v) {
    if (!has_current() || e != current_) start_ensemble(e);
    if (values_.size() - start_[e] >= dim(1))
      throw std::logic_error("SampleArray: sample beyond the width");
    values_.push_back(v);
  }

  // Widens to m samples, the new columns holding `fill` (no effect when already as wide).
  void widen(std::size_t m, const T& fill) {
    if (m <= dim(1)) return;
    if (dim(1) <= n0_) widened_ = fill;
    shape_[1] = m;
  }

  // Calls f(value) for every written element in column-major order (the order of the dense array).
  template <typename F>
  void for_each_written(F&& f) const {
    std::size_t widest = 0;
    for (std::size_t e = 0; e < start_.size(); ++e) widest = std::max(widest, count(e));
    for (std::size_t k = 0; k < widest; ++k)
      for (std::size_t e = 0; e < start_.size(); ++e)
        if (k < count(e)) f(values_[start_[e] + k]);
  }

  // Calls f(value) for every element in column-major order.
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t k = 0; k < dim(1); ++k)
      for (std::size_t e = 0; e < dim(0); ++e) f((*this)(e, k));
  }

  Array<T> dense() const {
    if (shape_.empty()) return {};
    Array<T> out(shape_);
    const std::size_t n = dim(0);
    for (std::size_t k = 0; k < dim(1); ++k) std::fill_n(out.begin() + k * n, n, fill(k));
    for (std::size_t e = 0; e < start_.size(); ++e)
      for (std::size_t k = 0, c = count(e); k < c; ++k) out[k * n + e] = values_[start_[e] + k];
    return out;
  }

 private:
  bool has_current() const { return !start_.empty(); }

  void start_ensemble(std::size_t e) {
    if (e >= dim(0) || (has_current() && e < current_))
      throw std::logic_error("SampleArray: ensembles out of order");
    if (values_.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("SampleArray: too many samples");
    if (!has_current()) {
      // Room for a few samples per ensemble from the start, as real files carry, so that the
      // list is seldom moved while it grows.
      start_.reserve(dim(0));
      values_.reserve(std::min<std::size_t>(dim(0), std::size_t{1} << 20) * 4);
    }
    // Ensembles between the previous one and e hold nothing: they start where e starts.
    const auto first = static_cast<std::uint32_t>(values_.size());
    while (start_.size() <= e) start_.push_back(first);
    current_ = e;
  }
  std::size_t begin(std::size_t e) const { return e < start_.size() ? start_[e] : values_.size(); }
  std::size_t end(std::size_t e) const {
    return e + 1 < start_.size() ? start_[e + 1] : values_.size();
  }

  std::vector<std::size_t> shape_;
  std::size_t n0_ = 0;  // columns that start with `initial_`
  T initial_{}, widened_{};
  std::vector<T, ArrayAllocator<T>> values_;  // every ensemble's samples, in ensemble order
  std::vector<std::uint32_t> start_;          // first sample of ensembles 0 .. current_
  std::size_t current_ = 0;  // the last ensemble written (when start_ is not empty)
};

}  // namespace vadora
