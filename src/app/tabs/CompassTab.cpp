/*
 * Shows compass, pitch and roll results per checked transect, plots the ones whose check boxes are
 * set, and lists compass calibrations and evaluations on a second page. compass_tab() rebuilds the
 * tables: it makes the checkable names first, since update_compass_tab() recolours them and both
 * plots read their check states. Clicks on the first column change what is plotted; clicks on the
 * next three open a dialog, pass the change through apply_change() and refresh cells, plots and
 * messages without remaking the names. The calibration page shares one text box between its two
 * tables, filled by whichever record was selected last.
 */
#include "tabs/CompassTab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::listed;

namespace {

// Mean and sample standard deviation of a sensor's values over the transect's first n ensembles.
std::pair<double, double> mean_std(const vadora::ArrayD& v, std::size_t n) {
  // The count is cut to the sensor's length: with n = 100 and 90 values, 90 are read, so a short
  // array is not overrun.
  return vadora::nan_mean_std({v.data(), std::min(n, v.size())});
}

QString or_na(double v, const char* spec) { return ui_text::number_or(v, spec, "N/A"); }

}  // namespace

CompassTab::CompassTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_compass", "Data")) {
  // Transects, heading and pitch/roll graphs; calibrations on their own page.
  tab_compass_inner = page_->findChild<QTabWidget*>("tab_compass_inner");
  QVBoxLayout* layout = data_layout(page_);
  QWidget* data = layout->parentWidget();
  table_compass_pr = make_table(data, "table_compass_pr");
  layout->addWidget(table_compass_pr, 2);
  cb_adcp_compass = check_box(data, "cb_adcp_compass", "ADCP Compass", true);
  cb_ext_compass = check_box(data, "cb_ext_compass", "Ext. Compass", false);
  cb_mag_field = check_box(data, "cb_mag_field", "Mag. Field", false);
  cb_pitch = check_box(data, "cb_pitch", "Pitch", true);
  cb_roll = check_box(data, "cb_roll", "Roll", true);
  graph_heading = graph_area(data, "graph_heading");
  graph_pr = graph_area(data, "graph_pr");
  auto* graphs = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  left->addWidget(graph_heading, 1);
  left->addLayout(row_of({cb_adcp_compass, cb_ext_compass, cb_mag_field}));
  auto* right = new QVBoxLayout();
  right->addWidget(graph_pr, 1);
  right->addLayout(row_of({cb_pitch, cb_roll}));
  graphs->addLayout(left, 1);
  graphs->addLayout(right, 1);
  layout->addLayout(graphs, 3);

  QWidget* cal = make_page(tab_compass_inner, "tab_compass_cal");
  auto* tables = new QHBoxLayout();
  auto* cal_box = new QGroupBox("Compass Calibration", cal);
  // A layout constructed with a widget installs itself there, so cal_box->layout() finds it below.
  new QVBoxLayout(cal_box);
  table_compass_cal = make_table(cal_box, "table_compass_cal");
  cal_box->layout()->addWidget(table_compass_cal);
  auto* eval_box = new QGroupBox("Compass Evaluation", cal);
  new QVBoxLayout(eval_box);
  table_compass_eval = make_table(eval_box, "table_compass_eval");
  eval_box->layout()->addWidget(table_compass_eval);
  tables->addWidget(cal_box);
  tables->addWidget(eval_box);
  static_cast<QVBoxLayout*>(cal->layout())->addLayout(tables, 1);
  display_compass_result = new QTextEdit(cal);
  display_compass_result->setObjectName("display_compass_result");
  display_compass_result->setReadOnly(true);
  display_compass_result->setFont(QFont("Monospace", 10));
  cal->layout()->addWidget(display_compass_result);
  // On an empty page layout the tables are item 0 with stretch 1 and the text box is item 1, so
  // the text gets twice the tables' share.
  static_cast<QVBoxLayout*>(cal->layout())->setStretch(1, 2);
  tab_compass_inner->insertTab(1, cal, "Calibration / Evaluation");

  connect(table_compass_pr, &QTableWidget::cellClicked, this, &CompassTab::compass_table_clicked);
  // A right click toggles a transect's check box instead of the table's own menu.
  table_compass_pr->setContextMenuPolicy(Qt::CustomContextMenu);
  // This drops every receiver of the signal, so it has to run before the connect below or it would
  // remove the new handler as well.
  disconnect(table_compass_pr, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(table_compass_pr, &QWidget::customContextMenuRequested, this,
          &CompassTab::compass_table_right_click);
  connect(table_compass_cal, &QTableWidget::cellClicked, this, &CompassTab::select_calibration);
  connect(table_compass_eval, &QTableWidget::cellClicked, this, &CompassTab::select_evaluation);
  // toggled also fires when code changes a box, which is why compass_tab() blocks two of these
  // while it sets them.
  for (QCheckBox* cb : {cb_adcp_compass, cb_ext_compass, cb_mag_field})
    connect(cb, &QCheckBox::toggled, this, &CompassTab::compass_plot);
  for (QCheckBox* cb : {cb_pitch, cb_roll})
    connect(cb, &QCheckBox::toggled, this, &CompassTab::pr_plot);
}

