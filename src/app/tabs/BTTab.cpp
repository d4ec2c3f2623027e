/*
 * Lists bottom-track filter results per checked transect and draws three graphs for one of them. A
 * new filter choice goes through apply_processing() and then bt_tab_refresh(), which rebuilds the
 * table, puts the stored settings back into the controls and ends in bt_graphs(). Clicking a file
 * name or changing a plot choice needs no processing and leads to bt_graphs() alone. bt_tab() is
 * the way in and expects a loaded measurement; transect_row ties the bold row and the graphs
 * together.
 */
#include "tabs/BTTab.h"

#include <QCheckBox>
#include <QComboBox>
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

BTTab::BTTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_bt", "Data")),
      panel(page_, "bt",
            {{"beam", "3 Beam Solutions", {"Auto", "Allow", "4-Beam Only"}, false},
             {"error", "Error Velocity", {"Auto", "Manual", "Off"}, true},
             {"vert", "Vertical Velocity", {"Auto", "Manual", "Off"}, true},
             {"other", "Other", {"Off", "Smooth"}, false}},
            {{"beam", "3 Beam Solutions"},
             {"error", "Error Velocity"},
             {"vert", "Vertical Velocity"},
             {"other", "Other"},
             {"source", "Source"}}) {
  using S = vadora::ProcessingSettings;
  connect(panel.table, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) select_transect(r);
  });
  // activated comes from the user only, so setCurrentIndex() in bt_tab_refresh() cannot start
  // another round of processing. The index is the position in the option texts given to the panel,
  // so those must stay in step with beam_filter_setting().
  connect(panel.combo["beam"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.BTbeamFilter = FilterPanel::beam_filter_setting(i);
    });
    bt_tab_refresh();
  });
  connect_velocity_filter(panel, "error", &S::BTdFilter, &S::BTdFilterThreshold,
                          [this] { bt_tab_refresh(); });
  connect_velocity_filter(panel, "vert", &S::BTwFilter, &S::BTwFilterThreshold,
                          [this] { bt_tab_refresh(); });
  connect(panel.combo["other"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.BTsmoothFilter = i == 1 ? "On" : "Off"; });
    bt_tab_refresh();
  });
  panel.redraw_on_choice(this, [this] { bt_graphs(); });
}

// Rows outside the checked list are ignored; with three checked transects 0 to 2 pass and 3
// returns.
void BTTab::select_transect(int row) {
  if (!meas || row < 0 || row >= static_cast<int>(checked_transects_idx.size())) return;
  transect_row = row;
  // The bold file name follows the transect on display.
  for (int r = 0; r < panel.table->rowCount(); ++r) set_bold(panel.table->item(r, 0), r - 0 == row);
  bt_graphs();
}

void BTTab::bt_tab() {
  transect_row = clamped_row();
  const vadora::TransectData& t = meas->transects[row_transect(transect_row)];
  // The reference boxes are set before the refresh because bt_graphs(), its last step, reads them.
  panel.reference_boxes(t);
  bt_tab_refresh();
}

void BTTab::bt_tab_refresh() {
  if (!meas || checked_transects_idx.empty()) return;
  QTableWidget* t = panel.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number or \n Ensembles", "Beam \n % <4", "Total \n % Invalid",
               "Orig Data \n % Invalid", "<4 Beam \n % Invalid", "Error Vel \n % Invalid",
               "Vert Vel \n % Invalid", "Other \n % Invalid", "Discharge \n Previous \n" + q,
               "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const std::vector<std::size_t>& idx = tr.in_transect_idx;
    QTableWidgetItem* name = cell(stem(tr.file_name), r == transect_row, true);
    t->setItem(r, 0, name);
    t->setItem(r, 1, cell(f("{:5d}", idx.size())));
    // A transect without bottom track keeps its name and ensemble count; the remaining cells of
    // the row stay unset.
    if (!tr.boat_vel.bt_vel) continue;
    const vadora::BoatFilterStatistics stats =
        vadora::boat_filter_statistics(*tr.boat_vel.bt_vel, idx);
    t->setItem(r, 2, cell(f("{:3.2f}", stats.three_beam_percent)));
    // Each pair joins a table column to a filter layer, and the layer picks both the percentage
    // and the quality result. Column 3 is the total, so it alone passes true to percent_cell().
    const std::pair<int, std::size_t> cols[] = {
        {3, bl::composite},      {4, bl::original},          {5, bl::beam},
        {6, bl::error_velocity}, {7, bl::vertical_velocity}, {8, bl::smooth}};
    for (const auto& [col, row] : cols)
      t->setItem(r, col,
                 percent_cell(stats.invalid_percent[row], qa, qa ? &qa->bt_vel : nullptr, i, row,
                              col == 3));
    if (qa) {
      // mark_category() works on an item, so a temporary one collects the colour and tool tip,
      // which are then copied to the file name.
      QTableWidgetItem probe;
      mark_category(&probe, *qa, qa->bt_vel, i, 0, 0.0, false);
      mark(name, probe.background().color(), probe.toolTip());
    }
    discharge_cells(t, r, 9, i);
  }
  compact_columns(t, 340);
  if (t->item(transect_row, 0)) t->scrollToItem(t->item(transect_row, 0));
  // Settings of the selected transect's bottom-track record.
  if (const auto& b = meas->transects[row_transect(transect_row)].boat_vel.bt_vel) {
    panel.combo["beam"]->setCurrentIndex(FilterPanel::beam_filter_entry(b->beam_filter));
    panel.show_velocity_filter("error", b->d_filter, b->d_filter_thresholds, units.V);
    panel.show_velocity_filter("vert", b->w_filter, b->w_filter_thresholds, units.V);
    panel.combo["other"]->setCurrentIndex(b->smooth_filter == vadora::setting::kOn ? 1 : 0);
  }
  if (meas->qa) review_messages({&meas->qa->bt_vel});
  bt_graphs();
}

void BTTab::bt_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(clamped_row())];
  // The graph objects are made on the first draw and reused; later calls only run create() on
  // them.
  if (!bt_filters_) {
    bt_filters_ = new BTFilters(canvas_in(panel.graph_filter, 8, 3, 80));
    bt_shiptrack_ = new Shiptrack(canvas_in(panel.graph_track, 4, 4, 80));
    bt_boat_speed_ = new BoatSpeed(canvas_in(panel.graph_second, 8, 3, 80));
  }
  const QString selected = panel.checked_key("beam");
  bt_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  // Ship track and boat speed share these references, so both show the same choice of boxes.
  const BoatRefs refs{panel.cb_bt->isChecked(), panel.cb_gga->isChecked(),
                      panel.cb_vtg->isChecked(), panel.cb_vectors->isChecked()};
  Shiptrack::Options options;
  options.refs = refs;
  bt_shiptrack_->create(t, units, options);
  bt_boat_speed_->create(t, units, x_axis_type.toStdString(), refs);
  canvases = {bt_filters_->canvas, bt_shiptrack_->canvas, bt_boat_speed_->canvas};
}
