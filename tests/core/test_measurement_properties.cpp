// Width and area of each transect and their coefficients of variation over the checked ones, on
// crossings whose geometry is known: a flat bed 4 m deep, the boat straight east at speed v for
// sixty 1 s ensembles, a triangular left edge of 2 m and a rectangular right edge of 3 m.

#include <gtest/gtest.h>

#include <cmath>

#include "measurement/Measurement.h"
#include "synthetic_river.h"

namespace vadora {
namespace {

TEST(MeasurementProperties, WidthAreaAndTheirVariation) {
  const double speeds[] = {1.0, 1.1, 0.9, 1.2, 5.0};  // the last transect is not checked
  Measurement m;
  for (double v : speeds) {
    test::River r;
    r.boat = [v](std::size_t) { return std::pair<double, double>{v, 0.0}; };
    TransectData t = test::make_transect(r);
    t.edges.left.populate_data("Triangular", 2.0, 10, std::nullopt, std::nullopt);
    t.edges.right.populate_data("Rectangular", 3.0, 10, std::nullopt, std::nullopt);
    m.transects.push_back(std::move(t));
  }
  m.transects[4].checked = false;
  const auto p = Measurement::compute_measurement_properties(m);

  // By hand: track points at v, 2v, ..., 60v east, so 60v made good; the moving-boat area is
  // the trapezoid over the 59 steps between them, 59 v x 4 m; the edges add 0.5 x 4 x 2 = 4 m2
  // and 1.0 x 4 x 3 = 12 m2.
  std::vector<double> width, area;
  for (std::size_t i = 0; i < 5; ++i) {
    const double v = speeds[i];
    width.push_back(60 * v + 2 + 3);
    area.push_back(59 * v * 4 + 4 + 12);
    EXPECT_NEAR(p.at("width")[i], width[i], 1e-9) << i;
    EXPECT_NEAR(p.at("area")[i], area[i], 1e-9) << i;
    EXPECT_NEAR(p.at("avg_depth")[i], area[i] / width[i], 1e-12) << i;
    EXPECT_NEAR(p.at("avg_boat_speed")[i], v, 1e-12) << i;
    EXPECT_NEAR(p.at("avg_boat_course")[i], 90.0, 1e-9) << i;
  }
  // The measurement: the four checked transects only; sample standard deviation (n - 1).
  auto mean_cov = [](const std::vector<double>& x) {
    const double mean = (x[0] + x[1] + x[2] + x[3]) / 4;
    double ss = 0;
    for (int i = 0; i < 4; ++i) ss += (x[i] - mean) * (x[i] - mean);
    return std::pair{mean, std::sqrt(ss / 3) / mean * 100};
  };
  const auto [w_mean, w_cov] = mean_cov(width);  // 68 m, 7.746 m: 11.39 %
  const auto [a_mean, a_cov] = mean_cov(area);
  EXPECT_NEAR(w_mean, 68.0, 1e-12);
  EXPECT_NEAR(p.at("width")[5], w_mean, 1e-9);
  EXPECT_NEAR(p.at("width_cov")[5], w_cov, 1e-9);
  EXPECT_NEAR(w_cov, 100 * std::sqrt(60.0) / 68, 1e-12);
  EXPECT_NEAR(p.at("area")[5], a_mean, 1e-9);
  EXPECT_NEAR(p.at("area_cov")[5], a_cov, 1e-9);
  // A custom edge: coefficient 0.5 + (0.45 - 0.3535) on the left.
  m.transects[0].edges.left.type = "Custom";
  m.transects[0].edges.left.cust_coef = 0.45;
  const auto c = Measurement::compute_measurement_properties(m);
  EXPECT_NEAR(c.at("area")[0], 236 + (0.5 + 0.45 - 0.3535) * 4 * 2 + 12, 1e-9);
}

}  // namespace
}  // namespace vadora
