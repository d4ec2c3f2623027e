/*
 * Fills the two uncertainty tables and draws the two contribution graphs from the measurement's
 * Oursin result. An edit in either table arrives through itemChanged, is read by
 * uncertainty_cell_value and stored in the Oursin object under a string key; the model is then
 * recomputed and uncertainty_tab refills the whole page. Cells are tied to keys by row and column
 * alone, so the code that fills a table and the handler that reads its edits must agree on
 * positions. Both fills block the table's signals, because itemChanged also fires for items set by
 * code and would start another recomputation.
 */
#include "tabs/UncertaintyTab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "graphs/MplCanvas.h"
#include "graphs/uncertainty_graphs.h"
#include "gui_helpers.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;

namespace {

// One row of the settings table. The index of an entry in kAdvanced is its table row, both when
// the table is filled and when an edit is stored.
struct AdvancedRow {
  const char* label;
  const char* key;  // default key; the user key adds "_user"
  // True puts the word "Computed" in the Default column, even if the defaults hold a number under
  // this key.
  bool computed;
};
// Adding or removing an entry means changing the literal 13 in uncertainty_settings_table and
// uncertainty_settings_edit as well. A larger number there would read past the end of this array.
const AdvancedRow kAdvanced[] = {{"Draft (m)", "draft_error_m", true},
                                 {"Left edge distance (%)", "left_edge_dist_prct", false},
                                 {"Right edge distance (%)", "right_edge_dist_prct", false},
                                 {"Depth cell size (%)", "dzi_prct", false},
                                 {"Extrap: power exponent minimum", "exp_pp_min", true},
                                 {"Extrap: power exponent maximum", "exp_pp_max", true},
                                 {"Extrap: no slip exponent minimum", "exp_ns_min", true},
                                 {"Extrap: no slip exponent maximum", "exp_ns_max", true},
                                 {"GGA boat speed (m/s)", "gga_boat_mps", true},
                                 {"VTG boat speed (m/s", "vtg_boat_mps", false},
                                 {"Compass error (deg", "compass_error_deg", false},
                                 {"Bayesian COV Prior", "cov_prior", false},
                                 {"Bayesian COV Prior Uncertainty", "cov_prior_u", false}};

}  // namespace

UncertaintyTab::UncertaintyTab(TabContext& ctx, QWidget* tab_bar)
    : Tab(ctx, make_page(tab_bar, "tab_uncertainty")) {
  // Results and advanced settings above, the two contribution graphs below.
  QWidget* parent = page_;
  auto* inner = new QTabWidget(parent);
  inner->setObjectName("tab_uncertainty_inner");
  parent->layout()->addWidget(inner);
  QWidget* page = make_page(inner, "tab_uncertainty_data");
  inner->addTab(page, "Data");
  table_uncertainty_results = new QTableWidget(page);
  table_uncertainty_results->setObjectName("table_uncertainty_results");
  // The captions need merged cells on three levels, so they are built as table rows 0 to 2 and the
  // table's own headers are hidden.
  table_uncertainty_results->horizontalHeader()->setVisible(false);
  table_uncertainty_results->verticalHeader()->setVisible(false);
  install_table_tools(table_uncertainty_results);
  table_uncertainty_settings = new QTableWidget(page);
  table_uncertainty_settings->setObjectName("table_uncertainty_settings");
  install_table_tools(table_uncertainty_settings);
  uncertainty_comments = new QTextEdit(page);
  uncertainty_comments->setObjectName("uncertainty_comments");
  uncertainty_comments->setReadOnly(true);
  graph_u_meas_q = graph_area(page, "graph_u_meas_q");
  graph_u_measurement = graph_area(page, "graph_u_measurement");
  auto* bottom = new QHBoxLayout();
  // The stretch factors 2, 2, 3 and 1 share the width in eighths, so the measurement graph gets
  // the largest part.
  bottom->addWidget(table_uncertainty_settings, 2);
  bottom->addWidget(graph_u_meas_q, 2);
  bottom->addWidget(graph_u_measurement, 3);
  auto* comments = new QGroupBox("Comments", page);
  new QVBoxLayout(comments);
  comments->layout()->addWidget(uncertainty_comments);
  bottom->addWidget(comments, 1);
  // The results (headers, the user's row, the measurement and four transects) above, the
  // settings and graphs below, both readable at 768 pixels high.
  table_uncertainty_results->setMinimumHeight(250);
  // layout() returns a plain QLayout, which has no stretch factors. The cast is valid because
  // make_page gives its pages a QVBoxLayout.
  static_cast<QVBoxLayout*>(page->layout())->addWidget(table_uncertainty_results, 4);
  static_cast<QVBoxLayout*>(page->layout())->addLayout(bottom, 5);

  connect(table_uncertainty_results, &QTableWidget::itemChanged, this,
          &UncertaintyTab::uncertainty_user_edit);
  connect(table_uncertainty_settings, &QTableWidget::itemChanged, this,
          &UncertaintyTab::uncertainty_settings_edit);
}

