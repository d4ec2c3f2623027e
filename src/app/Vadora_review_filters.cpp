// Review tabs of the filters: bottom track, GPS and water track.

#include <fmt/format.h>

#include <QHeaderView>
#include <QSignalBlocker>
#include <cmath>

#include "Vadora.h"
#include "graphs/MplCanvas.h"
#include "graphs/filter_graphs.h"
#include "graphs/main_graphs.h"
#include "graphs/review_graphs.h"
#include "gui_helpers.h"
#include "table_tools.h"
#include "transect/filter_statistics.h"
#include "ui_text.h"

using vadora::kNaN;
namespace bl = vadora::boat_layer;
namespace wl = vadora::water_layer;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;

namespace {

// Marks a percentage cell by the interpolation quality of category `cat` of transect `i`.
void mark_category(QTableWidgetItem* item, const vadora::QAData& qa,
                   const vadora::InterpolationQA& table, std::size_t i, std::size_t cat,
                   double percent, bool red_at_100 = true) {
  // The 100 % test comes before the table lookup, so a fully invalid category turns red even where
  // the QA table has no entry for it. Callers pass false for the total column, which they judge by
  // the all_invalid flags instead.
  if (red_at_100 && percent >= 100.0) {
    mark(item, kWarning, "All data are invalid.");
    return;
  }
  // A table that was not filled, or is too small for this transect or category, gives a plain
  // white cell without a tip. The element accesses further down rely on this bounds check.
  if (table.q_total_warning.ndim() != 2 || i >= table.q_total_warning.dim(0) ||
      cat >= table.q_total_warning.dim(1)) {
    mark(item, kWhite);
    return;
  }
  // The message takes the category before the transect, the reverse of the table's (transect,
  // category) index order.
  const QString tip =
      QString::fromStdString(qa.q_qa_message(table, static_cast<int>(cat), i)).trimmed();
  // Warnings are tested before cautions, so a category with both is shown as a warning. Either the
  // total invalid share or the longest invalid run is enough to raise the level.
  if (table.q_total_warning(i, cat) || table.q_max_run_warning(i, cat))
    mark(item, kWarning, tip);
  else if (table.q_total_caution(i, cat) || table.q_max_run_caution(i, cat))
    mark(item, kCaution, tip);
  else
    mark(item, kWhite, tip);
}

// The combo entry of a filter setting.
QString filter_entry(const std::string& setting) {
  // Any setting other than "Manual" and "Off" is shown as "Auto", so a setting of "On", for
  // example, also reads "Auto".
  return setting == "Manual" ? "Manual" : setting == "Off" ? "Off" : "Auto";
}

}  // namespace

// --- Shared ----------------------------------------------------------------------------------

void Vadora::apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) {
  // Works on a copy of the current settings, lets the caller change the fields it cares about and
  // applies the whole set, so the other filters keep their values. The callable holds modify by
  // reference, and the callers' lambdas in turn refer to their own locals, so it must run before
  // this method returns.
  apply_change([&] {
    vadora::ProcessingSettings s = meas->current_settings();
    modify(s);
    meas->apply_settings(s);
  });
  ++settings_applications;
}

// Tells the caller whether an edited threshold needs reprocessing, and hands back the value in
// internal units. The factor is display units per internal unit: with a factor of 3.28, an entry
// of 1.64 gives 0.5. Despite its name, mps also carries metres for the altitude filter and a plain
// number for HDOP.
bool Vadora::threshold_entry(QLineEdit* edit, const vadora::FilterThreshold& current, double factor,
                             std::optional<double>& mps) {
  std::optional<double> v;
  // An entry that cannot be read, lies outside 0 to 1e6 or is empty changes nothing, and mps stays
  // unset.
  if (!read_number(edit, v, 0, 1e6) || !v) return false;
  // Set before the comparison, so mps holds the entry even when the result is false. Thresholds
  // held by class, a missing value and NaN have no single number to compare with, so they count as
  // changed.
  mps = *v / factor;
  // The same value again (within 0.0001) does not reprocess.
  return !current.by_class.empty() || !current.value_mps || std::isnan(*current.value_mps) ||
         std::abs(*current.value_mps - *mps) > 1e-4;
}

