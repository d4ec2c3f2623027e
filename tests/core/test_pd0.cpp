// PD0 decoder. Synthetic ensembles are built byte by byte (Pd0Writer); expected values follow
// from the bytes written. Real-file expectations come from the data folder's README (ensemble
// counts) and from bytes read off by hand (offsets of the format documentation).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "Pd0Writer.h"
#include "io/Pd0TRDI.h"
#include "test_support.h"

namespace vadora {
namespace {

using test::Bytes;
using test::Pd0Block;

template <typename A>
bool isnan_all(const A& a, std::size_t e) {  // every value of ensemble e (last index)
  const std::size_t per = a.size() / a.dim(a.ndim() - 1);
  for (std::size_t i = 0; i < per; ++i)
    if (!std::isnan(a[e * per + i])) return false;
  return true;
}

TEST(Pd0Decoder, MissingEnsemblesLeaveNaNColumns) {
  const Pd0TRDI pd0(test::concat({test::simple_ensemble(10), test::simple_ensemble(13)}));
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.n_ensembles(), 4u);
  EXPECT_EQ(pd0.n_cells(), 2u);
  EXPECT_FALSE(isnan_all(pd0.Wt->vel_mps, 0));
  EXPECT_TRUE(isnan_all(pd0.Wt->vel_mps, 1));
  EXPECT_TRUE(isnan_all(pd0.Wt->vel_mps, 2));
  EXPECT_FALSE(isnan_all(pd0.Wt->vel_mps, 3));
  EXPECT_EQ(pd0.Sensor->num[3], 13.0);
  EXPECT_TRUE(std::isnan(pd0.Sensor->num[1]));
}

TEST(Pd0Decoder, EnsembleNumbering) {
  struct Case {
    std::vector<unsigned> numbers;
    std::size_t n;
    std::vector<double> num_at_index;
  };
  const std::vector<Case> cases{
      // The high byte continues a counter past 65535.
      {{65534, 65535, 65536, 65537}, 4, {65534 & 0xFFFF, 65535, 0, 1}},
      // A repeated number is a new ensemble placed after the previous one, not over it.
      {{5, 6, 6, 7}, 4, {5, 6, 6, 7}},
      // A counter that restarts keeps the later ensembles in file order.
      {{100, 101, 1, 2}, 4, {100, 101, 1, 2}},
  };
  for (const Case& c : cases) {
    Bytes file;
    for (unsigned num : c.numbers) file = test::concat({file, test::simple_ensemble(num)});
    const Pd0TRDI pd0(file);
    ASSERT_EQ(pd0.n_ensembles(), c.n);
    for (std::size_t e = 0; e < c.n; ++e) EXPECT_EQ(pd0.Sensor->num[e], c.num_at_index[e]) << e;
  }
  // Gaps larger than the file could hold are not trusted: ensembles are kept in file order.
  const Pd0TRDI far(test::concat({test::simple_ensemble(1), test::simple_ensemble(16000000)}));
  EXPECT_EQ(far.n_ensembles(), 2u);
}

TEST(Pd0Decoder, CorruptEnsembleIsSkippedAndScanResynchronises) {
  Bytes a = test::simple_ensemble(1), b = test::simple_ensemble(2), c = test::simple_ensemble(3);
  b[40] ^= 0x55;  // checksum no longer matches
  const Pd0TRDI pd0(test::concat({a, b, c}));
  ASSERT_EQ(pd0.n_ensembles(), 3u);
  EXPECT_FALSE(isnan_all(pd0.Wt->vel_mps, 0));
  EXPECT_TRUE(isnan_all(pd0.Wt->vel_mps, 1));
  EXPECT_FALSE(isnan_all(pd0.Wt->vel_mps, 2));

  // Garbage before the first ensemble and a truncated last ensemble.
  Bytes junk{0x7F, 0x01, 0x7F, 0x7F, 0xFF, 0xFF, 0x00};
  Bytes cut = test::simple_ensemble(4);
  cut.resize(cut.size() / 2);
  const Pd0TRDI messy(test::concat({junk, a, c, cut}));
  EXPECT_EQ(messy.n_ensembles(), 3u);  // numbers 1 and 3
  EXPECT_TRUE(isnan_all(messy.Wt->vel_mps, 1));
}

TEST(Pd0Decoder, ScreeningAndUnits) {
  Pd0Block bt(0x0600, 81);
  bt.u16(16, 1500)
      .u8(77, 0)
      .u16(18, 1500)
      .u8(78, 1)
      .i16(24, -32768)
      .i16(26, -32767)
      .i16(28, 250)
      .u8(32, 200);
  Pd0Block tm(0x3200, 34);
  tm.i16(2, 14619).i16(4, -14619).i16(32, 10000);
  test::VariableLeader vl;
  const Pd0TRDI pd0(
      test::ensemble({test::FixedLeader{}.block(), vl.block(),
                      test::profile(0x0100, {-32768, -32767, 0, 1, 2, 3, 4, 5}, 2), bt, tm}));
  ASSERT_TRUE(pd0.has_data());
  const ArrayD v = pd0.Wt->vel_mps.to_double();
  EXPECT_TRUE(std::isnan(v(0, 0, 0)));              // the bad-velocity marker
  EXPECT_DOUBLE_EQ(v(1, 0, 0), -32.767);            // one above it is a velocity
  EXPECT_DOUBLE_EQ(v(3, 1, 0), 0.005);              // cell 2, beam 4
  EXPECT_DOUBLE_EQ(pd0.Bt->depth_m(0, 0), 15.0);    // 1500 cm
  EXPECT_DOUBLE_EQ(pd0.Bt->depth_m(1, 0), 670.36);  // + 65536 cm from the high byte
  EXPECT_EQ(pd0.Bt->depth_m(2, 0), 0.0);            // no bottom: stays 0 here
  EXPECT_TRUE(std::isnan(pd0.Bt->vel_mps(0, 0)));
  EXPECT_DOUBLE_EQ(pd0.Bt->vel_mps(1, 0), -32.767);
  EXPECT_DOUBLE_EQ(pd0.Bt->vel_mps(2, 0), 0.25);
  EXPECT_EQ(pd0.Bt->corr(0, 0), 200.0);
  EXPECT_DOUBLE_EQ(pd0.Inst->t_matrix(0, 0), 1.4619);
  EXPECT_DOUBLE_EQ(pd0.Inst->t_matrix(0, 1), -1.4619);
  EXPECT_DOUBLE_EQ(pd0.Inst->t_matrix(3, 3), 1.0);
  EXPECT_DOUBLE_EQ(pd0.Sensor->heading_deg[0], 114.36);
  EXPECT_DOUBLE_EQ(pd0.Sensor->pitch_deg[0], -1.68);
  EXPECT_DOUBLE_EQ(pd0.Sensor->temperature_deg_c[0], 4.63);
  EXPECT_EQ(pd0.Sensor->date(0, 0), 2018.0);
  EXPECT_EQ(pd0.Sensor->date(0, 1), 2.0);
  EXPECT_EQ(pd0.Sensor->date(0, 2), 27.0);
  EXPECT_EQ(pd0.Sensor->time(0, 3), 6.0);
}

// The checksum is the 16-bit sum of every byte before it. Ensembles of every length around the
// reader's sixteen-byte steps, and long runs of 0xFF (the largest byte sums), must be accepted
// exactly when the writer's byte-by-byte sum matches, and rejected after a one-bit change.
TEST(Pd0Decoder, ChecksumOfEveryLength) {
  for (unsigned cells : {1u, 2u, 3u, 5u, 8u, 129u, 200u, 255u}) {
    test::FixedLeader fl;
    fl.n_cells = cells;
    const std::vector<int> all_ones(4 * cells, -1);  // 0xFFFF in every velocity
    const Bytes good = test::ensemble(
        {fl.block(), test::VariableLeader{}.block(), test::profile(0x0100, all_ones, 2)});
    const Pd0TRDI pd0(good);
    ASSERT_TRUE(pd0.has_data()) << cells;
    EXPECT_EQ(pd0.damaged_ensembles(), 0u) << cells;
    EXPECT_DOUBLE_EQ(pd0.Wt->vel_mps(3, cells - 1, 0), -0.001) << cells;
    for (std::size_t at : {std::size_t{8}, good.size() - 3}) {
      Bytes bad = good;
      bad[at] ^= 0x01;
      EXPECT_FALSE(Pd0TRDI(bad).has_data()) << cells << " byte " << at;
    }
  }
}

TEST(Pd0Decoder, FixedLeaderBitFields) {
  struct Case {
    unsigned fw, rev, low, high, coord, source;
    double firm_ver, freq;
    const char *pat, *orient;
    double beams, beam_ang;
    const char *coord_sys, *sos, *sal, *temp, *head;
  };
  const Case cases[] = {
      {10, 17, 0b11001010, 0b01000001, 0b00011000, 0b01111101, 10.17, 300, "Convex", "Up", 4, 20,
       "Earth", "Calculated", "Manual ES", "Int. Sensor", "Int. Sensor"},
      {44, 5, 0b00000011, 0b01010010, 0b00000000, 0b11000000, 44.05, 600, "Concave", "Down", 5, 30,
       "Beam", "SVSS Sensor", "Manual ES", "Manual ET", "Manual EH"},
      {51, 40, 0b00000110, 0b11110011, 0b00001000, 0b10000000, 51.40, NAN, "Concave", "Down", 5,
       NAN, "Inst", "N/a", "Manual ES", "Manual ET", "Manual EH"},
  };
  for (const Case& c : cases) {
    test::FixedLeader fl;
    fl.firmware = c.fw, fl.revision = c.rev, fl.sys_cfg_low = c.low, fl.sys_cfg_high = c.high;
    fl.coord_byte = c.coord, fl.sensor_source = c.source;
    const Pd0TRDI pd0(test::ensemble({fl.block(), test::VariableLeader{}.block()}));
    ASSERT_TRUE(pd0.has_data());
    EXPECT_DOUBLE_EQ(pd0.Inst->firm_ver[0], c.firm_ver);
    EXPECT_TRUE(test::nan_equal(pd0.Inst->freq[0], c.freq));
    EXPECT_EQ(pd0.Inst->pat[0], c.pat);
    EXPECT_EQ(pd0.Sensor->orient[0], c.orient);
    EXPECT_EQ(pd0.Inst->beams[0], c.beams);
    EXPECT_TRUE(test::nan_equal(pd0.Inst->beam_ang[0], c.beam_ang));
    EXPECT_EQ(pd0.Cfg->coord_sys[0], c.coord_sys);
    EXPECT_EQ(pd0.Cfg->sos_src[0], c.sos);
    EXPECT_EQ(pd0.Cfg->sal_src[0], c.sal);
    EXPECT_EQ(pd0.Cfg->temp_src[0], c.temp);
    EXPECT_EQ(pd0.Cfg->head_src[0], c.head);
    auto binary = [](unsigned v, int width) {  // most significant bit first
      std::string s;
      for (int i = width - 1; i >= 0; --i) s += ((v >> i) & 1u) ? '1' : '0';
      return s;
    };
    EXPECT_EQ(pd0.Cfg->ex[0], binary(c.coord, 8));
    EXPECT_EQ(pd0.Cfg->ez[0], binary(c.source, 8));
  }
}

TEST(Pd0Decoder, CellCountsDifferBetweenEnsembles) {
  test::FixedLeader three;
  three.n_cells = 3;
  test::VariableLeader vl2;
  vl2.number = 2;
  const Pd0TRDI pd0(
      test::concat({test::simple_ensemble(1),
                    test::ensemble({three.block(), vl2.block(),
                                    test::profile(0x0100, std::vector<int>(12, 7), 2),
                                    test::profile(0x0200, std::vector<int>(12, 99), 1)})}));
  ASSERT_EQ(pd0.n_cells(), 3u);
  EXPECT_TRUE(std::isnan(pd0.Wt->vel_mps(0, 2, 0)));  // deeper cell of the smaller ensemble
  EXPECT_DOUBLE_EQ(pd0.Wt->vel_mps(0, 2, 1), 0.007);
  EXPECT_EQ(pd0.Wt->corr(3, 2, 1), 99.0);
  EXPECT_TRUE(std::isnan(pd0.Wt->corr(0, 0, 0)));  // no correlation block in ensemble 1
}

TEST(Pd0Decoder, EnsemblesOfNoCells) {
  // A leader that claims no cells, with empty profile blocks: decoded, with profiles of no cells.
  test::FixedLeader none;
  none.n_cells = 0;
  const Pd0TRDI pd0(test::ensemble({none.block(), test::VariableLeader{}.block(),
                                    test::profile(0x0100, {}, 2), test::profile(0x0200, {}, 1)}));
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.n_cells(), 0u);
  EXPECT_EQ(pd0.Wt->vel_mps.size(), 0u);
  EXPECT_EQ(pd0.Wt->corr.size(), 0u);
  EXPECT_EQ(pd0.Sensor->num[0], 1.0);
}

