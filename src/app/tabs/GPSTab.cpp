/*
 * Builds the GPS review page and keeps its tables, filter boxes and graphs in step with the
 * measurement. gps_tab sets the reference boxes and hands over to gps_tab_refresh, which rewrites
 * the filter table, the filter controls, the comparison table, the messages and the graphs. A
 * filter choice runs the other way: its handler changes the processing settings through
 * apply_processing, then calls gps_tab_refresh to show the result. Picking a transect changes only
 * transect_row, the bold names and the graphs. Table rows count through checked_transects_idx, and
 * row_transect turns a row into an index of meas->transects.
 */
#include "tabs/GPSTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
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

// The Tab base is constructed before the panel member, so page_ is already set when the panel is
// built on it. The row keys given here are the ones the handlers and gps_tab_refresh use to look
// up panel.combo and panel.threshold, so a renamed key must change in all three places.
GPSTab::GPSTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_gps", "Data")),
      panel(page_, "gps",
            {{"quality",
              "Minimum Quality (GGA)",
              {"1-Autonomous", "2-Differential", "4+-RTK"},
              false},
             {"altitude", "Altitude Change (GGA)", {"Auto", "Manual", "Off"}, true},
             {"hdop", "HDOP", {"Auto", "Manual", "Off"}, true},
             {"other", "Other", {"Off", "Smooth"}, false}},
            {{"quality", "Quality"},
             {"altitude", "Altitude"},
             {"hdop", "HDOP"},
             {"sats", "# Sats"},
             {"other", "Other"},
             {"source", "Source"}}) {
  // GPS - BT page: the comparison table and its own graphs.
  {
    auto* inner = page_->findChild<QTabWidget*>("tab_gps_inner");
    QWidget* page = make_page(inner, "tab_gps_bt");
    table_gps_bt = make_table(page, "table_gps_bt");
    // The column titles are ordinary cells in the first two rows, written by gps_bt_table, because
    // they span several columns.
    table_gps_bt->horizontalHeader()->setVisible(false);
    page->layout()->addWidget(table_gps_bt);
    cb_gps_bt_bt = check_box(page, "cb_gps_bt_bt", "BT", true);
    cb_gps_bt_gga = check_box(page, "cb_gps_bt_gga", "GGA", false);
    cb_gps_bt_vtg = check_box(page, "cb_gps_bt_vtg", "VTG", false);
    cb_gps_bt_vectors = check_box(page, "cb_gps_bt_vectors", "Vectors", true);
    static_cast<QVBoxLayout*>(page->layout())
        ->addLayout(row_of({cb_gps_bt_bt, cb_gps_bt_gga, cb_gps_bt_vtg, cb_gps_bt_vectors}));
    graph_gps_bt_track = graph_area(page, "graph_gps_bt_track");
    graph_gps_bt_speed = graph_area(page, "graph_gps_bt_speed");
    auto* graphs = new QHBoxLayout();
    graphs->addWidget(graph_gps_bt_track, 1);
    graphs->addWidget(graph_gps_bt_speed, 2);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(graphs, 2);
    inner->insertTab(1, page, "GPS - BT");
  }

  auto select_gps_row = [this](int r) { select_transect(r); };
  // Only a click on the file name selects. Row 0 of this table is already the first checked
  // transect.
  connect(panel.table, &QTableWidget::cellClicked, this, [select_gps_row](int r, int c) {
    if (c == 0) select_gps_row(r);
  });
  // Two header rows come first here, so row 2 is checked transect 0 and clicks on the headers are
  // ignored.
  connect(table_gps_bt, &QTableWidget::cellClicked, this, [select_gps_row](int r, int c) {
    if (c == 0 && r >= 2) select_gps_row(r - 2);
  });
  // QComboBox::activated fires on a user's choice only, not on setCurrentIndex. That lets
  // gps_tab_refresh update the boxes without starting another round of processing. Entries 0, 1
  // and 2 store 1, 2 and 4.
  connect(panel.combo["quality"], &QComboBox::activated, this, [this](int i) {
    apply_processing([i](vadora::ProcessingSettings& s) {
      s.ggaDiffQualFilter = i == 0 ? 1 : i == 1 ? 2 : 4;
    });
    gps_tab_refresh();
  });
  for (const char* key : {"altitude", "hdop"}) {
    const bool altitude = std::string(key) == "altitude";
    connect(panel.combo[key], &QComboBox::activated, this, [this, key, altitude](int) {
      const QString choice = panel.combo[key]->currentText();
      QLineEdit* box = panel.threshold[key];
      // Choosing "Manual" only opens the threshold box. Nothing is processed until a number is
      // entered there, as the filter has no new limit before that.
      box->setEnabled(choice == "Manual");
      if (choice == "Manual") return;
      box->clear();
      apply_processing([&](vadora::ProcessingSettings& s) {
        (altitude ? s.ggaAltitudeFilter : s.GPSHDOPFilter) = choice.toStdString();
      });
      gps_tab_refresh();
    });
    // The entry is checked against the threshold now in force, and a false result from
    // threshold_entry leaves the settings alone. Altitude is entered in display units, hence
    // units.L; HDOP has no unit, hence 1.0.
    connect(panel.threshold[key], &QLineEdit::editingFinished, this, [this, key, altitude] {
      if (!meas) return;
      const vadora::ProcessingSettings s0 = meas->current_settings();
      vadora::FilterThreshold current;
      current.set_value(altitude ? s0.ggaAltitudeFilterChange : s0.GPSHDOPFilterMax);
      std::optional<double> value;
      if (!threshold_entry(panel.threshold[key], current, altitude ? units.L : 1.0, value)) return;
      // The mode is written together with the limit, because picking "Manual" in the combo box
      // stored nothing.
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
  connect(panel.combo["other"], &QComboBox::activated, this, [this](int i) {
    apply_processing(
        [i](vadora::ProcessingSettings& s) { s.GPSSmoothFilter = i == 1 ? "On" : "Off"; });
    gps_tab_refresh();
  });
  panel.redraw_on_choice(this, [this] { gps_graphs(); });
  for (QCheckBox* cb : {cb_gps_bt_bt, cb_gps_bt_gga, cb_gps_bt_vtg, cb_gps_bt_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { gps_graphs(); });
}

// The row is a position in checked_transects_idx, not in meas->transects; a row outside that list
// is ignored. No processing or table rebuild is needed, since the numbers do not depend on which
// transect is on display.
void GPSTab::select_transect(int row) {
  if (!meas || row < 0 || row >= static_cast<int>(checked_transects_idx.size())) return;
  transect_row = row;
  // The bold file name follows the transect on display.
  for (int r = 0; r < panel.table->rowCount(); ++r) set_bold(panel.table->item(r, 0), r - 0 == row);
  // Skips the two header rows, so table row r belongs to checked transect r - 2.
  for (int r = 2; r < table_gps_bt->rowCount(); ++r)
    set_bold(table_gps_bt->item(r, 0), r - 2 == row);
  gps_graphs();
}

// Needs a measurement with at least one checked transect. The reference boxes are set here and not
// in gps_tab_refresh, so the user's ticks survive a change of filter.
void GPSTab::gps_tab() {
  transect_row = clamped_row();
  const vadora::TransectData& first = meas->transects[checked_transects_idx.front()];
  for (auto [gga, vtg] :
       {std::pair{panel.cb_gga, panel.cb_vtg}, std::pair{cb_gps_bt_gga, cb_gps_bt_vtg}}) {
    // Without the blockers each setChecked that changes a box would emit toggled and redraw all
    // graphs, which gps_tab_refresh does once at the end anyway.
    const QSignalBlocker b1(gga), b2(vtg);
    gga->setEnabled(first.boat_vel.gga_vel.has_value());
    vtg->setEnabled(first.boat_vel.vtg_vel.has_value());
    gga->setChecked(first.boat_vel.gga_vel.has_value());
    vtg->setChecked(first.boat_vel.vtg_vel.has_value());
  }
  gps_tab_refresh();
}

void GPSTab::gps_tab_refresh() {
  if (!meas || checked_transects_idx.empty()) return;
  QTableWidget* t = panel.table;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Number or \n Ensembles", "GGA \n % Invalid", "VTG \n % Invalid",
               "Diff. Qual. \n % Invalid", "Alt. Change \n % Invalid", "HDOP \n % Invalid",
               "Sat Change \n % ", "Other \n % Invalid", "Discharge \n Previous \n" + q,
               "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  // Null when there are no QA results; the percentages are then still shown, and the null is
  // passed on to percent_cell.
  const vadora::QAData* qa = meas->qa ? &*meas->qa : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const std::vector<std::size_t>& idx = tr.in_transect_idx;
    t->setItem(r, 0, cell(stem(tr.file_name), r == transect_row, true));
    t->setItem(r, 1, cell(f("{:5d}", idx.size())));
    const auto& gga = tr.boat_vel.gga_vel;
    const auto& vtg = tr.boat_vel.vtg_vel;
    // Fills one percentage cell. `row` picks the filter layer in the statistics and `cat` the
    // matching row of the QA table; the two numberings are separate and must be paired by hand in
    // the calls below. Columns 2 and 3 are the totals, so col <= 3 selects the total marking.
    auto pct = [&](const std::optional<vadora::BoatData>& b, std::size_t row, int col,
                   const vadora::InterpolationQA* cat_qa, std::size_t cat) {
      if (!b) {
        t->setItem(r, col, cell("N/A"));
        return;
      }
      const double p = vadora::boat_filter_statistics(*b, idx).invalid_percent[row];
      t->setItem(r, col, percent_cell(p, qa, cat_qa, i, cat, col <= 3));
    };
    pct(gga, bl::composite, 2, qa ? &qa->gga_vel : nullptr, 1);
    pct(vtg, bl::composite, 3, qa ? &qa->vtg_vel : nullptr, 1);
    pct(gga, bl::differential_quality, 4, qa ? &qa->gga_vel : nullptr, 2);
    pct(gga, bl::altitude, 5, qa ? &qa->gga_vel : nullptr, 3);
    // HDOP and smoothing are read from GGA when the transect has it and otherwise from VTG. The QA
    // table switches with the same test, so the mark belongs to the data the percentage came from.
    pct(gga ? gga : vtg, bl::hdop, 6, qa ? (gga ? &qa->gga_vel : &qa->vtg_vel) : nullptr, 5);
    // Satellite changes: consecutive known counts that differ.
    if (tr.gps && gga) {
      const std::optional<double> changes =
          vadora::satellite_change_percent(tr.gps->num_sats_ens, idx);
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
    // The loop stops after the first transect that has GGA. When none has it, the filter boxes
    // keep what they showed before.
    const auto& g = meas->transects[i].boat_vel.gga_vel;
    if (!g) continue;
    const double qual = g->gps_diff_qual_filter;
    // The reverse of the quality handler: 1 gives entry 0, 2 gives entry 1, and 4 or more gives
    // entry 2.
    panel.combo["quality"]->setCurrentIndex(qual >= 4 ? 2 : qual >= 2 ? 1 : 0);
    // The altitude limit is multiplied by units.L for display: with a factor of 3.28 a stored 3
    // appears as 9.84. The HDOP maximum is shown as stored.
    const std::pair<const char*, std::pair<std::string, double>> boxes[] = {
        {"altitude", {g->gps_altitude_filter, g->gps_altitude_filter_change * units.L}},
        {"hdop", {g->gps_HDOP_filter, g->gps_HDOP_filter_max}}};
    for (const auto& [key, setting] : boxes) {
      const QString entry = filter_entry(setting.first);
      panel.combo[key]->setCurrentText(entry);
      QLineEdit* box = panel.threshold[key];
      const QSignalBlocker block(box);
      box->setEnabled(entry == "Manual");
      box->setText(entry == "Manual" ? f("{:.2f}", setting.second) : QString());
    }
    panel.combo["other"]->setCurrentIndex(g->smooth_filter == vadora::setting::kOn ? 1 : 0);
    break;
  }
  // The comparison table is rebuilt too, since it is computed from the same transects the filters
  // have just changed.
  gps_bt_table();
  if (meas->qa) review_messages({&meas->qa->gga_vel, &meas->qa->vtg_vel});
  gps_graphs();
}

// Column 0 holds the name, columns 1 to 5 GGA and columns 6 to 10 VTG. Both groups use the same
// five subheadings, so column k of group g is 1 + 5 * g + k; the VTG ratio, for example, is 1 + 5
// + 4 = 10.
void GPSTab::gps_bt_table() {
  QTableWidget* t = table_gps_bt;
  const QString l = QString::fromStdString(units.label_L);
  t->clear();
  t->clearSpans();
  t->setColumnCount(11);
  t->setRowCount(static_cast<int>(checked_transects_idx.size()) + 2);
  custom_header(t, 0, 0, 2, 1, "Transect");
  custom_header(t, 0, 1, 1, 5, "GGA");
  custom_header(t, 0, 6, 1, 5, "VTG");
  const QStringList sub{" Lag \n(sec)", "BMG-GMG\nmag " + l, "BMG-GMG\ndir (deg)", "GC-BC\n(deg)",
                        "BC/GC"};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 5; ++k) custom_header(t, 1, 1 + 5 * g + k, 1, 1, sub[k]);
  for (int r = 0; r < static_cast<int>(checked_transects_idx.size()); ++r) {
    const vadora::TransectData& tr = meas->transects[row_transect(r)];
    t->setItem(r + 2, 0, cell(stem(tr.file_name), r == transect_row, true));
    const auto lag = vadora::TransectData::compute_gps_lag(tr);
    for (int g = 0; g < 2; ++g) {
      const int c0 = 1 + 5 * g;
      const std::optional<double>& l_s = g == 0 ? lag.gga : lag.vtg;
      t->setItem(r + 2, c0, cell(l_s ? f("{:10.1f}", *l_s) : QString()));
      const auto cmp = vadora::TransectData::compute_gps_bt(tr, g == 0 ? "gga_vel" : "vtg_vel");
      // With no comparison for this reference the four cells after the lag stay empty.
      if (!cmp) continue;
      t->setItem(r + 2, c0 + 1, cell(f("{:10.3f}", cmp->mag_m * units.L)));
      t->setItem(r + 2, c0 + 2, cell(f("{:10.2f}", cmp->dir_deg)));
      t->setItem(r + 2, c0 + 3, cell(f("{:10.2f}", cmp->course_deg)));
      t->setItem(r + 2, c0 + 4, cell(f("{:10.4f}", cmp->ratio)));
    }
  }
  fit_header_rows(t, 2);
}

// Draws the graphs of both pages for one transect, including those of the page not in front, so
// changing pages needs no redraw.
void GPSTab::gps_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(clamped_row())];
  // The five graphs are created together on the first call and reused afterwards, so testing one
  // pointer is enough. A graph added to this tab must be created in this block too.
  if (!gps_filters_) {
    gps_filters_ = new GPSFilters(canvas_in(panel.graph_filter, 8, 3, 80));
    gps_shiptrack_ = new Shiptrack(canvas_in(panel.graph_track, 4, 4, 80));
    gps_boat_speed_ = new BoatSpeed(canvas_in(panel.graph_second, 8, 3, 80));
    gps_bt_shiptrack_ = new Shiptrack(canvas_in(graph_gps_bt_track, 4, 4, 80));
    gps_bt_boat_speed_ = new BoatSpeed(canvas_in(graph_gps_bt_speed, 8, 3, 80));
  }
  const QString selected = panel.checked_key("quality");
  gps_filters_->create(t, units, x_axis_type.toStdString(), selected.toStdString());
  const BoatRefs refs{panel.cb_bt->isChecked(), panel.cb_gga->isChecked(),
                      panel.cb_vtg->isChecked(), panel.cb_vectors->isChecked()};
  Shiptrack::Options options;
  options.refs = refs;
  gps_shiptrack_->create(t, units, options);
  gps_boat_speed_->create(t, units, x_axis_type.toStdString(), refs);
  // The comparison page has its own reference boxes, independent of those on the data page.
  Shiptrack::Options cmp;
  cmp.refs = {cb_gps_bt_bt->isChecked(), cb_gps_bt_gga->isChecked(), cb_gps_bt_vtg->isChecked(),
              cb_gps_bt_vectors->isChecked()};
  gps_bt_shiptrack_->create(t, units, cmp);
  // This graph is given the fixed axis type "E", whatever x_axis_type is set for the others.
  gps_bt_boat_speed_->create(t, units, "E", cmp.refs);
  canvases = {gps_filters_->canvas, gps_shiptrack_->canvas, gps_boat_speed_->canvas,
              gps_bt_shiptrack_->canvas, gps_bt_boat_speed_->canvas};
}
