// Review tabs of the pre-measurement tests and the attitude and environment sensors: SysTest,
// Compass/P/R and Temp/Sal, with the helpers every review tab shares.

#include <fmt/format.h>

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <cmath>

#include "Vadora.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "gui_helpers.h"
#include "numeric/cpu_state.h"
#include "table_tools.h"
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
  return vadora::nan_mean_std({v.data(), std::min(n, v.size())});
}

QString or_na(double v, const char* spec) { return ui_text::number_or(v, spec, "N/A"); }

}  // namespace

// --- Shared pieces ---------------------------------------------------------------------------

void Vadora::review_messages(QWidget* tab, const std::vector<const vadora::QACategory*>& categories,
                             const std::vector<std::string>& extra) {
  auto* qa = tab->findChild<QTextEdit*>(tab->objectName() + "_qa_messages");
  auto* comments = tab->findChild<QTextEdit*>(tab->objectName() + "_comments");
  if (!qa || !comments || !meas) return;
  qa->clear();
  for (const vadora::QACategory* c : categories)
    for (const vadora::QAMessage& m : c->messages) qa->append(QString::fromStdString(m.text));
  for (const std::string& line : extra) qa->append(QString::fromStdString(line));
  show_comments(comments);
}

void Vadora::show_comments(QTextEdit* box) {
  if (!box || !meas) return;
  box->clear();
  for (const std::string& c : meas->comments) box->append(QString::fromStdString(c));
}

void Vadora::discharge_cells(QTableWidget* table, int row, int col, std::size_t idx) {
  const double now = idx < meas->discharge.size() ? meas->discharge[idx].total : kNaN;
  const double prev = idx < old_discharge_.size() ? old_discharge_[idx].total : now;
  table->setItem(row, col, cell(f("{:8.3f}", prev * units.Q)));
  table->setItem(row, col + 1, cell(f("{:8.3f}", now * units.Q)));
  table->setItem(row, col + 2, cell(f("{:3.1f}", (now - prev) / prev * 100.0)));
}

void Vadora::apply_change(const std::function<void()>& change_measurement) {
  if (!meas) return;
  wait_cursor busy;
  old_discharge_ = meas->discharge;
  vadora::clear_upper_vector_state();  // the reprocessing runs after the toolkit's drawing
  change_measurement();
  change = true;
  update_tab_icons();
}

bool Vadora::read_number(QLineEdit* edit, std::optional<double>& value, double lo, double hi,
                         const QString& what) {
  value.reset();
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return true;
  const auto number = vadora::parse_number(text.toStdString());
  if (!number) {
    edit->clear();
    dialogs().error(this, "You have entered non-numeric text. Enter a numeric value.");
    return false;
  }
  if (*number < lo || *number > hi) {
    dialogs().error(this, QString("%1 must be between %2 and %3.").arg(what).arg(lo).arg(hi));
    return false;
  }
  value = number;
  return true;
}

