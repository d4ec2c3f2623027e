#pragma once

#include <limits>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "numeric/SampleArray.h"
#include "numeric/ShortText.h"

namespace vadora {

// Navigation samples stored with the ensembles: GGA positions, VTG velocities, depth-sounder
// depths and external headings. Every array is ensemble x sample (n x m); samples are in arrival
// order within the ensemble, each with the time from the ping to its arrival (*_delta_time, s).
// Latitude, longitude, km/h speed and depth in metres start at 0 rather than NaN (a position of
// 0, 0 means none); columns added by widening are NaN and empty in every ensemble. Headers keep
// at most 6 characters, indicators and hemispheres one. Each array holds in memory only the
// columns written (a handful of samples per ensemble), the rest read as their initial value.
class Gps2 {
 public:
  static constexpr std::size_t kInitialSamples = 20;

  struct Gga {
    double delta_time = kNaN;
    std::string header;
    double utc = kNaN, lat_deg = kNaN;
    std::string lat_ref;
    double lon_deg = kNaN;
    std::string lon_ref;
    double corr_qual = kNaN, num_sats = kNaN, hdop = kNaN, alt = kNaN;
    std::string alt_unit;
    double geoid = kNaN;
    std::string geoid_unit;
    double d_gps_age = kNaN, ref_stat_id = kNaN;
  };
  struct Vtg {
    double delta_time = kNaN;
    std::string header;
    double course_true = kNaN;
    std::string true_indicator;
    double course_mag = kNaN;
    std::string mag_indicator;
    double speed_knots = kNaN;
    std::string knots_indicator;
    double speed_kph = kNaN;
    std::string kph_indicator, mode_indicator;
  };
  struct Dbt {
    double delta_time = kNaN;
    std::string header;
    double depth_ft = kNaN;
    std::string ft_indicator;
    double depth_m = kNaN;
    std::string m_indicator;
    double depth_fath = kNaN;
    std::string fath_indicator;
  };
  struct Hdt {
    double delta_time = kNaN;
    std::string header;
    double heading_deg = kNaN;
    std::string h_true_indicator;
  };
  // The records of one ensemble, by group, in block order.
  struct EnsembleRecords {
    std::vector<Gga> gga;
    std::vector<Vtg> vtg;
    std::vector<Dbt> dbt;
    std::vector<Hdt> hdt;
    bool empty() const { return gga.empty() && vtg.empty() && dbt.empty() && hdt.empty(); }
    void clear() {
      gga.clear();
      vtg.clear();
      dbt.clear();
      hdt.clear();
    }
  };

  // Which groups a file holds. A group the file does not hold gets arrays of no samples
  // (n x 0) rather than n x 20 of initial values: nothing reads them, and a long file without
  // depth sounder or external heading would otherwise carry hundreds of megabytes of padding.
  struct Groups {
    bool gga, vtg, dbt, hdt;
  };

  // Arrays for n ensembles with the initial number of samples. At most `max_samples` samples of a
  // group are kept per ensemble (bounds memory for damaged files; real files hold a handful).
  explicit Gps2(std::size_t n_ensembles, std::size_t max_samples = 255,
                Groups groups = Groups{true, true, true, true});

  // Stores the records of ensemble `ens`, widening a group's arrays when it has more samples.
  void populate_data(std::size_t ens, const EnsembleRecords& records);

  std::size_t n_ensembles() const { return n_; }

  SampleArray<double> gga_delta_time;
  SampleArray<ShortText> gga_header;
  SampleArray<double> utc, lat_deg;
  SampleArray<ShortText> lat_ref;
  SampleArray<double> lon_deg;
  SampleArray<ShortText> lon_ref;
  SampleArray<double> corr_qual, num_sats, hdop, alt;
  SampleArray<ShortText> alt_unit;
  SampleArray<double> geoid;
  SampleArray<ShortText> geoid_unit;
  SampleArray<double> d_gps_age, ref_stat_id;

  SampleArray<double> vtg_delta_time;
  SampleArray<ShortText> vtg_header;
  SampleArray<double> course_true;
  SampleArray<ShortText> true_indicator;
  SampleArray<double> course_mag;
  SampleArray<ShortText> mag_indicator;
  SampleArray<double> speed_knots;
  SampleArray<ShortText> knots_indicator;
  SampleArray<double> speed_kph;
  SampleArray<ShortText> kph_indicator, mode_indicator;

  SampleArray<double> dbt_delta_time;
  SampleArray<ShortText> dbt_header;
  SampleArray<double> depth_ft;
  SampleArray<ShortText> ft_indicator;
  SampleArray<double> depth_m;
  SampleArray<ShortText> m_indicator;
  SampleArray<double> depth_fath;
  SampleArray<ShortText> fath_indicator;

  SampleArray<double> hdt_delta_time;
  SampleArray<ShortText> hdt_header;
  SampleArray<double> heading_deg;
  SampleArray<ShortText> h_true_indicator;

  template <class Self, class F>
  static void visit(Self& s, F&& f) {
    f("gga_delta_time", s.gga_delta_time);
    f("gga_header", s.gga_header);
    f("utc", s.utc);
    f("lat_deg", s.lat_deg);
    f("lat_ref", s.lat_ref);
    f("lon_deg", s.lon_deg);
    f("lon_ref", s.lon_ref);
    f("corr_qual", s.corr_qual);
    f("num_sats", s.num_sats);
    f("hdop", s.hdop);
    f("alt", s.alt);
    f("alt_unit", s.alt_unit);
    f("geoid", s.geoid);
    f("geoid_unit", s.geoid_unit);
    f("d_gps_age", s.d_gps_age);
    f("ref_stat_id", s.ref_stat_id);
    f("vtg_delta_time", s.vtg_delta_time);
    f("vtg_header", s.vtg_header);
    f("course_true", s.course_true);
    f("true_indicator", s.true_indicator);
    f("course_mag", s.course_mag);
    f("mag_indicator", s.mag_indicator);
    f("speed_knots", s.speed_knots);
    f("knots_indicator", s.knots_indicator);
    f("speed_kph", s.speed_kph);
    f("kph_indicator", s.kph_indicator);
    f("mode_indicator", s.mode_indicator);
    f("dbt_delta_time", s.dbt_delta_time);
    f("dbt_header", s.dbt_header);
    f("depth_ft", s.depth_ft);
    f("ft_indicator", s.ft_indicator);
    f("depth_m", s.depth_m);
    f("m_indicator", s.m_indicator);
    f("depth_fath", s.depth_fath);
    f("fath_indicator", s.fath_indicator);
    f("hdt_delta_time", s.hdt_delta_time);
    f("hdt_header", s.hdt_header);
    f("heading_deg", s.heading_deg);
    f("h_true_indicator", s.h_true_indicator);
  }

 private:
  std::size_t n_;
  std::size_t max_samples_;
  std::size_t m_gga_ = 0, m_vtg_ = 0, m_dbt_ = 0, m_hdt_ = 0;

  void allocate_gga();
  void allocate_vtg();
  void allocate_dbt();
  void allocate_hdt();
};

}  // namespace vadora