TEST(Pd0Decoder, UnstorableEnsemblesKeepWhatWasStored) {
  test::FixedLeader five;
  five.n_beams = 5;
  test::VariableLeader vl;
  Pd0Block surface(0x0010, 7);
  surface.u8(2, 6);  // more surface cells than the arrays hold
  test::VariableLeader vl2;
  vl2.number = 2;
  const Pd0TRDI pd0(
      test::concat({test::ensemble({five.block(), vl.block(),
                                    test::profile(0x0100, std::vector<int>(10, 1), 2)}),
                    test::ensemble({test::FixedLeader{}.block(), vl2.block(), surface})}));
  ASSERT_EQ(pd0.n_ensembles(), 2u);
  EXPECT_EQ(pd0.Cfg->n_beams[0], 5.0);  // leaders stored
  EXPECT_TRUE(isnan_all(pd0.Wt->vel_mps, 0));
  EXPECT_EQ(pd0.Sensor->num[1], 2.0);
  EXPECT_EQ(pd0.Surface->no_cells[1], 0.0);
}

TEST(Pd0Decoder, SurfaceCellsVerticalBeamUnknownBlocks) {
  Pd0Block leader(0x0010, 7);
  leader.u8(2, 2).u16(3, 10).u16(5, 35);
  Pd0Block vb(0x4100, 9);
  vb.u8(2, 40).u8(3, 90).u32(4, 2345).u8(8, 0b110);
  Pd0Block unknown(0x4400, 4);
  const Pd0TRDI pd0(
      test::ensemble({test::FixedLeader{}.block(), test::VariableLeader{}.block(), leader,
                      test::profile(0x0110, {10, 20, 30, 40, 50, 60, 70, -32768}, 2), vb, unknown,
                      Pd0Block(0x4401, 4)}));
  ASSERT_TRUE(pd0.has_data());
  EXPECT_EQ(pd0.Surface->no_cells[0], 2.0);
  EXPECT_EQ(pd0.Surface->cell_size_cm[0], 10.0);
  EXPECT_EQ(pd0.Surface->dist_bin1_cm[0], 35.0);
  EXPECT_DOUBLE_EQ(pd0.Surface->vel_mps(2, 1, 0), 0.07);
  EXPECT_TRUE(std::isnan(pd0.Surface->vel_mps(3, 1, 0)));
  EXPECT_DOUBLE_EQ(pd0.Sensor->vert_beam_range_m[0], 2.345);
  EXPECT_EQ(pd0.Sensor->vert_beam_status[0], 2.0);
  EXPECT_EQ(pd0.Sensor->vert_beam_gain[0], "H");
  EXPECT_EQ(pd0.Hdr->invalid[0], std::vector<int>{0x4400});
  EXPECT_EQ(pd0.AutoMode->present[0], 1.0);
}

