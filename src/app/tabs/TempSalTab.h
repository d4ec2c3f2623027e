#pragma once

#include "tabs/Tab.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TemperatureTS;

// Temp/Sal: temperature, salinity and speed of sound of the checked transects, the independent
// temperature check and the temperature series, in degrees C or F as chosen.
class TempSalTab : public Tab {
 public:
  TempSalTab(TabContext& ctx, QWidget* parent);
  void tempsal_tab();
  void update_tempsal_tab();
  void tempsal_table_clicked(int row, int column);
  void plot_temperature();
  void change_temp_units();
  void apply_user_temp();
  void apply_adcp_temp();
  void user_temp_changed();
  void adcp_temp_changed();
  // "C" or "F".
  QString temp_units() const;
  TemperatureTS* temperature_graph() const { return temperature_graph_; }

  QTableWidget* table_tempsal = nullptr;
  QLabel* label_independent = nullptr;
  QLineEdit* ed_user_temp = nullptr;
  QPushButton* pb_user_temp_apply = nullptr;
  QLineEdit* ed_adcp_temp = nullptr;
  QPushButton* pb_adcp_temp_apply = nullptr;
  QLabel* txt_adcp_avg = nullptr;
  QRadioButton* rb_f = nullptr;
  QRadioButton* rb_c = nullptr;
  QWidget* graph_temperature = nullptr;

 private:
  void set_temperature_box();
  void apply_check_temperature(QLineEdit* edit, double* stored);
  TemperatureTS* temperature_graph_ = nullptr;
};
