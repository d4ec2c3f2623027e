#include "io/Pd0TRDI.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/ByteReader.h"
#include "io/FileAccess.h"

namespace vadora {

// The bytes the decoder walks: a buffer in memory, or a file read through a window that follows
// the decoder, so that a large file is never held whole. Each pass walks forward from the start;
// every range asked for while one ensemble is decoded lies within that ensemble's bytes, so the
// views of it stay valid until the next ensemble.
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> all) : all_(all) {}
  explicit ByteSource(FileWindow& file) : file_(&file) {}

  // Bytes in the source (a file that shrinks while it is read ends sooner).
  std::size_t size() const { return file_ ? file_->size() : all_.size(); }
  // The bytes [p, p + n), fewer where the source ends.
  std::span<const std::uint8_t> at(std::size_t p, std::size_t n) {
    if (file_) return file_->at(p, n);
    if (p >= all_.size()) return {};
    return all_.subspan(p, std::min(n, all_.size() - p));
  }

 private:
  std::span<const std::uint8_t> all_;
  FileWindow* file_ = nullptr;
};

namespace {

using namespace pd0_id;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Ensemble header layout.
constexpr std::size_t kHeaderBytes = 6;  // ID, source, byte count, spare, number of types
constexpr std::size_t kNBytesOffset = 2;
constexpr std::size_t kNTypesOffset = 5;
constexpr std::size_t kOffsetsStart = 6;
constexpr std::int16_t kBadVelocity = -32768;  // the instrument's marker of a bad velocity

// Raw types of leader fields.
enum class Raw { U8, U16, I16, U32 };

double read(const ByteReader& r, std::size_t p, Raw raw) {
  switch (raw) {
    case Raw::U8:
      return r.u8(p);
    case Raw::U16:
      return r.u16(p);
    case Raw::I16:
      return r.i16(p);
    case Raw::U32:
      return r.u32(p);
  }
  return kNaN;
}

// One numeric field of a block: offset from the block start, raw type, divisor to the unit of the
// destination, and the destination array (indexed by ensemble).
template <class Component>
struct Field {
  std::size_t offset;
  Raw raw;
  double divisor;
  RunArray Component::*dst;
};

// Fixed leader (0x0000) fields stored as numbers in Cfg.
const Field<Pd0Cfg> kFixedLeaderCfg[] = {
    {8, Raw::U8, 1, &Pd0Cfg::n_beams},
    {9, Raw::U8, 1, &Pd0Cfg::wn},
    {10, Raw::U16, 1, &Pd0Cfg::wp},
    {12, Raw::U16, 1, &Pd0Cfg::ws_cm},
    {14, Raw::U16, 1, &Pd0Cfg::wf_cm},
    {16, Raw::U8, 1, &Pd0Cfg::wm},
    {17, Raw::U8, 1, &Pd0Cfg::wc},
    {18, Raw::U8, 1, &Pd0Cfg::code_reps},
    {19, Raw::U8, 1, &Pd0Cfg::wg_per},
    {20, Raw::U16, 1, &Pd0Cfg::we_mmps},
    {26, Raw::I16, 100, &Pd0Cfg::ea_deg},
    {28, Raw::I16, 100, &Pd0Cfg::eb_deg},
    {32, Raw::U16, 1, &Pd0Cfg::dist_bin1_cm},
    {34, Raw::U16, 1, &Pd0Cfg::xmit_pulse_cm},
    {36, Raw::U8, 1, &Pd0Cfg::ref_lay_str_cell},
    {37, Raw::U8, 1, &Pd0Cfg::ref_lay_end_cell},
    {38, Raw::U8, 1, &Pd0Cfg::wa},
    {39, Raw::U8, 1, &Pd0Cfg::cx},
    {40, Raw::U16, 1, &Pd0Cfg::lag_cm},
    {50, Raw::U16, 1, &Pd0Cfg::wb},
    {52, Raw::U8, 1, &Pd0Cfg::cq},
};
// Fixed-leader fields decoded by rule (bit fields, texts) rather than by the table.
constexpr std::size_t kFlFirmwareVersion = 2, kFlFirmwareRevision = 3, kFlSysConfigLow = 4,
                      kFlSysConfigHigh = 5, kFlSimulated = 6, kFlNumberOfBeams = 8,
                      kFlNumberOfCells = 9, kFlPingTimeMin = 22, kFlCoordByte = 25,
                      kFlSensorSource = 30, kFlSensorAvail = 31, kFlCpuSerial = 42,
                      kFlSerialNumber = 54;

// Variable leader (0x0080) fields stored as numbers in Sensor.
const Field<Pd0Sensor> kVariableLeaderSensor[] = {
    {2, Raw::U16, 1, &Pd0Sensor::num},
    {11, Raw::U8, 1, &Pd0Sensor::num_fact},
    {12, Raw::U8, 1, &Pd0Sensor::bit_test},
    {13, Raw::U8, 1, &Pd0Sensor::bit_test_count},
    {14, Raw::U16, 1, &Pd0Sensor::sos_mps},
    {16, Raw::U16, 1, &Pd0Sensor::xdcr_depth_dm},
    {18, Raw::U16, 100, &Pd0Sensor::heading_deg},
    {20, Raw::I16, 100, &Pd0Sensor::pitch_deg},
    {22, Raw::I16, 100, &Pd0Sensor::roll_deg},
    {24, Raw::U16, 1, &Pd0Sensor::salinity_ppt},
    {26, Raw::I16, 100, &Pd0Sensor::temperature_deg_c},
    {31, Raw::U8, 1, &Pd0Sensor::heading_std_dev_deg},
    {32, Raw::U8, 10, &Pd0Sensor::pitch_std_dev_deg},
    {33, Raw::U8, 10, &Pd0Sensor::roll_std_dev_deg},
    {34, Raw::U8, 1, &Pd0Sensor::xmit_current},
    {35, Raw::U8, 1, &Pd0Sensor::xmit_voltage},
    {36, Raw::U8, 1, &Pd0Sensor::ambient_temp},
    {37, Raw::U8, 1, &Pd0Sensor::pressure_pos},
    {38, Raw::U8, 1, &Pd0Sensor::pressure_neg},
    {39, Raw::U8, 1, &Pd0Sensor::attitude_temp},
    {40, Raw::U8, 1, &Pd0Sensor::attitude},
    {41, Raw::U8, 1, &Pd0Sensor::contam_sensor},
    {48, Raw::U32, 1, &Pd0Sensor::pressure_pascal},
    {52, Raw::U32, 1, &Pd0Sensor::pressure_var_pascal},
};
constexpr std::size_t kVlNumber = 2, kVlClock = 4, kVlNumFact = 11, kVlPrePing = 28,
                      kVlErrorStatus = 42, kVlClockY2k = 57, kVlLagNearBottom = 65;

// Bottom-track block (0x0600).
const Field<Pd0Cfg> kBottomTrackCfg[] = {
    {2, Raw::U16, 1, &Pd0Cfg::bp}, {6, Raw::U8, 1, &Pd0Cfg::bc},
    {7, Raw::U8, 1, &Pd0Cfg::ba},  {8, Raw::U8, 1, &Pd0Cfg::bg},
    {9, Raw::U8, 1, &Pd0Cfg::bm},  {10, Raw::U16, 1, &Pd0Cfg::be_mmps},
};
constexpr std::size_t kBtRangeLow = 16, kBtVelocity = 24, kBtCorr = 32, kBtEvalAmp = 36,
                      kBtPercentGood = 40, kBtRssi = 72, kBtRangeHigh = 77;

// Vertical-beam block (0x4100), stored with the sensors.
const Field<Pd0Sensor> kVerticalBeamSensor[] = {
    {2, Raw::U8, 1, &Pd0Sensor::vert_beam_eval_amp},
    {3, Raw::U8, 1, &Pd0Sensor::vert_beam_RSSI_amp},
    {4, Raw::U32, 1000, &Pd0Sensor::vert_beam_range_m},
};
constexpr std::size_t kVbStatus = 8;  // bits 0-1 status, bit 2 gain

// Surface-cell leader (0x0010).
const Field<Pd0Surface> kSurfaceLeaderFields[] = {
    {3, Raw::U16, 1, &Pd0Surface::cell_size_cm},
    {5, Raw::U16, 1, &Pd0Surface::dist_bin1_cm},
};
constexpr std::size_t kSlNumberOfCells = 2;

// Profile blocks (velocity, correlation, echo intensity, percent good; regular and surface
// cells): the values follow the 2-byte ID, cell by cell, beam by beam.
constexpr std::size_t kProfileData = 2;
// Transformation-matrix block (0x3200): 4 x 4 signed values / 10000, row by row, after the ID.
constexpr std::size_t kTMatrixData = 2;
constexpr double kTMatrixScale = 10000.0;

template <class Component>
void store_fields(const ByteReader& r, std::size_t block, const Field<Component>* begin,
                  const Field<Component>* end, Component& c, std::size_t e) {
  for (const Field<Component>* f = begin; f != end; ++f)
    (c.*(f->dst)).set(e, read(r, block + f->offset, f->raw) / f->divisor);
}
template <class Component, std::size_t N>
void store_fields(const ByteReader& r, std::size_t block, const Field<Component> (&table)[N],
                  Component& c, std::size_t e) {
  store_fields(r, block, std::begin(table), std::end(table), c, e);
}

// The value in binary, most significant bit first, at least `width` digits (empty for NaN).
struct Bits {
  std::array<char, 32> digits{};
  std::size_t n = 0;
  std::string_view view() const { return {digits.data(), n}; }
};
Bits bits(double value, int width) {
  Bits out;
  if (std::isnan(value)) return out;
  const auto v = static_cast<std::uint32_t>(value);
  out.n = static_cast<std::size_t>(std::max(width, static_cast<int>(std::bit_width(v))));
  for (std::size_t i = 0; i < out.n; ++i) out.digits[out.n - 1 - i] = ((v >> i) & 1u) ? '1' : '0';
  return out;
}

// Positions of the blocks of one ensemble, relative to the ensemble start (kNone when absent).
struct Blocks {
  std::size_t fixed = kNone, variable = kNone, vel = kNone, corr = kNone, rssi = kNone,
              pergd = kNone, bt = kNone, surf_leader = kNone, surf_vel = kNone, surf_corr = kNone,
              surf_rssi = kNone, surf_pergd = kNone, vertical_beam = kNone, t_matrix = kNone;
  bool auto_mode = false;
  std::vector<std::size_t> offsets;  // as listed in the header
  std::vector<std::size_t> navigation;
  struct Text {
    std::uint16_t id;
    std::size_t start, end;
  };
  std::vector<Text> nmea;
  std::vector<int> invalid;

