#pragma once

// The graphs of the Main tab, each on its own canvas: discharge time series, ship track, water
// speed contour and normalised extrapolation profiles.

#include <functional>
#include <string>
#include <vector>

#include "graphs/ContourPlottable.h"
#include "graphs/Graph.h"
#include "graphs/graph_logic.h"
#include "measurement/Measurement.h"

// Total discharge of each checked transect as a horizontal line over its duration.
class DischargeTS : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  void create(const vadora::Measurement& meas, const vadora::UnitsTable& units);

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
};

// Which boat references a boat-speed or ship-track graph shows.
struct BoatRefs {
  bool bt = true, gga = true, vtg = true, vectors = true;
};

// The letters of a boat reference's filter rows ("BT": O, E, V, S, B; "GGA": O, Q, A, H, S;
// "VTG": O, H, S), drawn in black at the drawn ensembles `idx` a row rejected, the k-th at
// (x[k], y[k]). GPS letters only when some, not all, of the ensembles are invalid.
void boat_invalid_letters(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                          const vadora::BoatData& boat, const std::vector<std::size_t>& idx,
                          const std::string& label);

// Boat tracks of bottom track (red), VTG (green) and GGA (blue), with the depth-averaged water
// velocity drawn from the navigation reference's track.
class Shiptrack : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  struct Options {
    BoatRefs refs;
    bool only_reference = false;  // only the navigation reference's track
    // Ensembles to draw (in order); the in-transect ones when empty.
    std::vector<std::size_t> ensembles;
  };
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const Options& options);
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units) {
    create(transect, units, Options{});
  }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  struct Track {
    QString label;
    QCPCurve* curve = nullptr;
    std::vector<double> speed;  // water speed per point on the reference track, display units
  };
  std::vector<Track> tracks_;
};

// A contour of one quantity over ensembles of a transect: the columns (half-way to each
// neighbour, in increasing x), each cell's depth band and value, and the lines drawn over it (the
// processed depth, the side-lobe cutoff plus half the last cell above it, the top of the first
// cell), in display units.
struct ContourGrid {
  std::vector<double> edges, tops, bottoms, values;  // tops/bottoms/values: cells per column
  std::size_t cells = 0;
  QVector<double> line_x, depth, side_lobe, top;
  double max_depth = 0.0;
};
ContourGrid contour_grid(const vadora::TransectData& transect, const vadora::UnitsTable& units,
                         const graph::XAxis& axis, const std::vector<std::size_t>& ensembles,
                         const std::function<double(std::size_t cell, std::size_t ens)>& value);

// Processed water speed by cell and ensemble, with the depth and the limits of valid data.
class WTContour : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  // `ensembles`: the ensembles to draw (the in-transect ones when empty); `mask_invalid`: cells
  // the filters rejected are left blank.
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const std::string& color_map,
              const std::vector<std::size_t>& ensembles = {}, bool mask_invalid = false);
  const ContourPlottable* contour() const { return contour_; }
  const graph::XAxis& x_axis() const { return axis_; }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  ContourPlottable* contour_ = nullptr;
  graph::XAxis axis_;
  std::string x_axis_type_;
};

// Normalised profiles of the measurement: the data, the medians and the fits.
class ExtrapPlot : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  struct Options {
    std::optional<std::size_t> idx;  // entry of the profiles shown; the composite when absent
    bool data = true, surface = true, trans_medians = false, trans_fit = true, meas_medians = true,
         meas_fit = true;
    // Medians of the other weighting, drawn as orange squares (normalised unit value, height).
    std::vector<std::pair<double, double>> other_medians;
  };
  void create(const vadora::Measurement& meas, const Options& options);
  void create(const vadora::Measurement& meas) { create(meas, Options{}); }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
};
