/*
 * Simulates a boat with an acoustic current profiler crossing a channel of known discharge, and
 * writes the result as PD0 binary files plus a WinRiver .mmt project that refers to them. For each
 * transect a list of pings describes the boat's true motion; Recorder turns each ping into beam
 * velocities, ranges and optional GPS sentences, and append_ensemble() frames them as one
 * ensemble. One clock, one ensemble counter and one random generator run through all the files, so
 * the order in which pings are recorded affects the output. The project file is written last,
 * after the data files it names.
 */
#include "synth/SyntheticMeasurement.h"

#include <fmt/format.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include "instrument/TransformationMatrix.h"
#include "instrument/coordinate_transform.h"
#include "io/FileAccess.h"
#include "numeric/common_functions.h"

namespace vadora {

// A trapezoid: the bed slopes down linearly over bank_m at each side and is flat between. With
// depth_m 3 and bank_m 4, x = 1 gives 3 * 0.25 = 0.75 m; on the banks and outside them the depth
// is 0.
double SyntheticChannel::depth_at(double x) const {
  if (x <= 0.0 || x >= width_m) return 0.0;
  return depth_m * std::min({1.0, x / bank_m, (width_m - x) / bank_m});
}

// z is the height above the bed, not the depth below the surface. The factor 1 + exponent cancels
// the integral of the power law, so the average over the vertical is exactly `mean`, which
// true_discharge() relies on.
double SyntheticChannel::velocity_at(double x, double z) const {
  const double h = depth_at(x);
  if (h <= 0.0 || z <= 0.0 || z > h) return 0.0;
  const double mean = v0_mps * std::pow(h / depth_m, 2.0 / 3.0);
  return (1.0 + exponent) * mean * std::pow(z / h, exponent);
}

// Exact integral of velocity_at() over the section. On a bank slope depth times mean velocity
// varies as (h / depth_m)^(5/3), which integrates to 3/8 of bank_m, hence 0.75 * bank_m for the
// two slopes. With width_m 40 and bank_m 4 the effective width is 32 + 3 = 35 m. It needs width_m
// of at least 2 * bank_m, and must be derived again if either profile function changes.
double SyntheticChannel::true_discharge() const {
  return v0_mps * depth_m * (width_m - 2.0 * bank_m + 0.75 * bank_m);
}

namespace {

// Recording set-up of the simulated instrument: a 600 kHz four-beam 20-degree instrument, cells of
// 20 cm from 30 cm below the transducer, one ensemble per second.
constexpr double kDraft = 0.2, kCell = 0.2, kFirstCell = 0.3, kBoatSpeed = 0.5;
// The last of the 18 cells lies 0.2 + 0.3 + 17 * 0.2 = 3.9 m below the surface; deeper water gets
// no velocity data.
constexpr std::size_t kCells = 18, kEdgeEnsembles = 10;
constexpr double kPitch = 1.0, kRoll = -1.5;  // degrees
constexpr double kLat0 = 45.0, kLon0 = -90.0;
// The value PD0 uses for a missing velocity.
constexpr int kBad = -32768;

// One PD0 data block.
class Block {
 public:
  // The size includes the two ID bytes and is fixed here, with bytes that are not set later
  // staying zero. Numbers are stored low byte first, and the setters return the block so that
  // calls can be chained.
  Block(std::uint16_t id, std::size_t size) : b_(size, 0) { u16(0, id); }
  Block& u8(std::size_t at, unsigned v) {
    b_.at(at) = static_cast<std::uint8_t>(v);
    return *this;
  }
  Block& u16(std::size_t at, unsigned v) {
    b_.at(at) = v & 0xFF;
    b_.at(at + 1) = (v >> 8) & 0xFF;
    return *this;
  }
  // Keeps the two's complement bits: -150 becomes 0xFF6A and is stored as 6A FF.
  Block& i16(std::size_t at, int v) {
    return u16(at, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  Block& f64(std::size_t at, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    // Shifting the bits out, instead of copying the bytes, gives the same little-endian file on
    // any host.
    for (int i = 0; i < 8; ++i) b_.at(at + i) = (u >> (8 * i)) & 0xFF;
    return *this;
  }
  // The block must have been created large enough for the text, as sentence() does; unlike the
  // number setters, this copy does not go through at().
  Block& text(std::size_t at, const std::string& s) {
    std::memcpy(b_.data() + at, s.data(), s.size());
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

// Frames the blocks as one PD0 ensemble: a 6-byte header, a 2-byte offset for each block, the
// blocks, then a checksum. The stored size leaves out the 2 checksum bytes. Without GPS there are
// 7 blocks, so the header takes 20 bytes, the blocks 578, and the size field holds 598 (56 02) of
// the 600 bytes appended.
void append_ensemble(std::vector<std::uint8_t>& out, const std::vector<Block>& blocks) {
  const std::size_t header = 6 + 2 * blocks.size();
  std::size_t size = header;
  for (const Block& b : blocks) size += b.bytes().size();
  const std::size_t start = out.size();
  out.resize(start + size + 2, 0);
  // Taken only after the resize, which may move the buffer.
  std::uint8_t* p = out.data() + start;
  p[0] = p[1] = 0x7F;
  p[2] = size & 0xFF;
  p[3] = (size >> 8) & 0xFF;
  p[5] = static_cast<std::uint8_t>(blocks.size());
  std::size_t pos = header;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Offsets count from the start of this ensemble, not of the file: 20 for the first block, then
    // 20 + 59 = 79 for the second.
    p[6 + 2 * i] = pos & 0xFF;
    p[7 + 2 * i] = (pos >> 8) & 0xFF;
    std::memcpy(p + pos, blocks[i].bytes().data(), blocks[i].bytes().size());
    pos += blocks[i].bytes().size();
  }
  // The sum covers the header too, so it has to come after the offsets and blocks are in place;
  // its low 16 bits are kept.
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += p[i];
  p[size] = sum & 0xFF;
  p[size + 1] = (sum >> 8) & 0xFF;
}

// The checksum is the XOR of the characters between "$" and "*", so the body is passed without
// either sign.
std::string nmea(const std::string& body) {
  unsigned char cs = 0;
  for (char c : body) cs ^= static_cast<unsigned char>(c);
  return fmt::format("${}*{:02X}\r\n", body, cs);
}

// Degrees and minutes of a coordinate as NMEA writes them.
std::string nmea_angle(double deg, int degree_digits) {
  // The sign is dropped here and the caller adds the hemisphere letter: -90 with 3 degree digits
  // gives "09000.00000000". Eight decimals of a minute resolve about 0.02 mm, fine enough for
  // velocities derived from successive positions.
  const double a = std::abs(deg);
  const int d = static_cast<int>(a);
  return fmt::format("{:0{}d}{:011.8f}", d, degree_digits, (a - d) * 60.0);
}

// The text starts at byte 14, after the ID, the sentence kind and the text length (2 bytes each)
// and an 8-byte time field, left at 0.
Block sentence(unsigned kind, const std::string& text) {
  Block b(0x2022, 14 + text.size());
  b.u16(2, kind).u16(4, static_cast<unsigned>(text.size())).f64(6, 0.0).text(14, text);
  return b;
}

// What the instrument experiences during one ensemble.
struct Ping {
  double x = 0.0;                     // cross-stream position, m from the left bank
  double boat_u = 0.0, boat_v = 0.0;  // true boat velocity, east and north
  double heading = 90.0;
  double seconds = 0.0;  // since midnight
  bool invalid = false;  // no water or bottom track this ensemble
  double lat = kLat0, lon = kLon0;
};

// Turns the true state in a Ping into the bytes an instrument would have recorded. It keeps a
// reference to the channel, which must outlive it; the random generator is passed in by the
// caller, so record() itself can stay const.
class Recorder {
 public:
  Recorder(const SyntheticChannel& ch, double bed_v, bool noise)
      : ch_(ch), bed_v_(bed_v), noise_(noise) {
    const ArrayD t = TransformationMatrix::nominal("Rio Grande");
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        m(r, c) = t(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    // The nominal matrix takes beam velocities to instrument axes, so simulating the beams needs
    // its inverse.
    to_beam_ = m.inverse();
    // The instrument reports its pitch as the gimballed reading the processing converts back.
    recorded_pitch_ = arctand(tand(kPitch) / cosd(kRoll));
  }

  // Earth velocity (east, north, up, error) to beam velocities.
  Eigen::Vector4d beams(const Ping& p, double east, double north) const {
    // The transpose of a rotation undoes it, here taking earth axes to instrument axes. The true
    // pitch is used, while record() writes the converted one: 1.0003 degrees, which rounds to 100
    // hundredths.
    const Eigen::Matrix3d att = attitude_matrix(p.heading, kPitch, kRoll);
    const Eigen::Vector3d inst = att.transpose() * Eigen::Vector3d(east, north, 0.0);
    return to_beam_ * Eigen::Vector4d(inst(0), inst(1), inst(2), 0.0);
  }

  // Single-ping noise, as an instrument measures: water 2 cm/s and bottom track 3 mm/s per beam,
  // 1 cm on each beam's range. Without it the filters, whose limits scale with the data's own
  // scatter, would read the smallest modelling kink as an outlier.
  void record(std::vector<std::uint8_t>& out, std::size_t number, const Ping& p, bool gps,
              std::mt19937_64& rng) const {
    const double on = noise_ ? 1.0 : 0.0;
    std::normal_distribution<double> water_noise(0.0, 0.02 * on), bt_noise(0.0, 0.003 * on),
        range_noise(0.0, 0.01 * on);
    // Fixed leader: firmware 10.17, 600 kHz convex down-looking, 20 degrees, beam coordinates.
    Block fl(0x0000, 59);
    fl.u8(2, 10).u8(3, 17).u8(4, 0b01001011).u8(5, 0b01000001).u8(8, 4).u8(9, kCells);
    // Lengths are stored in whole centimetres and the casts truncate; 0.2 and 0.3 m come out as 20
    // and 30, but a new cell size should be checked for a product just below a whole number.
    fl.u16(10, 1).u16(12, static_cast<unsigned>(kCell * 100)).u16(14, 20).u8(16, 1);
    fl.u8(25, 0b00000111).u8(30, 0b01111101).u8(31, 0b00111101);
    fl.u16(32, static_cast<unsigned>(kFirstCell * 100)).u16(34, 20).u16(40, 10);
    fl.u16(54, 1234).u16(56, 0);
    // Variable leader: number, clock, attitude, 15 C fresh water.
    Block vl(0x0080, 66);
    // The small allowance keeps a time a hair below a whole second from falling into the previous
    // one. The modulo on the next line turns a fraction that rounds up to 100 hundredths into 0.
    const int s = static_cast<int>(std::floor(p.seconds + 1e-9));
    const int hundredths = static_cast<int>(std::lround((p.seconds - s) * 100.0)) % 100;
    // The ensemble number is split over a 16-bit field and a separate high byte: 70000 is stored
    // as 4464 and 1.
    vl.u16(2, static_cast<unsigned>(number & 0xFFFF)).u8(11, static_cast<unsigned>(number >> 16));
    vl.u8(4, 26)
        .u8(5, 6)
        .u8(6, 15)
        .u8(7, s / 3600)
        .u8(8, (s / 60) % 60)
        .u8(9, s % 60)
        .u8(10, hundredths);
    // The modulo comes after rounding, so a heading of 359.996 is written as 0 and not as 36000.
    vl.u16(14, 1500).u16(18, static_cast<unsigned>(std::lround(p.heading * 100.0)) % 36000);
    vl.i16(20, static_cast<int>(std::lround(recorded_pitch_ * 100.0)));
    vl.i16(22, static_cast<int>(std::lround(kRoll * 100.0))).u16(24, 0).i16(26, 1500);
    // The same clock again, this time with the century before the two-digit year; both copies must
    // agree.
    vl.u8(57, 20).u8(58, 26).u8(59, 6).u8(60, 15).u8(61, s / 3600).u8(62, (s / 60) % 60);
    vl.u8(63, s % 60).u8(64, hundredths);

    const double h = ch_.depth_at(p.x);
    // Everything starts out as missing, so a cell skipped below needs no further marking. Values
    // are ordered by cell, then beam: index 4 * c + b.
    std::vector<int> vel(kCells * 4, kBad), corr(kCells * 4, 0), rssi(kCells * 4, 0),
        pg(kCells * 4, 0);
    for (std::size_t c = 0; c < kCells; ++c) {
      const double cell_depth = kDraft + kFirstCell + kCell * static_cast<double>(c);
      // Height of the cell centre above the bed, as velocity_at() expects. In 2 m of water cells 0
      // to 7 are filled, the last at 2 - 1.9 = 0.1 m, and the rest lie in the bed.
      const double z = h - cell_depth;
      for (std::size_t b = 0; b < 4; ++b)
        rssi[4 * c + b] = std::max(40, 150 - 6 * static_cast<int>(c));
      // The echo intensity is set before this test, so lost ensembles and cells below the bed
      // still carry it.
      if (p.invalid || z <= 0.0) continue;
      // The water relative to the instrument.
      const Eigen::Vector4d v = beams(p, -p.boat_u, ch_.velocity_at(p.x, z) - p.boat_v);
      for (std::size_t b = 0; b < 4; ++b) {
        // Rounded to whole mm/s, the unit of the file.
        vel[4 * c + b] =
            static_cast<int>(std::lround((v(static_cast<int>(b)) + water_noise(rng)) * 1000.0));
        corr[4 * c + b] = 120;
        pg[4 * c + b] = 100;
      }
    }
    // Packs one value per cell and beam behind the block ID, as signed 16-bit numbers for velocity
    // (width 2) or single bytes for the other profiles (width 1).
    auto profile = [&](std::uint16_t id, const std::vector<int>& values, int width) {
      Block b(id, 2 + values.size() * static_cast<std::size_t>(width));
      for (std::size_t i = 0; i < values.size(); ++i)
        width == 2 ? b.i16(2 + 2 * i, values[i]) : b.u8(2 + i, static_cast<unsigned>(values[i]));
      return b;
    };
    // Bottom track: the bed relative to the instrument, and the range below the transducer.
    Block bt(0x0600, 85);
    bt.u16(2, 1).u8(6, 220).u8(7, 30).u8(8, 0).u8(9, 5).u16(10, 1000);
    // The bed moves north, with the flow. If it moves at 0.1 m/s under a boat at rest, bottom
    // track sees 0.1 m/s northward, which reads as the boat drifting upstream.
    const Eigen::Vector4d bv = beams(p, -p.boat_u, bed_v_ - p.boat_v);
    for (std::size_t b = 0; b < 4; ++b) {
      // The vertical distance from transducer to bed, the same for the four beams apart from
      // noise: 2 m of water gives 180 cm. The value is unsigned, so the boat's path must stay
      // where the water is deeper than the draft.
      const auto range_cm =
          static_cast<unsigned>(std::lround((h - kDraft + range_noise(rng)) * 100.0));
      const double v = bv(static_cast<int>(b)) + bt_noise(rng);
      // A lost ensemble has range 0, velocity kBad and zero correlation, in step with the water
      // cells skipped above.
      bt.u16(16 + 2 * b, p.invalid ? 0 : range_cm);
      bt.i16(24 + 2 * b, p.invalid ? kBad : static_cast<int>(std::lround(v * 1000.0)));
      bt.u8(32 + b, p.invalid ? 0 : 250)
          .u8(36 + b, 90)
          .u8(40 + b, p.invalid ? 0 : 100)
          .u8(72 + b, 180);
    }
    std::vector<Block> blocks{fl,
                              vl,
                              profile(0x0100, vel, 2),
                              profile(0x0200, corr, 1),
                              profile(0x0300, rssi, 1),
                              profile(0x0400, pg, 1),
                              bt};
    // GPS carries the true position and motion, without noise and even in lost ensembles. With a
    // moving bed it therefore disagrees with bottom track, which is how the two references can be
    // told apart.
    if (gps) {
      const double t = p.seconds;
      const int hh = static_cast<int>(t / 3600), mm = static_cast<int>(t / 60) % 60;
      const double ss = t - hh * 3600 - mm * 60;
      const std::string utc = fmt::format("{:02d}{:02d}{:05.2f}", hh, mm, ss);
      blocks.push_back(
          sentence(204, nmea(fmt::format("GPGGA,{},{},{},{},{},2,12,0.8,150.0,M,-33.0,M,1.0,0001",
                                         utc, nmea_angle(p.lat, 2), p.lat >= 0 ? "N" : "S",
                                         nmea_angle(p.lon, 3), p.lon >= 0 ? "E" : "W"))));
      // A receiver at rest reports a drift of a few mm/s rather than exactly nothing (a VTG
      // sentence of zero course and speed counts as no data).
      const double moving = std::hypot(p.boat_u, p.boat_v);
      const double speed = moving > 0 ? moving : 0.003;
      const double course =
          moving > 0 ? std::fmod(rad2azdeg(std::atan2(p.boat_v, p.boat_u)) + 360.0, 360.0)
                     : p.heading;
      // The speed is written in knots, then in km/h: 0.5 m/s becomes 0.9719 and 1.8000. The four
      // decimals keep the 0.003 m/s of a boat at rest from rounding to zero (0.0058 and 0.0108).
      blocks.push_back(sentence(205, nmea(fmt::format("GPVTG,{:.2f},T,,M,{:.4f},N,{:.4f},K,D",
                                                      course, speed * 3.6 / 1.852, speed * 3.6))));
    }
    append_ensemble(out, blocks);
  }

 private:
  const SyntheticChannel& ch_;
  double bed_v_;
  bool noise_;
  Eigen::Matrix4d to_beam_;
  double recorded_pitch_ = 0.0;
};

// Latitude and longitude of a point x m east and y m north of the origin, with the radii of
// curvature the GGA velocities are computed with.
void position(Ping& p, double x, double y) {
  // The scale is fixed at the origin's latitude, so equal steps in metres give equal steps in
  // degrees. One 0.5 m step east is about 6.3e-6 degrees of longitude.
  constexpr double k = 6378137.0 * std::numbers::pi / 180.0, f = 0.0033528106647474805;
  const double s2 = std::pow(std::sin(kLat0 * std::numbers::pi / 180.0), 2);
  p.lat = kLat0 + y / (k * (1.0 - 2.0 * f + 3.0 * f * s2));
  p.lon = kLon0 + x / (k * (1.0 + f * s2) * std::cos(kLat0 * std::numbers::pi / 180.0));
}

// The settings block the project file holds for each transect. The shore distances follow the
// direction of travel, start bank first, not left and right. The arguments fill the seven {} in
// order, with gps used twice, so adding a field means adding its argument at the same place. The
// draft must be the kDraft that record() uses for the cell depths; the edge and power-law
// coefficients are fixed text and do not follow the channel.
std::string configuration(bool start_left, double begin_m, double end_m, const std::string& gps) {
  return fmt::format(
      "<Configuration Checked=\"1\"><Commands><Fixed_Commands "
      "Status=\"-1\"><Command_0>CR1</Command_0>"
      "<Command_1>WS20</Command_1><Command_2>WF20</Command_2></Fixed_Commands>"
      "<User_Commands Status=\"-1\"/></Commands>"
      "<Depth_Sounder><Depth_Sounder_Transducer_Depth>0</Depth_Sounder_Transducer_Depth>"
      "<Depth_Sounder_Transducer_Offset>0</Depth_Sounder_Transducer_Offset>"
      "<Depth_Sounder_Correct_Speed_of_Sound>YES</Depth_Sounder_Correct_Speed_of_Sound>"
      "<Depth_Sounder_Scale_Factor>1</Depth_Sounder_Scale_Factor></Depth_Sounder>"
      "<Ext_Heading><Offset>0</Offset></Ext_Heading>"
      "<Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
      "<Bottom_Discharge_Estimate>0</Bottom_Discharge_Estimate><Power_Curve_Coef>0.1667</"
      "Power_Curve_Coef>"
      "<Cut_Top_Bins>0</Cut_Top_Bins><Cut_Bins_Above_Sidelobe>0</Cut_Bins_Above_Sidelobe>"
      "<River_Left_Edge_Type>0</River_Left_Edge_Type><Left_Edge_Slope_Coeff>0.3535</"
      "Left_Edge_Slope_Coeff>"
      "<River_Right_Edge_Type>0</River_Right_Edge_Type><Right_Edge_Slope_Coeff>0.3535</"
      "Right_Edge_Slope_Coeff>"
      "<Shore_Pings_Avg>{}</Shore_Pings_Avg></Discharge>"
      "<Edge_Estimates><Begin_Shore_Distance>{}</Begin_Shore_Distance><Begin_Left_Bank>{}</"
      "Begin_Left_Bank>"
      "<End_Shore_Distance>{}</End_Shore_Distance></Edge_Estimates>"
      "<Offsets><ADCP_Transducer_Depth>{}</ADCP_Transducer_Depth><Magnetic_Variation>0</"
      "Magnetic_Variation></Offsets>"
      "<Processing><Use_3_Beam_Solution_For_BT>YES</Use_3_Beam_Solution_For_BT>"
      "<Use_3_Beam_Solution_For_WT>YES</Use_3_Beam_Solution_For_WT>"
      "<BT_Error_Velocity_Threshold>0.5</BT_Error_Velocity_Threshold>"
      "<WT_Error_Velocity_Threshold>1</WT_Error_Velocity_Threshold>"
      "<BT_Up_Velocity_Threshold>1</BT_Up_Velocity_Threshold><WT_Up_Velocity_Threshold>1</"
      "WT_Up_Velocity_Threshold>"
      "<Use_Weighted_Mean_Depth>YES</Use_Weighted_Mean_Depth><Screen_Depth>NO</Screen_Depth>"
      "<Speed_of_Sound_Correction>0</Speed_of_Sound_Correction><Salinity>0</Salinity></Processing>"
      "<Recording><Filename_Prefix>synthetic</Filename_Prefix><Output_Directory>.</"
      "Output_Directory>"
      "<MeasurmentNmb>000</MeasurmentNmb><GPS_Recording>{}</GPS_Recording><DS_Recording>NO</"
      "DS_Recording>"
      "<EH_Recording>NO</EH_Recording><ASCII_Output_Recording>NO</ASCII_Output_Recording>"
      "<Maximum_File_Size>1024</Maximum_File_Size><Next_Transect_Number>1</Next_Transect_Number>"
      "<Add_Date_Time>0</Add_Date_Time><Use_Delimiter>1</Use_Delimiter><Custom_Delimiter>_</"
      "Custom_Delimiter>"
      "<Use_Prefix>YES</Use_Prefix><Use_MeasurementNmb>YES</Use_MeasurementNmb>"
      "<Use_TransectNmb>YES</Use_TransectNmb><Use_SequenceNmb>NO</Use_SequenceNmb></Recording>"
      "<Wizard_Info><ADCP_Type>1</ADCP_Type><ADCP_FW_Version>10.17</ADCP_FW_Version>"
      "<Use_Ext_Heading>NO</Use_Ext_Heading><Use_GPS>{}</Use_GPS><Use_Depth_Sounder>NO</"
      "Use_Depth_Sounder>"
      "<Pressure_Sensor>NO</Pressure_Sensor><Max_Water_Depth>4</Max_Water_Depth>"
      "<Max_Water_Speed>1.5</Max_Water_Speed><Max_Boat_Speed>1</Max_Boat_Speed><Material>2</"
      "Material>"
      "<Water_Mode>1</Water_Mode><Bottom_Mode>5</Bottom_Mode><Beam_Angle>20</Beam_Angle>"
      "<Water_Mode_13_Avail>0</Water_Mode_13_Avail><Use_StreamPro_Def_Cfg>0</Use_StreamPro_Def_Cfg>"
      "<StreamPro_Bin_Size>0</StreamPro_Bin_Size><StreamPro_Bin_Num>0</StreamPro_Bin_Num></"
      "Wizard_Info>"
      "</Configuration>",
      kEdgeEnsembles, begin_m, start_left ? "YES" : "NO", end_m, kDraft, gps, gps);
}

}  // namespace

SyntheticMeasurement write_synthetic_measurement(const std::filesystem::path& folder,
                                                 const SyntheticOptions& o,
                                                 const SyntheticChannel& ch) {
  // The arguments are checked before anything is created on disk. At most 100 transects means
  // numbers 0 to 99, which leaves 100 free for the moving-bed test.
  if (o.transects < 1 || o.transects > 100)
    throw std::invalid_argument("the number of transects must be between 1 and 100");
  // Written as a negated range so that NaN, which fails every comparison, is rejected too.
  if (!(o.invalid_percent >= 0.0 && o.invalid_percent <= 50.0))
    throw std::invalid_argument("the share of invalid ensembles must be between 0 and 50 %");
  if (!(o.moving_bed_mps >= 0.0 && o.moving_bed_mps < 0.5))
    throw std::invalid_argument("the moving-bed speed must be between 0 and 0.5 m/s");
  std::filesystem::create_directories(folder);
  SyntheticMeasurement out;
  out.true_discharge_cms = ch.true_discharge();
  const Recorder rec(ch, o.moving_bed_mps, o.noise);
  // The same seed and options repeat a measurement with the same standard library; the standard
  // does not fix the values its distributions produce, so another library may give other noise.
  std::mt19937_64 rng(o.seed);
  const std::string gps = o.gps ? "YES" : "NO";

  const double x_left = ch.left_edge_m, x_right = ch.width_m - ch.right_edge_m;
  // At one ensemble per second the boat moves 0.5 m per ensemble: 36 m between the edges takes 72.
  // The count is rounded, so for other distances the last position can be up to 0.25 m from the
  // nominal edge.
  const auto crossing = static_cast<std::size_t>(std::lround((x_right - x_left) / kBoatSpeed));
  double clock = 10.0 * 3600.0;  // 10:00 on 15 June 2026
  std::size_t number = 1;
  std::string transects_xml;
  for (int k = 0; k < o.transects; ++k) {
    // Even transects start at the left bank and odd ones at the right, so the directions
    // alternate.
    const bool start_left = k % 2 == 0;
    const double dir = start_left ? 1.0 : -1.0;
    const double x0 = start_left ? x_left : x_right;
    // Held at the start bank, across, held at the end bank.
    std::vector<Ping> pings;
    for (std::size_t e = 0; e < kEdgeEnsembles; ++e)
      pings.push_back({x0, 0.0, 0.0, start_left ? 90.0 : 270.0});
    // Starts at 1 because the last held ping already stands at x0; each position change then
    // equals the recorded speed times one second.
    for (std::size_t e = 1; e <= crossing; ++e)
      pings.push_back({x0 + dir * kBoatSpeed * static_cast<double>(e), dir * kBoatSpeed, 0.0,
                       start_left ? 90.0 : 270.0});
    for (std::size_t e = 0; e < kEdgeEnsembles; ++e)
      pings.push_back({pings.back().x, 0.0, 0.0, start_left ? 90.0 : 270.0});
    // Lost ensembles, away from the edges.
    const auto lost = static_cast<std::size_t>(
        std::lround(o.invalid_percent / 100.0 * static_cast<double>(crossing)));
    // Indexes into pings, leaving out the held ensembles and the first and last two of the
    // crossing: 12 to 79 for 72 ensembles. The range needs a crossing of at least 5.
    std::uniform_int_distribution<std::size_t> pick(kEdgeEnsembles + 2,
                                                    kEdgeEnsembles + crossing - 3);
    // The same ensemble can be drawn twice, so the share actually lost may be a little below
    // invalid_percent.
    for (std::size_t i = 0; i < lost; ++i) pings[pick(rng)].invalid = true;
    std::vector<std::uint8_t> bytes;
    for (Ping& p : pings) {
      p.seconds = clock;
      position(p, p.x, 0.0);
      // The number keeps rising across files, and so does the clock, with 30 s added between
      // transects.
      rec.record(bytes, number++, p, o.gps, rng);
      clock += 1.0;
    }
    clock += 30.0;
    const std::string name = fmt::format("synthetic_000_{:03d}.PD0", k);
    write_file_atomically(folder / name, std::string(bytes.begin(), bytes.end()));
    out.pd0.push_back(folder / name);
    const double begin = start_left ? ch.left_edge_m : ch.right_edge_m;
    const double end = start_left ? ch.right_edge_m : ch.left_edge_m;
    transects_xml += fmt::format(
        "<Transect Checked=\"1\"><File PathName=\"{0}\" "
        "TransectNmb=\"{1}\">{0}</File>{2}</Transect>",
        name, k, configuration(start_left, begin, end, gps));
  }

  std::string qaqc;
  if (o.moving_bed_mps > 0.0) {
    // A stationary test in mid-channel: the boat holds its position for five minutes.
    std::vector<std::uint8_t> bytes;
    // Bottom track adds up the bed's motion while the boat stays put: at 0.1 m/s, 300 s gives an
    // apparent 30 m upstream. None of these ensembles is marked lost.
    for (std::size_t e = 0; e < 300; ++e) {
      Ping p{ch.width_m / 2.0, 0.0, 0.0, 0.0};
      p.seconds = clock;
      position(p, p.x, 0.0);
      rec.record(bytes, number++, p, o.gps, rng);
      clock += 1.0;
    }
    const std::string name = "synthetic_000_SMBT.PD0";
    write_file_atomically(folder / name, std::string(bytes.begin(), bytes.end()));
    out.pd0.push_back(folder / name);
    qaqc = fmt::format(
        "<QA_QC><Moving_Bed_Test><Transect Checked=\"1\" MBTType=\"1\">"
        "<File PathName=\"{0}\" TransectNmb=\"100\">{0}</File>{1}</Transect>"
        "</Moving_Bed_Test></QA_QC>",
        name, configuration(true, ch.left_edge_m, ch.right_edge_m, gps));
  }
  // The data files are named without a folder, so the project and its PD0 files have to stay
  // together. The true discharge goes into the remarks, where a reader can compare it with a
  // computed one.
  const std::string xml = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WinRiver><Project Name=\"synthetic.mmt\" "
      "Version=\"2.18\">"
      "<Site_Information Type=\"1\"><Name>Synthetic channel</Name><Number>00000000</Number>"
      "<Remarks>Generated: true discharge {:.4f} "
      "m3/s</Remarks><Water_Temperature>15.0</Water_Temperature>"
      "</Site_Information><Site_Discharge>{}</Site_Discharge>{}</Project></WinRiver>\n",
      out.true_discharge_cms, transects_xml, qaqc);
  out.mmt = folder / "synthetic.mmt";
  write_file_atomically(out.mmt, xml);
  return out;
}

}  // namespace vadora
