/*
 * Builds the extrapolation page, turns its controls into changes of meas->extrap_fit and redraws
 * from that object. A handler checks has_fit, changes the fit or its data settings and calls
 * extrap_update, which brings the results up to date and ends in extrap_refresh; that fills the
 * lists, settings, sensitivity table and graph. The entry shown is extrap_idx_, an index shared by
 * norm_data and sel_fit whose last position is the whole measurement. extrap_tab has to run when
 * the page is opened, because it takes the copy of the measurement that extrap_reset goes back to.
 */
#include "tabs/ExtrapTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "graphs/MplCanvas.h"
#include "graphs/main_graphs.h"
#include "gui_helpers.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;

namespace {

// Two numbers separated by a colon.
std::optional<std::array<double, 2>> parse_extents(const QString& text) {
  // Exactly one colon is accepted: "0:100" gives {0, 100}, while "50" splits into one part and
  // "0:50:100" into three, and both give an empty result. Range and order are left to the caller.
  const QStringList parts = text.split(':');
  if (parts.size() != 2) return {};
  const auto a = vadora::parse_number(parts[0].trimmed().toStdString());
  const auto b = vadora::parse_number(parts[1].trimmed().toStdString());
  if (!a || !b) return {};
  return std::array<double, 2>{*a, *b};
}

}  // namespace

ExtrapTab::ExtrapTab(TabContext& ctx, QWidget* tab_bar)
    : Tab(ctx, make_review_tab(tab_bar, "tab_extrap", "Data")) {
  // The widgets have to exist before connect_controls uses their pointers. The check boxes also
  // get their initial states here, before their toggled signals are connected, so building the
  // page draws nothing.
  build_page();
  connect_controls();
}

