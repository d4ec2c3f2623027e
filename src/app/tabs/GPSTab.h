#pragma once

#include "tabs/FilterPanel.h"
#include "tabs/Tab.h"

class BoatSpeed;
class GPSFilters;
class QCheckBox;
class QTableWidget;
class Shiptrack;

// GPS: the GGA and VTG filters of the checked transects with the filter, ship-track and
// boat-speed graphs of the transect chosen, and the GPS - BT comparison page.
class GPSTab : public Tab {
 public:
  GPSTab(TabContext& ctx, QWidget* parent);
  void gps_tab();
  void gps_tab_refresh();
  void gps_bt_table();
  void gps_graphs();
  // The transect of table row `row`: its name bold (on both pages), its graphs drawn.
  void select_transect(int row);
  GPSFilters* gps_filter_graph() const { return gps_filters_; }
  Shiptrack* gps_shiptrack_graph() const { return gps_shiptrack_; }

  FilterPanel panel;
  // GPS - BT page.
  QTableWidget* table_gps_bt = nullptr;
  QCheckBox *cb_gps_bt_bt = nullptr, *cb_gps_bt_gga = nullptr, *cb_gps_bt_vtg = nullptr,
            *cb_gps_bt_vectors = nullptr;
  QWidget* graph_gps_bt_track = nullptr;
  QWidget* graph_gps_bt_speed = nullptr;

 private:
  GPSFilters* gps_filters_ = nullptr;
  Shiptrack *gps_shiptrack_ = nullptr, *gps_bt_shiptrack_ = nullptr;
  BoatSpeed *gps_boat_speed_ = nullptr, *gps_bt_boat_speed_ = nullptr;
};
