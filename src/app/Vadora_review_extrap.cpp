// Review tabs of the extrapolation fit and of the Oursin uncertainty, and the Main tab's
// contribution graph.

#include <fmt/format.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <cmath>

#include "Vadora.h"
#include "graphs/MplCanvas.h"
#include "graphs/main_graphs.h"
#include "graphs/uncertainty_graphs.h"
#include "gui_helpers.h"
#include "table_tools.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;

namespace {

// Two numbers separated by a colon.
std::optional<std::array<double, 2>> parse_extents(const QString& text) {
  // Exactly one colon is required: "0:100" gives {0, 100}, while "50" and "0:50:100" give nothing.
  // Order and range are not checked here; the subsection handler does that.
  const QStringList parts = text.split(':');
  if (parts.size() != 2) return {};
  const auto a = vadora::parse_number(parts[0].trimmed().toStdString());
  const auto b = vadora::parse_number(parts[1].trimmed().toStdString());
  if (!a || !b) return {};
  return std::array<double, 2>{*a, *b};
}

}  // namespace

// --- Extrap ----------------------------------------------------------------------------------

std::size_t Vadora::extrap_composite() const {
  // The fit of the whole measurement is the last entry of norm_data, after those of the transects,
  // so seven entries give index 6. With no fit or no entries the result is 0, which is then not a
  // usable index.
  return meas && meas->extrap_fit && !meas->extrap_fit->norm_data.empty()
             ? meas->extrap_fit->norm_data.size() - 1
             : 0;
}

