/*
 * Checks UTF-8 byte by byte and extracts fixed-length text fields, which come back empty unless
 * the check passes.
 */
#include "io/ByteReader.h"

namespace vadora {

bool is_valid_utf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t c = s[i];
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the buffer is invalid, and this test keeps s[i + k] in
    // range.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // For C3 A9, 0x03 shifted left by 6 and joined with 0x29 gives U+00E9.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += extra + 1;
  }
  return true;
}

std::string ByteReader::text(std::size_t p, std::size_t len) const {
  if (!has(p, len)) return {};
  // Only trailing zeros go; interior ones stay, and an all-zero field becomes empty.
  std::size_t n = len;
  while (n > 0 && b_[p + n - 1] == 0) --n;
  auto bytes = b_.subspan(p, n);
  if (!is_valid_utf8(bytes)) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace vadora
