/*
 * Builds the main page and fills it from the loaded measurement. update_main is the full pass: it
 * computes the per-transect properties and mean discharges once, hands them to the tables that
 * need them, then draws the graphs and publishes their canvases. Choosing a transect in a table is
 * the light pass: select_transect moves the bold names and redraws only the contour and ship
 * track. Edits on the page go back into the measurement: site name and number rerun the user
 * checks, and a typed uncertainty recomputes the total. transect_row is shared by both passes and
 * is a position in checked_transects_idx, not in meas->transects.
 */
#include "tabs/MainTab.h"

#include <fmt/format.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "dialogs/DialogProvider.h"
#include "graphs/MplCanvas.h"
#include "graphs/main_graphs.h"
#include "graphs/uncertainty_graphs.h"
#include "gui_helpers.h"
#include "settings/vocabulary.h"
#include "tab_status.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::hms;

namespace {

// A missing key gives NaN instead of an exception, so the cell shows "nan" and any arithmetic on
// it stays NaN.
double value_or_nan(const std::map<std::string, double>& m, const char* key) {
  const auto it = m.find(key);
  return it == m.end() ? kNaN : it->second;
}

// Gives NaN for an unknown key and also for an index past the end. The vectors carry
// measurement-wide values after the per-transect ones, so callers pass the number of transects as
// `i` to read those.
double row_value(const std::map<std::string, std::vector<double>>& p, const char* key,
                 std::size_t i) {
  const auto it = p.find(key);
  return it == p.end() || i >= it->second.size() ? kNaN : it->second[i];
}

}  // namespace

// The summary tables and the quality, uncertainty and rating column above; the speed contour
// across; messages and comments beside the ship track, the extrapolation profiles and the
// discharge time series below.
MainTab::MainTab(TabContext& ctx, QWidget* tab_bar) : Tab(ctx, make_page(tab_bar, "tab_main")) {
  // Loaded once here and shared by all rows that messages_tab writes.
  icon_caution_ = QIcon(":/images/24x24/Warning.png");
  icon_warning_ = QIcon(":/images/24x24/Alert.png");
  // Summary tables above, messages and comments below.
  tab_summary = new QTabWidget(page_);
  tab_summary->setObjectName("tab_summary");
  tab_summary_discharge = make_page(tab_summary, "tab_summary_discharge");
  tab_summary_details = make_page(tab_summary, "tab_summary_details");
  tab_summary_premeasurement = make_page(tab_summary, "tab_summary_premeasurement");
  tab_summary_settings = make_page(tab_summary, "tab_summary_settings");
  tab_summary_adcp = make_page(tab_summary, "tab_summary_adcp");
  // This page has to stay first, because show_first_pages returns to index 0. The Premeasurement
  // page is looked up by its widget in show_user_status, so its position is free.
  tab_summary->addTab(tab_summary_discharge, "Summary");
  tab_summary->addTab(tab_summary_details, "Details");
  tab_summary->addTab(tab_summary_premeasurement, "Premeasurement");
  tab_summary->addTab(tab_summary_settings, "Settings");
  tab_summary->addTab(tab_summary_adcp, "ADCP");
  tab_mc = new QTabWidget(page_);
  tab_mc->setObjectName("tab_mc");
  tab_mc_messages = make_page(tab_mc, "tab_mc_messages");
  tab_mc_comments = make_page(tab_mc, "tab_mc_comments");
  tab_mc->addTab(tab_mc_messages, "Messages");
  tab_mc->addTab(tab_mc_comments, "Comments");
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
  // This table holds pairs of label and value, so it has no column titles. The settings table
  // below hides its header for another reason: it writes three header rows of its own with spans.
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
  table_qa = make_table(page_, "table_qa");
  table_uncertainty = make_table(page_, "table_uncertainty");
  uncertainty_lollipop = graph_area(page_, "uncertainty_lollipop");
  // Starts hidden; update_main_uncertainty decides whether the table or this graph is shown.
  uncertainty_lollipop->setVisible(false);
  // Thirteen labelled rows need this much room to stay readable.
  uncertainty_lollipop->setMinimumHeight(185);
  auto* rating = new QHBoxLayout();
  auto* rating_label = new QLabel("User Rating:", page_);
  le_user_rating = new QLineEdit(page_);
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
  // The stretch factors share the width 3 to 1 between the summary tabs and the quality column.
  top->addWidget(tab_summary, 3);
  top->addLayout(right, 1);

  graphics_wt_contour = graph_area(page_, "graphics_wt_contour");
  graphics_shiptrack = graph_area(page_, "graphics_shiptrack");
  graphics_main_extrap = graph_area(page_, "graphics_main_extrap");
  graphics_main_timeseries = graph_area(page_, "graphics_main_timeseries");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(tab_mc, 4);
  bottom->addWidget(graphics_shiptrack, 3);
  bottom->addWidget(graphics_main_extrap, 1);
  bottom->addWidget(graphics_main_timeseries, 3);

  // At 768 pixels high the tables keep what their rows need, the contour and the graphs below
  // share the rest, and neither drops below a readable height.
  auto* page = static_cast<QVBoxLayout*>(page_->layout());
  page->addLayout(top, 9);
  page->addWidget(graphics_wt_contour, 7);
  page->addLayout(bottom, 9);
  graphics_wt_contour->setMinimumHeight(140);
  for (QWidget* w : {graphics_shiptrack, graphics_main_extrap, graphics_main_timeseries})
    w->setMinimumHeight(180);
  graphics_main_extrap->setMinimumWidth(140);

  // Both tables use the same layout, row 0 for the whole measurement and row r for checked
  // transect r - 1, so one slot serves them both.
  connect(main_table_summary, &QTableWidget::cellClicked, this, &MainTab::select_transect);
  connect(main_table_details, &QTableWidget::cellClicked, this, &MainTab::select_transect);
  // editingFinished comes when Return is pressed or the box loses focus, so the checks do not run
  // for every character typed.
  connect(ed_site_name, &QLineEdit::editingFinished, this, &MainTab::update_site_name);
  connect(ed_site_number, &QLineEdit::editingFinished, this, &MainTab::update_site_number);
  // Goes through an adapter, because this table has three header rows where the summary table has
  // one row for the measurement.
  connect(table_settings, &QTableWidget::cellClicked, this, &MainTab::settings_table_row_adjust);
  // Nothing can be chosen in this table or the next, so a click only hands the focus back.
  connect(table_adcp, &QTableWidget::cellClicked, this, [this] { ctx_.refocus(); });
  connect(table_premeas, &QTableWidget::cellClicked, this, [this] { ctx_.refocus(); });
}