void Vadora::extrap_tab(bool opened) {
  if (!meas->extrap_fit || meas->extrap_fit->norm_data.empty()) return;
  // The measurement as the tab was opened, for "Reset to These Settings"; a redraw of the open tab
  // (an axis or option change) keeps it.
  if (opened || !extrap_saved_) {
    // A full copy, since later fit changes alter meas in place. The change flag is kept beside it
    // so that a reset also brings back whether the measurement had been modified before the tab
    // was opened.
    extrap_saved_ = std::make_unique<vadora::Measurement>(*meas);
    extrap_saved_change_ = change;
    extrap_idx_ = extrap_composite();
    extrap_other_medians_.clear();
  }
  // This function runs again on each redraw, so the connections are made once; repeating them
  // would run the handlers several times per click. The handlers look up meas when they fire
  // instead of holding a pointer, because a reset replaces the object.
  if (!extrap_connected_) {
    extrap_connected_ = true;
    connect(ui.extrap_fit_list, &QTableWidget::cellClicked, this, [this](int row, int) {
      // Rows: the checked transects, then the measurement.
      const int n = static_cast<int>(checked_transects_idx.size());
      // With four checked transects, rows 0 to 3 are transects and row 4 is the measurement, so
      // row equal to n is valid.
      if (row < 0 || row > n) return;
      extrap_idx_ = row == n ? extrap_composite() : extrap_entry_of(row_transect(row));
      extrap_refresh();
    });
    // Clicking a combination applies it as a manual fit to the entry selected. The exponent is
    // taken from the cell's text, so it is the four-decimal value on display that is used.
    connect(ui.extrap_sensitivity, &QTableWidget::cellClicked, this, [this](int row, int) {
      QTableWidget* t = ui.extrap_sensitivity;
      if (row < 0 || row >= t->rowCount() || !t->item(row, 2)) return;
      const auto exponent = vadora::parse_number(t->item(row, 2)->text().trimmed().toStdString());
      if (!exponent) return;
      extrap_fit_change("Manual", t->item(row, 0)->text().toStdString(),
                        t->item(row, 1)->text().toStdString(), *exponent);
    });
    // QComboBox emits activated for a choice by the user and not for setCurrentText, so filling
    // the box in extrap_refresh does not start another fit. Top, bottom and exponent are passed
    // empty here because just the method was chosen.
    connect(ui.combo_extrap_fit, &QComboBox::activated, this, [this] {
      extrap_fit_change(ui.combo_extrap_fit->currentText().toStdString(), {}, {}, {});
    });
    for (QComboBox* c : {ui.combo_extrap_top, ui.combo_extrap_bottom})
      connect(c, &QComboBox::activated, this, [this] {
        extrap_fit_change("Manual", ui.combo_extrap_top->currentText().toStdString(),
                          ui.combo_extrap_bottom->currentText().toStdString(), {});
      });
    connect(ui.ed_extrap_exponent, &QLineEdit::editingFinished, this, [this] {
      const vadora::SelectFit& fit = meas->extrap_fit->sel_fit[extrap_idx_];
      const auto v = vadora::parse_number(ui.ed_extrap_exponent->text().trimmed().toStdString());
      // The exponent must lie strictly between 0 and 1.01 and differ from the stored one by more
      // than 1e-5. Otherwise the field goes back to the stored value and nothing is recomputed,
      // which matters because editingFinished also fires when the field merely loses focus.
      if (!v || *v <= 0 || *v >= 1.01 || std::abs(*v - fit.exponent) <= 1e-5) {
        const QSignalBlocker block(ui.ed_extrap_exponent);
        ui.ed_extrap_exponent->setText(f("{:.4f}", fit.exponent));
        return;
      }
      extrap_fit_change("Manual", ui.combo_extrap_top->currentText().toStdString(),
                        ui.combo_extrap_bottom->currentText().toStdString(), *v);
    });
    connect(ui.combo_extrap_data, &QComboBox::activated, this, [this] {
      // Choosing Manual just unlocks the three fields; the data stay as they are until one of them
      // is edited. The other choice puts the default texts back and recomputes at once. Neither
      // setText nor setCurrentText sets off the handlers connected here.
      const bool manual = ui.combo_extrap_data->currentText() == "Manual";
      for (QWidget* w : std::initializer_list<QWidget*>{
               ui.ed_extrap_threshold, ui.ed_extrap_subsection, ui.combo_extrap_type})
        w->setEnabled(manual);
      if (manual) return;
      ui.ed_extrap_threshold->setText("20");
      ui.ed_extrap_subsection->setText("0:100");
      ui.combo_extrap_type->setCurrentText("Discharge");
      meas->extrap_fit->change_data_auto(meas->transects);
      extrap_update();
    });
    connect(ui.ed_extrap_threshold, &QLineEdit::editingFinished, this, [this] {
      vadora::ComputeExtrap& x = *meas->extrap_fit;
      const auto v = vadora::parse_number(ui.ed_extrap_threshold->text().trimmed().toStdString());
      // Both 0 and 100 are accepted. Text that is not a number, is out of range or equals the
      // threshold in use puts the stored value back without a recalculation.
      if (!v || *v < 0 || *v > 100 || std::abs(*v - x.threshold) <= 1e-4) {
        const QSignalBlocker block(ui.ed_extrap_threshold);
        ui.ed_extrap_threshold->setText(f("{:.0f}", x.threshold));
        return;
      }
      // The data type is read from the measurement entry and passed on, so changing the threshold
      // keeps velocity or discharge as chosen.
      x.change_threshold(meas->transects, x.norm_data.back().data_type, *v);
      extrap_update();
    });
    connect(ui.ed_extrap_subsection, &QLineEdit::editingFinished, this, [this] {
      vadora::ComputeExtrap& x = *meas->extrap_fit;
      const auto ext = parse_extents(ui.ed_extrap_subsection->text());
      auto restore = [&] {
        const QSignalBlocker block(ui.ed_extrap_subsection);
        ui.ed_extrap_subsection->setText(f("{:.0f}:{:.0f}", x.subsection[0], x.subsection[1]));
      };
      if (!ext) {
        // The field is put right before the dialog opens. The dialog takes the focus, which can
        // emit editingFinished again, and by then the text parses and does not raise a second
        // error.
        restore();
        dialogs().error(this,
                        "Enter the subsection as two numbers separated by a colon, start:end (for "
                        "example 0:100).");
        return;
      }
      const auto [a, b] = *ext;
      const bool differs =
          std::abs(a - x.subsection[0]) > 1e-4 || std::abs(b - x.subsection[1]) > 1e-4;
      // The extents must satisfy 0 <= a < b <= 100. "20:80" passes, while "80:20" and "50:50" are
      // replaced by the stored pair without a message.
      if (!differs || a < 0 || a >= b || b > 100) {
        restore();
        return;
      }
      x.change_extents(meas->transects, x.norm_data.back().data_type, {a, b}, x.use_q,
                       x.sub_from_left);
      extrap_update();
    });
    connect(ui.combo_extrap_type, &QComboBox::activated, this, [this] {
      meas->extrap_fit->change_data_type(
          meas->transects, ui.combo_extrap_type->currentText() == "Velocity" ? "v" : "q");
      extrap_update();
    });
    connect(ui.pb_extrap_reset, &QPushButton::clicked, this, &Vadora::extrap_reset);
    // These boxes choose what is drawn and nothing else, so they redraw the graph without touching
    // the fit, the tables or the discharge.
    for (QCheckBox* cb : {ui.cb_extrap_data, ui.cb_extrap_surface, ui.cb_extrap_trans_medians,
                          ui.cb_extrap_trans_fit, ui.cb_extrap_meas_medians, ui.cb_extrap_meas_fit})
      connect(cb, &QCheckBox::toggled, this, [this] { extrap_plot(); });
  }
  // What the tab opened with.
  const vadora::SelectFit& fit = extrap_saved_->extrap_fit->sel_fit.back();
  ui.txt_extrap_orig_fit->setText(QString::fromStdString(extrap_saved_->extrap_fit->fit_method));
  ui.txt_extrap_orig_top->setText(QString::fromStdString(fit.top_method));
  ui.txt_extrap_orig_bottom->setText(QString::fromStdString(fit.bot_method));
  ui.txt_extrap_orig_exponent->setText(f("{:.4f}", fit.exponent));
  extrap_refresh();
}

