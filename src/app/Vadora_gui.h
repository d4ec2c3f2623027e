#pragma once

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QTabWidget>
#include <QToolBar>

// The widgets of the main window: the toolbar and the main tab bar `tab_all` with the pages the
// tabs build. Object names are those the handlers and tests look widgets up by.
class Vadora_gui {
 public:
  // The toolbar and the empty tab bar.
  void setupUi(QMainWindow* window);
  // Adds every page to the tab bar in the order of `all_tabs` (the tabs' pages set first).
  void add_pages();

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

  // Every tab of `tab_all` with its caption, in the order of the full bar (Uncertainty included).
  QList<QPair<QWidget*, QString>> all_tabs;
};