  // Forgets the previous ensemble, keeping the lists' capacity.
  void reset() {
    fixed = variable = vel = corr = rssi = pergd = bt = surf_leader = surf_vel = surf_corr =
        surf_rssi = surf_pergd = vertical_beam = t_matrix = kNone;
    auto_mode = false;
    offsets.clear();
    navigation.clear();
    nmea.clear();
    invalid.clear();
  }
};

struct Header {
  std::size_t n_bytes = 0, n_types = 0;
};

// Header fields at p; false unless the byte count is positive and the type count readable.
bool decode_fixed_header(ByteSource& src, std::size_t p, Header& h) {
  const ByteReader r(src.at(p, kHeaderBytes));
  if (!r.has(0, kHeaderBytes)) return false;
  h.n_bytes = r.raw_u16(kNBytesOffset);
  h.n_types = r.raw_u8(kNTypesOffset);
  return h.n_bytes > 0;
}

// Sum of n bytes. Every file is summed byte by byte to find its ensembles, so this loop sets the
// reader's pace: on x86-64, SSE2's sum of absolute differences against zero adds sixteen bytes
// into two 64-bit lanes in one instruction.
std::uint64_t byte_sum(const std::uint8_t* b, std::size_t n) {
  std::uint64_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i lanes = _mm_setzero_si128();
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(v, _mm_setzero_si128()));
  }
  total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes)) +
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  for (; i < n; ++i) total += b[i];
  return total;
}