// Finds the fit entry of a transect by file name, because its place in meas->transects need not be
// its place in norm_data. The loop stops before the last entry, which is the measurement: with
// five entries it looks at 0 to 3. A transect without an entry falls back to the measurement.
std::size_t Vadora::extrap_entry_of(std::size_t transect) const {
  const auto& nd = meas->extrap_fit->norm_data;
  for (std::size_t k = 0; k + 1 < nd.size(); ++k)
    if (nd[k].file_name == meas->transects[transect].file_name) return k;
  return extrap_composite();
}

// The common path of the fit controls: the method is changed for the entry selected, then
// extrap_update carries the result on to the discharge or the QA and redraws. Arguments left empty
// mean that the control supplied no value for them.
void Vadora::extrap_fit_change(const std::string& method, std::optional<std::string> top,
                               std::optional<std::string> bot, std::optional<double> exponent) {
  wait_cursor busy;
  meas->extrap_fit->change_fit_method(meas->transects, method, extrap_idx_, top, bot, exponent);
  extrap_update();
}

void Vadora::extrap_update() {
  // For the measurement's fit, the settings are applied again unmodified; the empty function is
  // there to rerun the processing, which also keeps the old discharge and sets the change flag.
  // For a single transect's fit just the QA is updated, so the discharge and the flag stay as they
  // were.
  if (extrap_idx_ == extrap_composite()) {
    apply_processing([](vadora::ProcessingSettings&) {});
  } else {
    meas->update_qa();
  }
  extrap_refresh();
}