TEST(Pd0Decoder, NoDataFromEmptyOrForeignFiles) {
  EXPECT_FALSE(Pd0TRDI(Bytes{}).has_data());
  EXPECT_FALSE(Pd0TRDI(Bytes(5000, 0)).has_data());
  EXPECT_FALSE(Pd0TRDI(Bytes(5000, 0x7F)).has_data());
  // Only a fixed leader: not an ensemble.
  EXPECT_FALSE(Pd0TRDI(test::ensemble({test::FixedLeader{}.block()})).has_data());
  // Random bytes and random mutations of a valid file never crash.
  std::mt19937 rng(7);
  const Bytes good =
      test::concat({test::simple_ensemble(1), test::simple_ensemble(2), test::simple_ensemble(3)});
  for (int trial = 0; trial < 300; ++trial) {
    Bytes b = good;
    const int flips = 1 + trial % 8;
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    b.resize(b.size() - rng() % 40);
    const Pd0TRDI pd0(b);
    if (pd0.has_data()) {
      EXPECT_LE(pd0.n_ensembles(), 2 * 3 + 1000u);
    }
  }
}

// --- Navigation --------------------------------------------------------------------------------

// Every decoded array as text (its shape, the bits of each number, every text), by
// "Component.field", so two decodes can be compared array by array.
template <typename T>
void describe(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int>) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out += v + '\0';
  } else if constexpr (std::is_same_v<T, ShortText>) {
    out += v.str() + '\0';
  } else if constexpr (requires { v.dense(); }) {
    describe(out, v.dense());
  } else if constexpr (requires { v.to_double(); }) {
    describe(out, v.to_double());
  } else if constexpr (requires { v.shape(); }) {
    for (std::size_t d : v.shape()) out += std::to_string(d) + 'x';
    for (std::size_t i = 0; i < v.size(); ++i) describe(out, v.data()[i]);
  } else {
    out += std::to_string(v.size()) + '[';
    for (const auto& x : v) describe(out, x);
  }
}

