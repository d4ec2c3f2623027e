#pragma once

#include <string>
#include <vector>

#include "numeric/Array.h"
#include "transect/TransectData.h"

namespace vadora {

// The average bathymetric cross-section of the checked transects: each track projected onto one
// straight line fitted through all tracks, stationed from the left bank, resampled at a common
// spacing and averaged. Rows of every array: UTM northing, UTM easting (NaN without GGA
// positions), projected x, projected y, station (m from the left bank), depth (m; NaN where
// missing).
class CrossSectionComp {
 public:
  static constexpr std::size_t kNorthing = 0, kEasting = 1, kX = 2, kY = 3, kStation = 4,
                               kDepth = 5, kColumns = 6;

  std::vector<ArrayD> cross_section;  // one per checked transect with a track, then the average
  std::vector<std::size_t> checked_idx;
  bool gps = false;           // positions were used (as left by the last transect)
  double rec_spacing = kNaN;  // m
  int zone_number = 0;        // UTM zone of the converted positions (0: none)
  char zone_letter = ' ';     // latitude band

  CrossSectionComp() = default;
  explicit CrossSectionComp(const std::vector<TransectData>& transects) {
    create_cross_sections(transects);
  }

  void create_cross_sections(const std::vector<TransectData>& transects);

  // Projects every point onto the least-squares line through all points (NaN dropped); the
  // line is y = slope x + intercept, fitted along the larger range.
  struct Projection {
    std::vector<std::vector<double>> x, y;
    double slope = kNaN, intercept = kNaN;
  };
  static Projection create_projected_cross_section(const std::vector<std::vector<double>>& x,
                                                   const std::vector<std::vector<double>>& y);
  // Shifts every projected track by its left-edge distance back along the line.
  static void adjust_xy_distances(Projection& p,
                                  const std::vector<std::pair<std::string, double>>& edges);
  // Positions at the given stations along a line from (start_x, start_y).
  static std::pair<std::vector<double>, std::vector<double>> create_gps_xs(
      const std::vector<double>& stations, double start_x, double start_y, double slope);
  // Median plus standard deviation (divisor n) of the steps between consecutive stations.
  void compute_auto_spacing(const std::vector<std::vector<double>>& stations);
  // The average of the transect arrays at `spacing` m (NaN: rec_spacing).
  ArrayD average_cross_section(const std::vector<ArrayD>& sections, double spacing = kNaN) const;

  // Latitude and longitude of a UTM position in the stored zone; NaN when it cannot be converted.
  std::pair<double, double> to_lat_lon(double northing, double easting) const;
};

}  // namespace vadora
