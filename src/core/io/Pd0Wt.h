#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "io/CountProfile.h"
#include "numeric/Array.h"

namespace vadora {

// Velocities of a profile, beam x cell x ensemble, as the instrument records them: signed
// millimetres per second, -32768 marking a bad velocity. Held so (2 bytes instead of 8) and read
// in m/s as raw / 1000, NaN for the marker and wherever the ensemble recorded nothing: exactly
// the doubles decoded from the same bytes.
class VelocityProfile {
 public:
  static constexpr std::int16_t kBad = -32768;

  VelocityProfile() = default;
  VelocityProfile(std::size_t beams, std::size_t cells, std::size_t n)
      : mm_({beams, cells, n}, kBad) {}

  const std::vector<std::size_t>& shape() const { return mm_.shape(); }
  std::size_t ndim() const { return mm_.ndim(); }
  std::size_t dim(std::size_t d) const { return mm_.dim(d); }
  std::size_t size() const { return mm_.size(); }
  bool empty() const { return mm_.empty(); }

  static double to_mps(std::int16_t mm) { return mm == kBad ? kNaN : mm / 1000.0; }
  double operator()(std::size_t b, std::size_t c, std::size_t e) const {
    return to_mps(mm_(b, c, e));
  }
  // Element i in column-major order (beam fastest), as in Array.
  double operator[](std::size_t i) const { return to_mps(mm_[i]); }

  // The raw values of ensemble e, cell by cell with beams fastest.
  std::int16_t* ensemble(std::size_t e) { return &mm_(0, 0, e); }

  // Calls f(value in m/s) for every element in column-major order.
  template <typename F>
  void for_each(F&& f) const {
    for (std::int16_t mm : mm_) f(to_mps(mm));
  }

  ArrayD to_double() const {
    if (mm_.shape().empty()) return {};
    ArrayD out(mm_.shape());
    std::transform(mm_.begin(), mm_.end(), out.begin(), &to_mps);
    return out;
  }

 private:
  Array<std::int16_t> mm_;
};

// Water-track profiles, beam x cell x ensemble (4 x c x n), in the coordinate system the
// instrument recorded (Pd0Cfg::coord_sys).
struct Pd0Wt {
  VelocityProfile vel_mps;  // velocity, m/s; NaN where the instrument flagged bad velocity
  CountProfile corr;        // correlation, counts
  CountProfile rssi;        // echo intensity, counts
  CountProfile pergd;       // percent good

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("vel_mps", s.vel_mps);
    f("corr", s.corr);
    f("rssi", s.rssi);
    f("pergd", s.pergd);
  }
};

}  // namespace vadora