// Wires one combo and threshold box pair to a filter. The member pointers choose which setting and
// threshold to write, so the error and vertical velocity filters of bottom track and water track
// share this code. The handlers keep their own copy of refresh, which lets callers pass a
// temporary lambda.
void Vadora::connect_velocity_filter(Vadora_gui::FilterPanel& panel, const char* key,
                                     std::string vadora::ProcessingSettings::*filter,
                                     vadora::FilterThreshold vadora::ProcessingSettings::*threshold,
                                     const std::function<void()>& refresh) {
  QComboBox* combo = panel.combo[key];
  QLineEdit* box = panel.threshold[key];
  connect(combo, &QComboBox::activated, this, [=, this](int) {
    const QString choice = combo->currentText();
    box->setEnabled(choice == "Manual");
    // Choosing "Manual" only opens the box. The setting itself changes once a threshold is
    // entered, because until then there is no value to filter with.
    if (choice == "Manual") return;  // waits for a threshold
    box->clear();
    apply_processing([&](vadora::ProcessingSettings& s) { s.*filter = choice.toStdString(); });
    refresh();
  });
  connect(box, &QLineEdit::editingFinished, this, [=, this] {
    std::optional<double> mps;
    // editingFinished also fires when the box merely loses focus, so an unchanged value has to
    // stop here to avoid a needless reprocessing.
    if (!threshold_entry(box, meas->current_settings().*threshold, units.V, mps)) return;
    // The mode and its threshold are written in one step, so the data are processed once, with
    // both in agreement.
    apply_processing([&](vadora::ProcessingSettings& s) {
      s.*filter = "Manual";
      (s.*threshold).set_value(*mps);
    });
    refresh();
  });
}

// Returns the map key of the checked radio button, which the graph methods pass on as the name of
// the plot to draw. The fallback covers the case that no button is checked.
QString Vadora::checked_key(const QMap<QString, QRadioButton*>& choices, const QString& fallback) {
  for (auto it = choices.begin(); it != choices.end(); ++it)
    if (it.value()->isChecked()) return it.key();
  return fallback;
}

// Shows a stored filter in its combo and box, the reverse of connect_velocity_filter. The
// threshold appears in display units with two decimals; the box is blank and disabled for "Auto"
// and "Off", and blank but enabled for "Manual" without a single value.
void Vadora::show_velocity_filter(Vadora_gui::FilterPanel& panel, const char* key, const std::string& setting,
                                  const vadora::FilterThreshold& threshold) {
  const QString entry = filter_entry(setting);
  // The combos are wired to activated, which Qt emits for user choices only, so setting the entry
  // from code does not start another round of processing.
  panel.combo[key]->setCurrentText(entry);
  QLineEdit* box = panel.threshold[key];
  const QSignalBlocker block(box);
  box->setEnabled(entry == "Manual");
  box->setText(entry == "Manual" && threshold.value_mps ? f("{:.2f}", *threshold.value_mps * units.V) : QString());
}

