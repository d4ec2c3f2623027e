/*
 * Builds the fixed widgets of the main window in two stages. setupUi creates the toolbar with its
 * actions and an empty tab widget, which it places in the window's central widget; add_pages later
 * puts the pages into it. Between the two calls the page pointers have to be filled in, since
 * add_pages copies them as they stand into all_tabs and adds the tabs from that list. No action is
 * connected to a slot here: the pointers are public members, through which the window's code
 * enables and restyles the actions.
 */
#include "Vadora_gui.h"

#include <QFont>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_text.h"

namespace {

// The window is the parent and so owns the action. An empty tooltip is left unset, in which case
// Qt shows one made from the caption; an empty icon path leaves the action without an icon.
QAction* make_action(QMainWindow* window, const char* name, const QString& caption,
                     const QString& tooltip, const QString& icon, bool enabled) {
  auto* a = new QAction(window);
  a->setObjectName(name);
  a->setText(caption);
  a->setIconText(caption);
  if (!tooltip.isEmpty()) a->setToolTip(tooltip);
  if (!icon.isEmpty()) a->setIcon(QIcon(icon));
  a->setEnabled(enabled);
  return a;
}

// Bold marks the option in force among BT, GGA and VTG and between ON and OFF.
QFont caption_font(bool bold) {
  QFont f;
  f.setPointSize(11);
  f.setBold(bold);
  return f;
}

}  // namespace

