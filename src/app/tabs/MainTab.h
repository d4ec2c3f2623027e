#pragma once

#include <QIcon>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "tabs/Tab.h"

class DischargeTS;
class ExtrapPlot;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class Shiptrack;
class ULollipopPlot;
class WTContour;

// Main: the measurement at a glance. Summary, details, premeasurement, settings and ADCP tables,
// the quality figures, the uncertainty (with the user's values) or the Oursin contributions, the
// rating, messages and comments, and four graphs of the transect chosen and the measurement.
// Every value comes from the measurement; nothing is computed here but display formatting.
class MainTab : public Tab {
 public:
  MainTab(TabContext& ctx, QWidget* tab_bar);
  // Fills every table and graph (there is at least one checked transect).
  void update_main();
  // The toolbar's graph tools act on the four graphs again; false before they are drawn.
  bool claim_canvases();
  // Graphs of the transect chosen (`all`: also those of the whole measurement).
  void main_graphs(bool all);
  void select_transect(int row, int column);
  void settings_table_row_adjust(int row, int column);
  void update_site_name();
  void update_site_number();
  void recompute_uncertainty(int row, int column);
  void set_user_rating();
  void update_main_uncertainty();
  void messages_tab();
  void comments_tab();
  void refresh_comments() override { comments_tab(); }
  void draw_lollipop();
  // The uncertainty table with the user's values (editable).
  void uncertainty_table();
  // The Summary and Messages pages are shown (a new group of transects starts).
  void show_first_pages();
  // The status of the user category on the Premeasurement page's caption.
  void show_user_status(const QString& status);
  WTContour* main_contour() const { return main_contour_; }
  Shiptrack* main_shiptrack() const { return main_shiptrack_; }
  ULollipopPlot* lollipop_graph() const { return lollipop_; }

  // Inner tab bars.
  QTabWidget* tab_summary = nullptr;
  QWidget* tab_summary_discharge = nullptr;
  QWidget* tab_summary_details = nullptr;
  QWidget* tab_summary_premeasurement = nullptr;
  QWidget* tab_summary_settings = nullptr;
  QWidget* tab_summary_adcp = nullptr;
  QTabWidget* tab_mc = nullptr;
  QWidget* tab_mc_messages = nullptr;
  QWidget* tab_mc_comments = nullptr;
  // Contents.
  QTableWidget* main_table_summary = nullptr;
  QTableWidget* main_table_details = nullptr;
  QLabel* label_site_name = nullptr;
  QLabel* label_site_number = nullptr;
  QLineEdit* ed_site_name = nullptr;
  QLineEdit* ed_site_number = nullptr;
  QTableWidget* table_premeas = nullptr;
  QTableWidget* table_settings = nullptr;
  QTableWidget* table_adcp = nullptr;
  QTableWidget* main_message_table = nullptr;
  QTextEdit* display_comments = nullptr;
  QTableWidget* table_qa = nullptr;
  QTableWidget* table_uncertainty = nullptr;
  QWidget* uncertainty_lollipop = nullptr;
  QLineEdit* le_user_rating = nullptr;
  QWidget* graphics_shiptrack = nullptr;
  QWidget* graphics_wt_contour = nullptr;
  QWidget* graphics_main_extrap = nullptr;
  QWidget* graphics_main_timeseries = nullptr;

 private:
  void main_summary_table(const std::map<std::string, double>& means);
  void details_table(const std::map<std::string, std::vector<double>>& props);
  void qa_table(const std::map<std::string, std::vector<double>>& props,
                const std::map<std::string, double>& means);
  void premeasurement_table();
  void site_labels();
  void settings_table();
  void adcp_table();

  WTContour* main_contour_ = nullptr;
  Shiptrack* main_shiptrack_ = nullptr;
  ExtrapPlot* main_extrap_ = nullptr;
  DischargeTS* main_timeseries_ = nullptr;
  ULollipopPlot* lollipop_ = nullptr;
  QIcon icon_caution_, icon_warning_;
};