void CompassTab::compass_tab() {
  QTableWidget* t = table_compass_pr;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Plot / Transect", "Magnetic \n Variation (deg)", "Heading \n Offset (deg)",
               "Heading \n Source", "Pitch \n Mean (deg)", "Pitch \n Std. Dev. (deg)",
               "Roll \n Mean (deg)", "Roll \n Std. Dev. (deg)", "Discharge \n Previous \n" + q,
               "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  // Check boxes: the remembered transect row is plotted.
  for (int r = 0; r < t->rowCount(); ++r) {
    auto* item = cell(stem(meas->transects[row_transect(r)].file_name), false, true);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The check state decides what is plotted, so this resets an earlier choice of several
    // transects to the one in transect_row.
    item->setCheckState(r == transect_row ? Qt::Checked : Qt::Unchecked);
    t->setItem(r, 0, item);
  }
  update_compass_tab();
  // Graph choices follow the data of the checked transects.
  bool external = false, mag = false;
  for (std::size_t i : checked_transects_idx) {
    const auto& h = meas->transects[i].sensors.heading_deg;
    external = external || h.external.has_value();
    // One value that is not NaN in any checked transect is enough to offer the magnetic field.
    if (h.internal && h.internal->mag_error)
      for (double v : *h.internal->mag_error) mag = mag || !std::isnan(v);
  }
  {
    // Blocked so that the boxes do not trigger redraws of their own; compass_plot() follows once
    // both are settled.
    const QSignalBlocker b1(cb_ext_compass), b2(cb_mag_field);
    cb_ext_compass->setEnabled(external);
    cb_ext_compass->setChecked(false);
    cb_mag_field->setEnabled(mag);
    cb_mag_field->setChecked(mag);
  }
  compass_plot();
  pr_plot();

  // Calibration / evaluation page.
  const std::vector<vadora::PreMeasurement>& evals = evaluations();
  table_compass_cal->clear();
  table_compass_cal->setColumnCount(1);
  table_compass_cal->setHorizontalHeaderLabels({"Date/Time"});
  table_compass_cal->setRowCount(static_cast<int>(meas->compass_cal.size()));
  for (int r = 0; r < table_compass_cal->rowCount(); ++r)
    table_compass_cal->setItem(
        r, 0, cell(QString::fromStdString(meas->compass_cal[r].time_stamp), false, true));
  table_compass_eval->clear();
  table_compass_eval->setColumnCount(2);
  table_compass_eval->setHorizontalHeaderLabels({"Date/Time", "Error"});
  table_compass_eval->setRowCount(static_cast<int>(evals.size()));
  for (int r = 0; r < table_compass_eval->rowCount(); ++r) {
    const vadora::PreMeasurement& e = evals[static_cast<std::size_t>(r)];
    table_compass_eval->setItem(r, 0, cell(QString::fromStdString(e.time_stamp), false, true));
    const bool has_error = e.compass && e.compass->error_deg;
    QTableWidgetItem* err = cell(has_error ? f("{:2.2f}", *e.compass->error_deg) : QString("N/A"));
    // Only the last evaluation takes the colour of status1; earlier rows stay unmarked, and a
    // status other than warning or caution gives white.
    if (r + 1 == table_compass_eval->rowCount() && meas->qa) {
      const std::string& s = meas->qa->compass.status1;
      mark(err, s == vadora::qa_status::kWarning   ? kWarning
                : s == vadora::qa_status::kCaution ? kCaution
                                                   : kWhite);
    }
    table_compass_eval->setItem(r, 1, err);
  }
  for (QTableWidget* c : {table_compass_cal, table_compass_eval}) c->resizeColumnsToContents();
  display_compass_result->clear();
  // The last evaluation is opened first, the last calibration only when there are no evaluations;
  // with neither the text stays empty.
  if (!evals.empty())
    select_evaluation(static_cast<int>(evals.size()) - 1, 0);
  else if (!meas->compass_cal.empty())
    select_calibration(static_cast<int>(meas->compass_cal.size()) - 1, 0);
  if (meas->qa) review_messages({&meas->qa->compass});
}