void Vadora::connect_review_tabs() {
  if (review_connected_) return;
  review_connected_ = true;
  connect(ui.table_systest, &QTableWidget::cellClicked, this, &Vadora::select_systest);
  connect(ui.table_compass_pr, &QTableWidget::cellClicked, this, &Vadora::compass_table_clicked);
  ui.table_compass_pr->setContextMenuPolicy(Qt::CustomContextMenu);
  disconnect(ui.table_compass_pr, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(ui.table_compass_pr, &QWidget::customContextMenuRequested, this,
          &Vadora::compass_table_right_click);
  connect(ui.table_compass_cal, &QTableWidget::cellClicked, this, &Vadora::select_calibration);
  connect(ui.table_compass_eval, &QTableWidget::cellClicked, this, &Vadora::select_evaluation);
  for (QCheckBox* cb : {ui.cb_adcp_compass, ui.cb_ext_compass, ui.cb_mag_field})
    connect(cb, &QCheckBox::toggled, this, &Vadora::compass_plot);
  for (QCheckBox* cb : {ui.cb_pitch, ui.cb_roll})
    connect(cb, &QCheckBox::toggled, this, &Vadora::pr_plot);
  connect(ui.table_tempsal, &QTableWidget::cellClicked, this, &Vadora::tempsal_table_clicked);
  connect(ui.rb_f, &QRadioButton::toggled, this, &Vadora::change_temp_units);
  connect(ui.pb_user_temp_apply, &QPushButton::clicked, this, &Vadora::apply_user_temp);
  connect(ui.pb_adcp_temp_apply, &QPushButton::clicked, this, &Vadora::apply_adcp_temp);
  connect(ui.ed_user_temp, &QLineEdit::textEdited, this, &Vadora::user_temp_changed);
  connect(ui.ed_adcp_temp, &QLineEdit::textEdited, this, &Vadora::adcp_temp_changed);
  connect(ui.table_moving_bed, &QTableWidget::cellClicked, this, &Vadora::mbt_table_clicked);
  for (QCheckBox* cb : {ui.cb_mb_bt, ui.cb_mb_gga, ui.cb_mb_vtg, ui.cb_mb_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { mb_plots(mb_row); });
  connect(ui.table_depth, &QTableWidget::cellClicked, this, &Vadora::depth_table_clicked);
  connect(ui.combo_depth_ref, &QComboBox::activated, this, &Vadora::change_depth_reference);
  connect(ui.combo_depth_avg, &QComboBox::activated, this, &Vadora::change_depth_avg);
  connect(ui.combo_depth_filter, &QComboBox::activated, this, &Vadora::change_depth_filter);
  for (QCheckBox* cb : {ui.cb_depth_beam[0], ui.cb_depth_beam[1], ui.cb_depth_beam[2],
                        ui.cb_depth_beam[3], ui.cb_depth_vert, ui.cb_depth_ds, ui.cb_depth_4beam_cs,
                        ui.cb_depth_vert_cs, ui.cb_depth_ds_cs, ui.cb_depth_final_cs})
    connect(cb, &QCheckBox::toggled, this, &Vadora::depth_plot);
  connect(ui.table_edges, &QTableWidget::cellClicked, this, &Vadora::edges_table_clicked);
}

// --- SysTest ---------------------------------------------------------------------------------

void Vadora::system_tab(int idx_systest) {
  connect_review_tabs();
  QTableWidget* t = ui.table_systest;
  start_table(t, {"Date/Time", "No. Tests", "No. Failed", "PT3"},
              static_cast<int>(meas->system_tst.size()));
  systest_row_ = idx_systest;
  for (int r = 0; r < t->rowCount(); ++r) {
    const vadora::PreMeasurement& test = meas->system_tst[static_cast<std::size_t>(r)];
    t->setItem(r, 0, cell(QString::fromStdString(test.time_stamp), r == idx_systest, true));
    const auto& s = test.sys_test;
    if (s && s->n_tests) {
      t->setItem(r, 1, cell(f("{:2.0f}", static_cast<double>(*s->n_tests))));
    } else {
      t->setItem(r, 1, cell("N/A"));
    }
    if (s && s->n_failed) {
      const std::size_t failed = *s->n_failed;
      QTableWidgetItem* item = cell(f("{:2.0f}", static_cast<double>(failed)));
      // Only a failure is explained; a clean set needs no tool tip.
      if (failed > 0)
        mark(item, kCaution, "One or more system test sets have at least one test that failed");
      else
        mark(item, kWhite);
      t->setItem(r, 2, item);
    } else {
      QTableWidgetItem* item = cell("N/A");
      item->setToolTip("No system test.");
      t->setItem(r, 2, item);
    }
    if (test.pt3) {
      QTableWidgetItem* item = cell(test.pt3_interference() ? "Failed" : "Pass");
      if (test.pt3_interference())
        mark(item, kCaution, "One or more PT3 tests in the system test indicate potential EMI");
      t->setItem(r, 3, item);
    } else {
      t->setItem(r, 3, cell("N/A"));
    }
  }
  compact_columns(t, 340);
  ui.display_systest->clear();
  if (idx_systest >= 0 && idx_systest < t->rowCount())
    ui.display_systest->setPlainText(
        QString::fromStdString(meas->system_tst[static_cast<std::size_t>(idx_systest)].data));
  if (meas->qa) review_messages(ui.tab_systest, {&meas->qa->system_tst});
}

void Vadora::select_systest(int row, int column) {
  if (column != 0 || !meas || row < 0 || row >= static_cast<int>(meas->system_tst.size())) return;
  system_tab(row);
}

// --- Compass/P/R -----------------------------------------------------------------------------

void Vadora::compass_tab() {
  connect_review_tabs();
  QTableWidget* t = ui.table_compass_pr;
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
    item->setCheckState(r == transect_row ? Qt::Checked : Qt::Unchecked);
    t->setItem(r, 0, item);
  }
  update_compass_tab();
  // Graph choices follow the data of the checked transects.
  bool external = false, mag = false;
  for (std::size_t i : checked_transects_idx) {
    const auto& h = meas->transects[i].sensors.heading_deg;
    external = external || h.external.has_value();
    if (h.internal && h.internal->mag_error)
      for (double v : *h.internal->mag_error) mag = mag || !std::isnan(v);
  }
  {
    const QSignalBlocker b1(ui.cb_ext_compass), b2(ui.cb_mag_field);
    ui.cb_ext_compass->setEnabled(external);
    ui.cb_ext_compass->setChecked(false);
    ui.cb_mag_field->setEnabled(mag);
    ui.cb_mag_field->setChecked(mag);
  }
  compass_plot();
  pr_plot();

  // Calibration / evaluation page. SonTek calibration records carry the error, so they are the
  // evaluations there.
  const bool sontek = !checked_transects_idx.empty() &&
                      meas->transects[checked_transects_idx.front()].adcp.manufacturer == "SonTek";
  const std::vector<vadora::PreMeasurement>& evals =
      sontek ? meas->compass_cal : meas->compass_eval;
  ui.table_compass_cal->clear();
  ui.table_compass_cal->setColumnCount(1);
  ui.table_compass_cal->setHorizontalHeaderLabels({"Date/Time"});
  ui.table_compass_cal->setRowCount(static_cast<int>(meas->compass_cal.size()));
  for (int r = 0; r < ui.table_compass_cal->rowCount(); ++r)
    ui.table_compass_cal->setItem(
        r, 0, cell(QString::fromStdString(meas->compass_cal[r].time_stamp), false, true));
  ui.table_compass_eval->clear();
  ui.table_compass_eval->setColumnCount(2);
  ui.table_compass_eval->setHorizontalHeaderLabels({"Date/Time", "Error"});
  ui.table_compass_eval->setRowCount(static_cast<int>(evals.size()));
  for (int r = 0; r < ui.table_compass_eval->rowCount(); ++r) {
    const vadora::PreMeasurement& e = evals[static_cast<std::size_t>(r)];
    ui.table_compass_eval->setItem(r, 0, cell(QString::fromStdString(e.time_stamp), false, true));
    const bool has_error = e.compass && e.compass->error_deg;
    QTableWidgetItem* err = cell(has_error ? f("{:2.2f}", *e.compass->error_deg) : QString("N/A"));
    if (r + 1 == ui.table_compass_eval->rowCount() && meas->qa) {
      const std::string& s = meas->qa->compass.status1;
      mark(err, s == "warning" ? kWarning : s == "caution" ? kCaution : kWhite);
    }
    ui.table_compass_eval->setItem(r, 1, err);
  }
  for (QTableWidget* c : {ui.table_compass_cal, ui.table_compass_eval})
    c->resizeColumnsToContents();
  ui.display_compass_result->clear();
  if (!evals.empty())
    select_evaluation(static_cast<int>(evals.size()) - 1, 0);
  else if (!meas->compass_cal.empty())
    select_calibration(static_cast<int>(meas->compass_cal.size()) - 1, 0);
  if (meas->qa) review_messages(ui.tab_compass, {&meas->qa->compass});
}

void Vadora::update_compass_tab() {
  QTableWidget* t = ui.table_compass_pr;
  const vadora::QAData::Compass* qa = meas->qa ? &meas->qa->compass : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const auto& h = tr.sensors.heading_deg;
    QTableWidgetItem* name = t->item(r, 0);
    if (qa && listed(qa->mag_error_idx, idx))
      mark(name, kCaution, "Change in mag field exceeds 2%");
    else
      mark(name, kWhite);
    QTableWidgetItem* magvar =
        cell(h.internal ? f("{:3.2f}", h.internal->mag_var_deg) : QString("N/A"));
    if (qa && qa->magvar == 1)
      mark(magvar, kCaution, "Magnetic variation is not consistent among transects");
    else if (qa && qa->magvar == 2 && listed(qa->magvar_idx, idx))
      mark(magvar, kWarning, "Magnetic variation is 0 and GPS data are present");
    t->setItem(r, 1, magvar);
    t->setItem(r, 2,
               cell(h.internal ? f("{:3.2f}", h.internal->align_correction_deg) : QString("N/A")));
    t->setItem(r, 3, cell(QString::fromStdString(h.selected)));
    const std::size_t ens = tr.w_vel.n_ensembles();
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
      if (a.mean_warning && listed(*a.mean_warning, idx))
        mark(m, kWarning, QString("Mean %1 is greater than 8 deg").arg(Name));
      else if (a.mean_caution && listed(*a.mean_caution, idx))
        mark(m, kCaution, QString("Mean %1 is greater than 4 deg").arg(Name));
      if (a.std_caution && listed(*a.std_caution, idx))
        mark(s, kCaution,
             QString("%1 standard deviation is greater than 5 deg")
                 .arg(a.col == 4 ? "Pitch" : "Roll"));
      t->setItem(r, a.col, m);
      t->setItem(r, a.col + 1, s);
    }
    discharge_cells(t, r, 8, idx);
  }
  compact_columns(t, 340);
}

