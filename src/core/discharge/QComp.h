#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/Array.h"
#include "transect/TransectData.h"

namespace vadora {

class MovingBedTests;

// The extrapolation a vector-profile edge velocity uses for its unmeasured top and bottom.
struct EdgeExtrapolation {
  std::string top_method = "Power", bot_method = "Power";
  double exponent = 1.0 / 6.0;
};

// Discharge of one transect (m^3/s, positive downstream): the measured middle (every valid cell),
// the extrapolated top and bottom, the two edges, the part that lies in interpolated cells and
// ensembles, and the total with and without moving-bed correction.
class QComp {
 public:
  double top = 0.0, middle = 0.0, bottom = 0.0;
  ArrayD top_ens, middle_cells, middle_ens, bottom_ens;  // in-transect ensembles
  double left = 0.0, right = 0.0;
  std::vector<std::size_t> left_idx, right_idx;
  double total_uncorrected = 0.0, total = 0.0;
  double correction_factor = 1.0;
  double int_cells = 0.0, int_ens = 0.0;

  // What the discharge of a transect shares whatever the extrapolation: the cross product, the
  // ensemble durations and the measured cells.
  struct Prepared {
    ArrayD xprod;            // cells x all ensembles
    std::vector<double> dt;  // in-transect ensembles, s
    bool expanded = false;   // durations of invalid ensembles carried by the next valid one
    ArrayD middle_cells;     // cells x in-transect ensembles
    ArrayD middle_ens;       // in-transect ensembles, before ensembles without cells are filled
    TransectData::RawValid raw;
  };
  static Prepared prepare(const TransectData& transect);

  // Fills every field. Empty methods or an absent exponent take the transect's extrapolation
  // settings (the transect is not changed). With moving-bed tests, bottom-track-referenced
  // discharge is corrected by the tests chosen for correction.
  void populate_data(const TransectData& transect,
                     const std::vector<MovingBedTests>* mb_tests = nullptr,
                     const std::string& top_method = "", const std::string& bot_method = "",
                     std::optional<double> exponent = std::nullopt);
  void populate_data(const TransectData& transect, const Prepared& prepared,
                     const std::vector<MovingBedTests>* mb_tests,
                     const std::string& top_method = "", const std::string& bot_method = "",
                     std::optional<double> exponent = std::nullopt);

  // Cross product water x * boat y - water y * boat x (cells x ensembles) below the side-lobe
  // cutoff NaN; positive for flow downstream with the sign of the start edge.
  static ArrayD cross_product(const TransectData& transect);
  static ArrayD cross_product(const ArrayD& w_x, const ArrayD& w_y, const ArrayD& b_x,
                              const ArrayD& b_y, const std::string& start_edge);
  // Ensemble durations of the in-transect ensembles for a cross product (see Prepared::expanded).
  static std::vector<double> durations(const ArrayD& xprod, const TransectData& transect,
                                       bool expanded);
  // Cell discharges of the in-transect ensembles: cross product x cell size x duration.
  static ArrayD discharge_middle_cells(const ArrayD& xprod, const TransectData& transect,
                                       const std::vector<double>& dt);
  // The power-law coefficient of one profile as the top extrapolation found it, for the bottom
  // to take when it fits the same cells with the same exponent (no cell lies below the bed).
  struct SharedCoefficient {
    bool usable = false;
    double value = 0.0;
  };
  // Top and bottom discharge of each in-transect ensemble by the given method and exponent. With
  // `shared`, a power-law top leaves each ensemble's coefficient there and a power-law bottom of
  // the same exponent reads it instead of fitting the same cells again.
  static ArrayD extrapolate_top(const ArrayD& xprod, const TransectData& transect,
                                const std::vector<double>& dt, const std::string& method,
                                double exponent, std::vector<SharedCoefficient>* shared = nullptr);
  static ArrayD extrapolate_bot(const ArrayD& xprod, const TransectData& transect,
                                const std::vector<double>& dt, const std::string& method,
                                double exponent,
                                const std::vector<SharedCoefficient>* shared = nullptr);

