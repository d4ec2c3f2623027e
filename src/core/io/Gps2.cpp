#include "io/Gps2.h"

#include <algorithm>

namespace vadora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kBlankHeader(6, ' ');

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

std::string header6(const std::string& h) { return h.substr(0, 6); }

}  // namespace

Gps2::Gps2(std::size_t n, std::size_t max_samples)
    : n_(n), max_samples_(std::max<std::size_t>(max_samples, kInitialSamples)) {
  const std::size_t m = kInitialSamples;
  m_gga_ = m_vtg_ = m_dbt_ = m_hdt_ = m;
  auto num = [&](double fill) { return ArrayD({n, m}, fill); };
  auto txt = [&](const std::string& fill = {}) { return Array<std::string>({n, m}, fill); };
  gga_delta_time = num(kNaN); gga_header = txt(kBlankHeader); utc = num(kNaN); lat_deg = num(0);
  lat_ref = txt(); lon_deg = num(0); lon_ref = txt(); corr_qual = num(kNaN); num_sats = num(kNaN);
  hdop = num(kNaN); alt = num(kNaN); alt_unit = txt(); geoid = num(kNaN); geoid_unit = txt();
  d_gps_age = num(kNaN); ref_stat_id = num(kNaN);
  vtg_delta_time = num(kNaN); vtg_header = txt(kBlankHeader); course_true = num(kNaN);
  true_indicator = txt(); course_mag = num(kNaN); mag_indicator = txt(); speed_knots = num(kNaN);
  knots_indicator = txt(); speed_kph = num(0); kph_indicator = txt(); mode_indicator = txt();
  dbt_delta_time = num(kNaN); dbt_header = txt(kBlankHeader); depth_ft = num(kNaN);
  ft_indicator = txt(); depth_m = num(0); m_indicator = txt(); depth_fath = num(kNaN);
  fath_indicator = txt();
  hdt_delta_time = num(kNaN); hdt_header = txt(kBlankHeader); heading_deg = num(kNaN);
  h_true_indicator = txt();
}

void Gps2::populate_data(std::size_t e, const EnsembleRecords& r) {
  const std::string empty;
  if (!r.gga.empty()) {
    const std::size_t k_n = std::min(r.gga.size(), max_samples_);
    if (k_n > m_gga_) {
      m_gga_ = k_n;
      for (ArrayD* a : {&gga_delta_time, &utc, &lat_deg, &lon_deg, &corr_qual, &num_sats, &hdop, &alt,
                        &geoid, &d_gps_age, &ref_stat_id})
        widen(*a, k_n, kNaN);
      for (Array<std::string>* a : {&gga_header, &lat_ref, &lon_ref, &alt_unit, &geoid_unit}) widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Gga& g = r.gga[k];
      gga_delta_time(e, k) = g.delta_time; gga_header(e, k) = header6(g.header); utc(e, k) = g.utc;
      lat_deg(e, k) = g.lat_deg; lat_ref(e, k) = g.lat_ref; lon_deg(e, k) = g.lon_deg;
      lon_ref(e, k) = g.lon_ref; corr_qual(e, k) = g.corr_qual; num_sats(e, k) = g.num_sats;
      hdop(e, k) = g.hdop; alt(e, k) = g.alt; alt_unit(e, k) = g.alt_unit; geoid(e, k) = g.geoid;
      geoid_unit(e, k) = g.geoid_unit; d_gps_age(e, k) = g.d_gps_age; ref_stat_id(e, k) = g.ref_stat_id;
    }
  }
  if (!r.vtg.empty()) {
    const std::size_t k_n = std::min(r.vtg.size(), max_samples_);
    if (k_n > m_vtg_) {
      m_vtg_ = k_n;
      for (ArrayD* a : {&vtg_delta_time, &course_true, &course_mag, &speed_knots, &speed_kph})
        widen(*a, k_n, kNaN);
      for (Array<std::string>* a : {&vtg_header, &true_indicator, &mag_indicator, &knots_indicator,
                                    &kph_indicator, &mode_indicator})
        widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Vtg& v = r.vtg[k];
      vtg_delta_time(e, k) = v.delta_time; vtg_header(e, k) = header6(v.header);
      course_true(e, k) = v.course_true; true_indicator(e, k) = v.true_indicator;
      course_mag(e, k) = v.course_mag; mag_indicator(e, k) = v.mag_indicator;
      speed_knots(e, k) = v.speed_knots; knots_indicator(e, k) = v.knots_indicator;
      speed_kph(e, k) = v.speed_kph; kph_indicator(e, k) = v.kph_indicator;
      mode_indicator(e, k) = v.mode_indicator;
    }
  }
  if (!r.dbt.empty()) {
    const std::size_t k_n = std::min(r.dbt.size(), max_samples_);
    if (k_n > m_dbt_) {
      m_dbt_ = k_n;
      for (ArrayD* a : {&dbt_delta_time, &depth_ft, &depth_m, &depth_fath}) widen(*a, k_n, kNaN);
      for (Array<std::string>* a : {&dbt_header, &ft_indicator, &m_indicator, &fath_indicator})
        widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Dbt& d = r.dbt[k];
      dbt_delta_time(e, k) = d.delta_time; dbt_header(e, k) = header6(d.header);
      depth_ft(e, k) = d.depth_ft; ft_indicator(e, k) = d.ft_indicator; depth_m(e, k) = d.depth_m;
      m_indicator(e, k) = d.m_indicator; depth_fath(e, k) = d.depth_fath;
      fath_indicator(e, k) = d.fath_indicator;
    }
  }
  if (!r.hdt.empty()) {
    const std::size_t k_n = std::min(r.hdt.size(), max_samples_);
    if (k_n > m_hdt_) {
      m_hdt_ = k_n;
      for (ArrayD* a : {&hdt_delta_time, &heading_deg}) widen(*a, k_n, kNaN);
      for (Array<std::string>* a : {&hdt_header, &h_true_indicator}) widen(*a, k_n, empty);
    }
    for (std::size_t k = 0; k < k_n; ++k) {
      const Hdt& h = r.hdt[k];
      hdt_delta_time(e, k) = h.delta_time; hdt_header(e, k) = header6(h.header);
      heading_deg(e, k) = h.heading_deg; h_true_indicator(e, k) = h.h_true_indicator;
    }
  }
}

}  // namespace vadora
