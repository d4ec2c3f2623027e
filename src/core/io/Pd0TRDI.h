#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/Gps2.h"
#include "io/Nmea.h"
#include "io/Pd0AutoMode.h"
#include "io/Pd0Bt.h"
#include "io/Pd0Cfg.h"
#include "io/Pd0Hdr.h"
#include "io/Pd0Inst.h"
#include "io/Pd0Sensor.h"
#include "io/Pd0Surface.h"
#include "io/Pd0Wt.h"

namespace vadora {

// Block IDs of the PD0 ensemble format (TRDI).
namespace pd0_id {
inline constexpr std::uint16_t kFixedLeader = 0x0000;
inline constexpr std::uint16_t kVariableLeader = 0x0080;
inline constexpr std::uint16_t kVelocity = 0x0100;
inline constexpr std::uint16_t kCorrelation = 0x0200;
inline constexpr std::uint16_t kEchoIntensity = 0x0300;
inline constexpr std::uint16_t kPercentGood = 0x0400;
inline constexpr std::uint16_t kStatus = 0x0500;
inline constexpr std::uint16_t kBottomTrack = 0x0600;
inline constexpr std::uint16_t kSurfaceLeader = 0x0010;
inline constexpr std::uint16_t kSurfaceVelocity = 0x0110;
inline constexpr std::uint16_t kSurfaceCorrelation = 0x0210;
inline constexpr std::uint16_t kSurfaceEchoIntensity = 0x0310;
inline constexpr std::uint16_t kSurfacePercentGood = 0x0410;
inline constexpr std::uint16_t kSurfaceStatus = 0x0510;
inline constexpr std::uint16_t kVerticalBeam = 0x4100;
inline constexpr std::uint16_t kTransformationMatrix = 0x3200;
inline constexpr std::uint16_t kAutoConfiguration = 0x4401;
inline constexpr std::uint16_t kBinaryNavigation = 0x2022;
inline constexpr std::uint16_t kNmeaDbt = 0x2100;
inline constexpr std::uint16_t kNmeaGga = 0x2101;
inline constexpr std::uint16_t kNmeaVtg = 0x2102;
inline constexpr std::uint16_t kNmeaGsa = 0x2103;
}  // namespace pd0_id

class ByteSource;

// Decoder of a TRDI PD0 file: every ensemble's data-type blocks into per-ensemble arrays.
//
// The file is scanned twice, each time through a window that moves along (a large file is never
// held in memory whole): the first pass counts ensembles (those with a valid checksum and both
// leaders) and finds the largest number of cells, so every array is allocated once; the second
// pass decodes every block. Ensembles are placed by their ensemble number, so a missing ensemble
// leaves its column NaN. Damaged bytes make only the ensemble they hit disappear: the scan
// resynchronises on the next 0x7F 0x7F pair. Every length, count and offset read from the file
// is bounded by the file itself.
//
// An empty or foreign file gives no data: every component stays absent (test `has_data`). A file
// that cannot be read as a file (missing, a folder, a device, unreadable, larger than
// kMaxFileBytes) throws FileError naming the cause.
class Pd0TRDI {
 public:
  static constexpr std::size_t n_velocities = 4;      // beam rows of the profile arrays
  static constexpr std::size_t max_surface_bins = 5;  // surface cells kept per ensemble
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;
  static constexpr std::size_t kMinWindowBytes = std::size_t{1} << 17;
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

  // A file is read through a window of `window_bytes` (at least kMinWindowBytes, room for the
  // largest ensemble and its checksum) that moves along with the decoder.
  explicit Pd0TRDI(const std::filesystem::path& file_name, std::size_t window_bytes = kWindowBytes);
  explicit Pd0TRDI(std::span<const std::uint8_t> bytes);

  std::size_t n_ensembles() const { return n_ensembles_; }
  std::size_t n_cells() const { return n_cells_; }
  bool has_data() const { return Wt.has_value(); }
  std::size_t file_bytes() const { return file_bytes_; }
  // Bytes that belong to no decoded ensemble (damage, a cut-off end, a start in the middle of an
  // ensemble), and the number of damaged or cut-off ensembles among them.
  std::size_t skipped_bytes() const { return skipped_bytes_; }
  std::size_t damaged_ensembles() const { return damaged_ensembles_; }

  std::optional<Pd0Hdr> Hdr;
  std::optional<Pd0Inst> Inst;
  std::optional<Pd0Cfg> Cfg;
  std::optional<Pd0Sensor> Sensor;
  std::optional<Pd0Wt> Wt;
  std::optional<Pd0Bt> Bt;
  std::optional<Pd0Surface> Surface;
  std::optional<Pd0AutoMode> AutoMode;
  std::optional<vadora::Gps2> Gps2;
  std::optional<vadora::Nmea> Nmea;

  // Calls f(name, component) for every component that holds data, in the order above.
  template <typename F>
  void for_each_component(F&& f) const {
    if (Hdr) f("Hdr", *Hdr);
    if (Inst) f("Inst", *Inst);
    if (Cfg) f("Cfg", *Cfg);
    if (Sensor) f("Sensor", *Sensor);
    if (Wt) f("Wt", *Wt);
    if (Bt) f("Bt", *Bt);
    if (Surface) f("Surface", *Surface);
    if (AutoMode) f("AutoMode", *AutoMode);
    if (Gps2) f("Gps2", *Gps2);
    if (Nmea) f("Nmea", *Nmea);
  }

  // Decodes the records of one binary navigation block (ID 0x2022) starting at `block` of the
  // ensemble bytes `bytes` and appends them to `out`. Exposed for tests of the record layouts.
  static void decode_navigation_block(std::span<const std::uint8_t> bytes, std::size_t block,
                                      vadora::Gps2::EnsembleRecords& out);
  // Decodes one NMEA sentence record (kinds 204 to 207) with its time offset.
  static void decode_sentence(int kind, const std::string& sentence, double delta_time,
                              vadora::Gps2::EnsembleRecords& out);

 private:
  void pd0_read(ByteSource& src);
  // Every component sized for n ensembles of at most c cells, filled with "no value".
  void allocate(std::size_t n, std::size_t c, std::size_t max_types,
                const vadora::Gps2::Groups& groups);

  std::size_t n_ensembles_ = 0;
  std::size_t n_cells_ = 0;
  std::size_t file_bytes_ = 0, skipped_bytes_ = 0, damaged_ensembles_ = 0;
};

}  // namespace vadora
