#include "Vadora_gui.h"

#include <QFont>
#include <QGridLayout>
#include <QRegularExpressionValidator>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "graphs/adv_graph_kinds.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"

namespace {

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
  toolBar->toggleViewAction()->setEnabled(false);
  toolBar->toggleViewAction()->setVisible(false);
  window->addToolBar(Qt::TopToolBarArea, toolBar);
  window->setContextMenuPolicy(Qt::NoContextMenu);  // the toolbar cannot be hidden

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
  actionGGA = make_action(window, "actionGGA", "GGA", "Set GGA as reference", "", false);
  actionVTG = make_action(window, "actionVTG", "VTG", "Set VGT as reference", "", false);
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
  for (QAction* a : {actionZoom, actionPan, actionData_Cursor}) a->setCheckable(true);
  actionBT->setFont(caption_font(true));
  actionGGA->setFont(caption_font(false));
  actionVTG->setFont(caption_font(false));
  actionON->setFont(caption_font(false));
  actionOFF->setFont(caption_font(true));
  // The two labels are captions, not commands: shown as text and doing nothing.
  actionNav_Reference->setFont(caption_font(false));
  actionComp_Tracks->setFont(caption_font(false));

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

  // Main tab: summary tables above, messages and comments below.
  tab_main = make_page(tab_all, "tab_main");
  tab_summary = new QTabWidget(tab_main);
  tab_summary->setObjectName("tab_summary");
  tab_summary_discharge = make_page(tab_summary, "tab_summary_discharge");
  tab_summary_details = make_page(tab_summary, "tab_summary_details");
  tab_summary_premeasurement = make_page(tab_summary, "tab_summary_premeasurement");
  tab_summary_settings = make_page(tab_summary, "tab_summary_settings");
  tab_summary_adcp = make_page(tab_summary, "tab_summary_adcp");
  tab_summary->addTab(tab_summary_discharge, "Summary");
  tab_summary->addTab(tab_summary_details, "Details");
  tab_summary->addTab(tab_summary_premeasurement, "Premeasurement");
  tab_summary->addTab(tab_summary_settings, "Settings");
  tab_summary->addTab(tab_summary_adcp, "ADCP");
  tab_mc = new QTabWidget(tab_main);
  tab_mc->setObjectName("tab_mc");
  tab_mc_messages = make_page(tab_mc, "tab_mc_messages");
  tab_mc_comments = make_page(tab_mc, "tab_mc_comments");
  tab_mc->addTab(tab_mc_messages, "Messages");
  tab_mc->addTab(tab_mc_comments, "Comments");
  build_main_tab();


}

void Vadora_gui::add_pages() {
  all_tabs = {{tab_main, "Main"},
              {tab_systest, "SysTest"},
              {tab_compass, "Compass/P/R"},
              {tab_tempsal, "Temp/Sal"},
              {tab_mbt, "MovBedTst"},
              {tab_bt, "BT"},
              {tab_gps, "GPS"},
              {tab_depth, "Depth"},
              {tab_wt, "WT"},
              {tab_extrap, "Extrap"},
              {tab_edges, "Edges"},
              {tab_edi, "EDI"},
              {tab_uncertainty, "Uncertainty"},
              {tab_adv_graph, "Adv. Graph"}};
  for (const auto& [page, caption] : all_tabs) tab_all->addTab(page, caption);
}