std::vector<int> Vadora::compass_rows_checked() const {
  std::vector<int> rows;
  for (int r = 0; r < ui.table_compass_pr->rowCount(); ++r)
    if (auto* item = ui.table_compass_pr->item(r, 0); item && item->checkState() == Qt::Checked)
      rows.push_back(r);
  return rows;
}

void Vadora::compass_plot() {
  if (!meas) return;
  if (!heading_graph_) heading_graph_ = new HeadingTS(canvas_in(ui.graph_heading, 6, 3, 80));
  std::vector<PlottedTransect> rows;
  for (int r : compass_rows_checked()) rows.push_back({r + 1, &meas->transects[row_transect(r)]});
  heading_graph_->create(rows, x_axis_type.toStdString(), units,
                         {ui.cb_adcp_compass->isChecked(), ui.cb_ext_compass->isChecked(),
                          ui.cb_mag_field->isChecked()});
  canvases = {heading_graph_->canvas};
  if (pr_graph_) canvases << pr_graph_->canvas;
}

void Vadora::pr_plot() {
  if (!meas) return;
  if (!pr_graph_) pr_graph_ = new PRTS(canvas_in(ui.graph_pr, 6, 3, 80));
  std::vector<PlottedTransect> rows;
  for (int r : compass_rows_checked()) rows.push_back({r + 1, &meas->transects[row_transect(r)]});
  pr_graph_->create(rows, x_axis_type.toStdString(), units, ui.cb_pitch->isChecked(),
                    ui.cb_roll->isChecked());
  canvases = {pr_graph_->canvas};
  if (heading_graph_) canvases.prepend(heading_graph_->canvas);
}