// Rebuilds the whole tab from the model: lists, fit options, data options, sensitivity, graph and
// messages. It computes no fit, so callers must have finished their changes first.
void Vadora::extrap_refresh() {
  const vadora::ComputeExtrap& x = *meas->extrap_fit;
  const std::size_t composite = extrap_composite();
  // The selection can outlive the entries it pointed to, so it is limited to the last one: index 6
  // with five entries becomes 4.
  extrap_idx_ = std::min(extrap_idx_, composite);
  const vadora::NormData& comp = x.norm_data.back();
  const vadora::NormData& shown = x.norm_data[extrap_idx_];
  // Weights exist for every discharge profile; the title says whether the medians use them.
  ui.gb_fit_parameters->setTitle(comp.use_weighted && comp.data_type == "q"
                                     ? "Fit Parameters (Weighted)"
                                     : "Fit Parameters");
  ui.label_extrap_subsection->setText(x.sub_from_left ? "Subsection (% L to R, x:x):"
                                                      : "Subsection (st%:end%)");
  // Fit list: checked transects, then the measurement.
  QTableWidget* list = ui.extrap_fit_list;
  list->clear();
  list->setColumnCount(1);
  list->setRowCount(static_cast<int>(checked_transects_idx.size()) + 1);
  for (int r = 0; r < static_cast<int>(checked_transects_idx.size()); ++r)
    list->setItem(r, 0,
                  cell(stem(meas->transects[row_transect(r)].file_name),
                       extrap_entry_of(row_transect(r)) == extrap_idx_, true));
  list->setItem(list->rowCount() - 1, 0, cell("Measurement", true, true));
  // The measurement row is created bold and loses it when a transect's entry is shown, so bold
  // follows the selection.
  if (extrap_idx_ != composite) set_bold(list->item(list->rowCount() - 1, 0), false);
  list->resizeColumnsToContents();
  // Points per layer.
  QTableWidget* pts = ui.extrap_points;
  pts->clear();
  pts->setColumnCount(2);
  pts->setHorizontalHeaderLabels({"Z", "No. Pts."});
  pts->setRowCount(static_cast<int>(vadora::NormData::kLayers));
  for (int r = 0; r < pts->rowCount(); ++r) {
    const std::size_t l = static_cast<std::size_t>(r);
    double z = l < shown.unit_normalized_z.size() ? shown.unit_normalized_z[l] : kNaN;
    // A layer without a depth gets one from its row, in steps of 0.05 down from the surface: row 0
    // gives 1.0 and row 5 gives 0.75. A missing count is shown as 0, so the table keeps its full
    // number of rows.
    if (std::isnan(z)) z = 1.0 - r / 20.0;
    const double n = l < shown.unit_normalized_no.size() ? shown.unit_normalized_no[l] : kNaN;
    pts->setItem(r, 0, cell(f("{:.4f}", z)));
    pts->setItem(r, 1, cell(f("{:.0f}", std::isnan(n) ? 0.0 : n)));
  }
  pts->resizeColumnsToContents();
  // Fit options of the entry shown.
  const vadora::SelectFit& fit = x.sel_fit[extrap_idx_];
  {
    // Signals are held while the model is copied into the widgets, so that filling them is not
    // taken for an edit. The blockers release at the end of this scope.
    const QSignalBlocker b1(ui.combo_extrap_fit), b2(ui.combo_extrap_top),
        b3(ui.combo_extrap_bottom), b4(ui.ed_extrap_exponent);
    ui.combo_extrap_fit->setCurrentText(QString::fromStdString(fit.fit_method));
    const bool manual = fit.fit_method == "Manual";
    for (QWidget* w : std::initializer_list<QWidget*>{ui.combo_extrap_top, ui.combo_extrap_bottom,
                                                      ui.ed_extrap_exponent})
      w->setEnabled(manual);
    // Methods are mapped to the captions in the boxes. A top method other than Power or Constant
    // shows as 3-Point, and a bottom method other than Power shows as No Slip.
    ui.combo_extrap_top->setCurrentText(fit.top_method == "Power"      ? "Power"
                                        : fit.top_method == "Constant" ? "Constant"
                                                                       : "3-Point");
    ui.combo_extrap_bottom->setCurrentText(fit.bot_method == "Power" ? "Power" : "No Slip");
    ui.ed_extrap_exponent->setText(f("{:.4f}", fit.exponent));
  }
  // Data used.
  {
    const QSignalBlocker b1(ui.combo_extrap_data), b2(ui.ed_extrap_threshold),
        b3(ui.ed_extrap_subsection), b4(ui.combo_extrap_type);
    // Automatic is not a stored mode but is inferred from the values: discharge data, threshold 20
    // and subsection 0:100. A threshold of 25 therefore shows as Manual, and typing 20 again
    // brings Automatic back and locks the fields.
    const bool automatic = comp.data_type == "q" && x.threshold == 20 && x.subsection[0] == 0 &&
                           x.subsection[1] == 100;
    ui.combo_extrap_data->setCurrentText(automatic ? "Automatic" : "Manual");
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui.ed_extrap_threshold, ui.ed_extrap_subsection, ui.combo_extrap_type})
      w->setEnabled(!automatic);
    ui.ed_extrap_threshold->setText(f("{:.0f}", x.threshold));
    ui.ed_extrap_subsection->setText(f("{:.0f}:{:.0f}", x.subsection[0], x.subsection[1]));
    ui.combo_extrap_type->setCurrentText(comp.data_type == "v" ? "Velocity" : "Discharge");
  }
  extrap_sensitivity_table();
  extrap_plot();
  if (meas->qa) review_messages(ui.tab_extrap, {&meas->qa->extrapolation});
}

