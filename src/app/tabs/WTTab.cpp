/*
 * Shows the water-track filters of the checked transects and turns changes in the filter panel
 * into new processing settings. wt_tab prepares what depends on the measurement and calls
 * wt_tab_refresh, which fills the table, sets the controls from the transect on display and ends
 * in wt_graphs. A changed filter goes through apply_processing and then the same refresh, while
 * choosing a row or another graph just redraws. The shared transect_row is a row of the checked
 * list, so row_transect must convert it before it can index meas->transects.
 */
#include "tabs/WTTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "graphs/MplCanvas.h"
#include "graphs/filter_graphs.h"
#include "graphs/main_graphs.h"
#include "graphs/review_graphs.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "transect/filter_statistics.h"
#include "ui_text.h"

using vadora::kNaN;
namespace bl = vadora::boat_layer;
namespace wl = vadora::water_layer;

using ui_text::f;

namespace {

// The excluded distance box heading the Filters group.
QWidget* excluded_distance_box(QLineEdit*& edit) {
  // The field is handed back through the reference while the panel is being constructed. Were
  // ed_excluded_dist declared after the panel, its nullptr initializer would run later and wipe
  // the pointer.
  auto* excluded = new QWidget();
  auto* row = new QHBoxLayout(excluded);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel("Excluded Distance", excluded));
  row->addWidget(new QLabel("Below Xducer: ", excluded));
  edit = new QLineEdit(excluded);
  edit->setObjectName("ed_excluded_dist");
  edit->setMaximumWidth(70);
  row->addWidget(edit);
  return excluded;
}

}  // namespace

WTTab::WTTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_wt", "Data")),
      panel(page_, "wt",
            {{"beam", "3 Beam Solutions", {"Auto", "Allow", "4-Beam Only"}, false},
             {"error", "Error Velocity", {"Auto", "Manual", "Off"}, true},
             {"vert", "Vertical Velocity", {"Auto", "Manual", "Off"}, true},
             {"snr", "SNR", {"Auto", "Off"}, false}},
            {{"contour", " Contour No Interp"},
             {"beam", "Beams Used"},
             {"error", "Error Vel."},
             {"vert", "Vertical Vel."},
             {"snr", "SNR"},
             {"speed", "Speed"}},
            excluded_distance_box(ed_excluded_dist)) {
  using S = vadora::ProcessingSettings;
  // Clicks outside the file name column do not change the transect.
  connect(panel.table, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) select_transect(r);
  });
  connect(ed_excluded_dist, &QLineEdit::editingFinished, this, [this] {
    if (!meas) return;
    std::optional<double> v;
    if (!read_number(ed_excluded_dist, v, 0, 100 * units.L, "The excluded distance") || !v) return;
    // The field is in display units and the setting in metres: at 3.28 units to the metre, an
    // entry of 1.64 is stored as 0.5.
    const double m = *v / units.L;
    // editingFinished also comes when the field merely loses focus, so a value within 0.0001 m of
    // the current setting does not start the processing again.
    if (std::abs(meas->current_settings().WTExcludedDistance - m) <= 1e-4) return;
    apply_processing([m](vadora::ProcessingSettings& s) { s.WTExcludedDistance = m; });
    wt_tab_refresh();
  });
  // activated fires for the user's choice and not for setCurrentIndex, so wt_tab_refresh can set
  // the combo boxes without coming back here.
  connect(panel.combo["beam"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.WTbeamFilter = FilterPanel::beam_filter_setting(i);
    });
    wt_tab_refresh();
  });
  // The member pointers tell the shared helper which settings fields belong to this filter; the
  // next call does the same for vertical velocity.
  connect_velocity_filter(panel, "error", &S::WTdFilter, &S::WTdFilterThreshold,
                          [this] { wt_tab_refresh(); });
  connect_velocity_filter(panel, "vert", &S::WTwFilter, &S::WTwFilterThreshold,
                          [this] { wt_tab_refresh(); });
  connect(panel.combo["snr"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.WTsnrFilter = i == 0 ? "Auto" : "Off"; });
    wt_tab_refresh();
  });
  panel.redraw_on_choice(this, [this] { wt_graphs(); });
}

void WTTab::select_transect(int row) {
  // Without a measurement, or with a row outside the checked list, the transect on display stays
  // as it is.
  if (!meas || row < 0 || row >= static_cast<int>(checked_transects_idx.size())) return;
  transect_row = row;
  // The bold file name follows the transect on display.
  for (int r = 0; r < panel.table->rowCount(); ++r) set_bold(panel.table->item(r, 0), r - 0 == row);
  wt_graphs();
}

