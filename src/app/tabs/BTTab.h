#pragma once

#include "tabs/FilterPanel.h"
#include "tabs/Tab.h"

class BTFilters;
class BoatSpeed;
class Shiptrack;

// BT: the bottom-track filters of the checked transects, with the filter, ship-track and
// boat-speed graphs of the transect chosen.
class BTTab : public Tab {
 public:
  BTTab(TabContext& ctx, QWidget* parent);
  void bt_tab();
  void bt_tab_refresh();
  void bt_graphs();
  // The transect of table row `row`: its name bold, its graphs drawn.
  void select_transect(int row);
  BTFilters* bt_filter_graph() const { return bt_filters_; }
  BoatSpeed* bt_boat_speed_graph() const { return bt_boat_speed_; }
  Shiptrack* bt_shiptrack_graph() const { return bt_shiptrack_; }

  FilterPanel panel;

 private:
  BTFilters* bt_filters_ = nullptr;
  Shiptrack* bt_shiptrack_ = nullptr;
  BoatSpeed* bt_boat_speed_ = nullptr;
};
