#pragma once

#include "tabs/Tab.h"

class BoatSpeed;
class QCheckBox;
class QLabel;
class QTableWidget;
class Shiptrack;
class StationaryGraphs;

// MovBedTst: the moving-bed tests with their use for the correction, and the ship track and
// speed (loop) or stationary graphs of the test chosen.
class MovBedTstTab : public Tab {
 public:
  MovBedTstTab(TabContext& ctx, QWidget* parent);
  void mbt_tab();
  void update_mbt_table();
  void mbt_table_clicked(int row, int column);
  void mb_plots(int row);
  // Up and Down: the previous or next test, round the list.
  void step_test(int step);
  QWidget* mb_ts_graph() const { return graph_mb_ts; }
  Shiptrack* mb_shiptrack() const { return mb_shiptrack_; }

  QTableWidget* table_moving_bed = nullptr;
  QCheckBox *cb_mb_bt = nullptr, *cb_mb_gga = nullptr, *cb_mb_vtg = nullptr,
            *cb_mb_vectors = nullptr;
  QLabel* lbl_mb_file = nullptr;
  QWidget* graph_mb_shiptrack = nullptr;
  QWidget* graph_mb_ts = nullptr;

 private:
  // The test shown.
  int mb_row = 0;
  Shiptrack* mb_shiptrack_ = nullptr;
  StationaryGraphs* mb_stationary_ = nullptr;
  BoatSpeed* mb_boat_speed_ = nullptr;
};