// Refills the page from the current result, and leaves it as it is when there is no Oursin result.
// The measurement itself must exist: unlike the edit handlers, this method does not test meas.
void UncertaintyTab::uncertainty_tab() {
  if (!meas->oursin) return;
  const vadora::Oursin& o = *meas->oursin;
  QTableWidget* t = table_uncertainty_results;
  {
    const QSignalBlocker block(t);
    t->clear();
    // clear() removes the items but keeps merged cells, so the spans of the last fill are reset
    // separately.
    t->clearSpans();
    const int n = static_cast<int>(o.u.rows.size());
    t->setColumnCount(16);
    // Three caption rows, the user's row 3 and the measurement's row 4 come before the transects,
    // which start at row 5. Four transects give 9 rows.
    t->setRowCount(n + 5);
    custom_header(t, 0, 0, 3, 1, "Transect");
    custom_header(t, 0, 1, 1, 12, "Uncertainty (Standard Deviation in Percent)");
    const QStringList names{"System", "Compass",  "Moving-bed", "# Ensembles", "Meas. Q",
                            "Top Q",  "Bottom Q", "Left Q",     "Right Q"};
    // The nine names go to columns 1 to 9 and span rows 1 and 2; columns 10 to 12 use those two
    // rows for "Invalid Data" and its three parts.
    for (int k = 0; k < names.size(); ++k) custom_header(t, 1, k + 1, 2, 1, names[k]);
    custom_header(t, 1, 10, 1, 3, "Invalid Data");
    custom_header(t, 2, 10, 1, 1, "Boat");
    custom_header(t, 2, 11, 1, 1, "Depth");
    custom_header(t, 2, 12, 1, 1, "Water");
    custom_header(t, 0, 13, 3, 1, " Bayesian \n Coefficient \n of Variation \n (percent)");
    custom_header(t, 0, 14, 3, 1, " Automatic \n Total 95% \n Uncertainty");
    custom_header(t, 0, 15, 3, 1, " User \n Total 95% \n Uncertainty");
    // The user's values: editable.
    t->setItem(3, 0, cell("User Specified", true, true));
    const std::vector<std::string>& keys = vadora::Oursin::component_keys();
    for (int k = 0; k < 12; ++k) {
      // A missing key and a stored NaN both mean that the user gave no value, and both leave the
      // cell blank.
      const auto it = o.user_specified_u.find(keys[k]);
      const double v = it == o.user_specified_u.end() ? kNaN : it->second;
      auto* item = new QTableWidgetItem(std::isnan(v) ? QString() : f("{:5.2f}", v));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Key k sits in column k + 1; uncertainty_user_edit reverses this with column - 1.
      t->setItem(3, k + 1, item);
    }
    // Columns 13 to 15 take no user input. They are greyed here, and the edit handler ignores
    // them.
    for (int c = 13; c < 16; ++c) {
      QTableWidgetItem* grey = cell("");
      grey->setBackground(QColor(150, 150, 150));
      t->setItem(3, c, grey);
    }
    const std::vector<std::string>& cols = vadora::Oursin::result_columns();
    // A row beyond the end of a result table reads as NaN, so the automatic and user tables may
    // differ in length from the rows shown.
    auto value = [](const vadora::OursinTable& table, std::size_t row, const std::string& col) {
      return row < table.rows.size() ? table.at(row, col) : kNaN;
    };
    t->setItem(4, 0, cell("Measurement", true, true));
    // The first 13 result columns fill table columns 1 to 13, one more than the user's 12
    // components. The totals are fetched by name instead.
    for (int k = 0; k < 13; ++k)
      t->setItem(4, k + 1, cell(f("{:5.2f}", value(o.u_measurement, 0, cols[k])), true));
    t->setItem(4, 14, cell(f("{:5.2f}", value(o.u_measurement, 0, "total_95")), true));
    t->setItem(4, 15, cell(f("{:5.2f}", value(o.u_measurement_user, 0, "total_95")), true));
    for (int r = 0; r < n; ++r) {
      // The result's own list of transects names the rows. If it is shorter than the results, the
      // tab's checked list is used for the remaining rows.
      const std::size_t i =
          r < static_cast<int>(o.checked_idx.size()) ? o.checked_idx[r] : row_transect(r);
      t->setItem(5 + r, 0, cell(stem(meas->transects[i].file_name), false, true));
      for (int k = 0; k < 13; ++k)
        t->setItem(5 + r, k + 1, cell(f("{:5.2f}", value(o.u, r, cols[k]))));
      t->setItem(5 + r, 14, cell(f("{:5.2f}", value(o.u, r, "total_95"))));
      t->setItem(5 + r, 15, cell(f("{:5.2f}", value(o.u_user, r, "total_95"))));
    }
    // Every column in 1366 pixels: the names narrowed where they agree, the numbers in equal
    // columns, the three totals wide enough for their captions on three lines.
    fit_header_rows(t, 3, 160);
    // Twelve columns of 70 and three of 88 take 1104 pixels, which leaves 262 of the 1366 for the
    // names and the frame around the table.
    for (int c = 1; c <= 12; ++c) t->setColumnWidth(c, 70);
    for (int c = 13; c <= 15; ++c) t->setColumnWidth(c, 88);
    t->setRowHeight(0, 26);
    t->setRowHeight(1, 26);
    t->setRowHeight(2, 26);
    t->setTextElideMode(Qt::ElideNone);
  }
  uncertainty_settings_table();
  // The graphs are built on the first fill and then redrawn in place. Testing one pointer is
  // enough because both are set together.
  if (!u_meas_q_) {
    u_meas_q_ = new UMeasQ(canvas_in(graph_u_meas_q, 5, 4, 80));
    u_measurement_ = new UMeasurement(canvas_in(graph_u_measurement, 8, 4, 80));
  }
  u_meas_q_->create(o);
  u_measurement_->create(o);
  canvases = {u_meas_q_->canvas, u_measurement_->canvas};
  show_comments(uncertainty_comments);
}

