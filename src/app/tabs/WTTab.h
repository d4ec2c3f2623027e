#pragma once

#include "tabs/FilterPanel.h"
#include "tabs/Tab.h"

class QLineEdit;
class Shiptrack;
class WTContour;
class WTFilters;

// WT: the water-track filters and excluded distance of the checked transects, with the filter
// graph or unfiltered contour, the speed contour and the ship track of the transect chosen.
class WTTab : public Tab {
 public:
  WTTab(TabContext& ctx, QWidget* parent);
  void wt_tab();
  void wt_tab_refresh();
  void wt_graphs();
  // The transect of table row `row`: its name bold, its graphs drawn.
  void select_transect(int row);
  WTFilters* wt_filter_graph() const { return wt_filters_; }
  WTContour* wt_contour() const { return wt_contour_; }

  // Declared before the panel, whose Filters group it heads.
  QLineEdit* ed_excluded_dist = nullptr;
  FilterPanel panel;

 private:
  WTFilters* wt_filters_ = nullptr;
  WTContour *wt_raw_contour_ = nullptr, *wt_contour_ = nullptr;
  Shiptrack* wt_shiptrack_ = nullptr;
};