std::map<std::string, std::string> decoded(const Pd0TRDI& pd0) {
  std::map<std::string, std::string> out;
  auto fields = [&](const char* component, const auto& c) {
    std::decay_t<decltype(c)>::visit(c, [&](const char* name, const auto& v) {
      describe(out[std::string(component) + "." + name], v);
    });
  };
  pd0.for_each_component(fields);
  return out;
}

// A file is read through a window much smaller than itself: ensembles straddle the window's
// edges, damaged stretches and stray 0x7F 0x7F pairs make the scan search across them, and the
// decode must equal that of the same bytes held whole.
TEST(Pd0Decoder, FileReadThroughAWindowDecodesAsWhole) {
  std::mt19937 rng(7);
  Bytes file;
  unsigned number = 1;
  std::size_t three_beam_ens = 0, three_beam_cells = 0;
  std::size_t valid = 0, skipped = 0;  // as built: ensembles to decode, bytes to skip
  for (int i = 0; i < 3000; ++i) {
    test::FixedLeader fl;
    fl.n_cells = 1 + rng() % 40;
    fl.n_beams = i % 7 == 3 ? 3 : 4;
    test::VariableLeader vl;
    number += 1 + (i % 97 == 0 ? 3 : 0);  // a few missing ensembles
    vl.number = number;
    std::vector<int> vel(fl.n_cells * fl.n_beams), counts(fl.n_cells * fl.n_beams);
    for (std::size_t k = 0; k < vel.size(); ++k) {
      vel[k] = static_cast<int>(rng() % 4000) - 2000;
      counts[k] = static_cast<int>(rng() % 256);
    }
    // Every fifth ensemble's correlation holds fewer cells than its leader claims.
    std::vector<int> corr = counts;
    if (i % 5 == 0 && corr.size() > fl.n_beams) corr.resize(corr.size() - fl.n_beams);
    std::vector<test::Pd0Block> blocks{fl.block(),
                                       vl.block(),
                                       test::profile(0x0100, vel, 2),
                                       test::profile(0x0200, corr, 1),
                                       test::profile(0x0300, counts, 1),
                                       test::profile(0x0400, counts, 1)};
    for (unsigned g = 0; g < (i % 11 == 0 ? 3u : i % 2); ++g)
      blocks.push_back(test::sentence(
          204, 0.1 * g,
          "$GPGGA,222817.20,6433.654203,N,14904.007018,W,9,9,0.9,108.5,M,,,5.0,0135"));
    Bytes ens = test::ensemble(blocks);
    if (i % 50 == 25) {
      ens[ens.size() / 2] ^= 0x55;  // checksum fails: skipped
      skipped += ens.size();
    } else {
      ++valid;
    }
    if (fl.n_beams == 3 && i % 5 != 0 && i % 50 != 25) {
      three_beam_ens = number - 5;  // placed by number: the first, number 5, in column 0
      three_beam_cells = fl.n_cells;
    }
    file.insert(file.end(), ens.begin(), ens.end());
    if (i % 400 == 210)  // a long run of zeros after a mark: the scan searches it in stretches
      for (std::size_t k = 0; k < static_cast<std::size_t>(65534 + (i / 400) % 7 - 3 + 2);
           ++k, ++skipped)
        file.push_back(k < 2 ? 0x7F : 0);
    if (i % 40 == 0)  // stray bytes, some of them looking like the start of an ensemble
      for (int k = 0; k < 300; ++k, ++skipped)
        file.push_back(k % 37 == 0 ? 0x7F : static_cast<std::uint8_t>(rng()));
  }
  ASSERT_GT(file.size(), 8 * Pd0TRDI::kMinWindowBytes);
  test::TempDir dir;
  const auto path = dir.path() / "windowed.pd0";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  const Pd0TRDI whole(file);
  ASSERT_TRUE(whole.has_data());
  EXPECT_EQ(whole.skipped_bytes(), skipped);
  std::size_t decoded_ensembles = 0;
  whole.Hdr->n_bytes.for_each([&](double n) { decoded_ensembles += std::isnan(n) ? 0 : 1; });
  EXPECT_EQ(decoded_ensembles, valid);
  const auto expected = decoded(whole);
  for (const std::size_t window : {Pd0TRDI::kMinWindowBytes, Pd0TRDI::kWindowBytes}) {
    SCOPED_TRACE(window);
    const Pd0TRDI read(path, window);
    EXPECT_EQ(read.n_ensembles(), whole.n_ensembles());
    EXPECT_EQ(read.skipped_bytes(), whole.skipped_bytes());
    EXPECT_EQ(read.damaged_ensembles(), whole.damaged_ensembles());
    const auto found = decoded(read);
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, bits] : expected) EXPECT_TRUE(found.at(name) == bits) << name;
  }

  // Counts are held as bytes; what an ensemble did not record reads NaN: the fourth beam of a
  // three-beam instrument, cells beyond its own.
  const std::size_t e = three_beam_ens;
  ASSERT_GT(three_beam_cells, 0u);
  EXPECT_TRUE(std::isnan(whole.Wt->rssi(3, 0, e)));
  EXPECT_FALSE(std::isnan(whole.Wt->rssi(2, three_beam_cells - 1, e)));
  ASSERT_LT(three_beam_cells, whole.n_cells());
  EXPECT_TRUE(std::isnan(whole.Wt->rssi(0, three_beam_cells, e)));
  EXPECT_TRUE(std::isnan(whole.Wt->vel_mps(3, 0, e)));
}

