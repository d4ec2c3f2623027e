// Navigation data stored by the data-collection software inside PD0 ensembles: binary records
// (block 0x2022) of three generations and raw NMEA sentence text.

#include <algorithm>
#include <cmath>
#include <optional>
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
  if (!r.has(p, len)) return kNaN;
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
  if (start == len) return kNaN;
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

// How one field of an NMEA sentence is stored in its record.
enum class As {
  Text,
  Number,          // not a number gives NaN
  LatitudeDdmm,    // ddmm.mmmm to decimal degrees
  LongitudeDdmm,   // dddmm.mmmm to decimal degrees
  NumberOrEnd,     // text that is not a number ends the record
  TextBeforeStar,  // the last field: its text up to the checksum
  NumberBeforeStar,
};

// One field of a sentence: its position (0 is the header) and where it goes in record R.
template <class R>
struct SentenceField {
  std::size_t index;
  As as;
  double R::*number = nullptr;
  std::string R::*text = nullptr;
};

using Gga = vadora::Gps2::Gga;
using Vtg = vadora::Gps2::Vtg;
using Dbt = vadora::Gps2::Dbt;
using Hdt = vadora::Gps2::Hdt;

const SentenceField<Gga> kGgaFields[] = {
    {0, As::Text, nullptr, &Gga::header},
    {1, As::Number, &Gga::utc},
    {2, As::LatitudeDdmm, &Gga::lat_deg},
    {3, As::Text, nullptr, &Gga::lat_ref},
    {4, As::LongitudeDdmm, &Gga::lon_deg},
    {5, As::Text, nullptr, &Gga::lon_ref},
    {6, As::Number, &Gga::corr_qual},
    {7, As::Number, &Gga::num_sats},
    {8, As::Number, &Gga::hdop},
    {9, As::Number, &Gga::alt},
    {10, As::Text, nullptr, &Gga::alt_unit},
    {11, As::NumberOrEnd, &Gga::geoid},
    {12, As::Text, nullptr, &Gga::geoid_unit},
    {13, As::Number, &Gga::d_gps_age},
    {14, As::NumberBeforeStar, &Gga::ref_stat_id},
};
// The VTG header is not kept.
const SentenceField<Vtg> kVtgFields[] = {
    {1, As::Number, &Vtg::course_true},
    {2, As::Text, nullptr, &Vtg::true_indicator},
    {3, As::Number, &Vtg::course_mag},
    {4, As::Text, nullptr, &Vtg::mag_indicator},
    {5, As::Number, &Vtg::speed_knots},
    {6, As::Text, nullptr, &Vtg::knots_indicator},
    {7, As::Number, &Vtg::speed_kph},
    {8, As::Text, nullptr, &Vtg::kph_indicator},
    {9, As::TextBeforeStar, nullptr, &Vtg::mode_indicator},
};
const SentenceField<Dbt> kDbtFields[] = {
    {1, As::Number, &Dbt::depth_ft},   {2, As::Text, nullptr, &Dbt::ft_indicator},
    {3, As::Number, &Dbt::depth_m},    {4, As::Text, nullptr, &Dbt::m_indicator},
    {5, As::Number, &Dbt::depth_fath}, {6, As::TextBeforeStar, nullptr, &Dbt::fath_indicator},
};
const SentenceField<Hdt> kHdtFields[] = {
    {0, As::Text, nullptr, &Hdt::header},
    {1, As::Number, &Hdt::heading_deg},
    {2, As::TextBeforeStar, nullptr, &Hdt::h_true_indicator},
};

// Fills the record from the fields in table order; a short sentence keeps what was read before
// its end.
template <class R, std::size_t N>
void fill_record(const std::vector<std::string>& f, const SentenceField<R> (&table)[N], R& rec) {
  for (const SentenceField<R>& field : table) {
    if (field.index >= f.size()) return;
    const std::string& t = f[field.index];
    switch (field.as) {
      case As::Text:
        rec.*field.text = t;
        break;
      case As::TextBeforeStar:
        rec.*field.text = before_star(t);
        break;
      case As::Number:
        rec.*field.number = valid_number(t);
        break;
      case As::NumberBeforeStar:
        rec.*field.number = valid_number(before_star(t));
        break;
      case As::NumberOrEnd: {
        const std::optional<double> v = parse_number(t);
        if (!v) return;
        rec.*field.number = *v;
        break;
      }
      case As::LatitudeDdmm: {
        const std::size_t cut = std::min<std::size_t>(2, t.size());
        rec.*field.number = valid_number(t.substr(0, cut)) + valid_number(t.substr(cut)) / 60.0;
        break;
      }
      case As::LongitudeDdmm: {
        const double v = valid_number(t);
        const double d = std::floor(v / 100.0);
        rec.*field.number = d + (v / 100.0 - d) * 100.0 / 60.0;
        break;
      }
    }
  }
}

}  // namespace

void Pd0TRDI::decode_sentence(int kind, const std::string& sentence, double delta_time,
                              vadora::Gps2::EnsembleRecords& out) {
  const std::vector<std::string> f = split_sentence(sentence);
  // The time offset is kept even when fields are missing, so the sample can still be matched to
  // its ping.
  auto decode = [&](auto& list, const auto& table) {
    auto& rec = list.emplace_back();
    rec.delta_time = delta_time;
    fill_record(f, table, rec);
  };
  switch (kind) {
    case kGgaText:
      decode(out.gga, kGgaFields);
      break;
    case kVtgText:
      decode(out.vtg, kVtgFields);
      break;
    case kDbtText:
      decode(out.dbt, kDbtFields);
      break;
    case kHdtText:
      decode(out.hdt, kHdtFields);
      break;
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
        h.heading_deg = kNaN;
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