// Fit list and points, fit and data settings, sensitivity, the profile graph.
void ExtrapTab::build_page() {
  QVBoxLayout* page = data_layout(page_);
  QWidget* parent = page->parentWidget();
  extrap_fit_list = make_table(parent, "extrap_fit_list");
  // The list has a single column without a caption, so its header is hidden.
  extrap_fit_list->horizontalHeader()->setVisible(false);
  extrap_points = make_table(parent, "extrap_points");
  gb_fit_parameters = new QGroupBox("Fit Parameters", parent);
  gb_fit_parameters->setObjectName("gb_fit_parameters");
  auto* fit = new QGridLayout(gb_fit_parameters);
  combo_extrap_fit = combo(gb_fit_parameters, "combo_extrap_fit", {"Automatic", "Manual"});
  combo_extrap_top = combo(gb_fit_parameters, "combo_extrap_top", {"Power", "Constant", "3-Point"});
  combo_extrap_bottom = combo(gb_fit_parameters, "combo_extrap_bottom", {"Power", "No Slip"});
  ed_extrap_exponent = new QLineEdit(gb_fit_parameters);
  ed_extrap_exponent->setObjectName("ed_extrap_exponent");
  fit->addWidget(combo_extrap_fit, 0, 0, 1, 2);
  fit->addWidget(new QLabel("Top:", gb_fit_parameters), 1, 0);
  fit->addWidget(combo_extrap_top, 1, 1);
  fit->addWidget(new QLabel("Bottom:", gb_fit_parameters), 2, 0);
  fit->addWidget(combo_extrap_bottom, 2, 1);
  fit->addWidget(new QLabel("Exponent:", gb_fit_parameters), 3, 0);
  fit->addWidget(ed_extrap_exponent, 3, 1);
  auto* data = new QGroupBox("Data Used for Extrap Fitting", parent);
  auto* data_grid = new QGridLayout(data);
  combo_extrap_data = combo(data, "combo_extrap_data", {"Automatic", "Manual"});
  ed_extrap_threshold = new QLineEdit(data);
  ed_extrap_threshold->setObjectName("ed_extrap_threshold");
  label_extrap_subsection = new QLabel("Subsection (% L to R, x:x):", data);
  label_extrap_subsection->setObjectName("label_extrap_subsection");
  ed_extrap_subsection = new QLineEdit(data);
  ed_extrap_subsection->setObjectName("ed_extrap_subsection");
  combo_extrap_type = combo(data, "combo_extrap_type", {"Discharge", "Velocity"});
  data_grid->addWidget(combo_extrap_data, 0, 0, 1, 2);
  data_grid->addWidget(new QLabel("Threshold (%): ", data), 1, 0);
  data_grid->addWidget(ed_extrap_threshold, 1, 1);
  data_grid->addWidget(label_extrap_subsection, 2, 0);
  data_grid->addWidget(ed_extrap_subsection, 2, 1);
  data_grid->addWidget(new QLabel("Type: ", data), 3, 0);
  data_grid->addWidget(combo_extrap_type, 3, 1);
  auto* opened = new QGroupBox("Fit Settings When Tab Opened", parent);
  auto* opened_grid = new QGridLayout(opened);
  txt_extrap_orig_fit = new QLabel(opened);
  txt_extrap_orig_top = new QLabel(opened);
  txt_extrap_orig_bottom = new QLabel(opened);
  txt_extrap_orig_exponent = new QLabel(opened);
  txt_extrap_orig_fit->setObjectName("txt_extrap_orig_fit");
  txt_extrap_orig_top->setObjectName("txt_extrap_orig_top");
  txt_extrap_orig_bottom->setObjectName("txt_extrap_orig_bottom");
  txt_extrap_orig_exponent->setObjectName("txt_extrap_orig_exponent");
  opened_grid->addWidget(new QLabel("Fit:", opened), 0, 0);
  opened_grid->addWidget(txt_extrap_orig_fit, 0, 1);
  opened_grid->addWidget(new QLabel("Top:", opened), 1, 0);
  opened_grid->addWidget(txt_extrap_orig_top, 1, 1);
  opened_grid->addWidget(new QLabel("Bottom:", opened), 2, 0);
  opened_grid->addWidget(txt_extrap_orig_bottom, 2, 1);
  opened_grid->addWidget(new QLabel("Exponent:", opened), 3, 0);
  opened_grid->addWidget(txt_extrap_orig_exponent, 3, 1);
  pb_extrap_reset = new QPushButton("Reset to These Settings", opened);
  pb_extrap_reset->setObjectName("pb_extrap_reset");
  opened_grid->addWidget(pb_extrap_reset, 4, 0, 1, 2);
  auto* sensitivity = new QGroupBox("Discharge Sensitivity", parent);
  // Constructing the layout with the group box as parent installs it there, which is why it is
  // fetched again through layout() below.
  new QVBoxLayout(sensitivity);
  extrap_sensitivity = make_table(sensitivity, "extrap_sensitivity");
  sensitivity->layout()->addWidget(extrap_sensitivity);
  cb_extrap_data = check_box(parent, "cb_extrap_data", "Data", true);
  cb_extrap_surface = check_box(parent, "cb_extrap_surface", "Surface Cells", false);
  auto* trans = new QGroupBox("Transects", parent);
  auto* trans_l = new QHBoxLayout(trans);
  cb_extrap_trans_medians = check_box(trans, "cb_extrap_trans_medians", "Medians", false);
  cb_extrap_trans_fit = check_box(trans, "cb_extrap_trans_fit", "Fit", false);
  trans_l->addWidget(cb_extrap_trans_medians);
  trans_l->addWidget(cb_extrap_trans_fit);
  auto* measurement = new QGroupBox("Measurement", parent);
  auto* meas_l = new QHBoxLayout(measurement);
  cb_extrap_meas_medians = check_box(measurement, "cb_extrap_meas_medians", "Medians", true);
  cb_extrap_meas_fit = check_box(measurement, "cb_extrap_meas_fit", "Fit", true);
  meas_l->addWidget(cb_extrap_meas_medians);
  meas_l->addWidget(cb_extrap_meas_fit);
  graph_extrap = graph_area(parent, "graph_extrap");

  auto* lists = new QVBoxLayout();
  lists->addWidget(extrap_fit_list, 1);
  lists->addWidget(extrap_points, 2);
  auto* settings = new QVBoxLayout();
  settings->addWidget(gb_fit_parameters);
  settings->addWidget(data);
  settings->addWidget(opened);
  settings->addStretch(1);
  auto* right = new QVBoxLayout();
  right->addWidget(sensitivity, 1);
  auto* options = new QHBoxLayout();
  auto* basic = new QVBoxLayout();
  basic->addWidget(cb_extrap_data);
  basic->addWidget(cb_extrap_surface);
  options->addLayout(basic);
  options->addWidget(trans);
  options->addWidget(measurement);
  right->addLayout(options);
  auto* row = new QHBoxLayout();
  row->addLayout(lists, 2);
  row->addLayout(settings, 2);
  row->addWidget(graph_extrap, 3);
  row->addLayout(right, 3);
  page->addLayout(row);
}

