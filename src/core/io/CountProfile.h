#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

// Per-cell, per-beam counts of a profile (correlation, echo intensity, percent good), beam x cell
// x ensemble, kept as the single bytes the instrument records instead of doubles. An ensemble
// holds values for the cells and beams its block held; every other value reads NaN, as in the
// velocity array, so every read returns exactly the double the count stands for.
class CountProfile {
 public:
  CountProfile() = default;
  CountProfile(std::size_t beams, std::size_t cells, std::size_t n)
      : counts_({beams, cells, n}, std::uint8_t{0}), held_cells_(n, 0), held_beams_(n, 0) {}

  const std::vector<std::size_t>& shape() const { return counts_.shape(); }
  std::size_t ndim() const { return counts_.ndim(); }
  std::size_t dim(std::size_t d) const { return counts_.dim(d); }
  std::size_t size() const { return counts_.size(); }
  bool empty() const { return counts_.empty(); }

  double operator()(std::size_t b, std::size_t c, std::size_t e) const {
    return c < held_cells_[e] && b < held_beams_[e] ? counts_(b, c, e) : kNaN;
  }

  // The counts of ensemble e, to be written for its first `cells` cells and `beams` beams
  // (at most the array's), cell by cell with beams fastest.
  std::uint8_t* hold(std::size_t e, std::size_t cells, std::size_t beams) {
    held_cells_[e] = static_cast<std::uint16_t>(cells);
    held_beams_[e] = static_cast<std::uint8_t>(beams);
    return &counts_(0, 0, e);
  }

  // Calls f(first, n) for every run of consecutive values an ensemble holds (the others read
  // NaN), in column-major order: one run per ensemble when it holds every beam, else one per cell.
  template <typename F>
  void for_each_held_run(F&& f) const {
    const std::size_t rows = dim(0), cells = dim(1);
    const std::uint8_t* v = counts_.data();
    for (std::size_t e = 0; e < dim(2); ++e, v += rows * cells) {
      const std::size_t held = held_cells_[e], beams = held_beams_[e];
      if (held == 0 || beams == 0) continue;
      if (beams == rows)
        f(v, held * rows);
      else
        for (std::size_t c = 0; c < held; ++c) f(v + c * rows, beams);
    }
  }

  ArrayD to_double() const {
    if (counts_.shape().empty()) return {};
    ArrayD out(counts_.shape(), kNaN);
    const std::uint8_t* first = counts_.data();
    for_each_held_run(
        [&](const std::uint8_t* v, std::size_t n) { std::copy_n(v, n, out.data() + (v - first)); });
    return out;
  }

 private:
  Array<std::uint8_t> counts_;
  std::vector<std::uint16_t> held_cells_;
  std::vector<std::uint8_t> held_beams_;
};

}  // namespace vadora