// Needs a measurement with at least one checked transect, since front() is undefined on an empty
// list.
void WTTab::wt_tab() {
  // The checked list may have become shorter than the remembered row, so the row is brought into
  // range before it is used.
  transect_row = clamped_row();
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  // True for any manufacturer other than TRDI. The first checked transect decides for the whole
  // tab.
  const bool sontek = first.adcp.manufacturer != vadora::source::kTRDI;
  panel.combo["snr"]->setEnabled(sontek);
  panel.graph["snr"]->setEnabled(sontek);
  // If the SNR graph was on display and is now disabled, the choice moves to the contour before
  // the refresh draws it.
  if (!sontek && panel.graph["snr"]->isChecked()) panel.graph["contour"]->setChecked(true);
  panel.reference_boxes(meas->transects[row_transect(transect_row)]);
  wt_tab_refresh();
}

void WTTab::wt_tab_refresh() {
  if (!meas || checked_transects_idx.empty()) return;
  QTableWidget* t = panel.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number of \n Depth Cells", "Beam \n % <4", "Total \n % Invalid",
               "Orig Data \n % Invalid", "<4 Beam \n % Invalid", "Error Vel \n % Invalid",
               "Vert Vel \n % Invalid", "Other \n % Invalid", "SNR \n % Invalid",
               "Discharge \n Previous " + q, "Discharge \n Now " + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  // Null when there are no quality results; the cells are then filled without them.
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const vadora::WaterData& w = tr.w_vel;
    t->setItem(r, 0, cell(stem(tr.file_name), r == transect_row, true));
    // Over the usable cells (above the side-lobe cutoff, outside the excluded distance).
    const vadora::WaterFilterStatistics stats =
        vadora::water_filter_statistics(w, tr.in_transect_idx);
    t->setItem(r, 1, cell(f("{:7d}", stats.usable_cells)));
    t->setItem(r, 2, cell(f("{:3.2f}", stats.three_beam_percent)));
    // Pairs of table column and filter layer. The same layer number picks both the percentage and
    // its quality result.
    const std::pair<int, std::size_t> cols[] = {
        {3, wl::composite},         {4, wl::original}, {5, wl::beam}, {6, wl::error_velocity},
        {7, wl::vertical_velocity}, {8, wl::smooth},   {9, wl::snr}};
    for (const auto& [col, layer] : cols)
      t->setItem(r, col,
                 percent_cell(stats.invalid_percent[layer], qa, qa ? &qa->w_vel : nullptr, i, layer,
                              col == 3));
    // The discharge columns begin at 10, after the file name, two counts and seven percentages.
    discharge_cells(t, r, 10, i);
  }
  compact_columns(t, 340);
  // The controls show the settings of the transect on display.
  const vadora::WaterData& w = meas->transects[row_transect(transect_row)].w_vel;
  {
    const QSignalBlocker block(ed_excluded_dist);
    ed_excluded_dist->setText(f("{:.2f}", w.excluded_dist_m * units.L));
  }
  // Converts the stored filter to its list entry, the reverse of beam_filter_setting in the
  // handler.
  panel.combo["beam"]->setCurrentIndex(FilterPanel::beam_filter_entry(w.beam_filter));
  panel.show_velocity_filter("error", w.d_filter, w.d_filter_thresholds, units.V);
  panel.show_velocity_filter("vert", w.w_filter, w.w_filter_thresholds, units.V);
  // Anything other than Auto is shown as "Off".
  panel.combo["snr"]->setCurrentIndex(w.snr_filter == vadora::setting::kAuto ? 0 : 1);
  if (meas->qa) review_messages({&meas->qa->w_vel});
  wt_graphs();
}

void WTTab::wt_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(clamped_row())];
  // Built on the first draw and reused afterwards. The filter graph and the unfiltered contour
  // share the top canvas, as one of them is shown at a time.
  if (!wt_filters_) {
    MplCanvas* top = canvas_in(panel.graph_filter, 8, 3, 80);
    wt_filters_ = new WTFilters(top);
    wt_raw_contour_ = new WTContour(top);
    wt_contour_ = new WTContour(canvas_in(panel.graph_second, 8, 3, 80));
    wt_shiptrack_ = new Shiptrack(canvas_in(panel.graph_track, 4, 4, 80));
  }
  const QString selected = panel.checked_key("contour");
  if (selected == "contour")
    wt_raw_contour_->create(t, units, x_axis_type.toStdString(), color_map, {}, true);
  else
    wt_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  wt_contour_->create(t, units, x_axis_type.toStdString(), color_map);
  Shiptrack::Options options;
  options.refs = {panel.cb_bt->isChecked(), panel.cb_gga->isChecked(), panel.cb_vtg->isChecked(),
                  panel.cb_vectors->isChecked()};
  wt_shiptrack_->create(t, units, options);
  // The shared top canvas is listed once, through wt_filters_.
  canvases = {wt_filters_->canvas, wt_contour_->canvas, wt_shiptrack_->canvas};
}