void Vadora::compass_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= ui.table_compass_pr->rowCount()) return;
  const std::size_t idx = row_transect(row);
  switch (column) {
    case 0: {
      // Only this transect is plotted.
      for (int r = 0; r < ui.table_compass_pr->rowCount(); ++r)
        ui.table_compass_pr->item(r, 0)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
      transect_row = row;
      compass_plot();
      pr_plot();
      return;
    }
    case 1: {
      MagVar dialog(this);
      if (!dialogs().run(dialog)) return;
      std::optional<double> v;
      if (!read_number(dialog.ed_magvar, v, -180, 180, "Magnetic variation") || !v) return;
      apply_change([&] {
        meas->change_magvar(*v, dialog.all_transects() ? std::nullopt : std::optional(idx));
      });
      break;
    }
    case 2: {
      if (!Measurement::h_external_valid(*meas)) return;
      HOffset dialog(this);
      if (!dialogs().run(dialog)) return;
      std::optional<double> v;
      if (!read_number(dialog.ed_hoffset, v, -180, 180, "Heading offset") || !v) return;
      apply_change([&] {
        meas->change_h_offset(*v, dialog.all_transects() ? std::nullopt : std::optional(idx));
      });
      break;
    }
    case 3: {
      HSource dialog(Measurement::h_external_valid(*meas), this);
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
  update_compass_tab();
  compass_plot();
  pr_plot();
  if (meas->qa) review_messages(ui.tab_compass, {&meas->qa->compass});
}

void Vadora::compass_table_right_click(const QPoint& pos) {
  QTableWidgetItem* item = ui.table_compass_pr->itemAt(pos);
  if (!item || item->column() != 0) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  compass_plot();
  pr_plot();
}

void Vadora::select_calibration(int row, int column) {
  if (column != 0 || row < 0 || row >= static_cast<int>(meas->compass_cal.size())) return;
  for (QTableWidget* t : {ui.table_compass_cal, ui.table_compass_eval})
    for (int r = 0; r < t->rowCount(); ++r)
      set_bold(t->item(r, 0), t == ui.table_compass_cal && r == row);
  ui.display_compass_result->setPlainText(QString::fromStdString(meas->compass_cal[row].data));
}

void Vadora::select_evaluation(int row, int column) {
  const bool sontek = !checked_transects_idx.empty() &&
                      meas->transects[checked_transects_idx.front()].adcp.manufacturer == "SonTek";
  const std::vector<vadora::PreMeasurement>& evals =
      sontek ? meas->compass_cal : meas->compass_eval;
  if (column != 0 || row < 0 || row >= static_cast<int>(evals.size())) return;
  for (QTableWidget* t : {ui.table_compass_cal, ui.table_compass_eval})
    for (int r = 0; r < t->rowCount(); ++r)
      set_bold(t->item(r, 0), t == ui.table_compass_eval && r == row);
  ui.display_compass_result->setPlainText(QString::fromStdString(evals[row].data));
}

// --- Temp/Sal --------------------------------------------------------------------------------

QString Vadora::temp_units() const { return ui.rb_f->isChecked() ? "F" : "C"; }

void Vadora::tempsal_tab() {
  connect_review_tabs();
  QTableWidget* t = ui.table_tempsal;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(
      t,
      {"Transect", "Temperature \n Source", "Average \n Temperature", "Average \n Salinity (ppt)",
       "Speed of \n Sound Source", "Speed of \n Sound" + QString::fromStdString(units.label_V),
       "Discharge \n Previous \n" + q, "Discharge \n Now \n" + q, "Discharge \n % Change"},
      static_cast<int>(checked_transects_idx.size()));
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
  review_messages(ui.tab_tempsal,
                  meas->qa ? std::vector<const vadora::QACategory*>{&meas->qa->temperature}
                           : std::vector<const vadora::QACategory*>{});
}

void Vadora::update_tempsal_tab() {
  QTableWidget* t = ui.table_tempsal;
  const std::string unit = temp_units().toStdString();
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t idx = row_transect(r);
    const vadora::Sensors& s = meas->transects[idx].sensors;
    const std::size_t ens = meas->transects[idx].w_vel.n_ensembles();
    t->setItem(r, 0, cell(stem(meas->transects[idx].file_name), false, true));
    t->setItem(r, 1, cell(s.temperature_deg_c.selected == "user" ? "User" : "Internal (ADCP)"));
    const vadora::SensorData* temp = s.temperature_deg_c.selected_variant();
    double mean_t = temp ? mean_std(temp->data, ens).first : kNaN;
    if (unit == "F" && !std::isnan(mean_t)) mean_t = mean_t * 9.0 / 5.0 + 32.0;
    t->setItem(r, 2, cell(or_na(mean_t, "{:3.1f}")));
    const vadora::SensorData* sal = s.salinity_ppt.selected_variant();
    t->setItem(r, 3, cell(or_na(sal ? mean_std(sal->data, ens).first : kNaN, "{:3.1f}")));
    const vadora::SensorData* sos = s.speed_of_sound_mps.selected_variant();
    QString source = "User";
    if (s.speed_of_sound_mps.selected == "internal")
      source = sos && QString::fromStdString(sos->source).trimmed() == "Calculated"
                   ? "Internal (ADCP)"
                   : "Computed";
    t->setItem(r, 4, cell(source));
    t->setItem(r, 5, cell(or_na(sos ? mean_std(sos->data, ens).first * units.V : kNaN, "{:3.1f}")));
    discharge_cells(t, r, 6, idx);
  }
  compact_columns(t, 340);
}

