#pragma once

#include <vector>

#include "tabs/Tab.h"

class HeadingTS;
class PRTS;
class QCheckBox;
class QPoint;
class QTabWidget;
class QTableWidget;
class QTextEdit;

// Compass/P/R: heading, pitch and roll of the checked transects with their graphs; compass
// calibrations and evaluations on a page of their own.
class CompassTab : public Tab {
 public:
  CompassTab(TabContext& ctx, QWidget* parent);
  void compass_tab();
  void update_compass_tab();
  void compass_table_clicked(int row, int column);
  void compass_table_right_click(const QPoint& pos);
  void select_calibration(int row, int column);
  void select_evaluation(int row, int column);
  void compass_plot();
  void pr_plot();
  HeadingTS* heading_graph() const { return heading_graph_; }
  PRTS* pr_graph() const { return pr_graph_; }

  QTabWidget* tab_compass_inner = nullptr;
  QTableWidget* table_compass_pr = nullptr;
  QCheckBox *cb_adcp_compass = nullptr, *cb_ext_compass = nullptr, *cb_mag_field = nullptr,
            *cb_pitch = nullptr, *cb_roll = nullptr;
  QWidget* graph_heading = nullptr;
  QWidget* graph_pr = nullptr;
  QTableWidget* table_compass_cal = nullptr;
  QTableWidget* table_compass_eval = nullptr;
  QTextEdit* display_compass_result = nullptr;

 private:
  std::vector<int> compass_rows_checked() const;
  // SonTek calibration records carry the error, so they are the evaluations there.
  const std::vector<vadora::PreMeasurement>& evaluations() const;
  HeadingTS* heading_graph_ = nullptr;
  PRTS* pr_graph_ = nullptr;
};
