#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "measurement/Measurement.h"
#include "numeric/common_functions.h"

// Chooses the transects used for the discharge: one row per transect with a check box.
class Transects2Use : public QDialog {
  Q_OBJECT
 public:
  Transects2Use(const vadora::Measurement& meas, const vadora::UnitsTable& units,
                QWidget* parent = nullptr);
  std::vector<bool> checked() const;
  void set_all(bool on);

  QTableWidget* tableSelect = nullptr;
  QPushButton* pb_check_all = nullptr;
  QPushButton* pb_uncheck_all = nullptr;
};