void Vadora::set_temperature_box() {
  const std::string unit = temp_units().toStdString();
  auto shown = [&](double c) {
    if (std::isnan(c)) return QString();
    return f("{:3.1f}", unit == "F" ? c * 9.0 / 5.0 + 32.0 : c);
  };
  ui.ed_user_temp->setText(shown(meas->ext_temp_chk.user));
  ui.ed_adcp_temp->setText(shown(meas->ext_temp_chk.adcp));
  ui.pb_user_temp_apply->setEnabled(false);
  ui.pb_adcp_temp_apply->setEnabled(false);
  ui.txt_adcp_avg->setText(shown(vadora::Sensors::avg_temperature(meas->transects)));
  QPalette p = ui.label_independent->palette();
  if (std::isnan(meas->ext_temp_chk.user)) {
    p.setColor(QPalette::Window, QColor("#ffcc00"));
    ui.label_independent->setToolTip("No user supplied temperature.");
  } else {
    p.setColor(QPalette::Window, Qt::white);
    ui.label_independent->setToolTip("");
  }
  ui.label_independent->setPalette(p);
}

void Vadora::plot_temperature() {
  if (!temperature_graph_)
    temperature_graph_ = new TemperatureTS(canvas_in(ui.graph_temperature, 8, 3, 80));
  temperature_graph_->create(*meas, temp_units().toStdString());
  canvases = {temperature_graph_->canvas};
}

