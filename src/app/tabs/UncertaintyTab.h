/*
 * Declares the uncertainty tab, whose private handlers store a cell edit, recompute the model and
 * call uncertainty_tab to show the outcome. The graph pointers stay null until uncertainty_tab
 * first runs with an Oursin result.
 */
#pragma once

#include <optional>

#include "tabs/Tab.h"

class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class UMeasQ;
class UMeasurement;

// Uncertainty: the Oursin model's results by transect with the user's values, its advanced
// settings and the two contribution graphs.
class UncertaintyTab : public Tab {
 public:
  UncertaintyTab(TabContext& ctx, QWidget* tab_bar);
  void uncertainty_tab();
  void uncertainty_settings_table();
  void refresh_comments() override;
  UMeasQ* u_meas_q_graph() const { return u_meas_q_; }
  UMeasurement* u_measurement_graph() const { return u_measurement_; }

  QTableWidget* table_uncertainty_results = nullptr;
  QTableWidget* table_uncertainty_settings = nullptr;
  QTextEdit* uncertainty_comments = nullptr;
  QWidget* graph_u_meas_q = nullptr;
  QWidget* graph_u_measurement = nullptr;

 private:
  // The optional is never empty: blank or non-numeric text gives NaN.
  std::optional<double> uncertainty_cell_value(QTableWidgetItem* item);
  void uncertainty_user_edit(QTableWidgetItem* item);
  void uncertainty_settings_edit(QTableWidgetItem* item);
  UMeasQ* u_meas_q_ = nullptr;
  UMeasurement* u_measurement_ = nullptr;
};
