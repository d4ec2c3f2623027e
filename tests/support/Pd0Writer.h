#pragma once

// Builds PD0 ensembles byte by byte from values, so decoder edge cases (truncation, bad checksum,
// odd ensemble numbers, unknown blocks) are a few lines in a test.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vadora::test {

using Bytes = std::vector<std::uint8_t>;

// One data-type block: a 2-byte ID followed by fields put at offsets from the block start.
class Pd0Block {
 public:
  Pd0Block(std::uint16_t id, std::size_t size) : b_(size, 0) { u16(0, id); }

  Pd0Block& u8(std::size_t off, unsigned v) {
    at(off, 1)[0] = static_cast<std::uint8_t>(v);
    return *this;
  }
  Pd0Block& u16(std::size_t off, unsigned v) {
    auto* p = at(off, 2);
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    return *this;
  }
  Pd0Block& i16(std::size_t off, int v) {
    return u16(off, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  Pd0Block& u32(std::size_t off, std::uint32_t v) {
    auto* p = at(off, 4);
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
    return *this;
  }
  Pd0Block& f32(std::size_t off, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(off, u);
  }
  Pd0Block& f64(std::size_t off, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    u32(off, static_cast<std::uint32_t>(u));
    return u32(off + 4, static_cast<std::uint32_t>(u >> 32));
  }
  Pd0Block& text(std::size_t off, const std::string& s) {
    std::memcpy(at(off, s.size()), s.data(), s.size());
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  std::uint8_t* at(std::size_t off, std::size_t n) {
    if (b_.size() < off + n) b_.resize(off + n, 0);
    return b_.data() + off;
  }
  Bytes b_;
};

// Fixed leader (0x0000) with a workable default configuration: firmware 10.17, 600 kHz convex,
// 4 beams at 20 degrees, earth coordinates, 2 cells of 50 cm.
struct FixedLeader {
  unsigned firmware = 10, revision = 17;
  unsigned sys_cfg_low = 0b11001011, sys_cfg_high = 0b01000001;
  unsigned n_beams = 4, n_cells = 2, cell_cm = 50, blank_cm = 25, coord_byte = 0b00011111;
  unsigned sensor_source = 0b01111101, dist_bin1_cm = 100;
  std::uint32_t serial = 12345;

  Pd0Block block() const {
    Pd0Block b(0x0000, 59);
    b.u8(2, firmware)
        .u8(3, revision)
        .u8(4, sys_cfg_low)
        .u8(5, sys_cfg_high)
        .u8(8, n_beams)
        .u8(9, n_cells);
    b.u16(12, cell_cm)
        .u16(14, blank_cm)
        .u8(25, coord_byte)
        .u8(30, sensor_source)
        .u16(32, dist_bin1_cm);
    b.u32(54, serial);
    return b;
  }
};

// Variable leader (0x0080): ensemble number, clock, attitude.
struct VariableLeader {
  unsigned number = 1, number_high = 0;
  unsigned year = 18, month = 2, day = 27, hour = 11, minute = 1, second = 23, hundredths = 6;
  unsigned century = 20, y2k_year = 18;  // four-digit-year clock
  unsigned heading_cdeg = 11436;
  int pitch_cdeg = -168, roll_cdeg = -148, temperature_cdeg = 463;
  unsigned sos = 1500;

  Pd0Block block() const {
    Pd0Block b(0x0080, 66);
    b.u16(2, number).u8(4, year).u8(5, month).u8(6, day).u8(7, hour).u8(8, minute).u8(9, second);
    b.u8(10, hundredths).u8(11, number_high).u16(14, sos).u16(18, heading_cdeg).i16(20, pitch_cdeg);
    b.i16(22, roll_cdeg).i16(26, temperature_cdeg);
    b.u8(57, century)
        .u8(58, y2k_year)
        .u8(59, month)
        .u8(60, day)
        .u8(61, hour)
        .u8(62, minute)
        .u8(63, second);
    b.u8(64, hundredths);
    return b;
  }
};

// A profile block of cells x beams values, cell by cell (velocity 2 bytes signed, else 1 byte).
inline Pd0Block profile(std::uint16_t id, const std::vector<int>& values, int width) {
  Pd0Block b(id, 2 + values.size() * static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (width == 2)
      b.i16(2 + 2 * i, values[i]);
    else
      b.u8(2 + i, static_cast<unsigned>(values[i]));
  }
  return b;
}

// A binary navigation block (0x2022) around a record.
inline Pd0Block navigation(unsigned kind, double delta_time, const Pd0Block& record) {
  const Bytes& rec = record.bytes();
  Pd0Block b(0x2022, 14 + rec.size());
  b.u16(2, kind).u16(4, static_cast<unsigned>(rec.size())).f64(6, delta_time);
  for (std::size_t i = 0; i < rec.size(); ++i) b.u8(14 + i, rec[i]);
  return b;
}

// A sentence record (kinds 204 to 207) in a navigation block.
inline Pd0Block sentence(unsigned kind, double delta_time, const std::string& text) {
  Pd0Block rec(0, text.size());
  rec.text(0, text);
  return navigation(kind, delta_time, rec);
}

// A whole ensemble: header, offsets, blocks and the checksum.
inline Bytes ensemble(const std::vector<Pd0Block>& blocks) {
  const std::size_t header = 6 + 2 * blocks.size();
  std::size_t size = header;
  for (const Pd0Block& b : blocks) size += b.bytes().size();
  Bytes out(size + 2, 0);
  out[0] = 0x7F;
  out[1] = 0x7F;
  out[2] = size & 0xFF;
  out[3] = (size >> 8) & 0xFF;
  out[5] = static_cast<std::uint8_t>(blocks.size());
  std::size_t pos = header;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    out[6 + 2 * i] = pos & 0xFF;
    out[7 + 2 * i] = (pos >> 8) & 0xFF;
    std::memcpy(out.data() + pos, blocks[i].bytes().data(), blocks[i].bytes().size());
    pos += blocks[i].bytes().size();
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += out[i];
  out[size] = sum & 0xFF;
  out[size + 1] = (sum >> 8) & 0xFF;
  return out;
}

// A minimal ensemble: both leaders and a velocity profile of the default 2 cells x 4 beams.
inline Bytes simple_ensemble(unsigned number,
                             std::vector<int> velocities = {1, 2, 3, 4, 5, 6, 7, 8}) {
  VariableLeader vl;
  vl.number = number & 0xFFFF;
  vl.number_high = number >> 16;
  return ensemble({FixedLeader{}.block(), vl.block(), profile(0x0100, velocities, 2)});
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vadora::test