// The 16-bit sum of the ensemble's bytes must equal the stored checksum that follows them.
bool validate_checksum(ByteSource& src, std::size_t p, std::size_t n_bytes) {
  const ByteReader r(src.at(p, n_bytes + 2));
  if (!r.has(0, n_bytes + 2)) return false;
  return (byte_sum(r.data(), n_bytes) & 0xFFFF) == r.raw_u16(n_bytes);
}

// Next 0x7F 0x7F pair at or after p + 1; the end of the source when there is none. Searched a
// stretch at a time; consecutive stretches share a byte, so a pair across their border is found.
std::size_t find_next(ByteSource& src, std::size_t p) {
  constexpr std::size_t kStretch = std::size_t{1} << 16;
  std::size_t i = p + 1;
  while (i + 1 < src.size()) {
    const std::span<const std::uint8_t> s = src.at(i, kStretch);
    if (s.size() < 2) break;
    const std::uint8_t* b = s.data();
    std::size_t j = 0;
    while (j + 1 < s.size()) {
      const void* hit = std::memchr(b + j, 0x7F, s.size() - j - 1);
      if (!hit) break;
      j = static_cast<const std::uint8_t*>(hit) - b;
      if (b[j + 1] == 0x7F) return i + j;
      ++j;
    }
    i += s.size() - 1;
  }
  return src.size();
}

// The blocks listed in the header of ensemble `ens` (its own bytes, checksum excluded). A block
// must start inside the ensemble with room for its ID: an offset pointing elsewhere is damage,
// and following it could make a few bytes claim the data of another ensemble.
void decode_address_offsets(const ByteReader& ens, const Header& h, Blocks& blk,
                            bool leaders_only) {
  blk.reset();
  for (std::size_t i = 0; i < h.n_types; ++i) {
    const std::size_t at = kOffsetsStart + 2 * i;
    if (!ens.has(at, 2)) break;
    blk.offsets.push_back(ens.raw_u16(at));
  }
  for (std::size_t i = 0; i < blk.offsets.size(); ++i) {
    const std::size_t start = blk.offsets[i];
    if (!ens.has(start, 2)) continue;
    const std::uint16_t id = ens.raw_u16(start);
    if (leaders_only && id != kFixedLeader && id != kVariableLeader && id != kBinaryNavigation &&
        (id < kNmeaDbt || id > kNmeaGsa))
      continue;
    switch (id) {
      case kFixedLeader:
        blk.fixed = start;
        break;
      case kVariableLeader:
        blk.variable = start;
        break;
      case kVelocity:
        blk.vel = start;
        break;
      case kCorrelation:
        blk.corr = start;
        break;
      case kEchoIntensity:
        blk.rssi = start;
        break;
      case kPercentGood:
        blk.pergd = start;
        break;
      case kStatus:
        break;  // decoded by the instrument's own tools only; not kept
      case kBottomTrack:
        blk.bt = start;
        break;
      case kSurfaceLeader:
        blk.surf_leader = start;
        break;
      case kSurfaceVelocity:
        blk.surf_vel = start;
        break;
      case kSurfaceCorrelation:
        blk.surf_corr = start;
        break;
      case kSurfaceEchoIntensity:
        blk.surf_rssi = start;
        break;
      case kSurfacePercentGood:
        blk.surf_pergd = start;
        break;
      case kSurfaceStatus:
        break;
      case kVerticalBeam:
        blk.vertical_beam = start;
        break;
      case kTransformationMatrix:
        blk.t_matrix = start;
        break;
      case kAutoConfiguration:
        blk.auto_mode = true;
        break;
      case kBinaryNavigation:
        blk.navigation.push_back(start);
        break;
      case kNmeaDbt:
      case kNmeaGga:
      case kNmeaVtg:
      case kNmeaGsa: {
        // The text runs to the next block in the offset list, or to the end of the ensemble.
        const std::size_t end = i + 1 < blk.offsets.size() ? blk.offsets[i + 1] : h.n_bytes;
        blk.nmea.push_back({id, start + 4, std::min(end, h.n_bytes)});
        break;
      }
      default:
        blk.invalid.push_back(id);
        break;
    }
  }
}

