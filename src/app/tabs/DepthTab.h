#pragma once

#include "tabs/Tab.h"

class BeamDepths;
class CrossSection;
class QCheckBox;
class QComboBox;
class QTableWidget;

// Depth: the depths of the checked transects with the draft, the depth reference, averaging
// and filter, and the beam depths and cross section of the transect chosen.
class DepthTab : public Tab {
 public:
  DepthTab(TabContext& ctx, QWidget* parent);
  void depth_tab();
  void update_depth_table();
  void depth_table_clicked(int row, int column);
  void depth_plot();
  void change_depth_reference();
  void change_depth_avg();
  void change_depth_filter();
  // Up and Down: the previous or next transect, round the list.
  void step_transect(int step);
  BeamDepths* beam_depths_graph() const { return beam_depths_; }
  CrossSection* cross_section_graph() const { return cross_section_; }

  QTableWidget* table_depth = nullptr;
  QComboBox* combo_depth_ref = nullptr;
  QComboBox* combo_depth_avg = nullptr;
  QComboBox* combo_depth_filter = nullptr;
  QCheckBox* cb_depth_beam[4] = {};
  QCheckBox *cb_depth_vert = nullptr, *cb_depth_ds = nullptr;
  QCheckBox *cb_depth_4beam_cs = nullptr, *cb_depth_vert_cs = nullptr, *cb_depth_ds_cs = nullptr,
            *cb_depth_final_cs = nullptr;
  QWidget* graph_depth_beams = nullptr;
  QWidget* graph_depth_cs = nullptr;

 private:
  int depth_row_ = 0;
  BeamDepths* beam_depths_ = nullptr;
  CrossSection* cross_section_ = nullptr;
};