void Vadora::change_temp_units() {
  if (!meas) return;
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
}

void Vadora::tempsal_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= ui.table_tempsal->rowCount()) return;
  const std::size_t idx = row_transect(row);
  const vadora::Sensors& s = meas->transects[idx].sensors;
  const bool fahrenheit = temp_units() == "F";
  auto which = [&](const PropertyDialog& d) {
    return d.all_transects() ? std::nullopt : std::optional(idx);
  };
  if (column == 1) {
    double user = s.temperature_deg_c.user && !s.temperature_deg_c.user->data.empty()
                      ? s.temperature_deg_c.user->data[0]
                      : kNaN;
    if (fahrenheit && !std::isnan(user)) user = user * 9.0 / 5.0 + 32.0;
    TempSource dialog(s.temperature_deg_c.selected == "user", user, temp_units(), this);
    if (!dialogs().run(dialog)) return;
    if (dialog.rb_internal->isChecked()) {
      apply_change([&] {
        meas->change_sos(which(dialog), "temperatureSrc", std::nullopt, std::nullopt, "internal");
      });
    } else {
      std::optional<double> v;
      const double lo = fahrenheit ? 23 : -5, hi = fahrenheit ? 122 : 50;
      if (!read_number(dialog.ed_user_temp, v, lo, hi, "Temperature") || !v) return;
      const double c = fahrenheit ? (*v - 32.0) * 5.0 / 9.0 : *v;
      apply_change(
          [&] { meas->change_sos(which(dialog), "temperatureSrc", std::nullopt, c, "user"); });
    }
  } else if (column == 3) {
    Salinity dialog(this);
    if (!dialogs().run(dialog)) return;
    std::optional<double> v;
    if (!read_number(dialog.ed_salinity, v, 0, 69.99, "Salinity") || !v) return;
    apply_change([&] { meas->change_sos(which(dialog), "salinity", *v); });
  } else if (column == 4) {
    const vadora::SensorData* user =
        s.speed_of_sound_mps.user ? &*s.speed_of_sound_mps.user : nullptr;
    const double speed = user && !user->data.empty() ? user->data[0] * units.V : kNaN;
    SOSSource dialog(s.speed_of_sound_mps.selected == "internal", speed,
                     QString::fromStdString(units.label_V), this);
    if (!dialogs().run(dialog)) return;
    if (dialog.rb_internal->isChecked()) {
      apply_change([&] {
        meas->change_sos(which(dialog), "sosSrc", std::nullopt, std::nullopt, "internal");
      });
    } else {
      std::optional<double> v;
      if (!read_number(dialog.ed_sos_user, v, 1400 * units.V, 1600 * units.V, "Speed of sound") ||
          !v)
        return;
      const double mps = *v / units.V;
      apply_change([&] {
        meas->change_sos(which(dialog), "sosSrc", std::nullopt, std::nullopt, "user", mps);
      });
    }
  } else {
    return;
  }
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
  review_messages(ui.tab_tempsal, {&meas->qa->temperature});
}

