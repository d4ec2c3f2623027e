#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

// A 1-D array of texts drawn from a small vocabulary, such as the per-ensemble configuration
// codes of an instrument ("Earth", "Int. Sensor", a bit pattern, the CPU serial number). Each
// distinct text is kept once and every element holds its number, so a long file's hundred
// thousand copies of "Earth" cost four bytes each. Reads see exactly an Array<std::string>;
// elements start empty.
class TextArray {
 public:
  TextArray() = default;
  explicit TextArray(std::size_t n) : shape_{n}, index_(n, 0) {}

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t dim(std::size_t d) const {
    if (shape_.empty()) return 0;
    return d == 0 ? shape_[0] : 1;
  }
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  const std::string& operator[](std::size_t i) const { return texts_[index_[i]]; }

  void set(std::size_t i, std::string_view text) {
    // Runs of equal texts are the rule: compare with the previous one before looking it up.
    if (text != texts_[last_]) last_ = intern(text);
    index_.at(i) = last_;
  }

  // The distinct texts, the empty one first.
  const std::vector<std::string>& vocabulary() const { return texts_; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    const_iterator() = default;
    const_iterator(const TextArray* a, std::size_t i) : a_(a), i_(i) {}
    reference operator*() const { return (*a_)[i_]; }
    pointer operator->() const { return &(*a_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const const_iterator& x, const const_iterator& y) {
      return x.i_ == y.i_;
    }

   private:
    const TextArray* a_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  Array<std::string> dense() const {
    if (shape_.empty()) return {};
    Array<std::string> out(shape_);
    for (std::size_t i = 0; i < size(); ++i) out[i] = (*this)[i];
    return out;
  }

 private:
  std::uint32_t intern(std::string_view text) {
    if (lookup_.empty()) lookup_.emplace(texts_[0], 0);
    if (auto it = lookup_.find(text); it != lookup_.end()) return it->second;
    if (texts_.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("TextArray: too many distinct texts");
    const auto k = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    lookup_.emplace(texts_.back(), k);
    return k;
  }

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::vector<std::size_t> shape_;
  std::vector<std::uint32_t> index_;
  std::vector<std::string> texts_{std::string()};
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> lookup_;
  std::uint32_t last_ = 0;
};

}  // namespace vadora