// Combo boxes are connected through activated, which Qt emits for a user's choice and not for
// setCurrentText, and line edits through editingFinished, which setText does not emit. The refresh
// can therefore write to them without starting a new change.
void ExtrapTab::connect_controls() {
  connect(extrap_fit_list, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!has_fit()) return;
    // Rows: the checked transects, then the measurement.
    const int n = static_cast<int>(checked_transects_idx.size());
    if (row < 0 || row > n) return;
    // With three checked transects, rows 0 to 2 are looked up by transect and row 3 is the
    // measurement. The row cannot serve as the index itself, since norm_data may also hold
    // transects that are not checked.
    extrap_idx_ = row == n ? extrap_composite() : extrap_entry_of(row_transect(row));
    extrap_refresh();
  });
  connect(extrap_sensitivity, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!has_fit()) return;
    QTableWidget* t = extrap_sensitivity;
    if (row < 0 || row >= t->rowCount() || !t->item(row, 2)) return;
    // The exponent is read back from the cell, so the fit gets the four decimals displayed: an
    // optimised 0.14286 is applied as 0.1429. A cell that does not parse leaves the fit alone.
    const auto exponent = vadora::parse_number(t->item(row, 2)->text().trimmed().toStdString());
    if (!exponent) return;
    extrap_fit_change("Manual", t->item(row, 0)->text().toStdString(),
                      t->item(row, 1)->text().toStdString(), *exponent);
  });
  connect(combo_extrap_fit, &QComboBox::activated, this, [this] {
    if (!has_fit()) return;
    // Only the method is passed; top, bottom and exponent stay unset for change_fit_method to deal
    // with.
    extrap_fit_change(combo_extrap_fit->currentText().toStdString(), {}, {}, {});
  });
  for (QComboBox* c : {combo_extrap_top, combo_extrap_bottom})
    connect(c, &QComboBox::activated, this, [this] {
      if (!has_fit()) return;
      // Either combo sends both methods, so the pair on screen is applied together. The exponent
      // is left unset rather than taken from the box.
      extrap_fit_change("Manual", combo_extrap_top->currentText().toStdString(),
                        combo_extrap_bottom->currentText().toStdString(), {});
    });
  connect(ed_extrap_exponent, &QLineEdit::editingFinished, this, [this] {
    if (!has_fit()) return;
    const vadora::SelectFit& fit = meas->extrap_fit->sel_fit[extrap_idx_];
    const auto v = vadora::parse_number(ed_extrap_exponent->text().trimmed().toStdString());
    // Accepted values lie above 0 and below 1.01, so 1.0 passes and 0 does not. Unreadable text, a
    // value out of range or one within 1e-5 of the current exponent puts the current exponent back
    // and starts no fit.
    if (!v || *v <= 0 || *v >= 1.01 || std::abs(*v - fit.exponent) <= 1e-5) {
      const QSignalBlocker block(ed_extrap_exponent);
      ed_extrap_exponent->setText(f("{:.4f}", fit.exponent));
      return;
    }
    extrap_fit_change("Manual", combo_extrap_top->currentText().toStdString(),
                      combo_extrap_bottom->currentText().toStdString(), *v);
  });
  connect(combo_extrap_data, &QComboBox::activated, this, [this] {
    if (!has_fit()) return;
    const bool manual = combo_extrap_data->currentText() == "Manual";
    for (QWidget* w : std::initializer_list<QWidget*>{ed_extrap_threshold, ed_extrap_subsection,
                                                      combo_extrap_type})
      w->setEnabled(manual);
    // Choosing Manual just unlocks the three inputs; the profiles are recomputed once one of them
    // is changed.
    if (manual) return;
    // These are the values extrap_refresh tests for when it decides whether to show Automatic, so
    // the two places have to agree.
    ed_extrap_threshold->setText("20");
    ed_extrap_subsection->setText("0:100");
    combo_extrap_type->setCurrentText("Discharge");
    meas->extrap_fit->change_data_auto(meas->transects);
    extrap_update();
  });
  connect(ed_extrap_threshold, &QLineEdit::editingFinished, this, [this] {
    if (!has_fit()) return;
    vadora::ComputeExtrap& x = *meas->extrap_fit;
    const auto v = vadora::parse_number(ed_extrap_threshold->text().trimmed().toStdString());
    // The limits 0 and 100 are themselves allowed. A rejected or practically unchanged value is
    // replaced by the threshold in force, without reprocessing the profiles.
    if (!v || *v < 0 || *v > 100 || std::abs(*v - x.threshold) <= 1e-4) {
      const QSignalBlocker block(ed_extrap_threshold);
      ed_extrap_threshold->setText(f("{:.0f}", x.threshold));
      return;
    }
    // The data type is taken from the measurement's entry, so a new threshold does not switch
    // between discharge and velocity.
    x.change_threshold(meas->transects, x.norm_data.back().data_type, *v);
    extrap_update();
  });
  connect(ed_extrap_subsection, &QLineEdit::editingFinished, this, [this] {
    if (!has_fit()) return;
    vadora::ComputeExtrap& x = *meas->extrap_fit;
    const auto ext = parse_extents(ed_extrap_subsection->text());
    // Rewrites the box from the extents in force; x is a reference, so the text reflects the fit
    // at the time of the call.
    auto restore = [&] {
      const QSignalBlocker block(ed_extrap_subsection);
      ed_extrap_subsection->setText(f("{:.0f}:{:.0f}", x.subsection[0], x.subsection[1]));
    };
    if (!ext) {
      // The old text goes back before the message opens. If the box then loses focus to the dialog
      // and this handler runs again, it finds text that parses and shows no second message.
      restore();
      dialogs().error(dialog_parent(),
                      "Enter the subsection as two numbers separated by a colon, start:end (for "
                      "example 0:100).");
      return;
    }
    const auto [a, b] = *ext;
    const bool differs =
        std::abs(a - x.subsection[0]) > 1e-4 || std::abs(b - x.subsection[1]) > 1e-4;
    // The start must lie below the end, both within 0 to 100: "10:90" is applied, while "60:40"
    // and "50:50" are dropped. These cases restore the old text silently; the message is kept for
    // text that is not two numbers.
    if (!differs || a < 0 || a >= b || b > 100) {
      restore();
      return;
    }
    // The extents alone change here: data type, use_q and the direction of counting are handed
    // back as they are.
    x.change_extents(meas->transects, x.norm_data.back().data_type, {a, b}, x.use_q,
                     x.sub_from_left);
    extrap_update();
  });
  connect(combo_extrap_type, &QComboBox::activated, this, [this] {
    if (!has_fit()) return;
    // The fit knows the types as "v" and "q"; the captions are for display.
    meas->extrap_fit->change_data_type(meas->transects,
                                       combo_extrap_type->currentText() == "Velocity" ? "v" : "q");
    extrap_update();
  });
  connect(pb_extrap_reset, &QPushButton::clicked, this, &ExtrapTab::extrap_reset);
  for (QCheckBox* cb : {cb_extrap_data, cb_extrap_surface, cb_extrap_trans_medians,
                        cb_extrap_trans_fit, cb_extrap_meas_medians, cb_extrap_meas_fit})
    connect(cb, &QCheckBox::toggled, this, [this] {
      // These boxes choose what is drawn, so the graph is redrawn without touching the fit or the
      // tables.
      if (has_fit()) extrap_plot();
    });
}