// Ensemble number with its high byte, so a counter that passes 65535 keeps counting.
double ensemble_number(const ByteReader& ens, std::size_t variable_leader) {
  const double low = ens.u16(variable_leader + kVlNumber);
  const double high = ens.u8(variable_leader + kVlNumFact);
  return low + 65536.0 * (std::isnan(high) ? 0.0 : high);
}

// Cells of a profile block that the ensemble actually holds: the claimed count, or fewer when the
// block is cut short by the end of the ensemble.
std::size_t cells_present(const ByteReader& ens, std::size_t block, std::size_t n_cells,
                          std::size_t n_beams, std::size_t width) {
  if (block == kNone || n_beams == 0) return 0;
  const std::size_t start = block + kProfileData;
  if (start >= ens.size()) return 0;
  return std::min(n_cells, (ens.size() - start) / (n_beams * width));
}

// The velocities of ensemble e (profile or surface cells), as recorded: the block's cell x beam
// grid of signed 16-bit mm/s, at most the array's beams and cells. Only the cells the block holds
// are read.
void decode_velocities(const ByteReader& ens, std::size_t block, std::size_t n_cells,
                       std::size_t n_beams, VelocityProfile& dst, std::size_t e) {
  if (dst.dim(1) == 0) return;  // no profile cells anywhere in the file
  const std::size_t cells = std::min(cells_present(ens, block, n_cells, n_beams, 2), dst.dim(1));
  const std::size_t rows = dst.dim(0), beams = std::min(n_beams, rows), p = block + kProfileData;
  std::int16_t* out = dst.ensemble(e);
  for (std::size_t c = 0; c < cells; ++c)
    for (std::size_t b = 0; b < beams; ++b)
      out[c * rows + b] = ens.raw_i16(p + 2 * (c * n_beams + b));
}

// The same grid of unsigned bytes (correlation, echo intensity, percent good) into the counts of
// ensemble e.
void decode_counts(const ByteReader& ens, std::size_t block, std::size_t n_cells,
                   std::size_t n_beams, CountProfile& dst, std::size_t e) {
  const std::size_t cells = std::min(cells_present(ens, block, n_cells, n_beams, 1), dst.dim(1));
  if (cells == 0) return;
  const std::size_t rows = dst.dim(0), beams = std::min(n_beams, rows);
  const std::size_t p = block + kProfileData;
  std::uint8_t* out = dst.hold(e, cells, beams);
  for (std::size_t c = 0; c < cells; ++c)
    for (std::size_t b = 0; b < beams; ++b) out[c * rows + b] = ens.raw_u8(p + c * n_beams + b);
}

// Columns an ensemble advances over the previous one: its number minus the previous number, so
// missing ensembles leave NaN columns; at least 1, so a counter that restarts or repeats (seen in
// files where the data-collection software resumed recording) places a new ensemble after the
// previous one instead of over it.
double ensemble_step(double number, double previous) {
  const double step = number - previous;
  return step >= 1.0 ? step : 1.0;
}

struct FirstPass {
  std::size_t counted = 0;
  double span = 0.0;  // columns needed when ensembles are placed by number
  double last_number = kNaN;
  std::size_t max_cells = 0, max_types = 0;
  std::size_t cells_held = 0;  // sum over ensembles of the profile cells they hold
  vadora::Gps2::Groups groups{false, false, false, false};
};

// Marks the navigation groups (GGA, VTG, depth sounder, heading) that an ensemble's binary
// navigation blocks hold. Kinds 100-103, 104-107 and 204-207 are the three generations of the
// same four groups.
void note_navigation_groups(const ByteReader& ens, const Blocks& blk, vadora::Gps2::Groups& g) {
  for (std::size_t block : blk.navigation) {
    const double kind = ens.u16(block + 2);
    if (std::isnan(kind)) continue;
    const int k = static_cast<int>(kind);
    if (!((k >= 100 && k <= 107) || (k >= 204 && k <= 207))) continue;
    switch (k % 100 % 4) {
      case 0:
        g.gga = true;
        break;
      case 1:
        g.vtg = true;
        break;
      case 2:
        g.dbt = true;
        break;
      default:
        g.hdt = true;
        break;
    }
  }
}

// The bytes of the ensemble at p (checksum excluded).
ByteReader ensemble_at(ByteSource& src, std::size_t p, const Header& h) {
  return ByteReader(src.at(p, h.n_bytes));
}

