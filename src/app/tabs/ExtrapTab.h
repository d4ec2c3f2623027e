#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabs/Tab.h"

class ExtrapPlot;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Extrap: the extrapolation fit of each checked transect and of the measurement, the data used
// for it, the discharge sensitivity and the normalised profiles; the fit as the tab was opened
// can be restored.
class ExtrapTab : public Tab {
 public:
  ExtrapTab(TabContext& ctx, QWidget* tab_bar);
  // `opened`: the tab was just chosen (its reset point is taken then).
  void extrap_tab(bool opened = true);
  void extrap_refresh();
  void extrap_sensitivity_table();
  void extrap_plot();
  void extrap_reset();
  // F8: the composite medians with the other weighting, added to the graph.
  void extrap_other_weighting();
  std::size_t extrap_idx() const { return extrap_idx_; }
  ExtrapPlot* extrap_graph() const { return extrap_graph_; }

  QTableWidget* extrap_fit_list = nullptr;
  QTableWidget* extrap_points = nullptr;
  QGroupBox* gb_fit_parameters = nullptr;
  QComboBox *combo_extrap_fit = nullptr, *combo_extrap_top = nullptr,
            *combo_extrap_bottom = nullptr;
  QLineEdit* ed_extrap_exponent = nullptr;
  QComboBox* combo_extrap_data = nullptr;
  QLineEdit* ed_extrap_threshold = nullptr;
  QLabel* label_extrap_subsection = nullptr;
  QLineEdit* ed_extrap_subsection = nullptr;
  QComboBox* combo_extrap_type = nullptr;
  QLabel *txt_extrap_orig_fit = nullptr, *txt_extrap_orig_top = nullptr,
         *txt_extrap_orig_bottom = nullptr, *txt_extrap_orig_exponent = nullptr;
  QPushButton* pb_extrap_reset = nullptr;
  QTableWidget* extrap_sensitivity = nullptr;
  QCheckBox *cb_extrap_data = nullptr, *cb_extrap_surface = nullptr,
            *cb_extrap_trans_medians = nullptr, *cb_extrap_trans_fit = nullptr,
            *cb_extrap_meas_medians = nullptr, *cb_extrap_meas_fit = nullptr;
  QWidget* graph_extrap = nullptr;

 private:
  void build_page();
  void connect_controls();
  // A measurement with normalised profiles is shown (the handlers do nothing otherwise).
  bool has_fit() const;
  std::size_t extrap_composite() const;
  std::size_t extrap_entry_of(std::size_t transect) const;
  void extrap_fit_change(const std::string& method, std::optional<std::string> top,
                         std::optional<std::string> bot, std::optional<double> exponent);
  void extrap_update();
  std::unique_ptr<vadora::Measurement> extrap_saved_;
  bool extrap_saved_change_ = false;
  std::size_t extrap_idx_ = 0;
  std::vector<std::pair<double, double>> extrap_other_medians_;
  ExtrapPlot* extrap_graph_ = nullptr;
};