// The fit must exist and hold at least one profile, because the handlers go on to use
// norm_data.back() and sel_fit[extrap_idx_].
bool ExtrapTab::has_fit() const {
  return meas && meas->extrap_fit && !meas->extrap_fit->norm_data.empty();
}

// The measurement's entry is the last one, so five transects put it at index 5. Without profiles
// the result is 0, which also keeps the unsigned subtraction from wrapping; 0 is then no valid
// index.
std::size_t ExtrapTab::extrap_composite() const {
  return meas && meas->extrap_fit && !meas->extrap_fit->norm_data.empty()
             ? meas->extrap_fit->norm_data.size() - 1
             : 0;
}

// Needs a measurement to be set, as meas is dereferenced at once. Without profiles it returns
// before taking a copy, so a later call with opened false still takes one.
void ExtrapTab::extrap_tab(bool opened) {
  if (!meas->extrap_fit || meas->extrap_fit->norm_data.empty()) return;
  // The measurement as the tab was opened, for "Reset to These Settings"; a redraw of the open tab
  // (an axis or option change) keeps it.
  if (opened || !extrap_saved_) {
    extrap_saved_ = std::make_unique<vadora::Measurement>(*meas);
    // The changed flag is stored with the copy, so a reset can put back both the data and the
    // state it had.
    extrap_saved_change_ = ctx_.changed();
    // A newly opened tab starts on the measurement and without the other-weighting medians of an
    // earlier visit.
    extrap_idx_ = extrap_composite();
    extrap_other_medians_.clear();
  }
  // What the tab opened with.
  const vadora::SelectFit& fit = extrap_saved_->extrap_fit->sel_fit.back();
  txt_extrap_orig_fit->setText(QString::fromStdString(extrap_saved_->extrap_fit->fit_method));
  txt_extrap_orig_top->setText(QString::fromStdString(fit.top_method));
  txt_extrap_orig_bottom->setText(QString::fromStdString(fit.bot_method));
  txt_extrap_orig_exponent->setText(f("{:.4f}", fit.exponent));
  extrap_refresh();
}