FirstPass number_of_ensembles(ByteSource& src) {
  FirstPass fp;
  Blocks blk;
  Header h;
  std::size_t p = 0;
  while (p < src.size()) {
    if (decode_fixed_header(src, p, h) && validate_checksum(src, p, h.n_bytes)) {
      const ByteReader ens = ensemble_at(src, p, h);
      decode_address_offsets(ens, h, blk, /*leaders_only=*/true);
      if (blk.fixed != kNone && blk.variable != kNone) {
        const double num = ensemble_number(ens, blk.variable);
        fp.span += fp.counted == 0 ? 1.0 : ensemble_step(num, fp.last_number);
        fp.last_number = num;
        ++fp.counted;
        // Arrays hold as many cells as the largest profile; a leader's claim counts only as far
        // as the ensemble has room for its velocities (2 bytes a beam and cell), so a few bytes
        // cannot make the arrays grow.
        const double beams = ens.u8(blk.fixed + kFlNumberOfBeams);
        const double cells = ens.u8(blk.fixed + kFlNumberOfCells);
        if (!std::isnan(beams) && !std::isnan(cells)) {
          const std::size_t room =
              h.n_bytes / (2 * std::max<std::size_t>(static_cast<std::size_t>(beams), 1));
          const std::size_t held = std::min(static_cast<std::size_t>(cells), room);
          fp.max_cells = std::max(fp.max_cells, held);
          fp.cells_held += held;
        }
        fp.max_types = std::max(fp.max_types, blk.offsets.size());
        note_navigation_groups(ens, blk, fp.groups);
        p += h.n_bytes + 2;
        continue;
      }
    }
    p = find_next(src, p);
  }
  return fp;
}

// System frequency by the three lowest bits of the system configuration, kHz.
const double kFrequencyKhz[] = {75, 150, 300, 600, 1200, 2400, kNaN, kNaN};

// --- Block decoders: each reads one block of ensemble `ens` into column e. ---

// Fixed leader: instrument description and configuration.
void decode_fixed_leader(const ByteReader& ens, std::size_t fl, Pd0Inst& inst, Pd0Cfg& cfg,
                         std::size_t e) {
  inst.firm_ver.set(e, ens.u8(fl + kFlFirmwareVersion) + ens.u8(fl + kFlFirmwareRevision) / 100.0);
  const double low = ens.u8(fl + kFlSysConfigLow), high = ens.u8(fl + kFlSysConfigHigh);
  if (!std::isnan(low)) {
    const auto lo = static_cast<unsigned>(low);
    inst.freq.set(e, kFrequencyKhz[lo & 7u]);
    inst.pat.set(e, (lo & 8u) ? "Convex" : "Concave");
  }
  if (!std::isnan(high)) {
    const auto hi = static_cast<unsigned>(high);
    static const double kBeamAngle[] = {15, 20, 30, kNaN};
    inst.beam_ang.set(e, kBeamAngle[hi & 3u]);
    switch (hi >> 4) {
      case 4:
        inst.beams.set(e, 4);
        inst.demod.set(e, kNaN);
        break;
      case 5:
        inst.beams.set(e, 5);
        inst.demod.set(e, 1);
        break;
      case 15:
        inst.beams.set(e, 5);
        inst.demod.set(e, 2);
        break;
      default:
        break;
    }
  }
  const double sim = ens.u8(fl + kFlSimulated);
  if (!std::isnan(sim)) inst.data_type.set(e, sim == 0 ? "Real" : "Simu");
  if (double sn = ens.u32(fl + kFlSerialNumber); !std::isnan(sn)) inst.serial_number = sn;

  store_fields(ens, fl, kFixedLeaderCfg, cfg, e);
  cfg.tp_sec.set(e, ens.u8(fl + kFlPingTimeMin) * 60 + ens.u8(fl + kFlPingTimeMin + 1) +
                        ens.u8(fl + kFlPingTimeMin + 2) * 0.01);
  const double coord = ens.u8(fl + kFlCoordByte);
  cfg.ex.set(e, bits(coord, 8).view());
  if (!std::isnan(coord)) {
    static const char* kCoord[] = {"Beam", "Inst", "Ship", "Earth"};
    cfg.coord_sys.set(e, kCoord[(static_cast<unsigned>(coord) >> 3) & 3u]);
  }
  const double src = ens.u8(fl + kFlSensorSource);
  cfg.ez.set(e, bits(src, 8).view());
  if (!std::isnan(src)) {
    const auto s = static_cast<unsigned>(src);
    static const char* kSos[] = {"Manual EC", "Calculated", "N/a", "SVSS Sensor"};
    cfg.sos_src.set(e, kSos[(s >> 6) & 3u]);
    cfg.xdcr_dep_srs.set(e, (s & 0x20u) ? "Sensor" : "Manual ED");
    cfg.head_src.set(e, (s & 0x10u) ? "Int. Sensor" : "Manual EH");
    cfg.pitch_src.set(e, (s & 0x08u) ? "Int. Sensor" : "Manual EP");
    cfg.roll_src.set(e, (s & 0x04u) ? "Int. Sensor" : "Manual ER");
    cfg.sal_src.set(e, (s & 0x02u) ? "Int. Sensor" : "Manual ES");
    cfg.temp_src.set(e, (s & 0x01u) ? "Int. Sensor" : "Manual ET");
  }
  cfg.sensor_avail.set(e, bits(ens.u8(fl + kFlSensorAvail), 8).view());
  if (ens.has(fl + kFlCpuSerial, 8)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::array<char, 16> hex{};
    for (std::size_t i = 0; i < 8; ++i) {
      const std::uint8_t byte = ens.raw_u8(fl + kFlCpuSerial + i);
      hex[2 * i] = kHex[byte >> 4];
      hex[2 * i + 1] = kHex[byte & 15u];
    }
    cfg.cpu_ser_no.set(e, std::string_view(hex.data(), hex.size()));
  }
}