void Vadora::connect_filter_tabs() {
  // Each of the three tabs calls this on opening. Without the guard, every visit would connect the
  // handlers again and one user action would reprocess the data several times.
  if (filter_connected_) return;
  filter_connected_ = true;
  // BT.
  connect(ui.bt.table, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) select_review_transect(r);
  });
  // Combo positions 0, 1 and 2 stand for the settings -1, 3 and 4. bt_tab_refresh holds the
  // reverse mapping, so the two must be changed together.
  connect(ui.bt.combo["beam"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.BTbeamFilter = i == 0 ? -1 : i == 1 ? 3 : 4;
    });
    bt_tab_refresh();
  });
  using S = vadora::ProcessingSettings;
  // The refresh is passed as a lambda because the shared wiring does not know which tab it serves.
  connect_velocity_filter(ui.bt, "error", &S::BTdFilter, &S::BTdFilterThreshold,
                          [this] { bt_tab_refresh(); });
  connect_velocity_filter(ui.bt, "vert", &S::BTwFilter, &S::BTwFilterThreshold,
                          [this] { bt_tab_refresh(); });
  connect(ui.bt.combo["other"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.BTsmoothFilter = i == 1 ? "On" : "Off"; });
    bt_tab_refresh();
  });
  // Switching radio buttons emits toggled twice, once for the button going off and once for the
  // one coming on. Reacting only to the latter draws the graphs once.
  for (QRadioButton* rb : ui.bt.graph)
    connect(rb, &QRadioButton::toggled, this, [this](bool on) {
      if (on) bt_graphs();
    });
  // toggled also fires when code changes a box, which is why reference_boxes blocks the signals
  // while it sets them.
  for (QCheckBox* cb : {ui.bt.cb_bt, ui.bt.cb_gga, ui.bt.cb_vtg, ui.bt.cb_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { bt_graphs(); });

  // GPS.
  auto select_gps_row = [this](int r) { select_review_transect(r); };
  connect(ui.gps.table, &QTableWidget::cellClicked, this, [select_gps_row](int r, int c) {
    if (c == 0) select_gps_row(r);
  });
  // The comparison table holds its two header rows as ordinary cells, so table row 2 is the first
  // transect: a click on row 3 selects review row 1, and clicks on rows 0 and 1 are ignored.
  connect(ui.table_gps_bt, &QTableWidget::cellClicked, this, [select_gps_row](int r, int c) {
    if (c == 0 && r >= 2) select_gps_row(r - 2);
  });
  // Combo positions 0, 1 and 2 become the quality settings 1, 2 and 4; there is no entry for 3.
  // gps_tab_refresh maps them back.
  connect(ui.gps.combo["quality"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.ggaDiffQualFilter = i == 0 ? 1 : i == 1 ? 2 : 4;
    });
    gps_tab_refresh();
  });
  // The altitude and HDOP filters follow the same pattern as connect_velocity_filter but store
  // their limits as plain numbers, so they need handlers of their own. The handlers copy key, a
  // pointer to a string literal that outlives the loop.
  for (const char* key : {"altitude", "hdop"}) {
    const bool altitude = std::string(key) == "altitude";
    connect(ui.gps.combo[key], &QComboBox::activated, this, [this, key, altitude](int) {
      const QString choice = ui.gps.combo[key]->currentText();
      QLineEdit* box = ui.gps.threshold[key];
      box->setEnabled(choice == "Manual");
      if (choice == "Manual") return;
      box->clear();
      // The conditional picks the string member to assign to, so one statement serves both
      // filters.
      apply_processing([&](vadora::ProcessingSettings& s) {
        (altitude ? s.ggaAltitudeFilter : s.GPSHDOPFilter) = choice.toStdString();
      });
      gps_tab_refresh();
    });
    connect(ui.gps.threshold[key], &QLineEdit::editingFinished, this, [this, key, altitude] {
      // The plain stored limit is wrapped in a FilterThreshold so that threshold_entry can make
      // its unchanged-value check. The altitude limit is converted from the display length unit,
      // while HDOP has no unit and uses a factor of 1.
      const vadora::ProcessingSettings s0 = meas->current_settings();
      vadora::FilterThreshold current;
      current.set_value(altitude ? s0.ggaAltitudeFilterChange : s0.GPSHDOPFilterMax);
      std::optional<double> value;
      if (!threshold_entry(ui.gps.threshold[key], current, altitude ? units.L : 1.0, value)) return;
      apply_processing([&](vadora::ProcessingSettings& s) {
        if (altitude) {
          s.ggaAltitudeFilter = "Manual";
          s.ggaAltitudeFilterChange = *value;
        } else {
          s.GPSHDOPFilter = "Manual";
          s.GPSHDOPFilterMax = *value;
        }
      });
      gps_tab_refresh();
    });
  }
  connect(ui.gps.combo["other"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.GPSSmoothFilter = i == 1 ? "On" : "Off"; });
    gps_tab_refresh();
  });
  for (QRadioButton* rb : ui.gps.graph)
    connect(rb, &QRadioButton::toggled, this, [this](bool on) {
      if (on) gps_graphs();
    });
  // The boxes of both the filter page and the GPS-BT comparison page lead to gps_graphs, which
  // redraws the plots of both pages whichever box changed.
  for (QCheckBox* cb : {ui.gps.cb_bt, ui.gps.cb_gga, ui.gps.cb_vtg, ui.gps.cb_vectors,
                        ui.cb_gps_bt_bt, ui.cb_gps_bt_gga, ui.cb_gps_bt_vtg, ui.cb_gps_bt_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { gps_graphs(); });

  // WT.
  connect(ui.wt.table, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) select_review_transect(r);
  });
  // The excluded distance is entered in display units and stored in metres. The upper limit is 100
  // m, so with 3.28 display units per metre entries up to 328 are accepted.
  connect(ui.ed_excluded_dist, &QLineEdit::editingFinished, this, [this] {
    std::optional<double> v;
    if (!read_number(ui.ed_excluded_dist, v, 0, 100 * units.L, "The excluded distance") || !v)
      return;
    const double m = *v / units.L;
    // A difference of at most 0.0001 m counts as the same distance, so leaving the box without an
    // edit does not reprocess.
    if (std::abs(meas->current_settings().WTExcludedDistance - m) <= 1e-4) return;
    apply_processing([m](vadora::ProcessingSettings& s) { s.WTExcludedDistance = m; });
    wt_tab_refresh();
  });
  // Uses the same position-to-setting mapping as the bottom-track beam combo; wt_tab_refresh
  // reverses it.
  connect(ui.wt.combo["beam"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.WTbeamFilter = i == 0 ? -1 : i == 1 ? 3 : 4;
    });
    wt_tab_refresh();
  });
  connect_velocity_filter(ui.wt, "error", &S::WTdFilter, &S::WTdFilterThreshold,
                          [this] { wt_tab_refresh(); });
  connect_velocity_filter(ui.wt, "vert", &S::WTwFilter, &S::WTwFilterThreshold,
                          [this] { wt_tab_refresh(); });
  // Only two states exist here: position 0 is "Auto" and any other position is "Off".
  connect(ui.wt.combo["snr"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.WTsnrFilter = i == 0 ? "Auto" : "Off"; });
    wt_tab_refresh();
  });
  for (QRadioButton* rb : ui.wt.graph)
    connect(rb, &QRadioButton::toggled, this, [this](bool on) {
      if (on) wt_graphs();
    });
  for (QCheckBox* cb : {ui.wt.cb_bt, ui.wt.cb_gga, ui.wt.cb_vtg, ui.wt.cb_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { wt_graphs(); });
}

