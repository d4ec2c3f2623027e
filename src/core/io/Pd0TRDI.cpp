#include "io/Pd0TRDI.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include "io/ByteReader.h"

namespace vadora {

namespace {

using namespace pd0_id;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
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
  ArrayD Component::*dst;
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
constexpr std::size_t kFlFirmwareVersion = 2, kFlFirmwareRevision = 3, kFlSysConfigLow = 4,
                      kFlSysConfigHigh = 5, kFlSimulated = 6, kFlPingTimeMin = 22,
                      kFlCoordByte = 25, kFlSensorSource = 30, kFlSensorAvail = 31,
                      kFlCpuSerial = 42, kFlSerialNumber = 54;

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

template <class Component>
void store_fields(const ByteReader& r, std::size_t block, const Field<Component>* begin,
                  const Field<Component>* end, Component& c, std::size_t e) {
  for (const Field<Component>* f = begin; f != end; ++f)
    (c.*(f->dst))[e] = read(r, block + f->offset, f->raw) / f->divisor;
}

std::string bits(double value, int width) {
  if (std::isnan(value)) return {};
  return fmt::format("{:0{}b}", static_cast<std::uint32_t>(value), width);
}

// Positions of the blocks of one ensemble (absolute byte positions, kNone when absent).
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
bool decode_fixed_header(const ByteReader& r, std::size_t p, Header& h) {
  if (!r.has(p, kHeaderBytes)) return false;
  h.n_bytes = r.raw_u16(p + kNBytesOffset);
  h.n_types = r.raw_u8(p + kNTypesOffset);
  return h.n_bytes > 0;
}

// The 16-bit sum of the ensemble's bytes must equal the stored checksum that follows them.
bool validate_checksum(const ByteReader& r, std::size_t p, std::size_t n_bytes) {
  if (!r.has(p, n_bytes + 2)) return false;
  const std::uint8_t* b = r.data() + p;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n_bytes; ++i) sum += b[i];
  return (sum & 0xFFFF) == r.raw_u16(p + n_bytes);
}

// Next 0x7F 0x7F pair at or after p + 1; the end of the buffer when there is none.
std::size_t find_next(const ByteReader& r, std::size_t p) {
  const std::uint8_t* b = r.data();
  const std::size_t n = r.size();
  std::size_t i = p + 1;
  while (i + 1 < n) {
    const void* hit = std::memchr(b + i, 0x7F, n - i - 1);
    if (!hit) break;
    i = static_cast<const std::uint8_t*>(hit) - b;
    if (b[i + 1] == 0x7F) return i;
    ++i;
  }
  return n;
}

void decode_address_offsets(const ByteReader& r, std::size_t p, const Header& h, Blocks& blk,
                            bool leaders_only) {
  blk.reset();
  for (std::size_t i = 0; i < h.n_types; ++i) {
    const std::size_t at = p + kOffsetsStart + 2 * i;
    if (!r.has(at, 2)) break;
    blk.offsets.push_back(r.raw_u16(at));
  }
  for (std::size_t i = 0; i < blk.offsets.size(); ++i) {
    const std::size_t start = p + blk.offsets[i];
    if (!r.has(start, 3)) continue;
    const std::uint16_t id = r.raw_u16(start);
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
        const std::size_t end = i + 1 < blk.offsets.size() ? p + blk.offsets[i + 1] : p + h.n_bytes;
        blk.nmea.push_back({id, start + 4, end});
        break;
      }
      default:
        blk.invalid.push_back(id);
        break;
    }
  }
}

// Ensemble number with its high byte, so a counter that passes 65535 keeps counting.
double ensemble_number(const ByteReader& r, std::size_t variable_leader) {
  const double low = r.u16(variable_leader + kVlNumber);
  const double high = r.u8(variable_leader + kVlNumFact);
  return low + 65536.0 * (std::isnan(high) ? 0.0 : high);
}