// The Main tab: the summary tables and the quality, uncertainty and rating column above; the
// speed contour across; messages and comments beside the ship track, the extrapolation profiles
// and the discharge time series below.
void Vadora_gui::build_main_tab() {
  main_table_summary = make_table(tab_summary_discharge, "main_table_summary");
  tab_summary_discharge->layout()->addWidget(main_table_summary);
  main_table_details = make_table(tab_summary_details, "main_table_details");
  tab_summary_details->layout()->addWidget(main_table_details);

  auto* site = new QHBoxLayout();
  QFont site_font;
  site_font.setPointSize(13);
  label_site_name = new QLabel("Site Name: ", tab_summary_premeasurement);
  label_site_name->setObjectName("label_site_name");
  label_site_name->setFont(site_font);
  label_site_name->setAutoFillBackground(true);
  ed_site_name = new QLineEdit(tab_summary_premeasurement);
  ed_site_name->setObjectName("ed_site_name");
  label_site_number = new QLabel("Site Number:", tab_summary_premeasurement);
  label_site_number->setObjectName("label_site_number");
  label_site_number->setFont(site_font);
  label_site_number->setAutoFillBackground(true);
  ed_site_number = new QLineEdit(tab_summary_premeasurement);
  ed_site_number->setObjectName("ed_site_number");
  site->addWidget(label_site_name);
  site->addWidget(ed_site_name, 3);
  site->addWidget(label_site_number);
  site->addWidget(ed_site_number, 1);
  static_cast<QVBoxLayout*>(tab_summary_premeasurement->layout())->addLayout(site);
  table_premeas = make_table(tab_summary_premeasurement, "table_premeas");
  table_premeas->horizontalHeader()->setVisible(false);
  tab_summary_premeasurement->layout()->addWidget(table_premeas);
  table_settings = make_table(tab_summary_settings, "table_settings");
  table_settings->horizontalHeader()->setVisible(false);
  tab_summary_settings->layout()->addWidget(table_settings);
  table_adcp = make_table(tab_summary_adcp, "table_adcp");
  table_adcp->horizontalHeader()->setVisible(false);
  tab_summary_adcp->layout()->addWidget(table_adcp);

  main_message_table = make_table(tab_mc_messages, "main_message_table");
  main_message_table->setWordWrap(true);
  tab_mc_messages->layout()->addWidget(main_message_table);
  display_comments = new QTextEdit(tab_mc_comments);
  display_comments->setObjectName("display_comments");
  display_comments->setReadOnly(true);
  tab_mc_comments->layout()->addWidget(display_comments);

  // Right-hand column: quality figures, uncertainty (or the Oursin summary) and the rating.
  auto* right = new QVBoxLayout();
  table_qa = make_table(tab_main, "table_qa");
  table_uncertainty = make_table(tab_main, "table_uncertainty");
  uncertainty_lollipop = graph_area(tab_main, "uncertainty_lollipop");
  uncertainty_lollipop->setVisible(false);
  // Thirteen labelled rows need this much room to stay readable.
  uncertainty_lollipop->setMinimumHeight(185);
  auto* rating = new QHBoxLayout();
  auto* rating_label = new QLabel("User Rating:", tab_main);
  le_user_rating = new QLineEdit(tab_main);
  le_user_rating->setObjectName("le_user_rating");
  le_user_rating->setReadOnly(true);
  rating->addWidget(rating_label);
  rating->addWidget(le_user_rating);
  right->addWidget(table_qa);
  right->addWidget(table_uncertainty);
  right->addWidget(uncertainty_lollipop, 45);
  right->addLayout(rating);
  right->addStretch(1);

  auto* top = new QHBoxLayout();
  top->addWidget(tab_summary, 3);
  top->addLayout(right, 1);

  graphics_wt_contour = graph_area(tab_main, "graphics_wt_contour");
  graphics_shiptrack = graph_area(tab_main, "graphics_shiptrack");
  graphics_main_extrap = graph_area(tab_main, "graphics_main_extrap");
  graphics_main_timeseries = graph_area(tab_main, "graphics_main_timeseries");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(tab_mc, 4);
  bottom->addWidget(graphics_shiptrack, 3);
  bottom->addWidget(graphics_main_extrap, 1);
  bottom->addWidget(graphics_main_timeseries, 3);

  // At 768 pixels high the tables keep what their rows need, the contour and the graphs below
  // share the rest, and neither drops below a readable height.
  auto* page = static_cast<QVBoxLayout*>(tab_main->layout());
  page->addLayout(top, 9);
  page->addWidget(graphics_wt_contour, 7);
  page->addLayout(bottom, 9);
  graphics_wt_contour->setMinimumHeight(140);
  for (QWidget* w : {graphics_shiptrack, graphics_main_extrap, graphics_main_timeseries})
    w->setMinimumHeight(180);
  graphics_main_extrap->setMinimumWidth(140);
}