// Needs a loaded measurement with at least one checked transect. transect_row is brought into
// range first, since the tables use it for the bold name and the scroll position and main_graphs
// uses it to pick the transect.
void MainTab::update_main() {
  transect_row = clamped_row();
  const auto props = vadora::Measurement::compute_measurement_properties(*meas);
  const auto means = vadora::Measurement::mean_discharges(*meas);
  main_summary_table(means);
  uncertainty_table();
  qa_table(props, means);
  details_table(props);
  premeasurement_table();
  settings_table();
  adcp_table();
  messages_tab();
  comments_tab();
  main_graphs(true);
  update_main_uncertainty();
  set_user_rating();
  // Has to follow main_graphs, which creates the canvases on its first call.
  claim_canvases();
}

// Returns false until the graphs exist. main_graphs creates the four together, so the contour
// pointer stands for all of them.
bool MainTab::claim_canvases() {
  if (!main_contour_) return false;
  canvases = {main_contour_->canvas, main_shiptrack_->canvas, main_extrap_->canvas,
              main_timeseries_->canvas};
  return true;
}

void MainTab::show_first_pages() {
  tab_summary->setCurrentIndex(0);
  tab_mc->setCurrentIndex(0);
}

void MainTab::show_user_status(const QString& status) {
  // The user category marks the Premeasurement page.
  const int idx = tab_summary->indexOf(tab_summary_premeasurement);
  tab_summary->tabBar()->setTabTextColor(idx, status_text_color(status));
  const QString icon = status_icon(status);
  // An empty icon name sets a null icon, which removes the mark left by an earlier status.
  tab_summary->setTabIcon(idx, icon.isEmpty() ? QIcon() : QIcon(icon));
}

// With `all` false only the two graphs that show a single transect are redrawn. The extrapolation
// and time series graphs take the whole measurement, so a new selection does not alter their data.
void MainTab::main_graphs(bool all) {
  if (!main_contour_) {
    main_contour_ = new WTContour(canvas_in(graphics_wt_contour, 12, 2, 80));
    main_shiptrack_ = new Shiptrack(canvas_in(graphics_shiptrack, 4, 3, 80));
    main_extrap_ = new ExtrapPlot(canvas_in(graphics_main_extrap, 1, 4, 80));
    main_timeseries_ = new DischargeTS(canvas_in(graphics_main_timeseries, 4, 4, 80));
  }
  // Two steps of indexing: transect_row is the position in the checked list, and that entry is the
  // index in meas->transects.
  const vadora::TransectData& t = meas->transects[checked_transects_idx[transect_row]];
  main_contour_->create(t, units, x_axis_type.toStdString(), color_map);
  main_shiptrack_->create(t, units);
  if (!all) return;
  main_extrap_->create(*meas);
  main_timeseries_->create(*meas, units);
}

