#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

// An ensemble x sample array (n x m) that keeps in memory only the sample columns written so far.
//
// Navigation samples arrive a handful per ensemble, but the arrays that hold them are m = 20
// samples wide from the start (and wider after an ensemble with more). Every column a sample was
// never written to holds the array's initial value, so it need not be stored: the columns from the
// first never-written one on are answered from `fill(k)`. Reads see exactly the dense array;
// `dense()` builds it for code that wants an Array.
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

  // Columns held in memory: 0 up to the last column a value was written to.
  std::size_t stored_samples() const { return stored_.dim(1); }
  // The value of column k where nothing was written.
  const T& fill(std::size_t k) const { return k < n0_ ? initial_ : widened_; }

  const T& operator()(std::size_t e, std::size_t k) const {
    return k < stored_samples() ? stored_(e, k) : fill(k);
  }
  // Element i in column-major order (ensemble fastest), as in Array.
  const T& operator[](std::size_t i) const { return (*this)(i % shape_[0], i / shape_[0]); }

  // Writes (e, k); k below the current width.
  void set(std::size_t e, std::size_t k, const T& v) {
    if (k >= stored_samples()) store_through(k);
    stored_(e, k) = v;
  }

  // Widens to m samples, the new columns holding `fill` (no effect when already as wide).
  void widen(std::size_t m, const T& fill) {
    if (m <= dim(1)) return;
    if (dim(1) <= n0_) widened_ = fill;
    shape_[1] = m;
  }

  // The columns held in memory (n x stored_samples()); the rest read `fill(k)`.
  const Array<T>& stored() const { return stored_; }

  // Calls f(value) for every element in column-major order.
  template <typename F>
  void for_each(F&& f) const {
    for (const T& v : stored_) f(v);
    for (std::size_t k = stored_samples(); k < dim(1); ++k)
      for (std::size_t e = 0; e < dim(0); ++e) f(fill(k));
  }

  Array<T> dense() const {
    if (shape_.empty()) return {};
    Array<T> out(shape_);
    std::copy(stored_.begin(), stored_.end(), out.begin());
    T* p = out.begin() + stored_.size();
    for (std::size_t k = stored_samples(); k < dim(1); ++k, p += dim(0))
      std::fill_n(p, dim(0), fill(k));
    return out;
  }

 private:
  // Holds columns 0..k in memory, the new ones with their fill values.
  void store_through(std::size_t k) {
    const std::size_t n = dim(0), had = stored_samples();
    Array<T> wider({n, k + 1});
    std::copy(stored_.begin(), stored_.end(), wider.begin());
    for (std::size_t c = had; c <= k; ++c) std::fill_n(wider.begin() + c * n, n, fill(c));
    stored_ = std::move(wider);
  }

  std::vector<std::size_t> shape_;
  std::size_t n0_ = 0;  // columns that start with `initial_`
  T initial_{}, widened_{};
  Array<T> stored_;
};

}  // namespace vadora