// Replaces the cells from column 1 on but recolours the name items in place, so the check boxes
// survive a change of settings. Rows must already hold a name item in column 0.
void CompassTab::update_compass_tab() {
  QTableWidget* t = table_compass_pr;
  const vadora::QAData::Compass* qa = meas->qa ? &meas->qa->compass : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const auto& h = tr.sensors.heading_deg;
    QTableWidgetItem* name = t->item(r, 0);
    // The else branch matters on a repeat run: it clears a colour left from before the change.
    if (qa && listed(qa->mag_error_idx, idx))
      mark(name, kCaution, "Change in mag field exceeds 2%");
    else
      mark(name, kWhite);
    QTableWidgetItem* magvar =
        cell(h.internal ? f("{:3.2f}", h.internal->mag_var_deg) : QString("N/A"));
    // Value 1 marks each row, since inconsistency concerns the whole set; value 2 marks just the
    // transects listed.
    if (qa && qa->magvar == 1)
      mark(magvar, kCaution, "Magnetic variation is not consistent among transects");
    else if (qa && qa->magvar == 2 && listed(qa->magvar_idx, idx))
      mark(magvar, kWarning, "Magnetic variation is 0 and GPS data are present");
    t->setItem(r, 1, magvar);
    t->setItem(r, 2,
               cell(h.internal ? f("{:3.2f}", h.internal->align_correction_deg) : QString("N/A")));
    t->setItem(r, 3, cell(QString::fromStdString(h.selected)));
    const std::size_t ens = tr.w_vel.n_ensembles();
    // One description per sensor lets a single loop fill both: pitch means go to column 4 and
    // deviations to 5, roll to 6 and 7. Without quality results the list pointers are null and no
    // attitude cell is marked.
    const struct {
      const std::optional<vadora::SensorData>* data;
      int col;
      const std::vector<std::size_t>* mean_warning;
      const std::vector<std::size_t>* mean_caution;
      const std::vector<std::size_t>* std_caution;
      const char* name;
    } attitude[] = {{&tr.sensors.pitch_deg.internal, 4, qa ? &qa->pitch_mean_warning_idx : nullptr,
                     qa ? &qa->pitch_mean_caution_idx : nullptr,
                     qa ? &qa->pitch_std_caution_idx : nullptr, "pitch"},
                    {&tr.sensors.roll_deg.internal, 6, qa ? &qa->roll_mean_warning_idx : nullptr,
                     qa ? &qa->roll_mean_caution_idx : nullptr,
                     qa ? &qa->roll_std_caution_idx : nullptr, "roll"}};
    for (const auto& a : attitude) {
      const auto [mean, std] = *a.data ? mean_std((*a.data)->data, ens) : std::pair{kNaN, kNaN};
      QTableWidgetItem* m = cell(or_na(mean, "{:3.1f}"));
      QTableWidgetItem* s = cell(or_na(std, "{:3.1f}"));
      const QString Name = a.col == 4 ? "pitch" : "roll";
      // The warning list is tested first, so a transect found in both lists gets the warning.
      if (a.mean_warning && listed(*a.mean_warning, idx))
        mark(m, kWarning, QString("Mean %1 is greater than 8 deg").arg(Name));
      else if (a.mean_caution && listed(*a.mean_caution, idx))
        mark(m, kCaution, QString("Mean %1 is greater than 4 deg").arg(Name));
      if (a.std_caution && listed(*a.std_caution, idx))
        mark(s, kCaution,
             QString("%1 standard deviation is greater than 5 deg")
                 .arg(a.col == 4 ? "Pitch" : "Roll"));
      // setItem() takes ownership and deletes the cell it replaces, so refreshing does not pile up
      // items.
      t->setItem(r, a.col, m);
      t->setItem(r, a.col + 1, s);
    }
    discharge_cells(t, r, 8, idx);
  }
  compact_columns(t, 340);
}