// Row 0 is the measurement and rows 1 to n are the checked transects. Row 0 is filled last,
// because it copies its start and end times from the transect rows and needs the summed duration.
void MainTab::main_summary_table(const std::map<std::string, double>& means) {
  QTableWidget* t = main_table_summary;
  t->clear();
  const QString q = " " + QString::fromStdString(units.label_Q);
  t->setColumnCount(12);
  t->setHorizontalHeaderLabels({"Transect", "Start", "Bank", "End", "Duration (sec)", "Total Q" + q,
                                "Top Q" + q, "Meas Q" + q, "Bottom Q" + q, "Left Q" + q,
                                "Right Q" + q, "Delta Q (%)"});
  const int n = static_cast<int>(checked_transects_idx.size());
  t->setRowCount(n + 1);
  const double mean_total = value_or_nan(means, "total_mean");
  double duration = 0;
  for (int r = 0; r < n; ++r) {
    // The same index serves meas->transects and meas->discharge, which run parallel.
    const std::size_t i = checked_transects_idx[r];
    const vadora::TransectData& tr = meas->transects[i];
    const vadora::QComp& d = meas->discharge[i];
    duration += tr.date_time.transect_duration_sec;
    auto* name = cell(stem(tr.file_name), r == transect_row, true);
    t->setItem(r + 1, 0, name);
    t->setItem(r + 1, 1, cell(hms(tr.date_time.start_serial_time)));
    // Only the first letter of the start edge is shown. substr(0, 1) also accepts an empty string
    // and then gives an empty cell.
    t->setItem(r + 1, 2, cell(QString::fromStdString(tr.start_edge.substr(0, 1))));
    t->setItem(r + 1, 3, cell(hms(tr.date_time.end_serial_time)));
    t->setItem(r + 1, 4, cell(f("{:5.1f}", tr.date_time.transect_duration_sec)));
    t->setItem(r + 1, 5, cell(f("{:8.3f}", d.total * units.Q)));
    int c = 6;
    // The order of this list must match the column titles Top, Meas, Bottom, Left and Right, as
    // the column number simply counts up from 6.
    for (double v : {d.top, d.middle, d.bottom, d.left, d.right})
      t->setItem(r + 1, c++, cell(f("{:7.3f}", v * units.Q)));
    // The deviation from the mean in percent: a total of 10.5 against a mean of 10 gives 5.000.
    // Both values are unconverted, as the unit factor would cancel out.
    t->setItem(r + 1, 11, cell(f("{:7.3f}", (d.total - mean_total) / mean_total * 100.0)));
  }
  // The measurement row.
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  QString date = QString::fromStdString(first.date_time.date);
  const QStringList mdy = date.split('/');
  // Moves the last part to the front, so a/b/c becomes c.a.b. Text that does not split into three
  // parts is shown as it is.
  if (mdy.size() == 3) date = mdy[2] + "." + mdy[0] + "." + mdy[1];
  t->setItem(0, 0, cell("Measurement (" + date + ")", true, true));
  // The measurement starts when the first checked transect starts; below, it ends when the last
  // one, in row n, ends.
  t->setItem(0, 1, cell(t->item(1, 1)->text(), true));
  t->setItem(0, 2, cell("", true));
  t->setItem(0, 3, cell(t->item(n, 3)->text(), true));
  // The sum of the transect durations, not the time from first start to last end, so pauses
  // between transects do not count.
  t->setItem(0, 4, cell(f("{:5.1f}", duration), true));
  t->setItem(0, 5, cell(f("{:8.3f}", mean_total * units.Q), true));
  int c = 6;
  // Same order as the transect columns: top, middle, bottom, left, right.
  for (const char* key : {"top_mean", "mid_mean", "bot_mean", "left_mean", "right_mean"})
    t->setItem(0, c++, cell(f("{:7.3f}", value_or_nan(means, key) * units.Q), true));
  t->setItem(0, 11, cell(""));
  compact_columns(t);
  // Row 0 is the measurement, so the selected transect is one row further down.
  t->scrollToItem(t->item(transect_row + 1, 0));
}

// Each property in `p` is a vector with one value per transect of the measurement, checked or not,
// followed by the value for the measurement as a whole.
void MainTab::details_table(const std::map<std::string, std::vector<double>>& p) {
  QTableWidget* t = main_table_details;
  t->clear();
  const QString l = QString::fromStdString(units.label_L),
                a = QString::fromStdString(units.label_A),
                v = QString::fromStdString(units.label_V);
  t->setColumnCount(7);
  t->setHorizontalHeaderLabels({"Transect", "Width\n " + l, "Area\n " + a, "Avg Boat \n Speed " + v,
                                "Course Made \n Good (deg)", "Q/A " + v,
                                "Avg Water \n Direction (deg)"});
  const int n = static_cast<int>(checked_transects_idx.size());
  t->setRowCount(n + 1);
  // One past the last transect, which is where the averages are kept. It must be the count of all
  // transects, not of the checked ones: with 6 transects of which 4 are checked, the average is at
  // index 6.
  const std::size_t all = meas->transects.size();
  // Writes columns 1 to 6 of one row; the caller sets the name. `i` is an index into the property
  // vectors and `row` the table row, and they differ once a transect is unchecked. With `course`
  // false the course cell stays blank, as in the average row.
  auto fill = [&](int row, std::size_t i, bool bold, bool course) {
    t->setItem(row, 1, cell(f("{:10.2f}", row_value(p, "width", i) * units.L), bold));
    t->setItem(row, 2, cell(f("{:10.2f}", row_value(p, "area", i) * units.A), bold));
    t->setItem(row, 3, cell(f("{:6.2f}", row_value(p, "avg_boat_speed", i) * units.V), bold));
    t->setItem(row, 4, cell(course ? f("{:6.2f}", row_value(p, "avg_boat_course", i)) : "", false));
    t->setItem(row, 5, cell(f("{:6.2f}", row_value(p, "avg_water_speed", i) * units.V), bold));
    t->setItem(row, 6, cell(f("{:6.2f}", row_value(p, "avg_water_dir", i)), bold));
  };
  t->setItem(0, 0, cell("Average", true, true));
  fill(0, all, true, false);
  for (int r = 0; r < n; ++r) {
    const std::size_t i = checked_transects_idx[r];
    t->setItem(r + 1, 0, cell(stem(meas->transects[i].file_name), r == transect_row, true));
    fill(r + 1, i, false, true);
  }
  compact_columns(t);
  t->scrollToItem(t->item(transect_row + 1, 0));
}

