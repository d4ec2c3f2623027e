#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vadora {

// The marker of a missing or invalid value in every array and result.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace detail {

// Storage of an Array. Large arrays of plain values (a transect's profiles run to hundreds of
// megabytes) are aligned to 2 MiB and offered to the kernel as huge pages, which cuts the cost of
// first touching them by orders of magnitude; other types use new[].
template <typename T>
struct ArrayStorage {
  static constexpr bool kPlain =
      std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  static T* allocate(std::size_t n) {
    if (n == 0) return nullptr;
    if constexpr (kPlain) {
      const std::size_t bytes = n * sizeof(T);
      // Rounded up to whole huge pages; worth it from two pages, or for one nearly filled.
      const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      if (bytes >= 2 * kHugePage || (bytes >= kHugePage / 2 && rounded - bytes <= bytes / 8)) {
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
      }
      void* p = std::malloc(bytes);
      if (!p) throw std::bad_alloc();
      return static_cast<T*>(p);
    } else {
      return new T[n];
    }
  }
  struct Deleter {
    void operator()(T* p) const {
      if constexpr (kPlain)
        std::free(p);
      else
        delete[] p;
    }
  };
};

}  // namespace detail

// Allocator for growing vectors of plain values that can become large (per-sample lists of a
// long file): their storage comes from the same place as an Array's, huge pages included. Space
// reserved but never written costs no memory.
template <typename T>
struct ArrayAllocator {
  static_assert(detail::ArrayStorage<T>::kPlain, "ArrayAllocator: plain values only");
  using value_type = T;
  ArrayAllocator() = default;
  template <typename U>
  ArrayAllocator(const ArrayAllocator<U>&) {}
  T* allocate(std::size_t n) { return detail::ArrayStorage<T>::allocate(n); }
  void deallocate(T* p, std::size_t) { typename detail::ArrayStorage<T>::Deleter{}(p); }
  friend bool operator==(const ArrayAllocator&, const ArrayAllocator&) { return true; }
};

// A dense array of up to three dimensions with the first index varying fastest (column-major, as
// in MATLAB and Eigen). The shapes used throughout are: ensemble; cell x ensemble; beam x cell x
// ensemble; beam x ensemble; ensemble x sample. With the first index fastest, all values of one
// ensemble are contiguous, which is how the instrument writes them and how most processing walks
// them. For doubles, NaN marks a missing value; bool arrays hold validity flags of the same shape.
template <typename T>
class Array {
 public:
  Array() = default;

  // An empty shape gives an empty array (the shape of an array that was never filled).
  explicit Array(std::vector<std::size_t> shape, T fill = T{}) : shape_(std::move(shape)) {
    if (shape_.empty()) return;
    if (shape_.size() > 3) throw std::invalid_argument("Array: 1 to 3 dimensions");
    size_ = 1;
    for (std::size_t n : shape_) size_ *= n;
    data_.reset(detail::ArrayStorage<T>::allocate(size_));
    std::fill_n(data_.get(), size_, fill);
  }

  // A 1-D array of the given values. (No initializer-list constructor: Array({2, 3}) must always
  // mean the shape 2 x 3.)
  static Array from_vector(const std::vector<T>& values) {
    Array a({values.size()});
    std::copy(values.begin(), values.end(), a.data());
    return a;
  }

  Array(const Array& o)
      : shape_(o.shape_), size_(o.size_), data_(detail::ArrayStorage<T>::allocate(o.size_)) {
    std::copy_n(o.data_.get(), size_, data_.get());
  }
  Array& operator=(const Array& o) {
    if (this != &o) *this = Array(o);
    return *this;
  }
  Array(Array&& o) noexcept
      : shape_(std::move(o.shape_)), size_(std::exchange(o.size_, 0)), data_(std::move(o.data_)) {}
  Array& operator=(Array&& o) noexcept {
    shape_ = std::move(o.shape_);
    size_ = std::exchange(o.size_, 0);
    data_ = std::move(o.data_);
    return *this;
  }

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  // Extent along dimension d; 1 beyond the last dimension, 0 for an empty array.
  std::size_t dim(std::size_t d) const {
    if (shape_.empty()) return 0;
    return d < shape_.size() ? shape_[d] : 1;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

  T& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  T& operator()(std::size_t i, std::size_t j) { return (*this)[index(i, j, 0)]; }
  const T& operator()(std::size_t i, std::size_t j) const { return (*this)[index(i, j, 0)]; }
  T& operator()(std::size_t i, std::size_t j, std::size_t k) { return (*this)[index(i, j, k)]; }
  const T& operator()(std::size_t i, std::size_t j, std::size_t k) const {
    return (*this)[index(i, j, k)];
  }

  void fill(T value) { std::fill_n(data_.get(), size_, value); }

  bool same_shape(const Array& o) const { return shape_ == o.shape_; }

 private:
  std::size_t index(std::size_t i, std::size_t j, std::size_t k) const {
    assert(i < dim(0) && j < dim(1) && k < dim(2));
    return i + dim(0) * (j + dim(1) * k);
  }

  std::vector<std::size_t> shape_;
  std::size_t size_ = 0;
  std::unique_ptr<T[], typename detail::ArrayStorage<T>::Deleter> data_;
};

using ArrayD = Array<double>;
using ArrayB = Array<bool>;

// Throws std::invalid_argument naming `what` when two arrays that must align differ in shape.
template <typename A, typename B>
void require_same_shape(const Array<A>& a, const Array<B>& b, const char* what) {
  if (a.shape() != b.shape())
    throw std::invalid_argument(std::string(what) + ": array shapes differ");
}

// Applies f to every element, keeping the shape.
template <typename T, typename F>
auto map(const Array<T>& a, F f) -> Array<decltype(f(std::declval<T>()))> {
  Array<decltype(f(std::declval<T>()))> out(a.shape());
  std::transform(a.begin(), a.end(), out.begin(), f);
  return out;
}

}  // namespace vadora