// The reference boxes follow the data of the selected transect.
void Vadora::reference_boxes(QCheckBox* gga, QCheckBox* vtg, const vadora::TransectData& t) {
  // Without the blockers, each setChecked that changes a box would emit toggled and redraw the
  // graphs, although the caller's refresh draws them anyway.
  const QSignalBlocker b1(gga), b2(vtg);
  gga->setEnabled(t.boat_vel.gga_vel.has_value());
  vtg->setEnabled(t.boat_vel.vtg_vel.has_value());
  // A reference is ticked only if its data exist and it is the selected one. As selected holds a
  // single name, at most one of the two boxes ends up ticked; a bottom-track reference leaves both
  // clear.
  gga->setChecked(t.boat_vel.gga_vel && t.boat_vel.selected == "gga_vel");
  vtg->setChecked(t.boat_vel.vtg_vel && t.boat_vel.selected == "vtg_vel");
}

// --- BT --------------------------------------------------------------------------------------

void Vadora::bt_tab() {
  // The order matters: transect_row must be brought into range before it is used to look up the
  // transect, and the reference boxes must be set before the refresh, whose graphs read them.
  connect_filter_tabs();
  transect_row = clamped_row();
  const vadora::TransectData& t = meas->transects[row_transect(transect_row)];
  reference_boxes(ui.bt.cb_gga, ui.bt.cb_vtg, t);
  bt_tab_refresh();
}

// Rebuilds the table from the measurement, then sets the filter controls, messages and graphs. The
// filter handlers call it after each reprocessing, so what is on display comes from the processed
// data and not from what the user typed.
void Vadora::bt_tab_refresh() {
  QTableWidget* t = ui.bt.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number or \n Ensembles", "Beam \n % <4", "Total \n % Invalid",
               "Orig Data \n % Invalid", "<4 Beam \n % Invalid", "Error Vel \n % Invalid",
               "Vert Vel \n % Invalid", "Other \n % Invalid", "Discharge \n Previous \n" + q,
               "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  // Null when no quality assessment exists; the table is then filled with the same numbers but
  // without colours or tips.
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const std::vector<std::size_t>& idx = tr.in_transect_idx;
    QTableWidgetItem* name = cell(stem(tr.file_name), r == transect_row, true);
    t->setItem(r, 0, name);
    t->setItem(r, 1, cell(f("{:5d}", idx.size())));
    // A transect without bottom track shows only its name and ensemble count; the rest of its row
    // is left without items.
    if (!tr.boat_vel.bt_vel) continue;
    const vadora::BoatFilterStatistics stats = vadora::boat_filter_statistics(*tr.boat_vel.bt_vel, idx);
    t->setItem(r, 2, cell(f("{:3.2f}", stats.three_beam_percent)));
    // Pairs each table column with its filter layer. The layer number serves twice, as index into
    // the invalid percentages and as category of the QA table, so both must keep the same order.
    const std::pair<int, std::size_t> cols[] = {
        {3, bl::composite},      {4, bl::original},          {5, bl::beam},
        {6, bl::error_velocity}, {7, bl::vertical_velocity}, {8, bl::smooth}};
    for (const auto& [col, row] : cols) {
      const double p = stats.invalid_percent[row];
      QTableWidgetItem* item = cell(f("{:3.2f}", p));
      if (qa) {
        // The total column turns red for "all invalid" by the QA flag and not by its percentage,
        // hence the false passed to mark_category, which then applies only the limits of category
        // 0.
        if (col == 3) {
          const bool all = i < qa->bt_vel.all_invalid.size() && qa->bt_vel.all_invalid[i];
          if (all)
            mark(item, kWarning, "All data are invalid.");
          else
            mark_category(item, *qa, qa->bt_vel, i, 0, p, false);
        } else {
          mark_category(item, *qa, qa->bt_vel, i, row, p);
        }
      }
      t->setItem(r, col, item);
    }
    if (qa) {
      // The file name repeats the state of the total category. A temporary item that is in no
      // table receives the marking, and its colour and tip are copied over, which leaves the text
      // and font of the name cell alone. Passing 0.0 and false makes the QA table the only thing
      // that decides.
      QTableWidgetItem probe;
      mark_category(&probe, *qa, qa->bt_vel, i, 0, 0.0, false);
      mark(name, probe.background().color(), probe.toolTip());
    }
    // Fills the discharge columns, which start at column 9 in this table.
    discharge_cells(t, r, 9, i);
  }
  compact_columns(t, 340);
  if (t->item(transect_row, 0)) t->scrollToItem(t->item(transect_row, 0));
  // Settings of the selected transect's bottom-track record.
  if (const auto& b = meas->transects[row_transect(transect_row)].boat_vel.bt_vel) {
    // Reverses the mapping of the beam handler: 3 gives position 1, 4 gives position 2 and
    // anything else position 0. These settings are read from the transect's own data, so they show
    // what was really applied to it.
    ui.bt.combo["beam"]->setCurrentIndex(b->beam_filter == 3 ? 1 : b->beam_filter == 4 ? 2 : 0);
    show_velocity_filter(ui.bt, "error", b->d_filter, b->d_filter_thresholds);
    show_velocity_filter(ui.bt, "vert", b->w_filter, b->w_filter_thresholds);
    ui.bt.combo["other"]->setCurrentIndex(b->smooth_filter == "On" ? 1 : 0);
  }
  if (meas->qa) review_messages(ui.tab_bt, {&meas->qa->bt_vel});
  bt_graphs();
}