void MainTab::qa_table(const std::map<std::string, std::vector<double>>& p,
                       const std::map<std::string, double>& means) {
  QTableWidget* t = table_qa;
  t->clear();
  t->setRowCount(3);
  t->setColumnCount(4);
  t->setHorizontalHeaderLabels({"", "COV %", "", "% Q"});
  // The coefficients of variation belong to the measurement, so they are read from the element
  // after the last transect.
  const std::size_t n = meas->transects.size();
  const double total = value_or_nan(means, "total_mean");
  // Blank, not NaN, when no uncertainty has been computed.
  const QString cov = meas->uncertainty ? f("{:5.2f}", meas->uncertainty->cov) : QString();
  t->setItem(0, 0, cell("Q:", true, true));
  t->setItem(0, 1, cell(cov));
  t->setItem(0, 2, cell("L/R Edge:", true, true));
  // Edge discharges as a share of the mean total: a left mean of 0.5 and a right mean of 0.25 with
  // a total of 25 show as 2.00 / 1.00. Invalid cells and ensembles below use the same base.
  t->setItem(0, 3,
             cell(f("{:5.2f} / {:5.2f}", value_or_nan(means, "left_mean") / total * 100.0,
                    value_or_nan(means, "right_mean") / total * 100.0)));
  t->setItem(1, 0, cell("Width:", true, true));
  t->setItem(1, 1, cell(f("{:5.2f}", row_value(p, "width_cov", n))));
  t->setItem(1, 2, cell("Invalid Cells:", true, true));
  t->setItem(1, 3, cell(f("{:5.2f}", value_or_nan(means, "int_cells_mean") / total * 100.0)));
  t->setItem(2, 0, cell("Area:", true, true));
  t->setItem(2, 1, cell(f("{:5.2f}", row_value(p, "area_cov", n))));
  t->setItem(2, 2, cell("Invalid Ens:", true, true));
  t->setItem(2, 3, cell(f("{:5.2f}", value_or_nan(means, "int_ensembles_mean") / total * 100.0)));
  fit_table(t);
}

// Rows 0 to 5 are the components, with a value computed automatically and an optional one from the
// user; row 6 is the total. The row order is repeated in labels, autos and users here and in
// fields in recompute_uncertainty, and all four must agree.
void MainTab::uncertainty_table() {
  QTableWidget* t = table_uncertainty;
  // Filling the table changes cells, and each change would reach recompute_uncertainty as if the
  // user had typed it. Disconnecting first also means that connecting again at the end leaves one
  // connection, however often the table is rebuilt.
  disconnect(t, &QTableWidget::cellChanged, this, &MainTab::recompute_uncertainty);
  t->clear();
  t->setRowCount(7);
  t->setColumnCount(3);
  t->setHorizontalHeaderLabels({"Uncertainty", "Auto", "  User  "});
  t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
  const char* labels[] = {"Random 95%",     "Invalid Data 95%", "Edge Q 95%",   "Extrapolation 95%",
                          "Moving-Bed 95%", "Systematic 68%",   "Estimated 95%"};
  for (int r = 0; r < 7; ++r) t->setItem(r, 0, cell(labels[r], r == 6, true));
  // Null when there is no uncertainty result. The NaN values below are then never printed, because
  // the cells are left blank.
  const vadora::Uncertainty* u = meas->uncertainty ? &*meas->uncertainty : nullptr;
  const double autos[] = {u ? u->cov_95 : kNaN,        u ? u->invalid_95 : kNaN,
                          u ? u->edges_95 : kNaN,      u ? u->extrapolation_95 : kNaN,
                          u ? u->moving_bed_95 : kNaN, u ? u->systematic : kNaN,
                          u ? u->total_95 : kNaN};
  const std::optional<double> users[] = {
      u ? u->cov_95_user : std::nullopt,        u ? u->invalid_95_user : std::nullopt,
      u ? u->edges_95_user : std::nullopt,      u ? u->extrapolation_95_user : std::nullopt,
      u ? u->moving_bed_95_user : std::nullopt, u ? u->systematic_user : std::nullopt};
  for (int r = 0; r < 7; ++r) {
    t->setItem(r, 1, cell(u ? f("{:8.1f}", autos[r]) : QString(), r == 6));
    QTableWidgetItem* user;
    if (r < 6) {
      // A plain item is editable by Qt's default, which is what lets the user type in this column.
      // An empty cell means the user has set no value.
      user = new QTableWidgetItem(u && users[r] ? f("{:8.1f}", *users[r]) : QString());
      user->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
      user = cell(u ? f("{:8.1f}", u->total_95_user) : QString(), true);
    }
    t->setItem(r, 2, user);
  }
  fit_table(t);
  // Connected only once all cells are in place, so from here on a cellChanged signal stands for an
  // edit.
  connect(t, &QTableWidget::cellChanged, this, &MainTab::recompute_uncertainty);
}

