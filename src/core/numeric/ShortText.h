#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vadora {

// A text of at most 7 characters stored inline (8 bytes, no allocation), for large arrays of
// short codes such as NMEA sentence headers and one-character indicators. Longer text is cut.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 7;

  ShortText() = default;
  ShortText(std::string_view s, std::size_t max_len = kCapacity) {
    n_ = static_cast<std::uint8_t>(std::min({s.size(), max_len, kCapacity}));
    std::copy_n(s.data(), n_, c_.data());
  }
  ShortText(const char* s) : ShortText(std::string_view(s)) {}
  ShortText(const std::string& s) : ShortText(std::string_view(s)) {}

  std::string_view view() const { return {c_.data(), n_}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return n_ == 0; }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) {
    return a.view() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& os, const ShortText& t) { return os << t.view(); }

 private:
  std::array<char, kCapacity> c_{};
  std::uint8_t n_ = 0;
};

}  // namespace vadora