// Rows come back in ascending table order; none checked gives an empty list, which the plots
// receive as it is.
std::vector<int> CompassTab::compass_rows_checked() const {
  std::vector<int> rows;
  for (int r = 0; r < table_compass_pr->rowCount(); ++r)
    if (auto* item = table_compass_pr->item(r, 0); item && item->checkState() == Qt::Checked)
      rows.push_back(r);
  return rows;
}

void CompassTab::compass_plot() {
  if (!meas) return;
  if (!heading_graph_) heading_graph_ = new HeadingTS(canvas_in(graph_heading, 6, 3, 80));
  std::vector<PlottedTransect> rows;
  // Transects are numbered from 1, so checked rows 0 and 2 are passed as 1 and 3. The pointers
  // refer into meas->transects and are gathered afresh for each plot.
  for (int r : compass_rows_checked()) rows.push_back({r + 1, &meas->transects[row_transect(r)]});
  heading_graph_->create(
      rows, x_axis_type.toStdString(), units,
      {cb_adcp_compass->isChecked(), cb_ext_compass->isChecked(), cb_mag_field->isChecked()});
  canvases = {heading_graph_->canvas};
  // Whichever plot is made first, the heading canvas comes before the pitch and roll canvas: this
  // appends, pr_plot() prepends.
  if (pr_graph_) canvases << pr_graph_->canvas;
}

void CompassTab::pr_plot() {
  if (!meas) return;
  if (!pr_graph_) pr_graph_ = new PRTS(canvas_in(graph_pr, 6, 3, 80));
  std::vector<PlottedTransect> rows;
  for (int r : compass_rows_checked()) rows.push_back({r + 1, &meas->transects[row_transect(r)]});
  pr_graph_->create(rows, x_axis_type.toStdString(), units, cb_pitch->isChecked(),
                    cb_roll->isChecked());
  canvases = {pr_graph_->canvas};
  if (heading_graph_) canvases.prepend(heading_graph_->canvas);
}