TEST(Pd0Navigation, GgaSentenceFields) {
  Gps2::EnsembleRecords r;
  Pd0TRDI::decode_sentence(
      204, "$GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", 0.25, r);
  ASSERT_EQ(r.gga.size(), 1u);
  const Gps2::Gga& g = r.gga[0];
  EXPECT_EQ(g.header, "$GPGGA");
  EXPECT_DOUBLE_EQ(g.utc, 123519.0);
  EXPECT_NEAR(g.lat_deg, 48.1173, 1e-12);             // 48 + 7.038 / 60
  EXPECT_NEAR(g.lon_deg, 11.0 + 31.0 / 60.0, 1e-12);  // 11.516667
  EXPECT_EQ(g.lat_ref, "N");
  EXPECT_EQ(g.lon_ref, "E");
  EXPECT_EQ(g.corr_qual, 1.0);
  EXPECT_EQ(g.num_sats, 8.0);
  EXPECT_DOUBLE_EQ(g.hdop, 0.9);
  EXPECT_DOUBLE_EQ(g.alt, 545.4);
  EXPECT_DOUBLE_EQ(g.geoid, 46.9);
  EXPECT_TRUE(std::isnan(g.d_gps_age));  // empty field
  EXPECT_TRUE(std::isnan(g.ref_stat_id));
  EXPECT_DOUBLE_EQ(g.delta_time, 0.25);
}