void Vadora::user_temp_changed() { ui.pb_user_temp_apply->setEnabled(true); }
void Vadora::adcp_temp_changed() { ui.pb_adcp_temp_apply->setEnabled(true); }

namespace {

// The check temperature typed in an edit, degrees C; NaN when empty.
std::optional<double> check_temperature(QLineEdit* edit, bool fahrenheit) {
  const QString text = edit->text().trimmed();
  if (text.isEmpty() || text == ".") return kNaN;
  const auto v = vadora::parse_number(text.toStdString());
  if (!v) return std::nullopt;
  return fahrenheit ? (*v - 32.0) * 5.0 / 9.0 : *v;
}

}  // namespace

void Vadora::apply_user_temp() {
  apply_check_temperature(ui.ed_user_temp, meas ? &meas->ext_temp_chk.user : nullptr);
}

void Vadora::apply_adcp_temp() {
  apply_check_temperature(ui.ed_adcp_temp, meas ? &meas->ext_temp_chk.adcp : nullptr);
}

// A check temperature (the independent or the ADCP reading) stored in degrees C; the temperature
// checks are run again. No discharge changes.
void Vadora::apply_check_temperature(QLineEdit* edit, double* stored) {
  if (!stored) return;
  const auto c = check_temperature(edit, temp_units() == "F");
  if (!c) {
    edit->clear();
    dialogs().error(this, "You have entered non-numeric text. Enter a numeric value.");
    return;
  }
  *stored = *c;
  meas->update_qa();
  change = true;
  set_temperature_box();
  update_tab_icons();
  review_messages(ui.tab_tempsal, {&meas->qa->temperature});
}