void CompassTab::compass_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= table_compass_pr->rowCount()) return;
  const std::size_t idx = row_transect(row);
  switch (column) {
    case 0: {
      // Only this transect is plotted.
      for (int r = 0; r < table_compass_pr->rowCount(); ++r)
        table_compass_pr->item(r, 0)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
      // The remembered row lets compass_tab() check the same transect again on its next build.
      transect_row = row;
      compass_plot();
      pr_plot();
      return;
    }
    case 1: {
      // A cancelled dialog, a rejected number or an empty field leaves before apply_change(), so
      // nothing is recomputed. nullopt stands for all transects, otherwise idx limits the change
      // to the clicked one.
      MagVar dialog(dialog_parent());
      if (!dialogs().run(dialog)) return;
      std::optional<double> v;
      if (!read_number(dialog.ed_magvar, v, -180, 180, "Magnetic variation") || !v) return;
      apply_change([&] {
        meas->change_magvar(*v, dialog.all_transects() ? std::nullopt : std::optional(idx));
      });
      break;
    }
    case 2: {
      // The offset dialog opens only if h_external_valid() holds; otherwise the click does
      // nothing.
      if (!vadora::Measurement::h_external_valid(*meas)) return;
      HOffset dialog(dialog_parent());
      if (!dialogs().run(dialog)) return;
      std::optional<double> v;
      if (!read_number(dialog.ed_hoffset, v, -180, 180, "Heading offset") || !v) return;
      apply_change([&] {
        meas->change_h_offset(*v, dialog.all_transects() ? std::nullopt : std::optional(idx));
      });
      break;
    }
    case 3: {
      HSource dialog(vadora::Measurement::h_external_valid(*meas), dialog_parent());
      if (!dialogs().run(dialog)) return;
      const QString source = dialog.h_source();
      if (source.isEmpty()) return;
      apply_change([&] {
        meas->change_h_source(source.toStdString(),
                              dialog.all_transects() ? std::nullopt : std::optional(idx));
      });
      break;
    }
    default:
      return;
  }
  // Reached after a change in columns 1 to 3 only; the other paths have returned.
  update_compass_tab();
  compass_plot();
  pr_plot();
  if (meas->qa) review_messages({&meas->qa->compass});
}

void CompassTab::compass_table_right_click(const QPoint& pos) {
  // Unlike a left click this leaves the other check boxes alone, so several transects can be
  // plotted together, and transect_row keeps its value. A click outside an item gives null here.
  QTableWidgetItem* item = table_compass_pr->itemAt(pos);
  if (!item || item->column() != 0) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  compass_plot();
  pr_plot();
}

void CompassTab::select_calibration(int row, int column) {
  if (column != 0 || row < 0 || row >= static_cast<int>(meas->compass_cal.size())) return;
  // Both tables are walked so that one bold entry remains across them, matching the text shown.
  for (QTableWidget* t : {table_compass_cal, table_compass_eval})
    for (int r = 0; r < t->rowCount(); ++r)
      set_bold(t->item(r, 0), t == table_compass_cal && r == row);
  display_compass_result->setPlainText(QString::fromStdString(meas->compass_cal[row].data));
}

void CompassTab::select_evaluation(int row, int column) {
  const std::vector<vadora::PreMeasurement>& evals = evaluations();
  if (column != 0 || row < 0 || row >= static_cast<int>(evals.size())) return;
  // For SonTek both tables list the same records, so the test on the table keeps bold to the one
  // clicked.
  for (QTableWidget* t : {table_compass_cal, table_compass_eval})
    for (int r = 0; r < t->rowCount(); ++r)
      set_bold(t->item(r, 0), t == table_compass_eval && r == row);
  display_compass_result->setPlainText(QString::fromStdString(evals[row].data));
}

// The first checked transect decides for the whole measurement; SonTek data use the calibration
// list for both tables, and with none checked the evaluations are returned. The result refers into
// meas, so it holds only as long as that vector.
const std::vector<vadora::PreMeasurement>& CompassTab::evaluations() const {
  const bool sontek =
      !checked_transects_idx.empty() &&
      meas->transects[checked_transects_idx.front()].adcp.manufacturer == vadora::source::kSonTek;
  return sontek ? meas->compass_cal : meas->compass_eval;
}