void Vadora_gui::setupUi(QMainWindow* window) {
  window->setObjectName("Vadora");
  window->resize(1400, 900);

  toolBar = new QToolBar(window);
  toolBar->setObjectName("toolBar");
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->setIconSize(QSize(24, 24));
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Qt offers this action for hiding the toolbar; disabled and invisible, it cannot do so from a
  // menu.
  toolBar->toggleViewAction()->setEnabled(false);
  toolBar->toggleViewAction()->setVisible(false);
  window->addToolBar(Qt::TopToolBarArea, toolBar);
  window->setContextMenuPolicy(Qt::NoContextMenu);  // the toolbar cannot be hidden

  // The last argument is the state before a measurement is loaded. Actions that start as false,
  // such as Save and Options, wait for Vadora::config_gui to enable them.
  actionOpen =
      make_action(window, "actionOpen", "Open", "Open measurement", ":/images/images/52.png", true);
  actionSave = make_action(window, "actionSave", "Save", "", ":/images/images/22.png", false);
  actionOptions = make_action(window, "actionOptions", "options", "Options",
                              ":/images/24x24/Application.png", false);
  actionComment = make_action(window, "actionComment", "Comment", "Add comment",
                              ":/images/24x24/Notes.png", false);
  actionCheck = make_action(window, "actionCheck", "Check/Uncheck", "Select transects",
                            ":/images/24x24/check-mark-green.png", false);
  actionNav_Reference =
      make_action(window, "actionNav_Reference", "Nav Reference:", "Nav Reference:", "", true);
  actionBT = make_action(window, "actionBT", "BT", "Set BT as reference", "", false);
  actionGGA = make_action(window, "actionGGA", "GGA", ui_text::kGgaTip, "", false);
  actionVTG = make_action(window, "actionVTG", "VTG", ui_text::kVtgTip, "", false);
  actionComp_Tracks = make_action(window, "actionComp_Tracks", "Comp Tracks:", "", "", true);
  actionON = make_action(window, "actionON", "ON", "Composite tracks on", "", false);
  actionOFF = make_action(window, "actionOFF", "OFF", "Composite tracks off", "", false);
  actionHome =
      make_action(window, "actionHome", "Home", "Reset graphs", ":/images/24x24/Home.png", true);
  actionZoom = make_action(window, "actionZoom", "Zoom", "Zoom", ":/images/images/83.png", true);
  actionPan = make_action(window, "actionPan", "Pan", "Pan", ":/images/24x24/Move.png", true);
  actionData_Cursor = make_action(window, "actionData_Cursor", "Data Cursor", "Data cursor",
                                  ":/images/24x24/Info.png", true);
  actionGoogle_Earth =
      make_action(window, "actionGoogle_Earth", "Google Earth", "Plot transects in Google Earth",
                  ":/images/24x24/Globe.png", false);
  actionHelp = make_action(window, "actionHelp", "Help", "Open help documents.",
                           ":/images/24x24/Help book 3d.png", true);
  // Checkable, so that a button can stay pressed and show that its mode is on.
  for (QAction* a : {actionZoom, actionPan, actionData_Cursor}) a->setCheckable(true);
  // BT and OFF start bold as the initial choice; update_toolbar_nav_ref and
  // update_toolbar_composite_tracks set the fonts again from the loaded measurement.
  actionBT->setFont(caption_font(true));
  actionGGA->setFont(caption_font(false));
  actionVTG->setFont(caption_font(false));
  actionON->setFont(caption_font(false));
  actionOFF->setFont(caption_font(true));
  // The two labels are captions, not commands: shown as text and doing nothing.
  actionNav_Reference->setFont(caption_font(false));
  actionComp_Tracks->setFont(caption_font(false));

  // Buttons stand in the toolbar in the order added. widgetForAction, used further down for the
  // text-only buttons, finds a button only once its action is in the toolbar, so the adding comes
  // first.
  toolBar->addAction(actionOpen);
  toolBar->addSeparator();
  toolBar->addAction(actionSave);
  toolBar->addSeparator();
  toolBar->addAction(actionOptions);
  toolBar->addSeparator();
  toolBar->addAction(actionComment);
  toolBar->addSeparator();
  toolBar->addAction(actionCheck);
  toolBar->addSeparator();
  for (QAction* a : {actionNav_Reference, actionBT, actionGGA, actionVTG}) toolBar->addAction(a);
  toolBar->addSeparator();
  for (QAction* a : {actionComp_Tracks, actionON, actionOFF}) toolBar->addAction(a);
  toolBar->addSeparator();
  for (QAction* a : {actionHome, actionZoom, actionPan, actionData_Cursor}) toolBar->addAction(a);
  toolBar->addSeparator();
  toolBar->addAction(actionGoogle_Earth);
  toolBar->addSeparator();
  toolBar->addAction(actionHelp);
  // Text-only actions show their caption where the icon would be.
  for (QAction* a : {actionNav_Reference, actionBT, actionGGA, actionVTG, actionComp_Tracks,
                     actionON, actionOFF})
    if (auto* button = toolBar->widgetForAction(a))
      static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonTextOnly);

  auto* central = new QWidget(window);
  central->setObjectName("centralwidget");
  auto* layout = new QVBoxLayout(central);
  tab_all = new QTabWidget(central);
  tab_all->setObjectName("tab_all");
  layout->addWidget(tab_all);
  window->setCentralWidget(central);
}

void Vadora_gui::add_pages() {
  // The order here is the tab order, and config_gui relies on it: its loop leaves out the last two
  // tabs, which in the full bar are tab_uncertainty and tab_adv_graph.
  all_tabs = {{tab_main, ui_text::tab::kMain},
              {tab_systest, ui_text::tab::kSysTest},
              {tab_compass, ui_text::tab::kCompass},
              {tab_tempsal, ui_text::tab::kTempSal},
              {tab_mbt, ui_text::tab::kMovBedTst},
              {tab_bt, ui_text::tab::kBT},
              {tab_gps, ui_text::tab::kGPS},
              {tab_depth, ui_text::tab::kDepth},
              {tab_wt, ui_text::tab::kWT},
              {tab_extrap, ui_text::tab::kExtrap},
              {tab_edges, ui_text::tab::kEdges},
              {tab_edi, ui_text::tab::kEDI},
              {tab_uncertainty, ui_text::tab::kUncertainty},
              {tab_adv_graph, ui_text::tab::kAdvGraph}};
  for (const auto& [page, caption] : all_tabs) tab_all->addTab(page, caption);
}