// Matches by file name, so the first entry wins if two share a name. The loop stops before the
// last entry, and writing the test as k + 1 < size keeps it from wrapping on an empty list. A
// transect without an entry falls back to the measurement.
std::size_t ExtrapTab::extrap_entry_of(std::size_t transect) const {
  const auto& nd = meas->extrap_fit->norm_data;
  for (std::size_t k = 0; k + 1 < nd.size(); ++k)
    if (nd[k].file_name == meas->transects[transect].file_name) return k;
  return extrap_composite();
}

void ExtrapTab::extrap_fit_change(const std::string& method, std::optional<std::string> top,
                                  std::optional<std::string> bot, std::optional<double> exponent) {
  wait_cursor busy;
  // The change applies to the entry shown, a transect or the measurement, so extrap_idx_ has to be
  // current before this is called.
  meas->extrap_fit->change_fit_method(meas->transects, method, extrap_idx_, top, bot, exponent);
  extrap_update();
}

// Common end of the fit and data changes; calling it after the fit object has been altered keeps
// the page and the quality checks in step with it.
void ExtrapTab::extrap_update() {
  if (extrap_idx_ == extrap_composite()) {
    // The measurement's entry goes through apply_processing with a callback that alters no
    // setting, whereas for a transect's entry just the quality checks are updated.
    apply_processing([](vadora::ProcessingSettings&) {});
  } else {
    meas->update_qa();
  }
  extrap_refresh();
}