// Takes over one value typed by the user, recomputes the total and writes it to the table without
// rebuilding the rest.
void MainTab::recompute_uncertainty(int row, int column) {
  // Only the user column of the six components is accepted. Row 6 is a result, and column 1 holds
  // the automatic values.
  if (!meas || !meas->uncertainty || column != 2 || row < 0 || row > 5) return;
  wait_cursor busy;
  QTableWidget* t = table_uncertainty;
  QTableWidgetItem* it = t->item(row, column);
  const QString text = it ? it->text().trimmed() : QString();
  std::optional<double> value;
  if (!text.isEmpty()) {
    // An empty cell skips this and leaves `value` unset, which withdraws the user's value. Text
    // that is not a number has the same effect after the error message.
    value = vadora::parse_number(text.toStdString());
    if (!value) {
      // Clearing the text emits cellChanged, which would call this method again for the same cell.
      const QSignalBlocker block(t);
      it->setText("");
      dialogs().error(dialog_parent(), ui_text::kNonNumeric);
    }
  }
  vadora::Uncertainty& u = *meas->uncertainty;
  // Pointers into the uncertainty object, so that the row number picks the field to write. Row 2,
  // for example, is the edge component, as in uncertainty_table.
  std::optional<double>* fields[] = {&u.cov_95_user,        &u.invalid_95_user,
                                     &u.edges_95_user,      &u.extrapolation_95_user,
                                     &u.moving_bed_95_user, &u.systematic_user};
  *fields[row] = value;
  // Must follow the assignment above, so that the new total includes the value just entered.
  u.estimate_total_uncertainty();
  // Covers both writes below: the entry is shown again with one decimal, so 2.345 becomes 2.3
  // while the full number stays stored, and the total in row 6 is replaced.
  const QSignalBlocker block(t);
  if (it && value) it->setText(f("{:8.1f}", *value));
  t->item(6, 2)->setText(f("{:8.1f}", u.total_95_user));
  ctx_.mark_changed();
}

// Sets the site boxes and their colours first, then a table of five rows, each with two pairs of
// label and value. With no transect checked only the site part is filled.
void MainTab::premeasurement_table() {
  QTableWidget* t = table_premeas;
  t->clear();
  t->setRowCount(5);
  t->setColumnCount(4);
  {
    const QSignalBlocker b1(ed_site_name), b2(ed_site_number);
    ed_site_name->setText(QString::fromStdString(meas->station_name));
    ed_site_number->setText(QString::fromStdString(meas->station_number));
  }
  site_labels();
  if (checked_transects_idx.empty()) return;
  std::size_t fails = 0;
  // Counts the system tests with at least one failure, not the failures: two tests with 3 and 0
  // failed parts give 1. A test with no result or no failure count is taken as having none.
  for (const vadora::PreMeasurement& p : meas->system_tst)
    if (p.sys_test && p.sys_test->n_failed.value_or(0) > 0) ++fails;
  QString eval = "No";
  if (!meas->compass_eval.empty()) {
    // Only the last compass evaluation counts. It shows its error, or "N/A" if it has none; with
    // no evaluation at all the text stays "No".
    const auto& c = meas->compass_eval.back().compass;
    eval = c && c->error_deg ? f("{:3.1f}", *c->error_deg) : QString("N/A");
  }
  QString moving = "Unknown";
  if (!meas->mb_tests.empty()) {
    // "Unknown" is kept for a measurement with no moving-bed test. Once there is a test the answer
    // is "No", unless a test that is selected found a moving bed.
    moving = "No";
    for (const vadora::MovingBedTests& m : meas->mb_tests)
      if (m.selected && m.moving_bed == vadora::mbt::kYes) moving = "Yes";
  }
  const double user_t = meas->ext_temp_chk.user, adcp_t = meas->ext_temp_chk.adcp;
  // Without an ADCP reading noted in the temperature check, the average over the transects' own
  // sensors is shown.
  const QString adcp_temp = std::isnan(adcp_t)
                                ? f("{:4.1f}", vadora::Sensors::avg_temperature(meas->transects))
                                : f("{:4.1f}", adcp_t);
  // Sets drop repeated values, so a size above 1 means that the checked transects differ and
  // "Varies" is shown. The comparison is exact, without a tolerance.
  std::set<double> magvar, offsets;
  bool external = false;
  for (std::size_t i : checked_transects_idx) {
    const auto& h = meas->transects[i].sensors.heading_deg;
    if (h.internal) magvar.insert(h.internal->mag_var_deg);
    if (h.external) {
      external = true;
      offsets.insert(h.external->align_correction_deg);
    }
  }
  // An external heading sets `external` and adds an offset in the same step, so the set is not
  // empty when its first element is read here.
  const QString rows[5][4] = {
      {"ADCP Test: ", meas->system_tst.empty() ? "No" : "Yes",
       "ADCP Test Fails: ", f("{:2.0f}", static_cast<double>(fails))},
      {"Compass Calibration: ", meas->compass_cal.empty() ? "No" : "Yes",
       "Compass Evaluation: ", eval},
      {"Moving-Bed Test: ", meas->mb_tests.empty() ? "No" : "Yes", "Moving-Bed?: ", moving},
      {"Independent Temperature (C): ", std::isnan(user_t) ? QString("N/A") : f("{:4.1f}", user_t),
       "ADCP Temperature (C): ", adcp_temp},
      {"Magnetic Variation: ",
       magvar.size() > 1 ? QString("Varies")
       : magvar.empty()  ? QString("")
                         : f("{:4.1f}", *magvar.begin()),
       "Heading Offset: ",
       !external            ? QString("N/A")
       : offsets.size() > 1 ? QString("Varies")
                            : f("{:4.1f}", *offsets.begin())}};
  // Even columns hold the labels and odd columns the values, which sets the two style flags.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) t->setItem(r, c, cell(rows[r][c], c % 2 == 0, c % 2 == 0));
  t->resizeColumnsToContents();
  t->resizeRowsToContents();
}