  // One velocity profile: per cell a value (cross product or velocity; NaN where not valid),
  // the cell's depth below the surface and its size, and the depth of the ensemble.
  struct Profile {
    std::vector<double> x, cell_depth, cell_size;
    double depth = kNaN;
  };
  // Integral of the profile over the unmeasured top (from the surface to the first valid cell)
  // and bottom (from the last valid cell to the bed) by the given method and exponent.
  static double profile_top(const Profile& profile, const std::string& method, double exponent,
                            SharedCoefficient* shared = nullptr);
  static double profile_bot(const Profile& profile, const std::string& method, double exponent,
                            const SharedCoefficient* shared = nullptr);

  // Power-law coefficient whose integral over each cell matches the measured values in sum.
  static double power_coefficient(const std::vector<double>& x, const std::vector<double>& z,
                                  const std::vector<double>& size, double exponent);

  // Runs of two or more consecutive equal values, as index lists.
  static std::vector<std::vector<std::size_t>> group_consecutives(
      const std::vector<double>& values);
  // Lengths of the runs of false values and of true values, in order of position.
  static std::pair<std::vector<std::size_t>, std::vector<std::size_t>> compute_run_length(
      const std::vector<bool>& v);

  using EdgeExtrap = EdgeExtrapolation;
  // Edge discharge (m^3/s) and the ensembles used. The ensembles are positions
  // among the in-transect ensembles for TRDI instruments and ensemble indices for the others
  // (whose edge ensembles are recorded before and after the transect); `edge_ensemble` turns
  // one into an ensemble index.
  static std::pair<double, std::vector<std::size_t>> discharge_edge(Bank edge,
                                                                    const TransectData& transect,
                                                                    const EdgeExtrap& extrap = {});
  static std::vector<std::size_t> edge_ensembles(Bank edge, const TransectData& transect);
  static std::size_t edge_ensemble(std::size_t position, const TransectData& transect);
  static std::vector<bool> valid_edge_ens(const TransectData& transect);
  // Sign (+1, 0, -1) and magnitude (m/s) of the edge velocity by the transect's edge velocity
  // method: "MeasMag" (the magnitude of the mean measured velocity, signed by the flow's side
  // of the course made good), "VectorProf" (the component of the edge ensembles' mean
  // depth-averaged velocity normal to the course made good) or "Profile" (the mean of each
  // ensemble's depth-averaged velocity from a 1/6 power law along its mean direction, signed as
  // "MeasMag"); any other method gives +1 and 0.
  static std::pair<double, double> edge_velocity(const std::vector<std::size_t>& idx,
                                                 const TransectData& transect,
                                                 const EdgeExtrap& extrap = {});
  static double edge_coef(Bank edge, const TransectData& transect);

  // Near-bed water velocity of each ensemble: the mean of its two lowest cells with a velocity,
  // carried down to 10 % of the depth above the bed by the 1/6 power law, and its unit vector.
  // u, v, cell_depth: cells x ensembles; depth: per ensemble (m). NaN without a cell.
  struct NearBed {
    std::vector<double> u_mps, v_mps, unit_u, unit_v;
  };
  static NearBed near_bed_velocity(const ArrayD& u, const ArrayD& v, const ArrayD& depth,
                                   const ArrayD& cell_depth);
  // Correction of the measured (top + middle + bottom) discharge for a moving bed: the ratio of
  // that discharge recomputed with the moving-bed velocity added to water and bottom track, to the
  // discharge as measured. The loop's moving-bed speed is spread over the ensembles in proportion
  // to their near-bed speed; stationary tests give a moving-bed velocity proportional to the
  // near-bed velocity (least-squares slope through the origin of the tests' pairs).
  static double loop_correction_factor(double top, double middle, double bottom,
                                       const TransectData& transect, const MovingBedTests& test,
                                       const std::vector<double>& dt);
  // Absent when no stationary test is used for correction.
  static std::optional<double> stationary_correction_factor(
      double top, double middle, double bottom, const TransectData& transect,
      const std::vector<MovingBedTests>& tests, const std::vector<double>& dt);

 private:
  void interpolate_no_cells(const TransectData& t);
  void discharge_interpolated(const TransectData& t, const Prepared& p);
  void correct_moving_bed(const TransectData& t, const std::vector<MovingBedTests>& tests,
                          const std::vector<double>& dt);
};

}  // namespace vadora