void Vadora::bt_graphs() {
  // The signal handlers stay connected once made, so a toggle can arrive while there is no
  // measurement or no checked transect to draw.
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(
      clamped_row())];
  // The plots are created at the first drawing and reused afterwards. One pointer stands for all
  // three, so they have to be created together.
  if (!bt_filters_) {
    bt_filters_ = new BTFilters(canvas_in(ui.bt.graph_filter, 8, 3, 80));
    bt_shiptrack_ = new Shiptrack(canvas_in(ui.bt.graph_track, 4, 4, 80));
    bt_boat_speed_ = new BoatSpeed(canvas_in(ui.bt.graph_second, 8, 3, 80));
  }
  const QString selected = checked_key(ui.bt.graph, "beam");
  bt_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  // The order of the values matters: bottom track, GGA, VTG, vectors. Both the ship track and the
  // boat speed plot use this one set, so they show the same references.
  const BoatRefs refs{ui.bt.cb_bt->isChecked(), ui.bt.cb_gga->isChecked(),
                      ui.bt.cb_vtg->isChecked(), ui.bt.cb_vectors->isChecked()};
  Shiptrack::Options options;
  options.refs = refs;
  bt_shiptrack_->create(t, units, options);
  bt_boat_speed_->create(t, units, x_axis_type.toStdString(), refs);
  // Replaces the list with the canvases of this tab, so those of the tab drawn before are no
  // longer in it.
  canvases = {bt_filters_->canvas, bt_shiptrack_->canvas, bt_boat_speed_->canvas};
}

// --- GPS -------------------------------------------------------------------------------------

void Vadora::gps_tab() {
  connect_filter_tabs();
  transect_row = clamped_row();
  // The boxes follow the first checked transect, not the selected one, so there must be at least
  // one checked transect.
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  // Unlike reference_boxes, this ticks each reference that has data, whichever one is selected, so
  // GGA and VTG can be shown together. Both pages of the tab start out the same; their boxes can
  // then be changed separately.
  for (auto [gga, vtg] :
       {std::pair{ui.gps.cb_gga, ui.gps.cb_vtg}, std::pair{ui.cb_gps_bt_gga, ui.cb_gps_bt_vtg}}) {
    const QSignalBlocker b1(gga), b2(vtg);
    gga->setEnabled(first.boat_vel.gga_vel.has_value());
    vtg->setEnabled(first.boat_vel.vtg_vel.has_value());
    gga->setChecked(first.boat_vel.gga_vel.has_value());
    vtg->setChecked(first.boat_vel.vtg_vel.has_value());
  }
  gps_tab_refresh();
}