// Colours the site labels by the results of the user checks, so those must be up to date before it
// is called. Without QA results the labels are left as they were.
void MainTab::site_labels() {
  if (!meas || !meas->qa) return;
  const auto& msgs = meas->qa->user.messages;
  // Searches the message texts for a word, with case taken into account, so rewording those
  // messages can change which label is marked.
  auto has = [&](const char* word) {
    return std::any_of(msgs.begin(), msgs.end(), [&](const vadora::QAMessage& m) {
      return m.text.find(word) != std::string::npos;
    });
  };
  auto mark = [](QLabel* label, bool missing, const QString& tip) {
    QPalette pal = label->palette();
    // White is set explicitly to remove the yellow once the entry is no longer missing; the tool
    // tip is emptied in the same way.
    pal.setColor(QPalette::Window, missing ? QColor("#ffcc00") : QColor(Qt::white));
    label->setPalette(pal);
    QFont tip_font = label->font();
    tip_font.setPointSize(12);
    label->setToolTip(missing ? tip : QString());
  };
  mark(label_site_name, meas->qa->user.sta_name || has("name"), "Missing site name.");
  mark(label_site_number, meas->qa->user.sta_number || has("number"), "Missing site number.");
}

// The new name is stored first because the checks read the measurement. They run before the last
// two calls, which show their results: messages_tab lists the messages and premeasurement_table
// colours the labels.
void MainTab::update_site_name() {
  if (!meas) return;
  meas->station_name = ed_site_name->text().toStdString();
  meas->qa->user_qa(meas->qa_input());
  messages_tab();
  premeasurement_table();
}

void MainTab::update_site_number() {
  if (!meas) return;
  meas->station_number = ed_site_number->text().toStdString();
  // The same order as for the site name: store, check, then show.
  meas->qa->user_qa(meas->qa_input());
  messages_tab();
  premeasurement_table();
}

void MainTab::settings_table() {
  QTableWidget* t = table_settings;
  t->clear();
  // Removes the spans of the previous header before the new ones are laid out.
  t->clearSpans();
  const int n = static_cast<int>(checked_transects_idx.size());
  t->setRowCount(n + 3);
  t->setColumnCount(14);
  const QString l = QString::fromStdString(units.label_L);
  // The numbers are row, column, rows spanned and columns spanned. The header takes rows 0 to 2:
  // "Edge" covers four columns, split below into distance and type and then into left and right.
  custom_header(t, 0, 0, 3, 1, "Transect");
  custom_header(t, 0, 1, 1, 4, "Edge");
  custom_header(t, 1, 1, 1, 2, "Distance " + l);
  custom_header(t, 2, 1, 1, 1, "Left");
  custom_header(t, 2, 2, 1, 1, "Right");
  custom_header(t, 1, 3, 1, 2, "Type");
  custom_header(t, 2, 3, 1, 1, "Left");
  custom_header(t, 2, 4, 1, 1, "Right");
  custom_header(t, 0, 5, 3, 1, "Draft " + l);
  custom_header(t, 0, 6, 3, 1, "Excluded \n Distance " + l);
  custom_header(t, 0, 7, 2, 2, "Depth");
  custom_header(t, 2, 7, 1, 1, "Ref");
  custom_header(t, 2, 8, 1, 1, "Comp");
  custom_header(t, 0, 9, 2, 2, "Navigation");
  custom_header(t, 2, 9, 1, 1, "Ref");
  custom_header(t, 2, 10, 1, 1, "Comp");
  custom_header(t, 0, 11, 3, 1, "Top \n Method");
  custom_header(t, 0, 12, 3, 1, "Bottom \n Method");
  custom_header(t, 0, 13, 3, 1, "Exp");
  for (int r = 0; r < n; ++r) {
    const vadora::TransectData& tr = meas->transects[checked_transects_idx[r]];
    // Transects start under the three header rows. settings_table_row_adjust and select_transect
    // rely on this offset, so a change to the header must be carried through to both.
    const int row = r + 3;
    t->setItem(row, 0, cell(stem(tr.file_name), r == transect_row, true));
    t->setItem(row, 1, cell(f("{:5.3f}", tr.edges.left.distance_m * units.L)));
    t->setItem(row, 2, cell(f("{:5.3f}", tr.edges.right.distance_m * units.L)));
    // Three letters of the edge type are enough here; a shorter text is shown whole.
    t->setItem(row, 3, cell(QString::fromStdString(tr.edges.left.type.substr(0, 3))));
    t->setItem(row, 4, cell(QString::fromStdString(tr.edges.right.type.substr(0, 3))));
    // The draft is read from the bottom-track depths, whichever depth reference is selected.
    // Without them it is NaN and the cell shows "nan".
    const double draft = tr.depths.bt_depths ? tr.depths.bt_depths->draft_use_m : kNaN;
    t->setItem(row, 5, cell(f("{:5.3f}", draft * units.L)));
    t->setItem(row, 6, cell(f("{:4.2f}", tr.w_vel.excluded_dist_m * units.L)));
    // The stored reference is turned into a short label, and a value outside the known ones shows
    // as "?". The navigation reference below is handled in the same way.
    const std::string& dref = tr.depths.selected;
    t->setItem(row, 7,
               cell(dref == vadora::depth_ref::kBT   ? "BT"
                    : dref == vadora::depth_ref::kDS ? "DS"
                    : dref == vadora::depth_ref::kVB ? "VB"
                                                     : "?"));
    t->setItem(row, 8, cell(QString::fromStdString(tr.depths.composite)));
    const std::string& nref = tr.boat_vel.selected;
    t->setItem(row, 9,
               cell(nref == vadora::boat_ref::kBT    ? "BT"
                    : nref == vadora::boat_ref::kGGA ? "GGA"
                    : nref == vadora::boat_ref::kVTG ? "VTG"
                                                     : "?"));
    t->setItem(row, 10, cell(QString::fromStdString(tr.boat_vel.composite)));
    t->setItem(row, 11, cell(QString::fromStdString(tr.extrap.top_method)));
    t->setItem(row, 12, cell(QString::fromStdString(tr.extrap.bot_method)));
    t->setItem(row, 13, cell(f("{:5.4f}", tr.extrap.exponent)));
  }
  fit_header_rows(t, 3);
  if (QTableWidgetItem* it = t->item(transect_row + 3, 0)) t->scrollToItem(it);
}

