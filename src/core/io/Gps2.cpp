#include "io/Gps2.h"

#include <algorithm>

namespace vadora {

namespace {

const ShortText kBlankHeader("      ");

// Widens an ensemble x sample array to `m` samples; with the first index fastest, the new samples
// are whole new columns appended at the end.
template <typename T>
void widen(Array<T>& a, std::size_t m, const T& fill) {
  const std::size_t n = a.dim(0), old_m = a.dim(1);
  if (m <= old_m) return;
  Array<T> wider({n, m}, fill);
  std::copy(a.begin(), a.end(), wider.begin());
  a = std::move(wider);
}

ShortText header6(const std::string& h) { return ShortText(h, 6); }
ShortText char1(const std::string& s) { return ShortText(s, 1); }

}  // namespace

Gps2::Gps2(std::size_t n, std::size_t max_samples, Groups groups)
    : n_(n), max_samples_(std::max<std::size_t>(max_samples, kInitialSamples)) {
  auto none = [&](auto&... arrays) { ((arrays = std::decay_t<decltype(arrays)>({n, 0})), ...); };
  if (groups.gga)
    allocate_gga();
  else
    none(gga_delta_time, gga_header, utc, lat_deg, lat_ref, lon_deg, lon_ref, corr_qual, num_sats,
         hdop, alt, alt_unit, geoid, geoid_unit, d_gps_age, ref_stat_id);
  if (groups.vtg)
    allocate_vtg();
  else
    none(vtg_delta_time, vtg_header, course_true, true_indicator, course_mag, mag_indicator,
         speed_knots, knots_indicator, speed_kph, kph_indicator, mode_indicator);
  if (groups.dbt)
    allocate_dbt();
  else
    none(dbt_delta_time, dbt_header, depth_ft, ft_indicator, depth_m, m_indicator, depth_fath,
         fath_indicator);
  if (groups.hdt)
    allocate_hdt();
  else
    none(hdt_delta_time, hdt_header, heading_deg, h_true_indicator);
}

namespace {
ArrayD numeric(std::size_t n, double fill) { return ArrayD({n, Gps2::kInitialSamples}, fill); }
Array<ShortText> texts(std::size_t n, const ShortText& fill = {}) {
  return Array<ShortText>({n, Gps2::kInitialSamples}, fill);
}
}  // namespace

void Gps2::allocate_gga() {
  m_gga_ = kInitialSamples;
  gga_delta_time = numeric(n_, kNaN);
  gga_header = texts(n_, kBlankHeader);
  utc = numeric(n_, kNaN);
  lat_deg = numeric(n_, 0);
  lat_ref = texts(n_);
  lon_deg = numeric(n_, 0);
  lon_ref = texts(n_);
  corr_qual = numeric(n_, kNaN);
  num_sats = numeric(n_, kNaN);
  hdop = numeric(n_, kNaN);
  alt = numeric(n_, kNaN);
  alt_unit = texts(n_);
  geoid = numeric(n_, kNaN);
  geoid_unit = texts(n_);
  d_gps_age = numeric(n_, kNaN);
  ref_stat_id = numeric(n_, kNaN);
}

void Gps2::allocate_vtg() {
  m_vtg_ = kInitialSamples;
  vtg_delta_time = numeric(n_, kNaN);
  vtg_header = texts(n_, kBlankHeader);
  course_true = numeric(n_, kNaN);
  true_indicator = texts(n_);
  course_mag = numeric(n_, kNaN);
  mag_indicator = texts(n_);
  speed_knots = numeric(n_, kNaN);
  knots_indicator = texts(n_);
  speed_kph = numeric(n_, 0);
  kph_indicator = texts(n_);
  mode_indicator = texts(n_);
}

void Gps2::allocate_dbt() {
  m_dbt_ = kInitialSamples;
  dbt_delta_time = numeric(n_, kNaN);
  dbt_header = texts(n_, kBlankHeader);
  depth_ft = numeric(n_, kNaN);
  ft_indicator = texts(n_);
  depth_m = numeric(n_, 0);
  m_indicator = texts(n_);
  depth_fath = numeric(n_, kNaN);
  fath_indicator = texts(n_);
}

void Gps2::allocate_hdt() {
  m_hdt_ = kInitialSamples;
  hdt_delta_time = numeric(n_, kNaN);
  hdt_header = texts(n_, kBlankHeader);
  heading_deg = numeric(n_, kNaN);
  h_true_indicator = texts(n_);
}

void Gps2::populate_data(std::size_t e, const EnsembleRecords& r) {
  const ShortText empty;
  if (!r.gga.empty()) {
    if (m_gga_ == 0) allocate_gga();
    const std::size_t k_n = std::min(r.gga.size(), max_samples_);
    if (k_n > m_gga_) {
      m_gga_ = k_n;
      for (ArrayD* a : {&gga_delta_time, &utc, &lat_deg, &lon_deg, &corr_qual, &num_sats, &hdop,
                        &alt, &geoid, &d_gps_age, &ref_stat_id})
        widen(*a, k_n, kNaN);
      for (Array<ShortText>* a : {&gga_header, &lat_ref, &lon_ref, &alt_unit, &geoid_unit})
        widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Gga& g = r.gga[k];
      gga_delta_time(e, k) = g.delta_time;
      gga_header(e, k) = header6(g.header);
      utc(e, k) = g.utc;
      lat_deg(e, k) = g.lat_deg;
      lat_ref(e, k) = char1(g.lat_ref);
      lon_deg(e, k) = g.lon_deg;
      lon_ref(e, k) = char1(g.lon_ref);
      corr_qual(e, k) = g.corr_qual;
      num_sats(e, k) = g.num_sats;
      hdop(e, k) = g.hdop;
      alt(e, k) = g.alt;
      alt_unit(e, k) = char1(g.alt_unit);
      geoid(e, k) = g.geoid;
      geoid_unit(e, k) = char1(g.geoid_unit);
      d_gps_age(e, k) = g.d_gps_age;
      ref_stat_id(e, k) = g.ref_stat_id;
    }
  }
  if (!r.vtg.empty()) {
    if (m_vtg_ == 0) allocate_vtg();
    const std::size_t k_n = std::min(r.vtg.size(), max_samples_);
    if (k_n > m_vtg_) {
      m_vtg_ = k_n;
      for (ArrayD* a : {&vtg_delta_time, &course_true, &course_mag, &speed_knots, &speed_kph})
        widen(*a, k_n, kNaN);
      for (Array<ShortText>* a : {&vtg_header, &true_indicator, &mag_indicator, &knots_indicator,
                                  &kph_indicator, &mode_indicator})
        widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Vtg& v = r.vtg[k];
      vtg_delta_time(e, k) = v.delta_time;
      vtg_header(e, k) = header6(v.header);
      course_true(e, k) = v.course_true;
      true_indicator(e, k) = char1(v.true_indicator);
      course_mag(e, k) = v.course_mag;
      mag_indicator(e, k) = char1(v.mag_indicator);
      speed_knots(e, k) = v.speed_knots;
      knots_indicator(e, k) = char1(v.knots_indicator);
      speed_kph(e, k) = v.speed_kph;
      kph_indicator(e, k) = char1(v.kph_indicator);
      mode_indicator(e, k) = char1(v.mode_indicator);
    }
  }
  if (!r.dbt.empty()) {
    if (m_dbt_ == 0) allocate_dbt();
    const std::size_t k_n = std::min(r.dbt.size(), max_samples_);
    if (k_n > m_dbt_) {
      m_dbt_ = k_n;
      for (ArrayD* a : {&dbt_delta_time, &depth_ft, &depth_m, &depth_fath}) widen(*a, k_n, kNaN);
      for (Array<ShortText>* a : {&dbt_header, &ft_indicator, &m_indicator, &fath_indicator})
        widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Dbt& d = r.dbt[k];
      dbt_delta_time(e, k) = d.delta_time;
      dbt_header(e, k) = header6(d.header);
      depth_ft(e, k) = d.depth_ft;
      ft_indicator(e, k) = char1(d.ft_indicator);
      depth_m(e, k) = d.depth_m;
      m_indicator(e, k) = char1(d.m_indicator);
      depth_fath(e, k) = d.depth_fath;
      fath_indicator(e, k) = char1(d.fath_indicator);
    }
  }
  if (!r.hdt.empty()) {
    if (m_hdt_ == 0) allocate_hdt();
    const std::size_t k_n = std::min(r.hdt.size(), max_samples_);
    if (k_n > m_hdt_) {
      m_hdt_ = k_n;
      for (ArrayD* a : {&hdt_delta_time, &heading_deg}) widen(*a, k_n, kNaN);
      for (Array<ShortText>* a : {&hdt_header, &h_true_indicator}) widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Hdt& h = r.hdt[k];
      hdt_delta_time(e, k) = h.delta_time;
      hdt_header(e, k) = header6(h.header);
      heading_deg(e, k) = h.heading_deg;
      h_true_indicator(e, k) = char1(h.h_true_indicator);
    }
  }
}

}  // namespace vadora
