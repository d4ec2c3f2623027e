// Navigation data stored by the data-collection software inside PD0 ensembles: binary records
// (block 0x2022) of three generations and raw NMEA sentence text.

#include <cmath>
#include <string_view>

#include "io/ByteReader.h"
#include "io/Pd0TRDI.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

// Record kinds of the binary navigation block. 100-103: data-collection software before 2.00;
// 104-107: 2.00 on, instrument without integrated NMEA (fields 3 bytes earlier, shorter header);
// 204-207: instrument with integrated NMEA (the record is the sentence text).
enum NavKind : int {
  kGgaOld = 100,
  kVtgOld = 101,
  kDbtOld = 102,
  kHdtOld = 103,
  kGga = 104,
  kVtg = 105,
  kDbt = 106,
  kHdt = 107,
  kGgaText = 204,
  kVtgText = 205,
  kDbtText = 206,
  kHdtText = 207,
};

// Navigation block layout, offsets from the block start.
constexpr std::size_t kNavKindOffset = 2;
constexpr std::size_t kNavSizeOffset = 4;
constexpr std::size_t kNavDeltaTimeOffset = 6;
constexpr std::size_t kNavRecordOffset = 14;

// UTC as written in binary GGA records: the leading "digits.digits" when the text starts with
// one, else the first run of digits anywhere; NaN when there is none.
double utc_from_bytes(const ByteReader& r, std::size_t p, std::size_t len) {
  if (!r.has(p, len)) return ByteReader::kNaN;
  const auto* b = r.data() + p;
  auto digit = [&](std::size_t i) { return i < len && b[i] >= '0' && b[i] <= '9'; };
  std::size_t i = 0;
  while (digit(i)) ++i;
  if (i > 0 && i < len && b[i] == '.' && digit(i + 1)) {
    std::size_t j = i + 1;
    while (digit(j)) ++j;
    return valid_number(std::string_view(reinterpret_cast<const char*>(b), j));
  }
  std::size_t start = 0;
  while (start < len && !digit(start)) ++start;
  if (start == len) return ByteReader::kNaN;
  std::size_t end = start;
  while (digit(end)) ++end;
  return valid_number(std::string_view(reinterpret_cast<const char*>(b + start), end - start));
}

std::vector<std::string> split_sentence(const std::string& sentence) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = sentence.find(',', start);
    std::string field =
        sentence.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (field == "999.9") field.clear();  // the instrument's "no value"
    fields.push_back(std::move(field));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

std::string before_star(const std::string& field) { return field.substr(0, field.find('*')); }

}  // namespace

void Pd0TRDI::decode_sentence(int kind, const std::string& sentence, double delta_time,
                              vadora::Gps2::EnsembleRecords& out) {
  const std::vector<std::string> f = split_sentence(sentence);
  auto has = [&](std::size_t i) { return i < f.size(); };
  auto num = [&](std::size_t i) { return valid_number(f[i]); };
  switch (kind) {
    case kGgaText: {
      vadora::Gps2::Gga g;
      g.delta_time = delta_time;
      // Fields are filled in order; a short sentence keeps what was read before the gap.
      do {
        if (!has(0)) break;
        g.header = f[0];
        if (!has(1)) break;
        g.utc = num(1);
        if (!has(2)) break;
        {
          const std::string& lat = f[2];  // ddmm.mmmm
          const std::size_t cut = std::min<std::size_t>(2, lat.size());
          g.lat_deg = valid_number(lat.substr(0, cut)) + valid_number(lat.substr(cut)) / 60.0;
        }
        if (!has(3)) break;
        g.lat_ref = f[3];
        if (!has(4)) break;
        {
          const double v = num(4);  // dddmm.mmmm
          const double d = std::floor(v / 100.0);
          g.lon_deg = d + (v / 100.0 - d) * 100.0 / 60.0;
        }
        if (!has(5)) break;
        g.lon_ref = f[5];
        if (!has(6)) break;
        g.corr_qual = num(6);
        if (!has(7)) break;
        g.num_sats = num(7);
        if (!has(8)) break;
        g.hdop = num(8);
        if (!has(9)) break;
        g.alt = num(9);
        if (!has(10)) break;
        g.alt_unit = f[10];
        if (!has(11)) break;
        // The geoid separation is stored as given: text that is not a number ends the record.
        if (auto geoid = parse_number(f[11]))
          g.geoid = *geoid;
        else
          break;
        if (!has(12)) break;
        g.geoid_unit = f[12];
        if (!has(13)) break;
        g.d_gps_age = num(13);
        if (!has(14)) break;
        g.ref_stat_id = valid_number(before_star(f[14]));
      } while (false);
      out.gga.push_back(std::move(g));
      break;
    }
    case kVtgText: {
      vadora::Gps2::Vtg v;
      // The time offset is kept even when the optional mode field is missing, so the sample can
      // still be matched to its ping.
      v.delta_time = delta_time;
      do {
        if (!has(1)) break;
        v.course_true = num(1);
        if (!has(2)) break;
        v.true_indicator = f[2];
        if (!has(3)) break;
        v.course_mag = num(3);
        if (!has(4)) break;
        v.mag_indicator = f[4];
        if (!has(5)) break;
        v.speed_knots = num(5);
        if (!has(6)) break;
        v.knots_indicator = f[6];
        if (!has(7)) break;
        v.speed_kph = num(7);
        if (!has(8)) break;
        v.kph_indicator = f[8];
        if (!has(9)) break;
        v.mode_indicator = before_star(f[9]);
      } while (false);
      out.vtg.push_back(std::move(v));
      break;
    }
    case kDbtText: {
      vadora::Gps2::Dbt d;
      d.delta_time = delta_time;
      do {
        if (!has(1)) break;
        d.depth_ft = num(1);
        if (!has(2)) break;
        d.ft_indicator = f[2];
        if (!has(3)) break;
        d.depth_m = num(3);
        if (!has(4)) break;
        d.m_indicator = f[4];
        if (!has(5)) break;
        d.depth_fath = num(5);
        if (!has(6)) break;
        d.fath_indicator = before_star(f[6]);
      } while (false);
      out.dbt.push_back(std::move(d));
      break;
    }
    case kHdtText: {
      vadora::Gps2::Hdt h;
      h.delta_time = delta_time;
      do {
        if (!has(0)) break;
        h.header = f[0];
        if (!has(1)) break;
        h.heading_deg = num(1);
        if (!has(2)) break;
        h.h_true_indicator = before_star(f[2]);
      } while (false);
      out.hdt.push_back(std::move(h));
      break;
    }
    default:
      break;
  }
}