// Variable leader: clock, attitude and environment, with the orientation bit of the fixed leader.
void decode_variable_leader(const ByteReader& ens, std::size_t vl, std::size_t fl,
                            Pd0Sensor& sensor, std::size_t e) {
  store_fields(ens, vl, kVariableLeaderSensor, sensor, e);
  for (std::size_t i = 0; i < 3; ++i) sensor.date_not_y2k.set(e, i, ens.u8(vl + kVlClock + i));
  for (std::size_t i = 0; i < 4; ++i) sensor.time.set(e, i, ens.u8(vl + kVlClock + 3 + i));
  for (std::size_t i = 0; i < 3; ++i) sensor.mpt_msc.set(e, i, ens.u8(vl + kVlPrePing + i));
  sensor.error_status_word.set(e, bits(ens.u32(vl + kVlErrorStatus), 32).view());
  for (std::size_t i = 0; i < 4; ++i) sensor.date_y2k.set(e, i, ens.u8(vl + kVlClockY2k + i));
  for (std::size_t i = 0; i < 4; ++i) sensor.time_y2k.set(e, i, ens.u8(vl + kVlClockY2k + 4 + i));
  sensor.date.set(e, 0, sensor.date_y2k(e, 0) * 100 + sensor.date_y2k(e, 1));
  sensor.date.set(e, 1, sensor.date_not_y2k(e, 1));
  sensor.date.set(e, 2, sensor.date_not_y2k(e, 2));
  const double low = ens.u8(fl + kFlSysConfigLow);
  if (!std::isnan(low)) sensor.orient.set(e, (static_cast<unsigned>(low) & 0x80u) ? "Up" : "Down");
}

void decode_vertical_beam(const ByteReader& ens, std::size_t vb, Pd0Sensor& sensor, std::size_t e) {
  store_fields(ens, vb, kVerticalBeamSensor, sensor, e);
  const double status = ens.u8(vb + kVbStatus);
  if (!std::isnan(status)) {
    sensor.vert_beam_status.set(e, static_cast<unsigned>(status) & 3u);
    sensor.vert_beam_gain.set(e, (static_cast<unsigned>(status) & 4u) ? "H" : "L");
  }
}

void decode_transformation_matrix(const ByteReader& ens, std::size_t tm, ArrayD& matrix) {
  if (!ens.has(tm + kTMatrixData, 32)) return;
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t col = 0; col < 4; ++col)
      matrix(row, col) = ens.raw_i16(tm + kTMatrixData + 2 * (4 * row + col)) / kTMatrixScale;
}

void decode_profiles(const ByteReader& ens, const Blocks& blk, std::size_t n_cells,
                     std::size_t n_beams, Pd0Wt& wt, std::size_t e) {
  decode_velocities(ens, blk.vel, n_cells, n_beams, wt.vel_mps, e);
  decode_counts(ens, blk.corr, n_cells, n_beams, wt.corr, e);
  decode_counts(ens, blk.rssi, n_cells, n_beams, wt.rssi, e);
  decode_counts(ens, blk.pergd, n_cells, n_beams, wt.pergd, e);
}

void decode_bottom_track(const ByteReader& ens, std::size_t bt, Pd0Cfg& cfg, Pd0Bt& out,
                         std::size_t e) {
  store_fields(ens, bt, kBottomTrackCfg, cfg, e);
  for (std::size_t b = 0; b < Pd0TRDI::n_velocities; ++b) {
    const double range_cm =
        ens.u16(bt + kBtRangeLow + 2 * b) + 65536.0 * ens.u8(bt + kBtRangeHigh + b);
    out.depth_m(b, e) = range_cm / 100.0;
    const double v = ens.i16(bt + kBtVelocity + 2 * b);
    out.vel_mps(b, e) = v == kBadVelocity ? kNaN : v / 1000.0;
    out.corr(b, e) = ens.u8(bt + kBtCorr + b);
    out.eval_amp(b, e) = ens.u8(bt + kBtEvalAmp + b);
    out.pergd(b, e) = ens.u8(bt + kBtPercentGood + b);
    out.rssi(b, e) = ens.u8(bt + kBtRssi + b);
  }
}

// Surface cells; false when the leader claims more cells than an instrument records (damage).
bool decode_surface(const ByteReader& ens, const Blocks& blk, Pd0Surface& surf, std::size_t e) {
  const std::size_t sl = blk.surf_leader;
  const double cells = ens.u8(sl + kSlNumberOfCells);
  if (!std::isnan(cells) && cells > static_cast<double>(Pd0TRDI::max_surface_bins)) return false;
  surf.no_cells.set(e, std::isnan(cells) ? 0.0 : cells);
  store_fields(ens, sl, kSurfaceLeaderFields, surf, e);
  const auto nc = static_cast<std::size_t>(surf.no_cells[e]);
  constexpr std::size_t beams = Pd0TRDI::n_velocities;
  decode_velocities(ens, blk.surf_vel, nc, beams, surf.vel_mps, e);
  decode_counts(ens, blk.surf_corr, nc, beams, surf.corr, e);
  decode_counts(ens, blk.surf_rssi, nc, beams, surf.rssi, e);
  decode_counts(ens, blk.surf_pergd, nc, beams, surf.pergd, e);
  return true;
}