TEST(Pd0Navigation, ShortAndMissingSentenceFields) {
  Gps2::EnsembleRecords r;
  Pd0TRDI::decode_sentence(204, "$GPGGA,999.9,4807.038", 0.5, r);  // stops after latitude
  Pd0TRDI::decode_sentence(204, "$GPGGA,1,4807.038,N,01131.000,E,1,8,999.9,5,M,x,M,3,7*11", 0.5, r);
  Pd0TRDI::decode_sentence(205, "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", 0.75,
                           r);  // no mode field
  Pd0TRDI::decode_sentence(206, "$SDDBT,7.8,f,2.4,M,1.3", 0.1, r);
  Pd0TRDI::decode_sentence(207, "$HEHDT,274.07,T*03", 0.2, r);
  EXPECT_TRUE(std::isnan(r.gga[0].utc));  // "999.9" is no value
  EXPECT_NEAR(r.gga[0].lat_deg, 48.1173, 1e-12);
  EXPECT_TRUE(std::isnan(r.gga[0].lon_deg));
  EXPECT_DOUBLE_EQ(r.gga[0].delta_time, 0.5);
  EXPECT_TRUE(std::isnan(r.gga[1].hdop));
  EXPECT_TRUE(std::isnan(r.gga[1].geoid));  // not a number: the rest of the record is dropped
  EXPECT_EQ(r.gga[1].geoid_unit, "");
  EXPECT_TRUE(std::isnan(r.gga[1].d_gps_age));
  EXPECT_DOUBLE_EQ(r.vtg[0].speed_kph, 10.2);
  EXPECT_EQ(r.vtg[0].mode_indicator, "");
  EXPECT_DOUBLE_EQ(r.vtg[0].delta_time, 0.75);  // kept without the optional last field
  EXPECT_DOUBLE_EQ(r.dbt[0].depth_m, 2.4);
  EXPECT_DOUBLE_EQ(r.dbt[0].delta_time, 0.1);
  EXPECT_DOUBLE_EQ(r.hdt[0].heading_deg, 274.07);
  EXPECT_EQ(r.hdt[0].h_true_indicator, "T");
}

TEST(Pd0Navigation, BinaryRecordsInEnsembles) {
  Pd0Block gga(0, 57);  // kind 104
  gga.text(0, "$GPGGA")
      .text(7, "123519.50")
      .f64(17, 48.1173)
      .text(25, "N")
      .f64(26, 11.5)
      .text(34, "W");
  gga.u8(35, 2).u8(36, 9).f32(37, 0.8f).f32(41, 100.5f).text(45, "M").f32(46, 10.f).text(50, "M");
  gga.f32(51, 1.5f).u16(55, 135);
  Pd0Block vtg(0, 28);  // kind 105
  vtg.text(0, "$GPVTG").f32(7, 90.f).text(11, "T").f32(17, 2.f).f32(22, 3.704f).text(27, "D");
  Pd0Block hdt_bad(0, 16), hdt_ok(0, 16);  // kind 107
  hdt_bad.text(0, "$HEHDT").f64(7, 361.0).text(15, "T");
  hdt_ok.text(0, "$HEHDT").f64(7, 359.5).text(15, "T");
  Pd0Block gga_old(0, 60);  // kind 100
  gga_old.text(0, "$GPGGA").text(10, "x12:34").f64(20, 45.0).f64(29, 60.0);

  std::vector<Pd0Block> blocks{
      test::FixedLeader{}.block(),         test::VariableLeader{}.block(),
      test::navigation(104, 0.3, gga),     test::navigation(105, -0.1, vtg),
      test::navigation(107, 0.2, hdt_bad), test::navigation(107, 0.4, hdt_ok),
      test::navigation(100, 0.6, gga_old), test::navigation(999, 0, gga)};
  Pd0Block nmea(0x2101, 4);
  nmea.text(4, "$GPGGA,1,2\r\n");
  blocks.push_back(nmea);
  const Pd0TRDI pd0(test::ensemble(blocks));
  ASSERT_TRUE(pd0.has_data());
  const Gps2& g = *pd0.Gps2;
  EXPECT_DOUBLE_EQ(g.gga_delta_time(0, 0), 0.3);
  EXPECT_EQ(g.gga_header(0, 0), "$GPGGA");
  EXPECT_DOUBLE_EQ(g.utc(0, 0), 123519.5);
  EXPECT_DOUBLE_EQ(g.lat_deg(0, 0), 48.1173);
  EXPECT_EQ(g.lon_ref(0, 0), "W");
  EXPECT_EQ(g.corr_qual(0, 0), 2.0);
  EXPECT_FLOAT_EQ(static_cast<float>(g.hdop(0, 0)), 0.8f);
  EXPECT_EQ(g.ref_stat_id(0, 0), 135.0);
  EXPECT_DOUBLE_EQ(g.utc(0, 1), 12.0);  // first run of digits of "x12:34"
  EXPECT_DOUBLE_EQ(g.lon_deg(0, 1), 60.0);
  EXPECT_EQ(g.lat_deg(0, 2), 0.0);  // unused sample keeps its initial 0
  EXPECT_FLOAT_EQ(static_cast<float>(g.speed_kph(0, 0)), 3.704f);
  EXPECT_EQ(g.mode_indicator(0, 0), "D");
  EXPECT_TRUE(std::isnan(g.heading_deg(0, 0)));  // 361 degrees is no heading
  EXPECT_EQ(g.h_true_indicator(0, 0), "");
  EXPECT_DOUBLE_EQ(g.heading_deg(0, 1), 359.5);
  EXPECT_EQ(pd0.Nmea->gga[0], "$GPGGA,1,2\r\n");
}

