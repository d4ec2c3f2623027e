#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "numeric/Array.h"

namespace vadora {

// Little-endian reads from a byte buffer, bounded by its end: a field that would lie beyond the
// end reads as NaN (numbers) or as empty (texts), so no offset taken from a file can reach past it.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : b_(bytes) {}

  std::size_t size() const { return b_.size(); }
  const std::uint8_t* data() const { return b_.data(); }
  bool has(std::size_t pos, std::size_t len) const {
    return pos <= b_.size() && len <= b_.size() - pos;
  }

  // Raw integers; callers check has() first.
  std::uint8_t raw_u8(std::size_t p) const { return b_[p]; }
  std::uint16_t raw_u16(std::size_t p) const {
    return static_cast<std::uint16_t>(b_[p] | (b_[p + 1] << 8));
  }
  std::int16_t raw_i16(std::size_t p) const { return static_cast<std::int16_t>(raw_u16(p)); }
  std::uint32_t raw_u32(std::size_t p) const {
    return static_cast<std::uint32_t>(b_[p]) | (static_cast<std::uint32_t>(b_[p + 1]) << 8) |
           (static_cast<std::uint32_t>(b_[p + 2]) << 16) |
           (static_cast<std::uint32_t>(b_[p + 3]) << 24);
  }

  // Bounded reads as double: NaN beyond the end.
  double u8(std::size_t p) const { return has(p, 1) ? raw_u8(p) : kNaN; }
  double u16(std::size_t p) const { return has(p, 2) ? raw_u16(p) : kNaN; }
  double i16(std::size_t p) const { return has(p, 2) ? raw_i16(p) : kNaN; }
  double u32(std::size_t p) const { return has(p, 4) ? raw_u32(p) : kNaN; }
  double f32(std::size_t p) const {
    if (!has(p, 4)) return kNaN;
    std::uint32_t u = raw_u32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double f64(std::size_t p) const {
    if (!has(p, 8)) return kNaN;
    std::uint64_t u = raw_u32(p) | (static_cast<std::uint64_t>(raw_u32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }

  // `len` bytes of text decoded as UTF-8 with trailing zero bytes removed; empty when the bytes
  // are not valid UTF-8 or lie beyond the end.
  std::string text(std::size_t p, std::size_t len) const;

 private:
  std::span<const std::uint8_t> b_;
};

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace vadora