void Vadora::gps_tab_refresh() {
  QTableWidget* t = ui.gps.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number or \n Ensembles", "GGA \n % Invalid", "VTG \n % Invalid",
               "Diff. Qual. \n % Invalid", "Alt. Change \n % Invalid", "HDOP \n % Invalid",
               "Sat Change \n % ", "Other \n % Invalid", "Discharge \n Previous \n" + q,
               "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const std::vector<std::size_t>& idx = tr.in_transect_idx;
    t->setItem(r, 0, cell(stem(tr.file_name), r == transect_row, true));
    t->setItem(r, 1, cell(f("{:5d}", idx.size())));
    const auto& gga = tr.boat_vel.gga_vel;
    const auto& vtg = tr.boat_vel.vtg_vel;
    // Fills one percentage cell. Here the layer and the QA category are separate arguments,
    // because the GPS tables number their categories differently from the layers: the composite
    // layer, for instance, goes with category 1. A missing reference gives "N/A" without any
    // marking.
    auto pct = [&](const std::optional<vadora::BoatData>& b, std::size_t row, int col,
                   const vadora::InterpolationQA* cat_qa, std::size_t cat) {
      if (!b) {
        t->setItem(r, col, cell("N/A"));
        return;
      }
      const double p = vadora::boat_filter_statistics(*b, idx).invalid_percent[row];
      QTableWidgetItem* item = cell(f("{:3.2f}", p));
      if (qa && cat_qa) {
        // Columns 2 and 3 are the GGA and VTG totals. They turn red by the all_invalid flag, while
        // the single filter columns after them turn red at 100 %.
        if (col <= 3 && i < cat_qa->all_invalid.size() && cat_qa->all_invalid[i])
          mark(item, kWarning, "All data are invalid.");
        else
          mark_category(item, *qa, *cat_qa, i, cat, p, col > 3);
      }
      t->setItem(r, col, item);
    };
    pct(gga, bl::composite, 2, qa ? &qa->gga_vel : nullptr, 1);
    pct(vtg, bl::composite, 3, qa ? &qa->vtg_vel : nullptr, 1);
    pct(gga, bl::differential_quality, 4, qa ? &qa->gga_vel : nullptr, 2);
    pct(gga, bl::altitude, 5, qa ? &qa->gga_vel : nullptr, 3);
    // HDOP is taken from GGA, or from VTG if there is no GGA. The QA table is chosen by the same
    // test, so that the colour belongs to the data whose percentage is shown; the smooth filter in
    // column 8 does likewise.
    pct(gga ? gga : vtg, bl::hdop, 6, qa ? (gga ? &qa->gga_vel : &qa->vtg_vel) : nullptr, 5);
    // Satellite changes: consecutive known counts that differ.
    if (tr.gps && gga) {
      const std::optional<double> changes = vadora::satellite_change_percent(tr.gps->num_sats_ens, idx);
      t->setItem(r, 7, cell(changes ? f("{:3.2f}", *changes) : QString("N/A")));
    } else {
      t->setItem(r, 7, cell("N/A"));
    }
    pct(gga ? gga : vtg, bl::smooth, 8, qa ? (gga ? &qa->gga_vel : &qa->vtg_vel) : nullptr, 4);
    discharge_cells(t, r, 9, i);
  }
  compact_columns(t, 340);
  // Filters of the first checked transect with GGA. The HDOP box shows the maximum HDOP, the
  // setting its entry changes.
  for (std::size_t i : checked_transects_idx) {
    const auto& g = meas->transects[i].boat_vel.gga_vel;
    // Transects without GGA are passed over and the loop ends at the first one that has it. If
    // none has, the controls keep their previous state.
    if (!g) continue;
    const double qual = g->gps_diff_qual_filter;
    // Reverses the quality handler by ranges: 4 and above gives position 2, 2 up to below 4 gives
    // position 1, and the rest position 0.
    ui.gps.combo["quality"]->setCurrentIndex(qual >= 4 ? 2 : qual >= 2 ? 1 : 0);
    // Only the altitude limit is converted to display units, matching the factors used when an
    // entry is read.
    const std::pair<const char*, std::pair<std::string, double>> boxes[] = {
        {"altitude", {g->gps_altitude_filter, g->gps_altitude_filter_change * units.L}},
        {"hdop", {g->gps_HDOP_filter, g->gps_HDOP_filter_max}}};
    for (const auto& [key, setting] : boxes) {
      const QString entry = filter_entry(setting.first);
      ui.gps.combo[key]->setCurrentText(entry);
      QLineEdit* box = ui.gps.threshold[key];
      const QSignalBlocker block(box);
      box->setEnabled(entry == "Manual");
      box->setText(entry == "Manual" ? f("{:.2f}", setting.second) : QString());
    }
    ui.gps.combo["other"]->setCurrentIndex(g->smooth_filter == "On" ? 1 : 0);
    break;
  }
  gps_bt_table();
  if (meas->qa) review_messages(ui.tab_gps, {&meas->qa->gga_vel, &meas->qa->vtg_vel});
  gps_graphs();
}

