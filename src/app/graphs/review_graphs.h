#pragma once

// The graphs of the review tabs: heading and pitch/roll series, the temperature series, the
// stationary moving-bed test graphs, boat speed, beam depths and cross-sections.

#include <map>
#include <string>
#include <vector>

#include "graphs/Graph.h"
#include "graphs/graph_logic.h"
#include "graphs/main_graphs.h"
#include "measurement/Measurement.h"

// A transect drawn in an attitude graph, with the table row (from 1) the data cursor names.
struct PlottedTransect {
  int row = 1;
  const vadora::TransectData* transect = nullptr;
};

// Series of the transects of table rows; the data cursor names the row of the clicked line.
class RowGraph : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
  std::map<const QCPAbstractPlottable*, int> row_of_;
};

// Heading of the checked rows: the ADCP compass (the user heading when that variant is selected)
// in red, the external compass in blue and, on a second axis, the change of the magnetic field
// with its 2 % limit.
class HeadingTS : public RowGraph {
  Q_OBJECT
 public:
  using RowGraph::RowGraph;
  struct Show {
    bool adcp = true, external = false, mag_field = false;
  };
  void create(const std::vector<PlottedTransect>& rows, const std::string& x_axis_type,
              const vadora::UnitsTable& units, const Show& show);
};

// Internal pitch (red) and roll (blue) of the checked rows.
class PRTS : public RowGraph {
  Q_OBJECT
 public:
  using RowGraph::RowGraph;
  void create(const std::vector<PlottedTransect>& rows, const std::string& x_axis_type,
              const vadora::UnitsTable& units, bool pitch = true, bool roll = true);
};

// Temperature of every ensemble of the checked transects against clock time, "C" or "F".
class TemperatureTS : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  void create(const vadora::Measurement& meas, const std::string& unit);

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
};

// A stationary moving-bed test: the running moving-bed speed (left) and the upstream against the
// cross-stream track (right).
class StationaryGraphs : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  void create(const vadora::MovingBedTests& test, const vadora::UnitsTable& units,
              const std::string& x_axis_type);

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
};

// Processed boat speed of bottom track (red), VTG (green) and GGA (blue).
class BoatSpeed : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const BoatRefs& refs = {});

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  std::map<const QCPAbstractPlottable*, QString> label_of_;
  bool time_ = false;
};

// Line graphs of depths against the transect axis, depth downward: the beam depths, or the
// processed depths of each depth source.
class DepthGraph : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
  // Starts a drawing: axes, labels and x values of the in-transect ensembles.
  void begin_depths(const vadora::TransectData& transect, const vadora::UnitsTable& units,
                    const std::string& x_axis_type);
  // A line with small circles; `label` names it for the data cursor.
  QCPGraph* add_series(const std::vector<double>& depth, const QColor& colour,
                       const QString& label);
  // Finishes the axes: depth from 0 at the top to the ceiling of 1.1 x the largest depth.
  void end_depths();

  graph::XAxis axis_;
  double max_depth_ = 0.0;
  std::map<const QCPAbstractPlottable*, QString> label_of_;
};

// Individual beam depths with the invalid ones circled in red.
class BeamDepths : public DepthGraph {
  Q_OBJECT
 public:
  using DepthGraph::DepthGraph;
  struct Show {
    bool beam[4] = {true, true, true, true};
    bool vertical = true, sounder = true;
  };
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const Show& show);
};

// Processed depths of the selected record ("Final"), the 4-beam average, the vertical beam and
// the depth sounder.
class CrossSection : public DepthGraph {
  Q_OBJECT
 public:
  using DepthGraph::DepthGraph;
  struct Show {
    bool beam_avg = false, vertical = false, sounder = false, final = true;
  };
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const Show& show);
};