// Raw NMEA sentences: the text up to and including its first line feed.
void decode_nmea_text(const ByteReader& ens, const Blocks& blk, vadora::Nmea& nmea, std::size_t e) {
  for (const Blocks::Text& t : blk.nmea) {
    if (t.end <= t.start || !ens.has(t.start, t.end - t.start)) continue;
    const auto* begin = ens.data() + t.start;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', t.end - t.start));
    if (!nl) continue;
    const std::string sentence = ens.text(t.start, static_cast<std::size_t>(nl - begin) + 1);
    Array<std::string>& dst = t.id == kNmeaGga   ? nmea.gga
                              : t.id == kNmeaVtg ? nmea.vtg
                              : t.id == kNmeaGsa ? nmea.gsa
                                                 : nmea.dbt;
    dst[e] += sentence;
  }
}

}  // namespace

Pd0TRDI::Pd0TRDI(const std::filesystem::path& file_name, std::size_t window_bytes) {
  FileWindow file(file_name, kMaxFileBytes, std::max(window_bytes, kMinWindowBytes));
  ByteSource src(file);
  pd0_read(src);
}

Pd0TRDI::Pd0TRDI(std::span<const std::uint8_t> bytes) {
  ByteSource src(bytes);
  pd0_read(src);
}

void Pd0TRDI::allocate(std::size_t n, std::size_t c, std::size_t max_types,
                       const vadora::Gps2::Groups& groups) {
  auto per_ens = [&](double fill = kNaN) { return RunArray({n}, fill); };
  auto per_ens_text = [&] { return TextArray(n); };
  Hdr.emplace();
  Hdr->n_bytes = per_ens();
  Hdr->data_offsets = RunArray({n, std::max<std::size_t>(max_types, 1)}, kNaN);
  Hdr->n_data_types = per_ens();
  Hdr->invalid.assign(n, {});
  Inst.emplace();
  Pd0Inst::visit(*Inst, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, RunArray>)
      a = per_ens();
    else if constexpr (std::is_same_v<T, TextArray>)
      a = per_ens_text();
  });
  Inst->t_matrix = ArrayD({4, 4}, kNaN);
  Cfg.emplace();
  Pd0Cfg::visit(*Cfg, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, RunArray>)
      a = per_ens();
    else
      a = per_ens_text();
  });
  Sensor.emplace();
  Pd0Sensor::visit(*Sensor, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, RunArray>)
      a = per_ens();
    else
      a = per_ens_text();
  });
  Sensor->date_not_y2k = RunArray({n, 3}, kNaN);
  Sensor->time = RunArray({n, 4}, kNaN);
  Sensor->mpt_msc = RunArray({n, 3}, kNaN);
  Sensor->date_y2k = RunArray({n, 4}, kNaN);
  Sensor->time_y2k = RunArray({n, 4}, kNaN);
  Sensor->date = RunArray({n, 3}, kNaN);
  Sensor->vert_beam_status = per_ens(0.0);
  Wt.emplace();
  Wt->vel_mps = VelocityProfile(n_velocities, c, n);
  Wt->corr = CountProfile(n_velocities, c, n);
  Wt->rssi = CountProfile(n_velocities, c, n);
  Wt->pergd = CountProfile(n_velocities, c, n);
  Bt.emplace();
  Pd0Bt::visit(*Bt, [&](const char*, ArrayD& a) { a = ArrayD({n_velocities, n}, kNaN); });
  Surface.emplace();
  Surface->vel_mps = VelocityProfile(n_velocities, max_surface_bins, n);
  Surface->corr = CountProfile(n_velocities, max_surface_bins, n);
  Surface->rssi = CountProfile(n_velocities, max_surface_bins, n);
  Surface->pergd = CountProfile(n_velocities, max_surface_bins, n);
  Surface->no_cells = per_ens(0.0);
  Surface->cell_size_cm = per_ens();
  Surface->dist_bin1_cm = per_ens();
  AutoMode.emplace();
  AutoMode->present = per_ens(0.0);
  // Up to 255 blocks fit in an ensemble; keep the navigation arrays' size bounded for files with
  // very many ensembles (real files carry a handful of samples per ensemble).
  Gps2.emplace(n, std::clamp<std::size_t>(500000 / n, vadora::Gps2::kInitialSamples, 255), groups);
  Nmea.emplace();
  vadora::Nmea::visit(*Nmea,
                      [&](const char*, Array<std::string>& a) { a = Array<std::string>({n}); });
}

