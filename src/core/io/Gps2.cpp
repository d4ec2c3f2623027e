/*
 * Turns the navigation records of each ensemble into one ensemble-by-sample array per field. Four
 * tables pair each record field with the array it fills, and three templates walk them: the
 * constructor gives a group either starting arrays or arrays without samples, and populate_data
 * passes its records to store, which appends them and widens the arrays when needed. Each group
 * has its own sample count, held in Gps2 and changed here through a reference; a count of 0 means
 * the group has no arrays with samples yet.
 */
#include "io/Gps2.h"

#include <algorithm>

namespace vadora {

namespace {

// Headers start as six blanks; every other text starts empty.
const ShortText kBlankHeader("      ");
// Also the mark by which allocate tells a header from other texts: a column of this width starts
// as six blanks.
constexpr std::size_t kHeaderWidth = 6;

// Where each field of a sentence's record is kept: a number column with the value it starts
// with, a text column with the characters it keeps.
template <class R>
struct NumberColumn {
  // Both ends are pointers to members, so one loop can serve every field of every record type.
  double R::*from;
  SampleArray<double> Gps2::*to;
  // Applies only to the samples made by allocate; store widens with NaN whatever is set here.
  double initial = kNaN;
};
template <class R>
struct TextColumn {
  std::string R::*from;
  SampleArray<ShortText> Gps2::*to;
  // Longest text kept, handed to ShortText when a record is stored; columns that give no width
  // keep one character.
  std::size_t width = 1;
};
template <class R>
struct Columns {
  std::vector<NumberColumn<R>> numbers;
  std::vector<TextColumn<R>> texts;
};

using Gga = Gps2::Gga;
using Vtg = Gps2::Vtg;
using Dbt = Gps2::Dbt;
using Hdt = Gps2::Hdt;

// A record field that is not listed here is never stored, and its array is never sized. Each entry
// names both its ends, so the order within a list does not matter.
const Columns<Gga> kGgaColumns{{{&Gga::delta_time, &Gps2::gga_delta_time},
                                {&Gga::utc, &Gps2::utc},
                                {&Gga::lat_deg, &Gps2::lat_deg, 0.0},
                                {&Gga::lon_deg, &Gps2::lon_deg, 0.0},
                                {&Gga::corr_qual, &Gps2::corr_qual},
                                {&Gga::num_sats, &Gps2::num_sats},
                                {&Gga::hdop, &Gps2::hdop},
                                {&Gga::alt, &Gps2::alt},
                                {&Gga::geoid, &Gps2::geoid},
                                {&Gga::d_gps_age, &Gps2::d_gps_age},
                                {&Gga::ref_stat_id, &Gps2::ref_stat_id}},
                               {{&Gga::header, &Gps2::gga_header, kHeaderWidth},
                                {&Gga::lat_ref, &Gps2::lat_ref},
                                {&Gga::lon_ref, &Gps2::lon_ref},
                                {&Gga::alt_unit, &Gps2::alt_unit},
                                {&Gga::geoid_unit, &Gps2::geoid_unit}}};

const Columns<Vtg> kVtgColumns{{{&Vtg::delta_time, &Gps2::vtg_delta_time},
                                {&Vtg::course_true, &Gps2::course_true},
                                {&Vtg::course_mag, &Gps2::course_mag},
                                {&Vtg::speed_knots, &Gps2::speed_knots},
                                {&Vtg::speed_kph, &Gps2::speed_kph, 0.0}},
                               {{&Vtg::header, &Gps2::vtg_header, kHeaderWidth},
                                {&Vtg::true_indicator, &Gps2::true_indicator},
                                {&Vtg::mag_indicator, &Gps2::mag_indicator},
                                {&Vtg::knots_indicator, &Gps2::knots_indicator},
                                {&Vtg::kph_indicator, &Gps2::kph_indicator},
                                {&Vtg::mode_indicator, &Gps2::mode_indicator}}};

const Columns<Dbt> kDbtColumns{{{&Dbt::delta_time, &Gps2::dbt_delta_time},
                                {&Dbt::depth_ft, &Gps2::depth_ft},
                                {&Dbt::depth_m, &Gps2::depth_m, 0.0},
                                {&Dbt::depth_fath, &Gps2::depth_fath}},
                               {{&Dbt::header, &Gps2::dbt_header, kHeaderWidth},
                                {&Dbt::ft_indicator, &Gps2::ft_indicator},
                                {&Dbt::m_indicator, &Gps2::m_indicator},
                                {&Dbt::fath_indicator, &Gps2::fath_indicator}}};

const Columns<Hdt> kHdtColumns{
    {{&Hdt::delta_time, &Gps2::hdt_delta_time}, {&Hdt::heading_deg, &Gps2::heading_deg}},
    {{&Hdt::header, &Gps2::hdt_header, kHeaderWidth},
     {&Hdt::h_true_indicator, &Gps2::h_true_indicator}}};

// A group the file does not hold: no samples.
template <class R>
void no_samples(Gps2& g, const Columns<R>& c, std::size_t n) {
  // The group's count is not passed in and stays 0, which lets store recognise the group later.
  for (const auto& col : c.numbers) g.*col.to = SampleArray<double>(n, 0, kNaN);
  for (const auto& col : c.texts) g.*col.to = SampleArray<ShortText>(n, 0, ShortText{});
}

// A group's arrays with the initial number of samples and their initial values.
template <class R>
void allocate(Gps2& g, const Columns<R>& c, std::size_t n, std::size_t& m) {
  // Set first, as the arrays below are sized with it and later calls of store compare against it.
  m = Gps2::kInitialSamples;
  for (const auto& col : c.numbers) g.*col.to = SampleArray<double>(n, m, col.initial);
  for (const auto& col : c.texts)
    g.*col.to =
        SampleArray<ShortText>(n, m, col.width == kHeaderWidth ? kBlankHeader : ShortText{});
}

// Stores the records of ensemble `e`, widening the group's arrays (NaN, empty) when it has more
// samples than any ensemble before.
template <class R>
void store(Gps2& g, const Columns<R>& c, std::size_t e, const std::vector<R>& records,
           std::size_t max_samples, std::size_t& m) {
  // Leaving before the allocation keeps a group that never gets a record at n x 0.
  if (records.empty()) return;
  // Records may come for a group that was declared as not held; the first ones give it full arrays
  // for all ensembles instead of being lost.
  if (m == 0) allocate(g, c, g.n_ensembles(), m);
  // The earliest records are kept: with a limit of 255, an ensemble of 300 loses its last 45.
  const std::size_t k_n = std::min(records.size(), max_samples);
  // All columns of a group widen together and never shrink. With m at 20, an ensemble of 23
  // records makes it 23, and a following one of 5 leaves it there.
  if (k_n > m) {
    m = k_n;
    for (const auto& col : c.numbers) (g.*col.to).widen(k_n, kNaN);
    for (const auto& col : c.texts) (g.*col.to).widen(k_n, ShortText{});
  }
  for (const auto& col : c.numbers)
    for (std::size_t k = 0; k < k_n; ++k) (g.*col.to).append(e, records[k].*col.from);
  for (const auto& col : c.texts)
    for (std::size_t k = 0; k < k_n; ++k)
      (g.*col.to).append(e, ShortText(records[k].*col.from, col.width));
}

}  // namespace

// The limit is raised to the initial 20 samples when less is asked for, so a max_samples of 5
// still keeps up to 20.
Gps2::Gps2(std::size_t n, std::size_t max_samples, Groups groups)
    : n_(n), max_samples_(std::max<std::size_t>(max_samples, kInitialSamples)) {
  // Generic in its table, because each of the four has a different record type.
  auto group = [&](bool held, const auto& columns, std::size_t& m) {
    if (held)
      allocate(*this, columns, n, m);
    else
      no_samples(*this, columns, n);
  };
  group(groups.gga, kGgaColumns, m_gga_);
  group(groups.vtg, kVtgColumns, m_vtg_);
  group(groups.dbt, kDbtColumns, m_dbt_);
  group(groups.hdt, kHdtColumns, m_hdt_);
}

// The groups widen independently: 30 GGA and 3 VTG records in one ensemble widen only the GGA
// arrays.
void Gps2::populate_data(std::size_t e, const EnsembleRecords& r) {
  store(*this, kGgaColumns, e, r.gga, max_samples_, m_gga_);
  store(*this, kVtgColumns, e, r.vtg, max_samples_, m_vtg_);
  store(*this, kDbtColumns, e, r.dbt, max_samples_, m_dbt_);
  store(*this, kHdtColumns, e, r.hdt, max_samples_, m_hdt_);
}

}  // namespace vadora