// Builds the GPS to bottom-track comparison: a name column followed by five GGA and five VTG
// columns, 11 in all, below two header rows made of cells. The row handler in connect_filter_tabs
// depends on that count of two.
void Vadora::gps_bt_table() {
  QTableWidget* t = ui.table_gps_bt;
  const QString l = QString::fromStdString(units.label_L);
  t->clear();
  // clear() removes the items but keeps merged cells, so the spans of the previous header have to
  // be dropped separately.
  t->clearSpans();
  t->setColumnCount(11);
  t->setRowCount(static_cast<int>(checked_transects_idx.size()) + 2);
  custom_header(t, 0, 0, 2, 1, "Transect");
  custom_header(t, 0, 1, 1, 5, "GGA");
  custom_header(t, 0, 6, 1, 5, "VTG");
  const QStringList sub{" Lag \n(sec)", "BMG-GMG\nmag " + l, "BMG-GMG\ndir (deg)", "GC-BC\n(deg)",
                        "BC/GC"};
  // Group g starts at column 1 + 5 * g. For VTG (g = 1) the third heading (k = 2) therefore lands
  // in column 8.
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 5; ++k) custom_header(t, 1, 1 + 5 * g + k, 1, 1, sub[k]);
  for (int r = 0; r < static_cast<int>(checked_transects_idx.size()); ++r) {
    const vadora::TransectData& tr = meas->transects[row_transect(r)];
    t->setItem(r + 2, 0, cell(stem(tr.file_name), r == transect_row, true));
    const auto lag = vadora::TransectData::compute_gps_lag(tr);
    for (int g = 0; g < 2; ++g) {
      const int c0 = 1 + 5 * g;
      const std::optional<double>& l_s = g == 0 ? lag.gga : lag.vtg;
      // A lag that could not be determined is shown as a blank cell.
      t->setItem(r + 2, c0, cell(l_s ? f("{:10.1f}", *l_s) : QString()));
      const auto cmp = vadora::TransectData::compute_gps_bt(tr, g == 0 ? "gga_vel" : "vtg_vel");
      // The lag is already written at this point, so a transect without a comparison still shows
      // its lag while the other four cells stay empty.
      if (!cmp) continue;
      // Only the magnitude is a length and needs conversion; the angles are in degrees and the
      // ratio has no unit.
      t->setItem(r + 2, c0 + 1, cell(f("{:10.3f}", cmp->mag_m * units.L)));
      t->setItem(r + 2, c0 + 2, cell(f("{:10.2f}", cmp->dir_deg)));
      t->setItem(r + 2, c0 + 3, cell(f("{:10.2f}", cmp->course_deg)));
      t->setItem(r + 2, c0 + 4, cell(f("{:10.4f}", cmp->ratio)));
    }
  }
  fit_header_rows(t, 2);
}

void Vadora::gps_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(
      clamped_row())];
  // Creates the plots of both GPS pages together at the first drawing; later calls reuse them.
  if (!gps_filters_) {
    gps_filters_ = new GPSFilters(canvas_in(ui.gps.graph_filter, 8, 3, 80));
    gps_shiptrack_ = new Shiptrack(canvas_in(ui.gps.graph_track, 4, 4, 80));
    gps_boat_speed_ = new BoatSpeed(canvas_in(ui.gps.graph_second, 8, 3, 80));
    gps_bt_shiptrack_ = new Shiptrack(canvas_in(ui.graph_gps_bt_track, 4, 4, 80));
    gps_bt_boat_speed_ = new BoatSpeed(canvas_in(ui.graph_gps_bt_speed, 8, 3, 80));
  }
  const QString selected = checked_key(ui.gps.graph, "quality");
  gps_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  const BoatRefs refs{ui.gps.cb_bt->isChecked(), ui.gps.cb_gga->isChecked(),
                      ui.gps.cb_vtg->isChecked(), ui.gps.cb_vectors->isChecked()};
  Shiptrack::Options options;
  options.refs = refs;
  gps_shiptrack_->create(t, units, options);
  gps_boat_speed_->create(t, units, x_axis_type.toStdString(), refs);
  // The comparison page has its own set of boxes, so its references can differ from those of the
  // filter page.
  Shiptrack::Options cmp;
  cmp.refs = {ui.cb_gps_bt_bt->isChecked(), ui.cb_gps_bt_gga->isChecked(),
              ui.cb_gps_bt_vtg->isChecked(), ui.cb_gps_bt_vectors->isChecked()};
  gps_bt_shiptrack_->create(t, units, cmp);
  // The x axis is fixed to "E" here, whereas the other speed plot follows the axis type chosen by
  // the user.
  gps_bt_boat_speed_->create(t, units, "E", cmp.refs);
  canvases = {gps_filters_->canvas, gps_shiptrack_->canvas, gps_boat_speed_->canvas,
              gps_bt_shiptrack_->canvas, gps_bt_boat_speed_->canvas};
}

// --- WT --------------------------------------------------------------------------------------

void Vadora::wt_tab() {
  connect_filter_tabs();
  transect_row = clamped_row();
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  // Every manufacturer other than "TRDI" is treated alike here and gets the SNR filter and its
  // graph.
  const bool sontek = first.adcp.manufacturer != "TRDI";
  ui.wt.combo["snr"]->setEnabled(sontek);
  ui.wt.graph["snr"]->setEnabled(sontek);
  // A disabled SNR button must not stay the chosen graph, or checked_key would go on asking for
  // the SNR plot. The contour takes its place, which is also the fallback in wt_graphs.
  if (!sontek && ui.wt.graph["snr"]->isChecked()) ui.wt.graph["contour"]->setChecked(true);
  // The SNR controls above follow the first checked transect, but the reference boxes follow the
  // selected one.
  reference_boxes(ui.wt.cb_gga, ui.wt.cb_vtg, meas->transects[row_transect(transect_row)]);
  wt_tab_refresh();
}

