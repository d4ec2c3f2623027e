#pragma once

#include <QString>
#include <vector>

#include "tabs/Tab.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// EDI: stations across the river that divide one transect's flow into chosen percentages, with
// an optional station file for a mapping program.
class EDITab : public Tab {
 public:
  EDITab(TabContext& ctx, QWidget* tab_bar);
  void edi_tab();
  void edi_select(int row);
  void edi_compute();
  // The station file written last (empty before one is).
  QString last_station_file() const { return last_station_file_; }

  QTableWidget* tbl_edi_transect = nullptr;
  QTableWidget* tbl_edi_results = nullptr;
  QLabel* lbl_edi_bank = nullptr;
  QLabel* lbl_edi_offset = nullptr;
  QLineEdit* edi_offset = nullptr;
  QPushButton* pb_edi_add_row = nullptr;
  QPushButton* pb_edi_compute = nullptr;
  QCheckBox* cb_edi_topoquad = nullptr;

 private:
  void edi_station_file(const std::vector<vadora::Measurement::EdiStation>& stations);
  int edi_row_ = -1;
  QString last_station_file_;
};
