#pragma once

#include <QScrollArea>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>

// The widgets of the main window: toolbar, the main tab bar `tab_all` with its pages and the inner
// tab bars. Object names are those the handlers and tests look widgets up by.
class Vadora_gui {
 public:
  // The toolbar, the tab bar and the pages not built by a tab class of their own.
  void setupUi(QMainWindow* window);
  // Adds every page to the tab bar in the order of `all_tabs` (the tabs' pages set first).
  void add_pages();
  void build_main_tab();

  QToolBar* toolBar = nullptr;
  QAction* actionOpen = nullptr;
  QAction* actionSave = nullptr;
  QAction* actionOptions = nullptr;
  QAction* actionComment = nullptr;
  QAction* actionCheck = nullptr;
  QAction* actionNav_Reference = nullptr;
  QAction* actionBT = nullptr;
  QAction* actionGGA = nullptr;
  QAction* actionVTG = nullptr;
  QAction* actionComp_Tracks = nullptr;
  QAction* actionON = nullptr;
  QAction* actionOFF = nullptr;
  QAction* actionHome = nullptr;
  QAction* actionZoom = nullptr;
  QAction* actionPan = nullptr;
  QAction* actionData_Cursor = nullptr;
  QAction* actionGoogle_Earth = nullptr;
  QAction* actionHelp = nullptr;

  QTabWidget* tab_all = nullptr;
  QWidget* tab_main = nullptr;
  QWidget* tab_systest = nullptr;
  QWidget* tab_compass = nullptr;
  QWidget* tab_tempsal = nullptr;
  QWidget* tab_mbt = nullptr;
  QWidget* tab_bt = nullptr;
  QWidget* tab_gps = nullptr;
  QWidget* tab_depth = nullptr;
  QWidget* tab_wt = nullptr;
  QWidget* tab_extrap = nullptr;
  QWidget* tab_edges = nullptr;
  QWidget* tab_edi = nullptr;
  QWidget* tab_uncertainty = nullptr;
  QWidget* tab_adv_graph = nullptr;

  // Inner tab bars of the Main tab.
  QTabWidget* tab_summary = nullptr;
  QWidget* tab_summary_discharge = nullptr;
  QWidget* tab_summary_details = nullptr;
  QWidget* tab_summary_premeasurement = nullptr;
  QWidget* tab_summary_settings = nullptr;
  QWidget* tab_summary_adcp = nullptr;
  QTabWidget* tab_mc = nullptr;
  QWidget* tab_mc_messages = nullptr;
  QWidget* tab_mc_comments = nullptr;

  // Main tab contents.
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

  // Every tab of `tab_all` with its caption, in the order of the full bar (Uncertainty included).
  QList<QPair<QWidget*, QString>> all_tabs;
};