// A cell x beam grid of one value type (`width` 1: unsigned byte; 2: signed 16-bit) into the
// beam x cell x ensemble array `dst`, ensemble e. Velocities are screened and converted to m/s.
void decode_per_cell_per_beam(const ByteReader& r, std::size_t p, std::size_t n_cells,
                              std::size_t n_beams, int width, bool velocity, ArrayD& dst,
                              std::size_t e) {
  const std::size_t rows = dst.dim(0);
  double* out = &dst(0, 0, e);
  const bool whole = r.has(p, n_cells * n_beams * static_cast<std::size_t>(width));
  for (std::size_t c = 0; c < n_cells; ++c) {
    for (std::size_t b = 0; b < n_beams; ++b) {
      const std::size_t at = p + (c * n_beams + b) * static_cast<std::size_t>(width);
      double v;
      if (width == 2) {
        if (!whole && !r.has(at, 2)) continue;
        const std::int16_t raw = r.raw_i16(at);
        v = velocity && raw == kBadVelocity ? kNaN : raw / (velocity ? 1000.0 : 1.0);
      } else {
        if (!whole && !r.has(at, 1)) continue;
        v = r.raw_u8(at);
      }
      out[c * rows + b] = v;
    }
  }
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
  std::size_t max_cells = 0, max_types = 0, max_beams = 0;
  vadora::Gps2::Groups groups{false, false, false, false};
};