// Needs an existing Oursin result, which uncertainty_tab checks before calling this.
void UncertaintyTab::uncertainty_settings_table() {
  const vadora::Oursin& o = *meas->oursin;
  QTableWidget* t = table_uncertainty_settings;
  const QSignalBlocker block(t);
  t->clear();
  t->setColumnCount(2);
  t->setRowCount(13);
  t->setHorizontalHeaderLabels({"Default", "User"});
  QFont bold = t->horizontalHeader()->font();
  bold.setBold(true);
  t->horizontalHeader()->setFont(bold);
  for (int r = 0; r < 13; ++r) {
    const AdvancedRow& row = kAdvanced[r];
    auto* label = new QTableWidgetItem(row.label);
    label->setFont(bold);
    t->setVerticalHeaderItem(r, label);
    // A default missing from the map is formatted as "nan", while a missing user value below
    // leaves its cell empty.
    const auto d = o.default_advanced_settings.find(row.key);
    t->setItem(r, 0,
               cell(row.computed
                        ? QString("Computed")
                        : f("{:.2f}", d == o.default_advanced_settings.end() ? kNaN : d->second)));
    const auto u = o.user_advanced_settings.find(std::string(row.key) + "_user");
    const double v = u == o.user_advanced_settings.end() ? kNaN : u->second;
    auto* item = new QTableWidgetItem(std::isnan(v) ? QString() : f("{:.2f}", v));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(r, 1, item);
  }
  t->resizeColumnsToContents();
  // An empty User column would shrink to its caption, so it is made at least as wide as Default.
  t->setColumnWidth(1, std::max(t->columnWidth(1), t->columnWidth(0)));
  t->resizeRowsToContents();
  // The labels, "Default" and "User" all in view: the table asks for their width.
  t->setMinimumWidth(t->verticalHeader()->sizeHint().width() + t->columnWidth(0) +
                     t->columnWidth(1) + t->verticalScrollBar()->sizeHint().width() +
                     2 * t->frameWidth());
}

// Every path returns a value, so the callers dereference the result without a test. NaN stands for
// "no user value".
std::optional<double> UncertaintyTab::uncertainty_cell_value(QTableWidgetItem* item) {
  const QString text = item->text().trimmed();
  // Emptying a cell is how the user withdraws a value.
  if (text.isEmpty()) return kNaN;
  if (auto v = vadora::parse_number(text.toStdString())) return *v;
  {
    // Clearing the text would emit itemChanged and enter the edit handler again. The block ends
    // before the dialog opens.
    const QSignalBlocker block(item->tableWidget());
    item->setText("");
  }
  dialogs().error(dialog_parent(), ui_text::kNonNumeric);
  return kNaN;  // cleared, and the value with it
}

void UncertaintyTab::uncertainty_user_edit(QTableWidgetItem* item) {
  // Only row 3, columns 1 to 12, holds user components; a change elsewhere is ignored, which also
  // keeps the key index within 0 to 11.
  if (!meas || !meas->oursin || item->row() != 3 || item->column() < 1 || item->column() > 12)
    return;
  wait_cursor busy;
  const double v = *uncertainty_cell_value(item);
  // An edit in column 4, for example, is stored under component_keys()[3].
  meas->oursin->user_specified_u[vadora::Oursin::component_keys()[item->column() - 1]] = v;
  meas->compute_oursin();
  ctx_.mark_changed();
  // The refill comes last: it shows what compute_oursin has just produced, and its clear() deletes
  // the item being handled.
  uncertainty_tab();
}

void UncertaintyTab::uncertainty_settings_edit(QTableWidgetItem* item) {
  // Column 1 is User. The row limit protects the index into kAdvanced.
  if (!meas || !meas->oursin || item->column() != 1 || item->row() < 0 || item->row() >= 13) return;
  wait_cursor busy;
  const double v = *uncertainty_cell_value(item);
  // Row 0, for example, is stored as draft_error_m_user, the name the fill looks up.
  meas->oursin->user_advanced_settings[std::string(kAdvanced[item->row()].key) + "_user"] = v;
  meas->compute_oursin();
  ctx_.mark_changed();
  uncertainty_tab();
}

// Updates the comments alone, with no refill of tables or graphs.
void UncertaintyTab::refresh_comments() { show_comments(uncertainty_comments); }
