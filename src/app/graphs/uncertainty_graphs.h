#pragma once

// Graphs of the Oursin uncertainty model: the contributions to the measured-discharge
// uncertainty per transect, the contributions to the total per transect and for the measurement,
// and the Main tab's lollipop of the measurement's contributions.

#include <QStringList>
#include <vector>

#include "graphs/Graph.h"
#include "uncertainty/Oursin.h"

// Stacked bars: one bar per entry, one segment per component, bottom to top.
class StackedBars : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  // `values[bar][segment]` in percent.
  void draw(const QStringList& bar_labels, const QStringList& segment_labels,
            const std::vector<QColor>& colours, const std::vector<std::vector<double>>& values,
            const QString& y_label);
  int bar_count() const { return static_cast<int>(values_.size()); }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  QStringList segments_;
  std::vector<std::vector<double>> values_;
};

// Shares of boat, water and cell size in the measured-discharge uncertainty of each transect.
class UMeasQ : public StackedBars {
  Q_OBJECT
 public:
  using StackedBars::StackedBars;
  void create(const vadora::Oursin& oursin);
};

// Shares of every component in the total uncertainty: the measurement ("All"), then each transect.
class UMeasurement : public StackedBars {
  Q_OBJECT
 public:
  using StackedBars::StackedBars;
  void create(const vadora::Oursin& oursin);
};

// The measurement's contributions, sorted, as lines from 0 with a circle at the value.
class ULollipopPlot : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  void create(const vadora::Oursin& oursin);
  QString title() const { return title_; }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  QStringList labels_;
  std::vector<double> values_;
  QString title_;
};