void Pd0TRDI::decode_navigation_block(std::span<const std::uint8_t> bytes, std::size_t block,
                                      vadora::Gps2::EnsembleRecords& out) {
  const ByteReader r(bytes);
  if (!r.has(block, kNavRecordOffset)) return;
  const int kind = r.raw_u16(block + kNavKindOffset);
  const std::size_t size = r.raw_u16(block + kNavSizeOffset);
  const double dt = r.f64(block + kNavDeltaTimeOffset);
  const std::size_t p = block + kNavRecordOffset;

  if (kind >= kGgaText && kind <= kHdtText) {
    decode_sentence(kind, r.text(p, size), dt, out);
    return;
  }
  if (!((kind >= kGgaOld && kind <= kHdtOld) || (kind >= kGga && kind <= kHdt))) return;
  const bool old = kind <= kHdtOld;
  const std::size_t header_len = old ? 10 : 7;
  // Offsets below are those of the older records; the newer ones are 3 bytes earlier.
  auto at = [&](std::size_t old_offset) { return p + old_offset - (old ? 0 : 3); };
  switch (old ? kind : kind - (kGga - kGgaOld)) {
    case kGgaOld: {
      vadora::Gps2::Gga g;
      g.delta_time = dt;
      g.header = r.text(p, header_len);
      g.utc = utc_from_bytes(r, at(10), 10);
      g.lat_deg = r.f64(at(20));
      g.lat_ref = r.text(at(28), 1);
      g.lon_deg = r.f64(at(29));
      g.lon_ref = r.text(at(37), 1);
      g.corr_qual = r.u8(at(38));
      g.num_sats = r.u8(at(39));
      g.hdop = r.f32(at(40));
      g.alt = r.f32(at(44));
      g.alt_unit = r.text(at(48), 1);
      g.geoid = r.f32(at(49));
      g.geoid_unit = r.text(at(53), 1);
      g.d_gps_age = r.f32(at(54));
      g.ref_stat_id = r.u16(at(58));
      out.gga.push_back(std::move(g));
      break;
    }
    case kVtgOld: {
      vadora::Gps2::Vtg v;
      v.delta_time = dt;
      v.header = r.text(p, header_len);
      v.course_true = r.f32(at(10));
      v.true_indicator = r.text(at(14), 1);
      v.course_mag = r.f32(at(15));
      v.mag_indicator = r.text(at(19), 1);
      v.speed_knots = r.f32(at(20));
      v.knots_indicator = r.text(at(24), 1);
      v.speed_kph = r.f32(at(25));
      v.kph_indicator = r.text(at(29), 1);
      v.mode_indicator = r.text(at(30), 1);
      out.vtg.push_back(std::move(v));
      break;
    }
    case kDbtOld: {
      vadora::Gps2::Dbt d;
      d.delta_time = dt;
      d.header = r.text(p, header_len);
      d.depth_ft = r.f32(at(10));
      d.ft_indicator = r.text(at(14), 1);
      d.depth_m = r.f32(at(15));
      d.m_indicator = r.text(at(19), 1);
      d.depth_fath = r.f32(at(20));
      d.fath_indicator = r.text(at(24), 1);
      out.dbt.push_back(std::move(d));
      break;
    }
    case kHdtOld: {
      vadora::Gps2::Hdt h;
      h.delta_time = dt;
      h.header = r.text(p, header_len);
      h.heading_deg = r.f64(p + header_len);
      // The older record's one-byte indicator lies inside the heading's bytes; nothing uses it.
      h.h_true_indicator = r.text(old ? p + 14 : p + header_len + 8, 1);
      if (!old && !(std::abs(h.heading_deg) < 360.0)) {
        h.heading_deg = ByteReader::kNaN;
        h.h_true_indicator.clear();
      }
      out.hdt.push_back(std::move(h));
      break;
    }
    default:
      break;
  }
}

}  // namespace vadora
