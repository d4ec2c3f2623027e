#pragma once

// The filter graphs of the BT, GPS and WT tabs: what a filter looked at for each ensemble (or
// cell) of the selected transect, with the values it rejected circled in red.

#include <QSet>
#include <map>
#include <string>
#include <vector>

#include "graphs/Graph.h"
#include "graphs/graph_logic.h"
#include "transect/TransectData.h"

// The shared drawing of the filter graphs.
class FilterGraph : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  // The series drawn last, for tests: label and number of points.
  QStringList series_labels() const;

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;
  void begin_filter(const vadora::TransectData& t, const vadora::UnitsTable& units,
                    const std::string& x_axis_type);
  // x of every in-transect ensemble.
  const std::vector<double>& x() const { return axis_.x; }
  QCPGraph* points(const QVector<double>& x, const QVector<double>& y, const QColor& colour,
                   QCPScatterStyle::ScatterShape shape = QCPScatterStyle::ssDisc, double size = 3,
                   const QString& legend = {});
  // Red circles around the points that a filter marked.
  void circles(const QVector<double>& x, const QVector<double>& y);
  QCPGraph* line(const QVector<double>& x, const QVector<double>& y, const QPen& pen);
  // Finishes: x limits and direction, y label and limits; a categorical y axis with `categories`.
  void end_filter(const QString& y_label, double y_lo, double y_hi,
                  const QStringList& categories = {});
  // y limits 1.1 x the extremes of the finite values.
  static std::pair<double, double> wide_limits(const std::vector<double>& v);

  graph::XAxis axis_;
  QStringList categories_;
  QSet<QCPGraph*> named_;  // series with a legend entry
};

// Bottom track: "beam", "error", "vert", "other" or "source".
class BTFilters : public FilterGraph {
  Q_OBJECT
 public:
  using FilterGraph::FilterGraph;
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const std::string& selected);
};

// GPS: "quality", "altitude", "hdop", "sats", "other" or "source".
class GPSFilters : public FilterGraph {
  Q_OBJECT
 public:
  using FilterGraph::FilterGraph;
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const std::string& selected);
};

// Water track, one point per usable cell: "beam", "error", "vert", "snr" or "speed".
class WTFilters : public FilterGraph {
  Q_OBJECT
 public:
  using FilterGraph::FilterGraph;
  void create(const vadora::TransectData& transect, const vadora::UnitsTable& units,
              const std::string& x_axis_type, const std::string& selected);
};

// Legend text of a bottom-track frequency, kHz.
QString frequency_label(double khz);