TEST(Pd0Navigation, ManyRecordsWidenEveryEnsemble) {
  std::vector<Pd0Block> blocks{test::FixedLeader{}.block()};
  test::VariableLeader vl2;
  vl2.number = 2;
  blocks.push_back(vl2.block());
  for (int k = 0; k < 25; ++k)
    blocks.push_back(
        test::sentence(204, 0.01 * k, "$GPGGA,1,4807.038,N,01131.000,E,1,8,0.9,5,M,4,M,,*00"));
  const Pd0TRDI pd0(test::concat({test::simple_ensemble(1), test::ensemble(blocks)}));
  const Gps2& g = *pd0.Gps2;
  ASSERT_EQ(g.lat_deg.dim(1), 25u);
  ASSERT_EQ(g.gga_header.dim(1), 25u);
  EXPECT_EQ(g.lat_deg(0, 19), 0.0);           // initial column of the first ensemble
  EXPECT_TRUE(std::isnan(g.lat_deg(0, 20)));  // widened column
  EXPECT_EQ(g.gga_header(0, 19), "      ");
  EXPECT_EQ(g.gga_header(0, 24), "");
  EXPECT_DOUBLE_EQ(g.gga_delta_time(1, 24), 0.24);
  EXPECT_EQ(g.vtg_delta_time.dim(1), 0u);  // the file holds no VTG: no padding allocated
}

// --- Real files ---------------------------------------------------------------------------------

TEST(Pd0RealFiles, EnsembleCountsMatchTheDataReadme) {
  VADORA_REQUIRE_SHARED_DATA(data);
  struct Case {
    const char* file;
    std::size_t n;
  };
  const Case cases[] = {
      {"trdi/st-joseph-riverray/04180500_235_000_20180227110123_654689_0.000000N_0.000000W.PD0",
       220},
      {"trdi/st-joseph-riverray/04180500_235_001_20180227110447_654689_0.000000N_0.000000W.PD0",
       246},
      {"trdi/st-joseph-riverray/04180500_235_002_20180227110834_654689_0.000000N_0.000000W.PD0",
       222},
      {"trdi/st-joseph-riverray/04180500_235_003_20180227111202_654689_0.000000N_0.000000W.PD0",
       248},
      {"trdi/st-joseph-riverray/04180500_235_000_20180227103623_654689_0.000000N_0.000000W_SBT.PD0",
       328},
      {"trdi/sauer-2019-05-13-morning/Station_0_000.PD0", 254},
      {"trdi/sauer-2019-05-13-morning/Station_0_001.PD0", 157},
      {"trdi/sauer-2019-05-13-morning/Station_0_002.PD0", 159},
      {"trdi/sauer-2019-05-13-morning/Station_0_003.PD0", 145},
      {"trdi/sauer-2019-05-14-morning/Station_0_000.PD0", 13},
      {"trdi/sauer-2019-05-14-morning/Station_0_001.PD0", 121},
      {"trdi/sauer-2019-05-14-morning/Station_0_002.PD0", 108},
      {"trdi/sauer-2019-05-15-morning/Group 8_0_000_19-05-15_104924.PD0", 241},
      {"pd0/dolfyn/winriver01.PD0", 262},
      {"pd0/dolfyn/winriver02.PD0", 75},
      {"pd0/dolfyn/winriver02_transect.PD0", 831},
      {"pd0/dolfyn/RiverPro_test01.PD0", 273},
      {"pd0/dolfyn/RDI_withBT.000", 1721},
      {"pd0/dolfyn/RDI_test01.000", 22},
      {"pd0/dolfyn/sentinelv_b5.pd0", 50},
      {"pd0/dolfyn/vmdas02_os.ENR", 690},
      {"pd0/edge-cases/explorer-dvl.pd0", 175},
      // Cut files: 654-byte ensembles; 102400 bytes hold 156 whole ones, 204800 bytes 313.
      {"pd0/edge-cases/adp_2.000", 156},
      {"pd0/edge-cases/adp_12.000", 313},
  };
  for (const Case& c : cases) {
    const Pd0TRDI pd0(data / c.file);
    ASSERT_TRUE(pd0.has_data()) << c.file;
    EXPECT_EQ(pd0.n_ensembles(), c.n) << c.file;
  }
  // Every PD0 file of the folder decodes.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".PD0" || ext == ".pd0" || ext == ".000" || ext == ".ENX" || ext == ".ENR") {
      EXPECT_TRUE(Pd0TRDI(entry.path()).has_data()) << entry.path();
    }
  }
}