void Vadora::extrap_sensitivity_table() {
  QTableWidget* t = ui.extrap_sensitivity;
  t->clear();
  t->setColumnCount(4);
  t->setHorizontalHeaderLabels({"Top", "Bottom", "Exponent", "% Diff"});
  const auto& qs = meas->extrap_fit->q_sensitivity;
  // Without a sensitivity result the headers stay and the rows are removed, so no values from an
  // earlier fit remain.
  if (!qs) {
    t->setRowCount(0);
    return;
  }
  // The order must match kCombinations, since the loop below pairs the two by index; swapping
  // entries would put a percentage beside the wrong methods.
  const double diffs[6] = {qs->q_pp_per_diff,      qs->q_pp_opt_per_diff, qs->q_cns_per_diff,
                           qs->q_cns_opt_per_diff, qs->q_3p_ns_per_diff,  qs->q_3p_ns_opt_per_diff};
  const bool manual = qs->man_top.has_value();
  t->setRowCount(manual ? 7 : 6);
  // The reference is the row the differences are measured from, shown in bold. A manual fit has
  // its own seventh row, index 6, and takes that role; otherwise it is the first combination whose
  // difference is zero within 1e-8. If none is, -1 remains and no row is bold.
  int reference = manual ? 6 : -1;
  for (int r = 0; r < 6; ++r) {
    const auto& c = vadora::ExtrapQSensitivity::kCombinations[r];
    // Combinations that are not optimised show the fixed exponent 0.1667. Optimised ones take
    // pp_exp when the bottom method is Power and ns_exp for the others.
    const double exponent = !c.optimised                    ? 0.1667
                            : std::string(c.bot) == "Power" ? qs->pp_exp
                                                            : qs->ns_exp;
    t->setItem(r, 0, cell(c.top, false, true));
    t->setItem(r, 1, cell(c.bot, false, true));
    t->setItem(r, 2, cell(f("{:.4f}", exponent)));
    t->setItem(r, 3, cell(f("{:.2f}", diffs[r])));
    if (reference < 0 && std::abs(diffs[r]) < 1e-8) reference = r;
  }
  if (manual) {
    t->setItem(6, 0, cell(QString::fromStdString(*qs->man_top), false, true));
    t->setItem(6, 1, cell(QString::fromStdString(*qs->man_bot), false, true));
    t->setItem(6, 2, cell(f("{:.4f}", qs->man_exp.value_or(kNaN))));
    t->setItem(6, 3, cell(f("{:.2f}", qs->q_man_per_diff)));
  }
  if (reference >= 0)
    for (int c = 0; c < 4; ++c) set_bold(t->item(reference, c), true);
  t->resizeColumnsToContents();
}

void Vadora::extrap_plot() {
  // The graph and its canvas are created at the first draw and reused, so later calls just draw
  // again with the options read from the check boxes at that moment.
  if (!extrap_graph_) extrap_graph_ = new ExtrapPlot(canvas_in(ui.graph_extrap, 4, 5, 80));
  ExtrapPlot::Options o;
  o.idx = extrap_idx_;
  o.data = ui.cb_extrap_data->isChecked();
  o.surface = ui.cb_extrap_surface->isChecked();
  o.trans_medians = ui.cb_extrap_trans_medians->isChecked();
  o.trans_fit = ui.cb_extrap_trans_fit->isChecked();
  o.meas_medians = ui.cb_extrap_meas_medians->isChecked();
  o.meas_fit = ui.cb_extrap_meas_fit->isChecked();
  o.other_medians = extrap_other_medians_;
  extrap_graph_->create(*meas, o);
  canvases = {extrap_graph_->canvas};
}

// Returns to the measurement as it was when the tab was opened. The snapshot is copied and not
// moved, so the button can be used repeatedly. The old discharge is set to the restored one, and
// the selection goes back to the measurement before everything is redrawn.
void Vadora::extrap_reset() {
  if (!extrap_saved_) return;
  wait_cursor busy;
  meas = std::make_unique<vadora::Measurement>(*extrap_saved_);
  change = extrap_saved_change_;
  old_discharge_ = meas->discharge;
  extrap_idx_ = extrap_composite();
  extrap_other_medians_.clear();
  extrap_refresh();
  update_tab_icons();
}

void Vadora::extrap_other_weighting() {
  // Weighting is compared for discharge data alone; with velocity data the call does nothing.
  if (!meas || !meas->extrap_fit || meas->extrap_fit->norm_data.back().data_type != "q") return;
  // The composite medians with the other weighting, on a copy: the discharge stays as it is.
  vadora::ComputeExtrap copy = *meas->extrap_fit;
  const bool weighted = meas->extrap_fit->norm_data.back().use_weighted;
  copy.process_profiles(meas->transects, "q", !weighted);
  const vadora::NormData& n = copy.norm_data.back();
  extrap_other_medians_.clear();
  // valid_data holds layer indices, not values, and each valid layer gives one point of median and
  // depth. The points stay in extrap_other_medians_, so later redraws include them until the tab
  // is reopened or reset.
  for (std::size_t l : n.valid_data)
    if (l < n.unit_normalized_med.size())
      extrap_other_medians_.emplace_back(n.unit_normalized_med[l], n.unit_normalized_z[l]);
  extrap_plot();
}