// Describes the instrument from the first checked transect alone; only the cell size is gathered
// from all checked transects.
void MainTab::adcp_table() {
  QTableWidget* t = table_adcp;
  t->clear();
  t->setRowCount(4);
  t->setColumnCount(4);
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  const vadora::InstrumentData& a = first.adcp;
  // For these two manufacturers both modes are shown as "Variable" instead of a number. The
  // frequency test below covers only the first of them.
  const bool rs =
      a.manufacturer == vadora::source::kSonTek || a.manufacturer == vadora::source::kNortek;
  QString freq;
  if (a.manufacturer == vadora::source::kSonTek)
    freq = "Variable";
  else
    freq = a.frequency_khz.empty() ? QString() : f("{:4.0f}", a.frequency_khz[0]);
  // Collects the distinct cell sizes of the checked transects in centimetres. NaN is left out,
  // because it has no order and would upset the sorted set.
  std::set<double> sizes;
  for (std::size_t i : checked_transects_idx)
    if (const auto& bt = meas->transects[i].depths.bt_depths)
      for (double s : bt->depth_cell_size_m)
        if (std::isfinite(s)) sizes.insert(s * 100.0);
  QString cell_size;
  if (!sizes.empty()) {
    const double lo = *sizes.begin(), hi = *sizes.rbegin();
    // Sizes less than 1 cm apart are shown as one number, the largest. So 50.0 and 50.4 give 50,
    // while 25 and 50 give a range from 25 to 50.
    cell_size = hi - lo < 1 ? f("{:3.0f}", hi) : f("{:3.0f} - {:3.0f}", lo, hi);
  }
  const vadora::BoatData* bt = first.boat_vel.bt_vel ? &*first.boat_vel.bt_vel : nullptr;
  // A mode that reads as a number is shown without decimals, so "12.0" becomes 12; other text is
  // shown unchanged.
  auto mode = [](const std::string& s) {
    const auto v = vadora::parse_number(s);
    return v ? f("{:2.0f}", *v) : QString::fromStdString(s);
  };
  const QString rows[4][4] = {
      {"Serial Number: ", QString::fromStdString(a.serial_num),
       "Manufacturer: ", QString::fromStdString(a.manufacturer)},
      {"Model: ", QString::fromStdString(a.model),
       "Firmware: ", QString::fromStdString(a.firmware)},
      {"Frequency (kHz): ", freq, "Depth Cell Size (cm): ", cell_size},
      {"Water Mode: ", rs ? QString("Variable") : mode(first.w_vel.water_mode), "Bottom Mode: ",
       rs   ? QString("Variable")
       : bt ? mode(bt->bottom_mode)
            : QString()}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t->setItem(r, c, cell(rows[r][c], c % 2 == 0, c % 2 == 0));
  t->resizeColumnsToContents();
  t->resizeRowsToContents();
}

// Gathers the messages of all QA categories into one list ordered by severity, and refreshes the
// tab icons on the way. Without QA results only the column titles are set and the icons are not
// touched.
void MainTab::messages_tab() {
  QTableWidget* t = main_message_table;
  t->clear();
  t->setColumnCount(2);
  t->setHorizontalHeaderLabels({"Status", "Message"});
  if (!meas->qa) return;
  const vadora::QAData& qa = *meas->qa;
  std::vector<vadora::QAMessage> all;
  // The casts give all entries one pointer type, which a braced list in a range-based for needs.
  // The order of the list is the order of the messages within one severity.
  for (const vadora::QACategory* c :
       {static_cast<const vadora::QACategory*>(&qa.bt_vel),
        static_cast<const vadora::QACategory*>(&qa.compass),
        static_cast<const vadora::QACategory*>(&qa.depths),
        static_cast<const vadora::QACategory*>(&qa.edges), &qa.extrapolation,
        static_cast<const vadora::QACategory*>(&qa.gga_vel),
        static_cast<const vadora::QACategory*>(&qa.movingbed), &qa.system_tst, &qa.temperature,
        static_cast<const vadora::QACategory*>(&qa.transects),
        static_cast<const vadora::QACategory*>(&qa.user),
        static_cast<const vadora::QACategory*>(&qa.vtg_vel),
        static_cast<const vadora::QACategory*>(&qa.w_vel)})
    all.insert(all.end(), c->messages.begin(), c->messages.end());
  ctx_.update_tab_icons();
  // The sort has to be stable, so that messages of equal severity keep the order of the categories
  // above.
  std::stable_sort(all.begin(), all.end(),
                   [](const vadora::QAMessage& a, const vadora::QAMessage& b) {
                     return a.severity < b.severity;
                   });
  t->setRowCount(static_cast<int>(all.size()) + 1);
  for (int r = 0; r < static_cast<int>(all.size()); ++r) {
    // A warning gets its own icon and bold text; everything else is shown as a caution.
    const bool warning = all[r].severity == vadora::Severity::warning;
    auto* icon = new QTableWidgetItem(warning ? icon_warning_ : icon_caution_, "");
    icon->setFlags(icon->flags() & ~Qt::ItemIsEditable);
    t->setItem(r, 0, icon);
    t->setItem(r, 1, cell(QString::fromStdString(all[r].text), warning, true));
  }
  t->resizeColumnToContents(0);
  t->horizontalHeader()->setStretchLastSection(true);
  t->resizeRowsToContents();
}

void MainTab::comments_tab() {
  display_comments->clear();
  // append starts a new paragraph, and the added line break leaves an empty line between comments.
  for (const std::string& c : meas->comments)
    display_comments->append(QString::fromStdString(c) + "\n");
}

void MainTab::set_user_rating() {
  QString r = QString::fromStdString(meas->user_rating);
  // Keeps the part before the first bracket, so a rating stored as "Good (3-5%)" and one stored as
  // "Good" are both recognised.
  r = r.section('(', 0, 0).trimmed();
  // Any other text, including an empty one, is shown as "Not Rated".
  const QString shown = r == "Excellent" ? "Excellent (<3%)"
                        : r == "Good"    ? "Good (3-5%)"
                        : r == "Fair"    ? "Fair (5-8%)"
                        : r == "Poor"    ? "Poor (>8%)"
                                         : "Not Rated";
  le_user_rating->setText(shown);
}

void MainTab::update_main_uncertainty() {
  // The Oursin summary graph takes the table's place when that model is on.
  const bool oursin = meas && meas->run_oursin;
  // Exactly one of the two is visible, since both follow the same flag. Without a measurement it
  // is the table.
  table_uncertainty->setVisible(!oursin);
  uncertainty_lollipop->setVisible(oursin);
  // The page may be hidden (another tab on display): its layouts would keep the minimum height
  // of both, and the window would grow to it.
  invalidate_layouts(page_->layout());
  if (oursin) draw_lollipop();
}

// Rows are numbered as in the summary table, from 1 for the first checked transect. A click in
// another column, or on the measurement row, selects nothing and only returns the focus.
void MainTab::select_transect(int row, int column) {
  if (column != 0 || row <= 0 || !meas) {
    ctx_.refocus();
    return;
  }
  wait_cursor busy;
  const int n = static_cast<int>(checked_transects_idx.size());
  if (row > n) return;
  for (int r = 1; r <= n; ++r) {
    set_bold(main_table_summary->item(r, 0), r == row);
    set_bold(main_table_details->item(r, 0), r == row);
    // The settings table has two more rows on top than the other two, so row 1 there is row 3
    // here.
    set_bold(table_settings->item(r + 2, 0), r == row);
  }
  // Set before main_graphs, which reads it to find the transect to draw.
  transect_row = row - 1;
  ctx_.clear_zphd();
  main_graphs(false);
  ctx_.refocus();
}

// Turns a settings row into a summary row: the first transect, in row 3, becomes 1. The header
// rows 0 to 2 become 0 or less, which select_transect treats as no selection.
void MainTab::settings_table_row_adjust(int row, int column) { select_transect(row - 2, column); }

// Does nothing unless the Oursin model is switched on and has a result. The canvas is created at
// the first drawing, so it is not built while the model is unused.
void MainTab::draw_lollipop() {
  if (!meas || !meas->run_oursin || !meas->oursin) return;
  if (!lollipop_) lollipop_ = new ULollipopPlot(canvas_in(uncertainty_lollipop, 3, 4, 80));
  lollipop_->create(*meas->oursin);
}