// Marks the navigation groups (GGA, VTG, depth sounder, heading) that an ensemble's binary
// navigation blocks hold. Kinds 100-103, 104-107 and 204-207 are the three generations of the
// same four groups.
void note_navigation_groups(const ByteReader& r, const Blocks& blk, vadora::Gps2::Groups& g) {
  for (std::size_t block : blk.navigation) {
    const double kind = r.u16(block + 2);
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

FirstPass number_of_ensembles(const ByteReader& r) {
  FirstPass fp;
  Blocks blk;
  Header h;
  std::size_t p = 0;
  while (p < r.size()) {
    if (decode_fixed_header(r, p, h) && validate_checksum(r, p, h.n_bytes)) {
      decode_address_offsets(r, p, h, blk, /*leaders_only=*/true);
      if (blk.fixed != kNone && blk.variable != kNone) {
        const double num = ensemble_number(r, blk.variable);
        fp.span += fp.counted == 0 ? 1.0 : ensemble_step(num, fp.last_number);
        fp.last_number = num;
        ++fp.counted;
        const double beams = r.u8(blk.fixed + 8), cells = r.u8(blk.fixed + 9);
        if (!std::isnan(cells))
          fp.max_cells = std::max(fp.max_cells, static_cast<std::size_t>(cells));
        if (!std::isnan(beams))
          fp.max_beams = std::max(fp.max_beams, static_cast<std::size_t>(beams));
        fp.max_types = std::max(fp.max_types, blk.offsets.size());
        note_navigation_groups(r, blk, fp.groups);
        p += h.n_bytes + 2;
        continue;
      }
    }
    p = find_next(r, p);
  }
  return fp;
}

// System frequency by the three lowest bits of the system configuration, kHz.
const double kFrequencyKhz[] = {75, 150, 300, 600, 1200, 2400, kNaN, kNaN};

}  // namespace

Pd0TRDI::Pd0TRDI(const std::filesystem::path& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  pd0_read(bytes);
}

Pd0TRDI::Pd0TRDI(std::span<const std::uint8_t> bytes) { pd0_read(bytes); }

void Pd0TRDI::pd0_read(std::span<const std::uint8_t> bytes) {
  const ByteReader r(bytes);
  if (r.size() == 0) return;
  const FirstPass fp = number_of_ensembles(r);
  if (fp.counted == 0) return;

  // Ensembles are placed by number so that missing ones leave gaps. Gaps far larger than the file
  // could hold are not trusted (they would allocate without bound); such a file is placed in file
  // order instead.
  const bool by_number = fp.span <= 2.0 * static_cast<double>(fp.counted) + 1000.0;
  const std::size_t n = by_number ? static_cast<std::size_t>(fp.span) : fp.counted;
  const std::size_t c = fp.max_cells;
  n_ensembles_ = n;
  n_cells_ = c;

  auto per_ens = [&](double fill = kNaN) { return ArrayD({n}, fill); };
  auto per_ens_text = [&] { return Array<std::string>({n}); };
  Hdr.emplace();
  Hdr->n_bytes = per_ens();
  Hdr->data_offsets = ArrayD({n, std::max<std::size_t>(fp.max_types, 1)}, kNaN);
  Hdr->n_data_types = per_ens();
  Hdr->invalid.assign(n, {});
  Inst.emplace();
  Pd0Inst::visit(*Inst, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, ArrayD>)
      a = per_ens();
    else if constexpr (std::is_same_v<T, Array<std::string>>)
      a = per_ens_text();
  });
  Inst->t_matrix = ArrayD({4, 4}, kNaN);
  Cfg.emplace();
  Pd0Cfg::visit(*Cfg, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, ArrayD>)
      a = per_ens();
    else
      a = per_ens_text();
  });
  Sensor.emplace();
  Pd0Sensor::visit(*Sensor, [&](const char*, auto& a) {
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_same_v<T, ArrayD>)
      a = per_ens();
    else
      a = per_ens_text();
  });
  Sensor->date_not_y2k = ArrayD({n, 3}, kNaN);
  Sensor->time = ArrayD({n, 4}, kNaN);
  Sensor->mpt_msc = ArrayD({n, 3}, kNaN);
  Sensor->date_y2k = ArrayD({n, 4}, kNaN);
  Sensor->time_y2k = ArrayD({n, 4}, kNaN);
  Sensor->date = ArrayD({n, 3}, kNaN);
  Sensor->vert_beam_status = per_ens(0.0);
  Wt.emplace();
  Pd0Wt::visit(*Wt, [&](const char*, ArrayD& a) { a = ArrayD({n_velocities, c, n}, kNaN); });
  Bt.emplace();
  Pd0Bt::visit(*Bt, [&](const char*, ArrayD& a) { a = ArrayD({n_velocities, n}, kNaN); });
  Surface.emplace();
  Pd0Surface::visit(*Surface, [&](const char*, ArrayD& a) {
    a = ArrayD({n_velocities, max_surface_bins, n}, kNaN);
  });
  Surface->no_cells = per_ens(0.0);
  Surface->cell_size_cm = per_ens();
  Surface->dist_bin1_cm = per_ens();
  AutoMode.emplace();
  AutoMode->present = per_ens(0.0);
  // Up to 255 blocks fit in an ensemble; keep the navigation arrays' size bounded for files with
  // very many ensembles (real files carry a handful of samples per ensemble).
  Gps2.emplace(n, std::clamp<std::size_t>(500000 / n, vadora::Gps2::kInitialSamples, 255),
               fp.groups);
  Nmea.emplace();
  vadora::Nmea::visit(*Nmea, [&](const char*, Array<std::string>& a) { a = per_ens_text(); });

  Blocks blk;
  Header h;
  vadora::Gps2::EnsembleRecords records;
  double previous_number = kNaN, index = -1.0;
  std::size_t p = 0;
  while (p < r.size()) {
    if (!decode_fixed_header(r, p, h) || !validate_checksum(r, p, h.n_bytes)) {
      p = find_next(r, p);
      continue;
    }
    decode_address_offsets(r, p, h, blk, /*leaders_only=*/false);
    if (blk.variable == kNone) {
      p = find_next(r, p);
      continue;
    }
    const double num = ensemble_number(r, blk.variable);
    index += by_number && !std::isnan(previous_number) ? ensemble_step(num, previous_number) : 1.0;
    previous_number = num;
    if (!(index >= 0.0 && index < static_cast<double>(n))) {
      p += h.n_bytes + 2;  // a valid ensemble outside the placed range: skipped
      continue;
    }
    const auto e = static_cast<std::size_t>(index);

    // Hdr
    Hdr->n_bytes[e] = static_cast<double>(h.n_bytes);
    Hdr->n_data_types[e] = static_cast<double>(h.n_types);
    for (std::size_t i = 0; i < blk.offsets.size() && i < Hdr->data_offsets.dim(1); ++i)
      Hdr->data_offsets(e, i) = static_cast<double>(blk.offsets[i]);
    Hdr->invalid[e] = blk.invalid;

    // Inst and Cfg from the fixed leader
    double n_beams = kNaN, n_cells_e = kNaN;
    if (blk.fixed != kNone) {
      const std::size_t fl = blk.fixed;
      Inst->firm_ver[e] = r.u8(fl + kFlFirmwareVersion) + r.u8(fl + kFlFirmwareRevision) / 100.0;
      const double low = r.u8(fl + kFlSysConfigLow), high = r.u8(fl + kFlSysConfigHigh);
      if (!std::isnan(low)) {
        const auto lo = static_cast<unsigned>(low);
        Inst->freq[e] = kFrequencyKhz[lo & 7u];
        Inst->pat[e] = (lo & 8u) ? "Convex" : "Concave";
      }
      if (!std::isnan(high)) {
        const auto hi = static_cast<unsigned>(high);
        static const double kBeamAngle[] = {15, 20, 30, kNaN};
        Inst->beam_ang[e] = kBeamAngle[hi & 3u];
        switch (hi >> 4) {
          case 4:
            Inst->beams[e] = 4;
            Inst->demod[e] = kNaN;
            break;
          case 5:
            Inst->beams[e] = 5;
            Inst->demod[e] = 1;
            break;
          case 15:
            Inst->beams[e] = 5;
            Inst->demod[e] = 2;
            break;
          default:
            break;
        }
      }
      const double sim = r.u8(fl + kFlSimulated);
      if (!std::isnan(sim)) Inst->data_type[e] = sim == 0 ? "Real" : "Simu";
      if (double sn = r.u32(fl + kFlSerialNumber); !std::isnan(sn)) Inst->serial_number = sn;

      store_fields(r, fl, std::begin(kFixedLeaderCfg), std::end(kFixedLeaderCfg), *Cfg, e);
      Cfg->tp_sec[e] = r.u8(fl + kFlPingTimeMin) * 60 + r.u8(fl + kFlPingTimeMin + 1) +
                       r.u8(fl + kFlPingTimeMin + 2) * 0.01;
      const double coord = r.u8(fl + kFlCoordByte);
      Cfg->ex[e] = bits(coord, 8);
      if (!std::isnan(coord)) {
        static const char* kCoord[] = {"Beam", "Inst", "Ship", "Earth"};
        Cfg->coord_sys[e] = kCoord[(static_cast<unsigned>(coord) >> 3) & 3u];
      }
      const double src = r.u8(fl + kFlSensorSource);
      Cfg->ez[e] = bits(src, 8);
      if (!std::isnan(src)) {
        const auto s = static_cast<unsigned>(src);
        static const char* kSos[] = {"Manual EC", "Calculated", "N/a", "SVSS Sensor"};
        Cfg->sos_src[e] = kSos[(s >> 6) & 3u];
        Cfg->xdcr_dep_srs[e] = (s & 0x20u) ? "Sensor" : "Manual ED";
        Cfg->head_src[e] = (s & 0x10u) ? "Int. Sensor" : "Manual EH";
        Cfg->pitch_src[e] = (s & 0x08u) ? "Int. Sensor" : "Manual EP";
        Cfg->roll_src[e] = (s & 0x04u) ? "Int. Sensor" : "Manual ER";
        Cfg->sal_src[e] = (s & 0x02u) ? "Int. Sensor" : "Manual ES";
        Cfg->temp_src[e] = (s & 0x01u) ? "Int. Sensor" : "Manual ET";
      }
      Cfg->sensor_avail[e] = bits(r.u8(fl + kFlSensorAvail), 8);
      if (r.has(fl + kFlCpuSerial, 8)) {
        std::string hex;
        for (std::size_t i = 0; i < 8; ++i)
          hex += fmt::format("{:02X}", r.raw_u8(fl + kFlCpuSerial + i));
        Cfg->cpu_ser_no[e] = hex;
      }
      n_beams = r.u8(fl + 8);
      n_cells_e = r.u8(fl + 9);
    }
    // Inst: the last transformation matrix in the file is the one kept.
    if (blk.t_matrix != kNone && r.has(blk.t_matrix + 2, 32)) {
      for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col)
          Inst->t_matrix(row, col) = r.raw_i16(blk.t_matrix + 2 + 2 * (4 * row + col)) / 10000.0;
    }

    // Variable-leader field of the configuration
    Cfg->lag_near_bottom[e] = r.u8(blk.variable + kVlLagNearBottom);

    // Sensor: needs both leaders
    if (blk.fixed != kNone) {
      const std::size_t vl = blk.variable;
      store_fields(r, vl, std::begin(kVariableLeaderSensor), std::end(kVariableLeaderSensor),
                   *Sensor, e);
      for (std::size_t i = 0; i < 3; ++i) Sensor->date_not_y2k(e, i) = r.u8(vl + kVlClock + i);
      for (std::size_t i = 0; i < 4; ++i) Sensor->time(e, i) = r.u8(vl + kVlClock + 3 + i);
      for (std::size_t i = 0; i < 3; ++i) Sensor->mpt_msc(e, i) = r.u8(vl + kVlPrePing + i);
      Sensor->error_status_word[e] = bits(r.u32(vl + kVlErrorStatus), 32);
      for (std::size_t i = 0; i < 4; ++i) Sensor->date_y2k(e, i) = r.u8(vl + kVlClockY2k + i);
      for (std::size_t i = 0; i < 4; ++i) Sensor->time_y2k(e, i) = r.u8(vl + kVlClockY2k + 4 + i);
      Sensor->date(e, 0) = Sensor->date_y2k(e, 0) * 100 + Sensor->date_y2k(e, 1);
      Sensor->date(e, 1) = Sensor->date_not_y2k(e, 1);
      Sensor->date(e, 2) = Sensor->date_not_y2k(e, 2);
      const double low = r.u8(blk.fixed + kFlSysConfigLow);
      if (!std::isnan(low))
        Sensor->orient[e] = (static_cast<unsigned>(low) & 0x80u) ? "Up" : "Down";
      if (blk.vertical_beam != kNone) {
        const std::size_t vb = blk.vertical_beam;
        Sensor->vert_beam_eval_amp[e] = r.u8(vb + 2);
        Sensor->vert_beam_RSSI_amp[e] = r.u8(vb + 3);
        Sensor->vert_beam_range_m[e] = r.u32(vb + 4) / 1000.0;
        const double status = r.u8(vb + 8);
        if (!std::isnan(status)) {
          Sensor->vert_beam_status[e] = static_cast<unsigned>(status) & 3u;
          Sensor->vert_beam_gain[e] = (static_cast<unsigned>(status) & 4u) ? "H" : "L";
        }
      }
    }

    // Wt: the profile grids of this ensemble's own size. More beams than the arrays hold, or more
    // cells than the first pass found, cannot be stored: the scan resynchronises from here.
    bool ok = true;
    if (blk.vel != kNone && blk.fixed != kNone && !std::isnan(n_beams) && !std::isnan(n_cells_e)) {
      const auto nb = static_cast<std::size_t>(n_beams), nc = static_cast<std::size_t>(n_cells_e);
      if (nb > n_velocities || nc > c) {
        ok = false;
      } else {
        decode_per_cell_per_beam(r, blk.vel + 2, nc, nb, 2, true, Wt->vel_mps, e);
        if (blk.corr != kNone)
          decode_per_cell_per_beam(r, blk.corr + 2, nc, nb, 1, false, Wt->corr, e);
        if (blk.rssi != kNone)
          decode_per_cell_per_beam(r, blk.rssi + 2, nc, nb, 1, false, Wt->rssi, e);
        if (blk.pergd != kNone)
          decode_per_cell_per_beam(r, blk.pergd + 2, nc, nb, 1, false, Wt->pergd, e);
      }
    }
    if (!ok) {
      p = find_next(r, p);
      continue;
    }

    // Bt
    if (blk.bt != kNone) {
      const std::size_t bt = blk.bt;
      store_fields(r, bt, std::begin(kBottomTrackCfg), std::end(kBottomTrackCfg), *Cfg, e);
      for (std::size_t b = 0; b < n_velocities; ++b) {
        const double range_cm =
            r.u16(bt + kBtRangeLow + 2 * b) + 65536.0 * r.u8(bt + kBtRangeHigh + b);
        Bt->depth_m(b, e) = range_cm / 100.0;
        const double v = r.i16(bt + kBtVelocity + 2 * b);
        Bt->vel_mps(b, e) = v == kBadVelocity ? kNaN : v / 1000.0;
        Bt->corr(b, e) = r.u8(bt + kBtCorr + b);
        Bt->eval_amp(b, e) = r.u8(bt + kBtEvalAmp + b);
        Bt->pergd(b, e) = r.u8(bt + kBtPercentGood + b);
        Bt->rssi(b, e) = r.u8(bt + kBtRssi + b);
      }
    }

    // Gps2
    if (!blk.navigation.empty()) {
      records.clear();
      for (std::size_t block : blk.navigation) decode_navigation_block(bytes, block, records);
      if (!records.empty()) Gps2->populate_data(e, records);
    }

    // Surface cells
    if (blk.surf_leader != kNone) {
      const std::size_t sl = blk.surf_leader;
      const double cells = r.u8(sl + 2);
      if (!std::isnan(cells) && cells > static_cast<double>(max_surface_bins)) {
        p = find_next(r, p);
        continue;
      }
      Surface->no_cells[e] = std::isnan(cells) ? 0.0 : cells;
      Surface->cell_size_cm[e] = r.u16(sl + 3);
      Surface->dist_bin1_cm[e] = r.u16(sl + 5);
      const auto nc = static_cast<std::size_t>(Surface->no_cells[e]);
      if (blk.surf_vel != kNone)
        decode_per_cell_per_beam(r, blk.surf_vel + 2, nc, 4, 2, true, Surface->vel_mps, e);
      if (blk.surf_corr != kNone)
        decode_per_cell_per_beam(r, blk.surf_corr + 2, nc, 4, 1, false, Surface->corr, e);
      if (blk.surf_rssi != kNone)
        decode_per_cell_per_beam(r, blk.surf_rssi + 2, nc, 4, 1, false, Surface->rssi, e);
      if (blk.surf_pergd != kNone)
        decode_per_cell_per_beam(r, blk.surf_pergd + 2, nc, 4, 1, false, Surface->pergd, e);
    }

    if (blk.auto_mode) AutoMode->present[e] = 1.0;

    // Raw NMEA sentences: the text up to and including its first line feed.
    for (const Blocks::Text& t : blk.nmea) {
      if (t.end <= t.start || !r.has(t.start, t.end - t.start)) continue;
      const auto* begin = r.data() + t.start;
      const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', t.end - t.start));
      if (!nl) continue;
      const std::string sentence = r.text(t.start, static_cast<std::size_t>(nl - begin) + 1);
      Array<std::string>& dst = t.id == kNmeaGga   ? Nmea->gga
                                : t.id == kNmeaVtg ? Nmea->vtg
                                : t.id == kNmeaGsa ? Nmea->gsa
                                                   : Nmea->dbt;
      dst[e] += sentence;
    }

    p += h.n_bytes + 2;
  }
}

}  // namespace vadora