// --- Uncertainty -----------------------------------------------------------------------------

void Vadora::uncertainty_tab() {
  if (!meas->oursin) return;
  const vadora::Oursin& o = *meas->oursin;
  QTableWidget* t = ui.table_uncertainty_results;
  {
    // The fill must not emit itemChanged: once connected, that signal leads to
    // uncertainty_user_edit, which recomputes and calls this function again.
    const QSignalBlocker block(t);
    t->clear();
    t->clearSpans();
    const int n = static_cast<int>(o.u.rows.size());
    t->setColumnCount(16);
    // Rows 0 to 2 are the header, 3 the user's values, 4 the measurement and the transects follow
    // from 5, so three transects make eight rows. uncertainty_user_edit relies on row 3 and
    // columns 1 to 12; moving them here means changing it too.
    t->setRowCount(n + 5);
    custom_header(t, 0, 0, 3, 1, "Transect");
    custom_header(t, 0, 1, 1, 12, "Uncertainty (Standard Deviation in Percent)");
    const QStringList names{"System", "Compass",  "Moving-bed", "# Ensembles", "Meas. Q",
                            "Top Q",  "Bottom Q", "Left Q",     "Right Q"};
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
      // Key k belongs to column k + 1, and the edit handler subtracts the 1 again. A key that is
      // absent or holds NaN leaves the cell blank, which is how a component without a user value
      // looks.
      const auto it = o.user_specified_u.find(keys[k]);
      const double v = it == o.user_specified_u.end() ? kNaN : it->second;
      auto* item = new QTableWidgetItem(std::isnan(v) ? QString() : f("{:5.2f}", v));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      t->setItem(3, k + 1, item);
    }
    // The last three columns are results, with nothing for the user to enter in this row, so they
    // are greyed.
    for (int c = 13; c < 16; ++c) {
      QTableWidgetItem* grey = cell("");
      grey->setBackground(QColor(150, 150, 150));
      t->setItem(3, c, grey);
    }
    const std::vector<std::string>& cols = vadora::Oursin::result_columns();
    // A table with fewer rows than asked for yields NaN instead of being read past its end.
    auto value = [](const vadora::OursinTable& table, std::size_t row, const std::string& col) {
      return row < table.rows.size() ? table.at(row, col) : kNaN;
    };
    t->setItem(4, 0, cell("Measurement", true, true));
    // The first 13 result columns fill columns 1 to 13 by position. The two totals are fetched by
    // name because they share the name "total_95" and come from different tables, the automatic
    // and the user's.
    for (int k = 0; k < 13; ++k)
      t->setItem(4, k + 1, cell(f("{:5.2f}", value(o.u_measurement, 0, cols[k])), true));
    t->setItem(4, 14, cell(f("{:5.2f}", value(o.u_measurement, 0, "total_95")), true));
    t->setItem(4, 15, cell(f("{:5.2f}", value(o.u_measurement_user, 0, "total_95")), true));
    for (int r = 0; r < n; ++r) {
      // The row's transect comes from the list stored with the uncertainty result, which keeps
      // name and numbers together. Where that list is shorter than the rows, the current checked
      // transects are used.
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
    for (int c = 1; c <= 12; ++c) t->setColumnWidth(c, 70);
    for (int c = 13; c <= 15; ++c) t->setColumnWidth(c, 88);
    t->setRowHeight(0, 26);
    t->setRowHeight(1, 26);
    t->setRowHeight(2, 26);
    t->setTextElideMode(Qt::ElideNone);
  }
  uncertainty_settings_table();
  // The first graph's pointer also marks whether the set-up was done, so the signals are connected
  // once. This comes after both tables have been filled, and later fills are covered by their
  // blockers.
  if (!u_meas_q_) {
    u_meas_q_ = new UMeasQ(canvas_in(ui.graph_u_meas_q, 5, 4, 80));
    u_measurement_ = new UMeasurement(canvas_in(ui.graph_u_measurement, 8, 4, 80));
    connect(ui.table_uncertainty_results, &QTableWidget::itemChanged, this,
            &Vadora::uncertainty_user_edit);
    connect(ui.table_uncertainty_settings, &QTableWidget::itemChanged, this,
            &Vadora::uncertainty_settings_edit);
  }
  u_meas_q_->create(o);
  u_measurement_->create(o);
  canvases = {u_meas_q_->canvas, u_measurement_->canvas};
  show_comments(ui.uncertainty_comments);
}

