#pragma once

// The advanced graphs of one transect: any choice of water-track contours and time series of
// boat, GPS, sensor, depth and discharge quantities, stacked on a common horizontal axis.

#include <QStringList>
#include <string>
#include <vector>

#include "discharge/QComp.h"
#include "graphs/ContourPlottable.h"
#include "graphs/Graph.h"
#include "graphs/graph_logic.h"
#include "transect/TransectData.h"

class WTAdvanced : public Graph {
  Q_OBJECT
 public:
  using Graph::Graph;
  // Every graph type in stacking order.
  static const QStringList& keys();
  // Types the transect has data for (the others are disabled and unchecked).
  static bool available(const std::string& key, const vadora::TransectData& transect);

  void create(const vadora::TransectData& transect, const vadora::QComp& discharge,
              const vadora::UnitsTable& units, const QStringList& selected,
              const std::string& color_map, const std::string& x_axis_type, double flow_dir_deg,
              bool show_below_sl);

  // What the last drawing holds, for tests: its axis rects and each contour's colour limits.
  int rows() const { return static_cast<int>(rects_.size()); }
  std::vector<std::pair<double, double>> color_limits() const { return limits_; }
  QCPAxisRect* rect(int row) const { return rects_.at(static_cast<std::size_t>(row)); }

 protected:
  std::optional<Hit> hit_test(const QPointF& pixel) const override;

 private:
  QCPAxisRect* new_row();
  void contour(QCPAxisRect* rect, const vadora::ArrayD& values, const QString& label,
               std::optional<std::pair<double, double>> limits = std::nullopt);
  void series(QCPAxisRect* rect, const std::string& key);

  const vadora::TransectData* t_ = nullptr;
  const vadora::QComp* q_ = nullptr;
  vadora::UnitsTable units_{};
  std::string color_map_;
  double flow_dir_ = 0.0;
  bool show_below_sl_ = false;
  graph::XAxis axis_;
  std::vector<QCPAxisRect*> rects_;
  std::vector<ContourPlottable*> contours_;
  std::vector<std::pair<double, double>> limits_;
};
