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
  struct Row;

 public:
  using Graph::Graph;
  // One kind of graph: the key of its check box, its caption, whether a transect has the data
  // for it, and how it is drawn (a colour contour of the cells, one row or one per beam; or a
  // series over the ensembles, one row).
  struct Kind {
    const char* key;
    const char* caption;
    bool (*available)(const vadora::TransectData&);
    void (WTAdvanced::*contour)(const std::string& key);
    void (WTAdvanced::*series)(Row& row, const std::string& key);
  };
  // Every kind, in stacking order (the order of the tab's check boxes).
  static const std::vector<Kind>& kinds();
  static const Kind* kind(const std::string& key);
  // Every key in stacking order.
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
  vadora::ArrayD below_side_lobe(const vadora::ArrayD& values) const;
  void speed_contour(const std::string& key);
  void velocity_contour(const std::string& key);
  void direction_contour(const std::string& key);
  void beam_mean_contour(const std::string& key);
  void beam_contours(const std::string& key);
  // A new row filled by `fill`, then its title and (unless `fill` set them) its limits.
  void series(const std::string& key, void (WTAdvanced::*fill)(Row&, const std::string&));
  void discharge_series(Row& row, const std::string& key);
  void water_speed_series(Row& row, const std::string& key);
  void boat_speed_series(Row& row, const std::string& key);
  void bt_beams_series(Row& row, const std::string& key);
  void bt_velocity_series(Row& row, const std::string& key);
  void source_series(Row& row, const std::string& key);
  void bt_counts_series(Row& row, const std::string& key);
  void gga_series(Row& row, const std::string& key);
  void heading_series(Row& row, const std::string& key);
  void attitude_series(Row& row, const std::string& key);
  void beam_depths_series(Row& row, const std::string& key);
  void final_depths_series(Row& row, const std::string& key);
  void depth_source_series(Row& row, const std::string& key);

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