namespace {

// One row of the settings table, linking its label to the keys of the default and user settings
// maps.
struct AdvancedRow {
  const char* label;
  const char* key;  // default key; the user key adds "_user"
  // When true, the Default column shows the word "Computed" instead of a number from the default
  // settings.
  bool computed;
};
// The position here is the row in the table, and the edit handler finds the key through it. There
// are 13 entries, a count repeated in uncertainty_settings_table and uncertainty_settings_edit, so
// adding or removing one means changing those as well.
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

void Vadora::uncertainty_settings_table() {
  const vadora::Oursin& o = *meas->oursin;
  QTableWidget* t = ui.table_uncertainty_settings;
  // As with the results table, filling the cells would otherwise be taken for user edits and start
  // a recalculation for them.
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
  // The User column is often empty and would shrink to its header, so it is kept at least as wide
  // as Default.
  t->setColumnWidth(1, std::max(t->columnWidth(1), t->columnWidth(0)));
  t->resizeRowsToContents();
  // The labels, "Default" and "User" all in view: the table asks for their width.
  t->setMinimumWidth(t->verticalHeader()->sizeHint().width() + t->columnWidth(0) +
                     t->columnWidth(1) + t->verticalScrollBar()->sizeHint().width() +
                     2 * t->frameWidth());
}

// The result is never empty, so callers may dereference it without a test. Blank text gives NaN,
// meaning no user value; "2.5" gives 2.5; text that does not parse is cleared, reported and also
// gives NaN.
std::optional<double> Vadora::uncertainty_cell_value(QTableWidgetItem* item) {
  const QString text = item->text().trimmed();
  if (text.isEmpty()) return kNaN;
  if (auto v = vadora::parse_number(text.toStdString())) return *v;
  {
    // Clearing the text would emit itemChanged and enter the edit handler a second time for the
    // same cell.
    const QSignalBlocker block(item->tableWidget());
    item->setText("");
  }
  dialogs().error(this, "You have entered non-numeric text. Enter a numeric value.");
  return kNaN;  // cleared, and the value with it
}

void Vadora::uncertainty_user_edit(QTableWidgetItem* item) {
  // itemChanged fires for the whole table, so everything outside the user's row and its 12
  // component columns is ignored. The column test also keeps the key index between 0 and 11.
  if (!meas || !meas->oursin || item->row() != 3 || item->column() < 1 || item->column() > 12)
    return;
  wait_cursor busy;
  const double v = *uncertainty_cell_value(item);
  meas->oursin->user_specified_u[vadora::Oursin::component_keys()[item->column() - 1]] = v;
  meas->compute_oursin();
  change = true;
  // The table is rebuilt here, and its clear() deletes the item that was passed in. The row,
  // column and text must therefore be read before this call, and item must not be used after it.
  uncertainty_tab();
}

void Vadora::uncertainty_settings_edit(QTableWidgetItem* item) {
  if (!meas || !meas->oursin || item->column() != 1 || item->row() < 0 || item->row() >= 13) return;
  wait_cursor busy;
  const double v = *uncertainty_cell_value(item);
  // The key is built as uncertainty_settings_table builds it for reading: row 0 gives
  // "draft_error_m_user". A different suffix would store the value where the table does not look,
  // and the cell would come back blank.
  meas->oursin->user_advanced_settings[std::string(kAdvanced[item->row()].key) + "_user"] = v;
  meas->compute_oursin();
  change = true;
  uncertainty_tab();
}

void Vadora::draw_lollipop() {
  // The graph is drawn only when the uncertainty is switched on and a result exists; otherwise
  // what was drawn before is left in place.
  if (!meas || !meas->run_oursin || !meas->oursin) return;
  if (!lollipop_) lollipop_ = new ULollipopPlot(canvas_in(ui.uncertainty_lollipop, 3, 4, 80));
  lollipop_->create(*meas->oursin);
}
