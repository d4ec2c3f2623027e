/*
 * Builds an in-memory export as named sections of named fields, fills it with consistent default
 * values, and writes it out as one MAT file. The constructor makes its arrays through the shape
 * helpers, which call a function for each index and lay the results out column by column. Values
 * and unit texts sit in two separate maps under the same section names and are joined only when
 * the file is written. A changed value or unit therefore reaches the file only if it is set before
 * that call.
 */
#pragma once

// A small RiverSurveyor transect export written with the MAT writer: n ensembles of c cells over a
// flat bed, with every field the transect reader uses. Tests change single fields before writing.

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "io/MatValue.h"

namespace vadora::test {

// Writing is const and builds its output afresh from the maps, so one fixture can be written,
// changed and written again to another path.
class RiverSurveyorFixture {
 public:
  using Fields = std::vector<std::pair<std::string, MatValue>>;

  // The sizes are set in the initialiser list because series, rows4 and cube read n_ and c_ while
  // the body runs. The defaults agree with each other: BT_Vel and Boat_Vel come from the same
  // boat_speed formula, so a test that changes one and wants a consistent file must change the
  // other too.
  explicit RiverSurveyorFixture(std::size_t n = 6, std::size_t cells = 4) : n_(n), c_(cells) {
    const std::vector<double> ones(n, 1.0);
    set("System", "Time",
        series([](std::size_t e) { return 600000000.0 + static_cast<double>(e); }));
    set("System", "Cell_Size", series([](std::size_t) { return 0.25; }));
    set("System", "Cell_Start", series([](std::size_t) { return 0.4; }));
    set("System", "Step", series([](std::size_t) { return 3.0; }));
    set("System", "Heading", series([](std::size_t) { return 90.0; }));
    set("System", "Pitch", series([](std::size_t) { return 0.0; }));
    set("System", "Roll", series([](std::size_t) { return 0.0; }));
    set("System", "Temperature", series([](std::size_t) { return 20.0; }));
    set("System", "SNR", cube([](std::size_t, std::size_t, std::size_t) { return 30.0; }));
    set("System", "SerialNumber", MatValue::text("4721"));
    unit("System", "Temperature", "degC");
    unit("System", "Cell_Size", "m");
    unit("System", "Cell_Start", "m");

    // Water 0.5 m/s east and 1 m/s north over the bottom, stored relative to the bottom; the boat
    // moves east at 1 m/s and a little faster each ensemble (the instrument repeats its last
    // bottom-track value when it loses the bottom, so equal values in a row are not data).
    set("WaterTrack", "Velocity", cube([](std::size_t, std::size_t b, std::size_t) {
          return b == 0 ? 0.5 : b == 1 ? 1.0 : 0.0;
        }));
    set("WaterTrack", "Correlation",
        cube([](std::size_t, std::size_t, std::size_t) { return 90.0; }));
    set("WaterTrack", "WT_Frequency", series([](std::size_t) { return 1000.0; }));
    unit("WaterTrack", "Velocity", "m/s");

    set("BottomTrack", "BT_Vel",
        rows4([](std::size_t e, std::size_t b) { return b == 0 ? -boat_speed(e) : 0.0; }));
    set("BottomTrack", "BT_Frequency", series([](std::size_t) { return 1000.0; }));
    set("BottomTrack", "BT_Beam_Depth", rows4([](std::size_t, std::size_t) { return 2.0; }));
    set("BottomTrack", "VB_Depth", series([](std::size_t) { return 2.0; }));
    unit("BottomTrack", "BT_Depth", "m");
    unit("BottomTrack", "BT_Vel", "m/s");
    unit("BottomTrack", "BT_Beam_Depth", "m");
    unit("BottomTrack", "VB_Depth", "m");

    // The summary's boat velocity is that of the selected reference as the instrument sees it:
    // for bottom track, the bottom's velocity relative to the boat.
    set("Summary", "Boat_Vel",
        rows4([](std::size_t e, std::size_t b) { return b == 0 ? -boat_speed(e) : 0.0; }));
    unit("Summary", "Boat_Vel", "m/s");

    // These columns exist with the full n rows but hold only zeros, so the GPS section is present
    // without a position that varies.
    for (const char* f :
         {"GPS_Quality", "Utc", "Latitude", "Longitude", "Altitude", "HDOP", "Satellites"})
      set("GPS", f, series([](std::size_t) { return 0.0; }));
    unit("GPS", "Altitude", "m");
    set("RawGPSData", "GgaLatitude", series([](std::size_t) { return 0.0; }));

    // Setup holds one number per field instead of a column per ensemble. The two bank distances
    // differ, 3 and 4, so mixing up the edges changes the result. NAN leaves both EstimatedQ
    // fields without a value.
    for (auto [f, v] :
         std::vector<std::pair<const char*, double>>{{"coordinateSystem", 2},
                                                     {"trackReference", 1},
                                                     {"depthReference", 1},
                                                     {"sensorDepth", 0.1},
                                                     {"screeningDistance", 0.0},
                                                     {"startEdge", 0},
                                                     {"Edges_0__Method", 2},
                                                     {"Edges_0__DistanceToBank", 3},
                                                     {"Edges_0__EstimatedQ", NAN},
                                                     {"Edges_1__Method", 1},
                                                     {"Edges_1__DistanceToBank", 4},
                                                     {"Edges_1__EstimatedQ", NAN},
                                                     {"extrapolation_Top_nFitType", 1},
                                                     {"extrapolation_Bottom_nFitType", 1},
                                                     {"extrapolation_Bottom_nEntirePro", 0},
                                                     {"extrapolation_Bottom_dExponent", 0.1667},
                                                     {"extrapolation_dDiscardPercent", 10},
                                                     {"extrapolation_nDiscardCells", 0},
                                                     {"magneticDeclination", 0},
                                                     {"hdtHeadingCorrection", 0},
                                                     {"headingSource", 1},
                                                     {"userSalinity", 0}})
      set("Setup", f, MatValue::number(v));
    unit("Setup", "sensorDepth", "m");
    unit("Setup", "screeningDistance", "m");
    unit("Setup", "Edges_0__DistanceToBank", "m");
    unit("Setup", "Edges_1__DistanceToBank", "m");

    set("Transformation_Matrices", "Frequency", MatValue::row({3000, 1000, 500}));
    std::vector<double> m(4 * 4 * 3, 0.0);
    // An identity matrix for each of the three frequencies. The index is row + 4 * column + 16 *
    // matrix, so i = 2 in the second matrix sets element 2 + 8 + 16 = 26.
    for (std::size_t f = 0; f < 3; ++f)
      for (std::size_t i = 0; i < 4; ++i) m[i + 4 * i + 16 * f] = 1.0;
    m[3] = 1.0;  // row 4, column 1 of the first matrix: the full error velocity is stored
    set("Transformation_Matrices", "Matrix", MatValue::numeric(m, {4, 4, 3}));
    set("SystemHW", "FirmwareVersion", MatValue::number(3));
    set("SystemHW", "FirmwareRevision", MatValue::number(5));
  }