// Redraws the whole page from the model and changes no fit. The caller must make sure the fit
// exists and norm_data is not empty, since back() is used without a test.
void ExtrapTab::extrap_refresh() {
  const vadora::ComputeExtrap& x = *meas->extrap_fit;
  const std::size_t composite = extrap_composite();
  // The index may be left over from a longer list, for example 5 when four entries remain; it is
  // then pulled back to 3, the measurement, before it is used.
  extrap_idx_ = std::min(extrap_idx_, composite);
  const vadora::NormData& comp = x.norm_data.back();
  const vadora::NormData& shown = x.norm_data[extrap_idx_];
  // Weights exist for every discharge profile; the title says whether the medians use them.
  gb_fit_parameters->setTitle(
      comp.use_weighted && comp.data_type == "q" ? "Fit Parameters (Weighted)" : "Fit Parameters");
  label_extrap_subsection->setText(x.sub_from_left ? "Subsection (% L to R, x:x):"
                                                   : "Subsection (st%:end%)");
  // Fit list: checked transects, then the measurement.
  QTableWidget* list = extrap_fit_list;
  list->clear();
  list->setColumnCount(1);
  list->setRowCount(static_cast<int>(checked_transects_idx.size()) + 1);
  // Rows follow the checked transects, so a click can be traced back through row_transect. A
  // transect without its own entry resolves to the measurement and is marked along with it.
  for (int r = 0; r < static_cast<int>(checked_transects_idx.size()); ++r)
    list->setItem(r, 0,
                  cell(stem(meas->transects[row_transect(r)].file_name),
                       extrap_entry_of(row_transect(r)) == extrap_idx_, true));
  list->setItem(list->rowCount() - 1, 0, cell("Measurement", true, true));
  // The measurement row is created as the marked one and loses its bold type when a transect is
  // shown.
  if (extrap_idx_ != composite) set_bold(list->item(list->rowCount() - 1, 0), false);
  list->resizeColumnsToContents();
  // Points per layer.
  QTableWidget* pts = extrap_points;
  pts->clear();
  pts->setColumnCount(2);
  pts->setHorizontalHeaderLabels({"Z", "No. Pts."});
  pts->setRowCount(static_cast<int>(vadora::NormData::kLayers));
  for (int r = 0; r < pts->rowCount(); ++r) {
    const std::size_t l = static_cast<std::size_t>(r);
    // A layer may lie beyond the end of the vectors or hold NaN; both are treated as missing.
    double z = l < shown.unit_normalized_z.size() ? shown.unit_normalized_z[l] : kNaN;
    // A missing depth is replaced by an even step of 0.05 down from 1: row 0 gives 1.0000 and row
    // 3 gives 0.8500. A missing count is shown as 0.
    if (std::isnan(z)) z = 1.0 - r / 20.0;
    const double n = l < shown.unit_normalized_no.size() ? shown.unit_normalized_no[l] : kNaN;
    pts->setItem(r, 0, cell(f("{:.4f}", z)));
    pts->setItem(r, 1, cell(f("{:.0f}", std::isnan(n) ? 0.0 : n)));
  }
  pts->resizeColumnsToContents();
  // Fit options of the entry shown.
  const vadora::SelectFit& fit = x.sel_fit[extrap_idx_];
  {
    // Signals stay blocked while the controls take the model's values, so filling them is not
    // mistaken for input. The inner scope ends the blocking as soon as they are filled.
    const QSignalBlocker b1(combo_extrap_fit), b2(combo_extrap_top), b3(combo_extrap_bottom),
        b4(ed_extrap_exponent);
    combo_extrap_fit->setCurrentText(QString::fromStdString(fit.fit_method));
    const bool manual = fit.fit_method == vadora::extrap_fit::kManual;
    for (QWidget* w :
         std::initializer_list<QWidget*>{combo_extrap_top, combo_extrap_bottom, ed_extrap_exponent})
      w->setEnabled(manual);
    // Every top method other than power and constant is shown as 3-Point, and below every bottom
    // method other than power as No Slip.
    combo_extrap_top->setCurrentText(fit.top_method == vadora::extrap_method::kPower ? "Power"
                                     : fit.top_method == vadora::extrap_method::kConstant
                                         ? "Constant"
                                         : "3-Point");
    combo_extrap_bottom->setCurrentText(
        fit.bot_method == vadora::extrap_method::kPower ? "Power" : "No Slip");
    ed_extrap_exponent->setText(f("{:.4f}", fit.exponent));
  }
  // Data used.
  {
    const QSignalBlocker b1(combo_extrap_data), b2(ed_extrap_threshold), b3(ed_extrap_subsection),
        b4(combo_extrap_type);
    // The mode is not stored but derived: discharge data, threshold 20 and extents 0 to 100
    // together mean Automatic. A threshold of 25 with the rest unchanged shows Manual and keeps
    // the inputs enabled.
    const bool automatic = comp.data_type == "q" && x.threshold == 20 && x.subsection[0] == 0 &&
                           x.subsection[1] == 100;
    combo_extrap_data->setCurrentText(automatic ? "Automatic" : "Manual");
    for (QWidget* w : std::initializer_list<QWidget*>{ed_extrap_threshold, ed_extrap_subsection,
                                                      combo_extrap_type})
      w->setEnabled(!automatic);
    ed_extrap_threshold->setText(f("{:.0f}", x.threshold));
    ed_extrap_subsection->setText(f("{:.0f}:{:.0f}", x.subsection[0], x.subsection[1]));
    combo_extrap_type->setCurrentText(comp.data_type == "v" ? "Velocity" : "Discharge");
  }
  extrap_sensitivity_table();
  extrap_plot();
  if (meas->qa) review_messages({&meas->qa->extrapolation});
}

