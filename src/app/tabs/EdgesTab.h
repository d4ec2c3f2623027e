#pragma once

#include "tabs/Tab.h"

class QTableWidget;
class Shiptrack;
class WTContour;

// Edges: start edge, types, distances, ensembles and discharges of both edges of the checked
// transects, and each edge's contour and ship track for the transect chosen.
class EdgesTab : public Tab {
 public:
  EdgesTab(TabContext& ctx, QWidget* parent);
  void edges_tab();
  void update_edges_table();
  void edges_table_clicked(int row, int column);
  void edges_graphs();
  // Up and Down: the previous or next transect, round the list.
  void step_transect(int step);
  WTContour* edge_contour(bool left) const { return left ? left_contour_ : right_contour_; }
  Shiptrack* edge_shiptrack(bool left) const { return left ? left_shiptrack_ : right_shiptrack_; }

  QTableWidget* table_edges = nullptr;
  QWidget* graph_left_contour = nullptr;
  QWidget* graph_right_contour = nullptr;
  QWidget* graph_left_shiptrack = nullptr;
  QWidget* graph_right_shiptrack = nullptr;

 private:
  void edge_type_dialog(int row, bool left);
  void edge_value_dialog(int row, bool left, bool distance);
  int edges_row_ = 0;
  WTContour *left_contour_ = nullptr, *right_contour_ = nullptr;
  Shiptrack *left_shiptrack_ = nullptr, *right_shiptrack_ = nullptr;
};
