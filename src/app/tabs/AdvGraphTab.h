#pragma once

#include <QMap>
#include <QString>

#include "tabs/Tab.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class WTAdvanced;

// Adv. Graph: a diagnostic stack of the graphs chosen for one transect.
class AdvGraphTab : public Tab {
 public:
  AdvGraphTab(TabContext& ctx, QWidget* tab_bar);
  void adv_graph_tab();
  void adv_graph_availability();
  void adv_graph_auto_flow();
  void adv_graph_draw();
  // The transect of row `row` of the checked transects: chosen in the list, its graphs drawn.
  void select_transect(int row);
  WTAdvanced* adv_graph() const { return adv_graph_; }

  QWidget* adv_controls = nullptr;
  QComboBox* combo_adv_transect = nullptr;
  QRadioButton *rb_adv_e = nullptr, *rb_adv_l = nullptr, *rb_adv_t = nullptr;
  QLineEdit* ed_adv_flow_dir = nullptr;
  QPushButton* pb_adv_flow_auto = nullptr;
  QMap<QString, QCheckBox*> adv_types;  // by graph key
  QPushButton* pb_adv_draw = nullptr;
  QPushButton* pb_adv_hide = nullptr;
  QWidget* graph_adv = nullptr;
  QScrollArea* adv_scroll = nullptr;

 private:
  bool flow_estimated_ = false;
  WTAdvanced* adv_graph_ = nullptr;
};