TEST(Pd0RealFiles, FirstRiverRayEnsembleReadByHand) {
  VADORA_REQUIRE_SHARED_DATA(data);
  // Values read off the first ensemble's bytes (fixed leader at byte 24, variable leader at 83,
  // bottom track at 0x0600) with the offsets of the format documentation.
  const Pd0TRDI pd0(
      data /
      "trdi/st-joseph-riverray/04180500_235_000_20180227110123_654689_0.000000N_0.000000W.PD0");
  ASSERT_TRUE(pd0.has_data());
  EXPECT_DOUBLE_EQ(pd0.Inst->firm_ver[0], 44.19);
  EXPECT_EQ(pd0.Inst->freq[0], 600.0);
  EXPECT_EQ(pd0.Inst->beam_ang[0], 30.0);
  EXPECT_EQ(pd0.Inst->serial_number, 654689.0);
  EXPECT_EQ(pd0.Cfg->n_beams[0], 4.0);
  EXPECT_EQ(pd0.Cfg->coord_sys[0], "Beam");
  EXPECT_EQ(pd0.Cfg->ws_cm[0], 10.0);
  EXPECT_EQ(pd0.Cfg->wf_cm[0], 16.0);
  EXPECT_EQ(pd0.Cfg->dist_bin1_cm[0], 25.0);
  EXPECT_EQ(pd0.Cfg->wn[0], 18.0);
  EXPECT_EQ(pd0.Sensor->num[0], 835.0);
  EXPECT_DOUBLE_EQ(pd0.Sensor->heading_deg[0], 114.36);
  EXPECT_DOUBLE_EQ(pd0.Sensor->roll_deg[0], -1.48);
  EXPECT_EQ(pd0.Sensor->sos_mps[0], 1424.0);
  EXPECT_EQ(pd0.Sensor->date(0, 0), 2018.0);
  const double bt_ranges[] = {1.81, 1.00, 0.99, 1.63};
  for (std::size_t b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(pd0.Bt->depth_m(b, 0), bt_ranges[b]);
  EXPECT_DOUBLE_EQ(pd0.Bt->vel_mps(1, 0), -0.010);
  EXPECT_DOUBLE_EQ(pd0.Wt->vel_mps(0, 0, 0), -0.126);
  EXPECT_TRUE(std::isnan(pd0.Wt->vel_mps(2, 0, 0)));
  EXPECT_EQ(pd0.Hdr->invalid[0], std::vector<int>{0x4400});
  EXPECT_EQ(pd0.Surface->no_cells[0], 0.0);  // no surface-cell blocks in this ensemble
  EXPECT_FALSE(std::isnan(pd0.Sensor->vert_beam_range_m[0]));  // vertical beam 0x4100
  double surface_ensembles = 0;
  pd0.Surface->no_cells.for_each([&](double cells) { surface_ensembles += cells > 0; });
  EXPECT_EQ(surface_ensembles, 174.0);  // the ensembles that carry a surface-cell leader
}

TEST(Pd0RealFiles, NavigationRecords) {
  VADORA_REQUIRE_SHARED_DATA(data);
  // Tanana River, Alaska (about 64.56 N, 149.07 W), and the same river for the WinRiver files.
  struct Case {
    const char* file;
    double lat, lon;
  };
  const Case cases[] = {
      {"pd0/tanana-river-gps/tanana_transects_08_10_10_0_002_10-08-10_142214.PD0", 64.56, 149.07},
      {"pd0/dolfyn/winriver02_transect.PD0", 64.56, 149.06},
      {"pd0/dolfyn/RiverPro_test01.PD0", 64.56, 149.07},
  };
  for (const Case& c : cases) {
    const Pd0TRDI pd0(data / c.file);
    ASSERT_TRUE(pd0.has_data());
    const Gps2& g = *pd0.Gps2;
    std::size_t positions = 0, velocities = 0;
    for (std::size_t e = 0; e < pd0.n_ensembles(); ++e) {
      for (std::size_t k = 0; k < g.lat_deg.dim(1); ++k) {
        if (std::isnan(g.gga_delta_time(e, k))) continue;
        ++positions;
        EXPECT_NEAR(g.lat_deg(e, k), c.lat, 0.02) << c.file;
        EXPECT_NEAR(g.lon_deg(e, k), c.lon, 0.02) << c.file;
        EXPECT_EQ(g.lon_ref(e, k), "W");
        EXPECT_LT(std::abs(g.gga_delta_time(e, k)), 5.0);  // arrival within seconds of the ping
      }
      for (std::size_t k = 0; k < g.speed_kph.dim(1); ++k)
        if (!std::isnan(g.vtg_delta_time(e, k))) {
          ++velocities;
          EXPECT_LT(g.speed_kph(e, k), 30.0);  // a survey boat, km/h
        }
    }
    EXPECT_GT(positions, pd0.n_ensembles()) << c.file;  // several fixes per ensemble
    EXPECT_GT(velocities, pd0.n_ensembles() / 2) << c.file;
  }
  // The two WinRiver files near 44.92 N, 66.99 W: GGA every few ensembles. The second file's
  // later ensembles carry navigation blocks filled with leftover memory (as the bytes show); those
  // decode as they are and are rejected later as positions off the globe.
  for (const char* f : {"pd0/dolfyn/winriver01.PD0", "pd0/dolfyn/winriver02.PD0"}) {
    const Pd0TRDI w(data / f);
    std::size_t fixes = 0;
    for (std::size_t i = 0; i < w.Gps2->lat_deg.size(); ++i)
      if (std::abs(w.Gps2->lat_deg[i] - 44.92) < 0.01 &&
          std::abs(w.Gps2->lon_deg[i] - 66.99) < 0.01)
        ++fixes;
    EXPECT_GT(fixes, 20u) << f;
  }
}

}  // namespace
}  // namespace vadora