  // Ensemble 0 gives 1.00 and ensemble 3 gives 1.03, stored as -1.03 in the east column of BT_Vel.
  // It is static, so the constructor's lambdas need no capture and a test can compute expected
  // values without a fixture.
  static double boat_speed(std::size_t e) { return 1.0 + 0.01 * static_cast<double>(e); }

  std::size_t n() const { return n_; }
  std::size_t cells() const { return c_; }

  // Creates the section or field if it is new and replaces it otherwise. The shape is not compared
  // with n_ or c_, so a test can store an array of another size.
  void set(const std::string& s, const std::string& f, MatValue v) { data_[s][f] = std::move(v); }
  // Drops the values but keeps the section's units. They are not written while the section is
  // absent, and apply again if a later set brings it back.
  void erase(const std::string& s) { data_.erase(s); }
  // Records text only: no value is converted, and the field need not exist.
  void unit(const std::string& s, const std::string& f, const std::string& u) { units_[s][f] = u; }

  template <typename F>
  MatValue series(F f) const {
    std::vector<double> v(n_);
    for (std::size_t e = 0; e < n_; ++e) v[e] = f(e);
    return MatValue::numeric(v, {n_, 1});
  }
  // The row count comes from the vector, not from n_, so this can also make a column of a
  // different length than the other series.
  MatValue values(std::vector<double> v) const { return MatValue::numeric(v, {v.size(), 1}); }
  // n x 4, one row per ensemble.
  template <typename F>
  MatValue rows4(F f) const {
    // Column-major, as MAT arrays are stored: with n = 6, ensemble 2 of column 1 lands at 2 + 6 *
    // 1 = 8.
    std::vector<double> v(n_ * 4);
    for (std::size_t b = 0; b < 4; ++b)
      for (std::size_t e = 0; e < n_; ++e) v[e + n_ * b] = f(e, b);
    return MatValue::numeric(v, {n_, 4});
  }
  // cells x 4 x n.
  template <typename F>
  MatValue cube(F f) const {
    // The cell index runs fastest, then the beam, then the ensemble. With 4 cells, cell 1 of beam
    // 2 in ensemble 3 is element 1 + 4 * (2 + 12) = 57.
    std::vector<double> v(c_ * 4 * n_);
    for (std::size_t e = 0; e < n_; ++e)
      for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t c = 0; c < c_; ++c) v[c + c_ * (b + 4 * e)] = f(c, b, e);
    return MatValue::numeric(v, {c_, 4, n_});
  }

  void write(const std::filesystem::path& file) const {
    // Sections and fields come out in the sorted order of the maps, whatever the order of the set
    // calls.
    std::vector<std::pair<std::string, MatValue>> vars;
    for (const auto& [s, fields] : data_) {
      std::vector<std::pair<std::string, MatValue>> f(fields.begin(), fields.end());
      // Recorded units become a nested Units structure after the section's other fields. A section
      // without any gets a Units structure with the single entry None, except the three named
      // below, which get no Units at all. The lookup comes first, so a unit recorded for one of
      // those three is still written.
      if (auto it = units_.find(s); it != units_.end()) {
        std::vector<std::pair<std::string, MatValue>> u;
        for (const auto& [name, text] : it->second) u.emplace_back(name, MatValue::text(text));
        f.emplace_back("Units", MatValue::structure(u));
      } else if (s != "RawGPSData" && s != "Transformation_Matrices" && s != "SystemHW") {
        f.emplace_back("Units", MatValue::structure({{"None", MatValue::text("")}}));
      }
      vars.emplace_back(s, MatValue::structure(f));
    }
    write_mat_file(file, vars);
  }

 private:
  // Fixed after construction, since the default arrays are already built to these sizes.
  std::size_t n_, c_;
  std::map<std::string, std::map<std::string, MatValue>> data_;
  std::map<std::string, std::map<std::string, std::string>> units_;
};

}  // namespace vadora::test