void ExtrapTab::extrap_sensitivity_table() {
  QTableWidget* t = extrap_sensitivity;
  t->clear();
  t->setColumnCount(4);
  t->setHorizontalHeaderLabels({"Top", "Bottom", "Exponent", "% Diff"});
  const auto& qs = meas->extrap_fit->q_sensitivity;
  // Without sensitivity results the table keeps its headings and has no rows, so there is nothing
  // to click.
  if (!qs) {
    t->setRowCount(0);
    return;
  }
  // The order must match kCombinations, because the same index picks the methods and the
  // difference for a row.
  const double diffs[6] = {qs->q_pp_per_diff,      qs->q_pp_opt_per_diff, qs->q_cns_per_diff,
                           qs->q_cns_opt_per_diff, qs->q_3p_ns_per_diff,  qs->q_3p_ns_opt_per_diff};
  const bool manual = qs->man_top.has_value();
  t->setRowCount(manual ? 7 : 6);
  // The row in bold is the reference. A manual fit takes row 6; otherwise it is the first row
  // whose difference is practically zero, so differences of 1.20, 0.00 and 0.00 mark row 1. If
  // none qualifies, nothing is bold.
  int reference = manual ? 6 : -1;
  for (int r = 0; r < 6; ++r) {
    const auto& c = vadora::ExtrapQSensitivity::kCombinations[r];
    // A combination that is not optimised uses 0.1667. An optimised one takes pp_exp when its
    // bottom is power and ns_exp otherwise, so constant and 3-point tops share ns_exp.
    const double exponent = !c.optimised                                          ? 0.1667
                            : std::string(c.bot) == vadora::extrap_method::kPower ? qs->pp_exp
                                                                                  : qs->ns_exp;
    t->setItem(r, 0, cell(c.top, false, true));
    t->setItem(r, 1, cell(c.bot, false, true));
    t->setItem(r, 2, cell(f("{:.4f}", exponent)));
    t->setItem(r, 3, cell(f("{:.2f}", diffs[r])));
    if (reference < 0 && std::abs(diffs[r]) < 1e-8) reference = r;
  }
  if (manual) {
    // The bottom method is dereferenced on the strength of man_top alone, so the two must be set
    // together; a missing exponent is tolerated.
    t->setItem(6, 0, cell(QString::fromStdString(*qs->man_top), false, true));
    t->setItem(6, 1, cell(QString::fromStdString(*qs->man_bot), false, true));
    t->setItem(6, 2, cell(f("{:.4f}", qs->man_exp.value_or(kNaN))));
    t->setItem(6, 3, cell(f("{:.2f}", qs->q_man_per_diff)));
  }
  if (reference >= 0)
    for (int c = 0; c < 4; ++c) set_bold(t->item(reference, c), true);
  t->resizeColumnsToContents();
}