void Pd0TRDI::pd0_read(ByteSource& src) {
  file_bytes_ = src.size();
  if (src.size() == 0) return;
  const FirstPass fp = number_of_ensembles(src);
  // Whether the bytes at p start like an ensemble (0x7F 0x7F).
  auto ensemble_mark = [&](std::size_t p) {
    const ByteReader at(src.at(p, 2));
    return at.has(0, 2) && at.raw_u16(0) == 0x7F7F;
  };
  if (fp.counted == 0) {
    skipped_bytes_ = src.size();
    damaged_ensembles_ = ensemble_mark(0) ? 1 : 0;
    return;
  }

  // Ensembles are placed by number so that missing ones leave gaps. Gaps far larger than the file
  // could hold are not trusted (they would allocate without bound); such a file is placed in file
  // order instead.
  const bool by_number = fp.span <= 2.0 * static_cast<double>(fp.counted) + 1000.0;
  const std::size_t n = by_number ? static_cast<std::size_t>(fp.span) : fp.counted;
  // Profile arrays are as wide as the largest profile. When that is far more than the ensembles
  // hold on average (a few large ensembles among very many small ones), the file is not a
  // recording of a profiler: decoding it would take memory out of all proportion to its size.
  const double profile_values = static_cast<double>(n) * static_cast<double>(fp.max_cells);
  if (profile_values > 16.0 * static_cast<double>(fp.cells_held) + 1e5) {
    skipped_bytes_ = src.size();
    return;
  }
  const std::size_t c = fp.max_cells;
  n_ensembles_ = n;
  n_cells_ = c;

  allocate(n, c, fp.max_types, fp.groups);

  Blocks blk;
  Header h;
  vadora::Gps2::EnsembleRecords records;
  double previous_number = kNaN, index = -1.0;
  // Bytes that belong to no decoded ensemble; a run of them that starts with an ensemble header
  // is one damaged or cut-off ensemble.
  bool skipping = false;
  auto skip_from = [&](std::size_t from) {
    if (!skipping) {
      skipping = true;
      if (ensemble_mark(from)) ++damaged_ensembles_;
    }
    const std::size_t to = find_next(src, from);
    skipped_bytes_ += to - from;
    return to;
  };
  std::size_t p = 0;
  while (p < src.size()) {
    if (!decode_fixed_header(src, p, h) || !validate_checksum(src, p, h.n_bytes)) {
      p = skip_from(p);
      continue;
    }
    const ByteReader ens = ensemble_at(src, p, h);
    decode_address_offsets(ens, h, blk, /*leaders_only=*/false);
    if (blk.variable == kNone) {
      p = skip_from(p);
      continue;
    }
    const double num = ensemble_number(ens, blk.variable);
    index += by_number && !std::isnan(previous_number) ? ensemble_step(num, previous_number) : 1.0;
    previous_number = num;
    if (!(index >= 0.0 && index < static_cast<double>(n))) {
      skipping = false;
      p += h.n_bytes + 2;  // a valid ensemble outside the placed range: skipped
      continue;
    }
    const auto e = static_cast<std::size_t>(index);

    Hdr->n_bytes.set(e, static_cast<double>(h.n_bytes));
    Hdr->n_data_types.set(e, static_cast<double>(h.n_types));
    for (std::size_t i = 0; i < blk.offsets.size() && i < Hdr->data_offsets.dim(1); ++i)
      Hdr->data_offsets.set(e, i, static_cast<double>(blk.offsets[i]));
    Hdr->invalid[e] = blk.invalid;

    double n_beams = kNaN, n_cells_e = kNaN;
    if (blk.fixed != kNone) {
      decode_fixed_leader(ens, blk.fixed, *Inst, *Cfg, e);
      n_beams = ens.u8(blk.fixed + kFlNumberOfBeams);
      n_cells_e = ens.u8(blk.fixed + kFlNumberOfCells);
    }
    // The last transformation matrix in the file is the one kept.
    if (blk.t_matrix != kNone) decode_transformation_matrix(ens, blk.t_matrix, Inst->t_matrix);
    Cfg->lag_near_bottom.set(e, ens.u8(blk.variable + kVlLagNearBottom));
    // The sensors need both leaders.
    if (blk.fixed != kNone) {
      decode_variable_leader(ens, blk.variable, blk.fixed, *Sensor, e);
      if (blk.vertical_beam != kNone) decode_vertical_beam(ens, blk.vertical_beam, *Sensor, e);
    }

    // The profile grids of this ensemble's own size (as many cells as the block holds). More
    // beams than the arrays hold cannot be stored: the scan resynchronises from here.
    if (blk.vel != kNone && blk.fixed != kNone && !std::isnan(n_beams) && !std::isnan(n_cells_e)) {
      const auto nb = static_cast<std::size_t>(n_beams), nc = static_cast<std::size_t>(n_cells_e);
      if (nb > n_velocities) {
        p = skip_from(p);
        continue;
      }
      decode_profiles(ens, blk, nc, nb, *Wt, e);
    }

    if (blk.bt != kNone) decode_bottom_track(ens, blk.bt, *Cfg, *Bt, e);

    if (!blk.navigation.empty()) {
      records.clear();
      const std::span<const std::uint8_t> own = src.at(p, h.n_bytes);
      for (std::size_t block : blk.navigation) decode_navigation_block(own, block, records);
      if (!records.empty()) Gps2->populate_data(e, records);
    }

    if (blk.surf_leader != kNone && !decode_surface(ens, blk, *Surface, e)) {
      p = skip_from(p);
      continue;
    }

    if (blk.auto_mode) AutoMode->present.set(e, 1.0);
    decode_nmea_text(ens, blk, *Nmea, e);

    skipping = false;
    p += h.n_bytes + 2;
  }
}

}  // namespace vadora