// Works like bt_tab_refresh, with one more filter column for SNR and usable depth cells in place
// of ensembles. Water data are a plain member of the transect, so no row is cut short for missing
// data.
void Vadora::wt_tab_refresh() {
  QTableWidget* t = ui.wt.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number of \n Depth Cells", "Beam \n % <4", "Total \n % Invalid",
               "Orig Data \n % Invalid", "<4 Beam \n % Invalid", "Error Vel \n % Invalid",
               "Vert Vel \n % Invalid", "Other \n % Invalid", "SNR \n % Invalid",
               "Discharge \n Previous " + q, "Discharge \n Now " + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const vadora::WaterData& w = tr.w_vel;
    t->setItem(r, 0, cell(stem(tr.file_name), r == transect_row, true));
    // Over the usable cells (above the side-lobe cutoff, outside the excluded distance).
    const vadora::WaterFilterStatistics stats = vadora::water_filter_statistics(w, tr.in_transect_idx);
    t->setItem(r, 1, cell(f("{:7d}", stats.usable_cells)));
    t->setItem(r, 2, cell(f("{:3.2f}", stats.three_beam_percent)));
    const std::pair<int, std::size_t> cols[] = {
        {3, wl::composite},         {4, wl::original}, {5, wl::beam}, {6, wl::error_velocity},
        {7, wl::vertical_velocity}, {8, wl::smooth},   {9, wl::snr}};
    for (const auto& [col, layer] : cols) {
      const double p = stats.invalid_percent[layer];
      QTableWidgetItem* item = cell(f("{:3.2f}", p));
      if (qa) {
        // The total in column 3 turns red by the all_invalid flag, the other columns at 100 %. As
        // for bottom track, the layer number is also the QA category.
        if (col == 3 && i < qa->w_vel.all_invalid.size() && qa->w_vel.all_invalid[i])
          mark(item, kWarning, "All data are invalid.");
        else
          mark_category(item, *qa, qa->w_vel, i, layer, p, col != 3);
      }
      t->setItem(r, col, item);
    }
    // The additional SNR column moves the discharge block to column 10.
    discharge_cells(t, r, 10, i);
  }
  compact_columns(t, 340);
  const vadora::WaterData& w = meas->transects[row_transect(transect_row)].w_vel;
  {
    // The signals are held back only while the box is written; the block ends with these braces,
    // so the user's next edit is handled as usual.
    const QSignalBlocker block(ui.ed_excluded_dist);
    ui.ed_excluded_dist->setText(f("{:.2f}", w.excluded_dist_m * units.L));
  }
  ui.wt.combo["beam"]->setCurrentIndex(w.beam_filter == 3 ? 1 : w.beam_filter == 4 ? 2 : 0);
  show_velocity_filter(ui.wt, "error", w.d_filter, w.d_filter_thresholds);
  show_velocity_filter(ui.wt, "vert", w.w_filter, w.w_filter_thresholds);
  // Any SNR setting other than "Auto" is shown as the second entry, in line with the handler that
  // writes "Off" for it.
  ui.wt.combo["snr"]->setCurrentIndex(w.snr_filter == "Auto" ? 0 : 1);
  if (meas->qa) review_messages(ui.tab_wt, {&meas->qa->w_vel});
  wt_graphs();
}

void Vadora::wt_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(
      clamped_row())];
  if (!wt_filters_) {
    // The filter plot and the raw contour share the top canvas, since only one of them is shown at
    // a time.
    MplCanvas* top = canvas_in(ui.wt.graph_filter, 8, 3, 80);
    wt_filters_ = new WTFilters(top);
    wt_raw_contour_ = new WTContour(top);
    wt_contour_ = new WTContour(canvas_in(ui.wt.graph_second, 8, 3, 80));
    wt_shiptrack_ = new Shiptrack(canvas_in(ui.wt.graph_track, 4, 4, 80));
  }
  const QString selected = checked_key(ui.wt.graph, "contour");
  // Exactly one of the two plots is drawn on the shared canvas in each pass, according to the
  // checked radio button.
  if (selected == "contour")
    wt_raw_contour_->create(t, units, x_axis_type.toStdString(), color_map, {}, true);
  else
    wt_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  wt_contour_->create(t, units, x_axis_type.toStdString(), color_map);
  Shiptrack::Options options;
  options.refs = {ui.wt.cb_bt->isChecked(), ui.wt.cb_gga->isChecked(), ui.wt.cb_vtg->isChecked(),
                  ui.wt.cb_vectors->isChecked()};
  wt_shiptrack_->create(t, units, options);
  // Three canvases are listed for four plots: the raw contour draws on the canvas of wt_filters_,
  // which is therefore covered already.
  canvases = {wt_filters_->canvas, wt_contour_->canvas, wt_shiptrack_->canvas};
}