void ExtrapTab::extrap_plot() {
  // The plot is created on the first draw and reused afterwards, so later calls just fill it
  // again.
  if (!extrap_graph_) extrap_graph_ = new ExtrapPlot(canvas_in(graph_extrap, 4, 5, 80));
  ExtrapPlot::Options o;
  o.idx = extrap_idx_;
  o.data = cb_extrap_data->isChecked();
  o.surface = cb_extrap_surface->isChecked();
  o.trans_medians = cb_extrap_trans_medians->isChecked();
  o.trans_fit = cb_extrap_trans_fit->isChecked();
  o.meas_medians = cb_extrap_meas_medians->isChecked();
  o.meas_fit = cb_extrap_meas_fit->isChecked();
  // The extra medians are passed on every draw, so they stay on the graph through option changes
  // and refreshes until the list is cleared or replaced.
  o.other_medians = extrap_other_medians_;
  extrap_graph_->create(*meas, o);
  canvases = {extrap_graph_->canvas};
}

// The saved copy is not released, so the reset can be used repeatedly while the tab stays open.
// Before the first extrap_tab with profiles there is no copy and nothing happens.
void ExtrapTab::extrap_reset() {
  if (!extrap_saved_) return;
  wait_cursor busy;
  ctx_.restore_measurement(*extrap_saved_, extrap_saved_change_);
  // Read after the restore, because the number of entries belongs to the restored measurement.
  extrap_idx_ = extrap_composite();
  extrap_other_medians_.clear();
  extrap_refresh();
}

// Runs for discharge profiles alone; with velocity data it returns and leaves the graph as it is.
void ExtrapTab::extrap_other_weighting() {
  if (!meas || !meas->extrap_fit || meas->extrap_fit->norm_data.back().data_type != "q") return;
  // The composite medians with the other weighting, on a copy: the discharge stays as it is.
  vadora::ComputeExtrap copy = *meas->extrap_fit;
  // The flag is always read from the real fit, so repeated calls give the same medians instead of
  // alternating.
  const bool weighted = meas->extrap_fit->norm_data.back().use_weighted;
  copy.process_profiles(meas->transects, "q", !weighted);
  const vadora::NormData& n = copy.norm_data.back();
  extrap_other_medians_.clear();
  // valid_data holds layer indices, not values. Each point is stored as median first and
  // normalised depth second, the order extrap_plot hands on to the graph.
  for (std::size_t l : n.valid_data)
    if (l < n.unit_normalized_med.size())
      extrap_other_medians_.emplace_back(n.unit_normalized_med[l], n.unit_normalized_z[l]);
  extrap_plot();
}
