/*
 * Lists a measurement's moving-bed tests in a table and draws the graphs of one of them. mbt_tab
 * picks the row to show, then fills the table and the graphs from meas->mb_tests, where table row
 * r is test r. A click on one of the first three columns changes the test data, recomputes
 * discharge and uncertainty when something changed, and rebuilds the table, while a click on the
 * file name only redraws the graphs. mb_row holds the test shown and is shared by stepping,
 * clicking and the graph check boxes.
 */
#include "tabs/MovBedTstTab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "dialogs/DialogProvider.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "gui_helpers.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;
using vadora::MovingBedTests;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::number_or;

namespace {

// A check box cell the program (not the click) sets.
QTableWidgetItem* check_cell(bool checked) {
  // Without Qt::ItemIsUserCheckable Qt does not flip the box itself, so the click reaches
  // mbt_table_clicked and the tick changes only when the table is rebuilt from the test data.
  auto* item = new QTableWidgetItem();
  item->setFlags(Qt::ItemIsEnabled);
  item->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

// Builds the page from top to bottom: table, check boxes, then the two graph areas side by side.
// The plot objects are not made here but on the first mb_plots call that has a test to draw.
MovBedTstTab::MovBedTstTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_mbt", "Data")) {
  // The tests, the graph choices, ship track and speed or stationary graphs.
  QVBoxLayout* layout = data_layout(page_);
  QWidget* data = layout->parentWidget();
  table_moving_bed = make_table(data, "table_moving_bed");
  layout->addWidget(table_moving_bed, 2);
  cb_mb_bt = check_box(data, "cb_mb_bt", "BT", true);
  cb_mb_gga = check_box(data, "cb_mb_gga", "GGA", false);
  cb_mb_vtg = check_box(data, "cb_mb_vtg", "VTG", false);
  cb_mb_vectors = check_box(data, "cb_mb_vectors", "Vectors", true);
  lbl_mb_file = new QLabel(data);
  lbl_mb_file->setObjectName("lbl_mb_file");
  QFont bold;
  bold.setBold(true);
  lbl_mb_file->setFont(bold);
  layout->addLayout(row_of({lbl_mb_file, cb_mb_bt, cb_mb_gga, cb_mb_vtg, cb_mb_vectors}));
  graph_mb_shiptrack = graph_area(data, "graph_mb_shiptrack");
  graph_mb_ts = graph_area(data, "graph_mb_ts");
  auto* graphs = new QHBoxLayout();
  graphs->addWidget(graph_mb_shiptrack, 1);
  graphs->addWidget(graph_mb_ts, 2);
  layout->addLayout(graphs, 3);

  connect(table_moving_bed, &QTableWidget::cellClicked, this, &MovBedTstTab::mbt_table_clicked);
  // Connected after the boxes got their starting states, so setting those draws nothing. The
  // lambda reads mb_row when a box is toggled, so the redraw is for the test shown at that moment.
  for (QCheckBox* cb : {cb_mb_bt, cb_mb_gga, cb_mb_vtg, cb_mb_vectors})
    connect(cb, &QCheckBox::toggled, this, [this] { mb_plots(mb_row); });
}

// Moves to another test by step and redraws. With no tests step_row is not called, and mb_plots
// handles the empty list.
void MovBedTstTab::step_test(int step) {
  const int n = static_cast<int>(meas->mb_tests.size());
  if (n) mb_row = step_row(mb_row, step, n);
  mb_plots(mb_row);
}

void MovBedTstTab::mbt_tab() {
  // The last selected test wins: with tests 1 and 3 selected, mb_row ends at 3. With none
  // selected, the first test is shown.
  mb_row = 0;
  for (std::size_t i = 0; i < meas->mb_tests.size(); ++i)
    if (meas->mb_tests[i].selected) mb_row = static_cast<int>(i);
  update_mbt_table();
  mb_plots(mb_row);
}

// Rebuilds the whole table and the messages from the tests. The column order is tied to the case
// numbers in mbt_table_clicked and to column 3 in mb_plots, so moving a column means changing
// those too.
void MovBedTstTab::update_mbt_table() {
  QTableWidget* t = table_moving_bed;
  const QString l = QString::fromStdString(units.label_L),
                v = QString::fromStdString(units.label_V);
  start_table(
      t,
      {"User \n Valid", "Used for \n Correction", "Use GPS \n for Test", "Filename", "Type",
       "Duration \n (s)", "Distance \n Upstream" + l, "Moving-Bed \n Speed" + v,
       "Moving-Bed \n Direction (deg)", "Flow \n Speed" + v, "Flow \n Direction (deg)",
       "% Invalid \n BT", "Compass \n Error (deg", "% Moving \n Bed", "Moving \n Bed", "Quality"},
      static_cast<int>(meas->mb_tests.size()));
  bool any_gps = false;
  for (int r = 0; r < t->rowCount(); ++r) {
    const MovingBedTests& m = meas->mb_tests[static_cast<std::size_t>(r)];
    // One test with a GPS result is enough to keep the GPS column visible for the whole table.
    any_gps = any_gps || !std::isnan(m.gps_percent_mb);
    t->setItem(r, 0, check_cell(m.user_valid));
    // Both flags are needed for a tick: a test marked for correction but not selected shows an
    // empty box.
    t->setItem(r, 1, check_cell(m.use_2_correct && m.selected));
    t->setItem(r, 2, check_cell(m.ref == vadora::nav_ref::kGPS));
    t->setItem(r, 3,
               cell(stem(std::filesystem::path(m.transect.file_name).filename().string()),
                    m.selected, true));
    t->setItem(r, 4, cell(QString::fromStdString(m.type)));
    t->setItem(r, 5, cell(number_or(m.duration_sec, "{:.1f}")));
    // A missing value is NaN and stays NaN when multiplied by the unit factor, so number_or can
    // still recognise it after the conversion.
    t->setItem(r, 6, cell(number_or(m.dist_us_m * units.L, "{:.1f}")));
    t->setItem(r, 7, cell(number_or(m.mb_spd_mps * units.V, "{:.2f}")));
    t->setItem(r, 8, cell(number_or(m.mb_dir, "{:.1f}")));
    t->setItem(r, 9, cell(number_or(m.flow_spd_mps * units.V, "{:.1f}")));
    t->setItem(r, 10, cell(number_or(m.flow_dir, "{:.1f}")));
    t->setItem(r, 11, cell(number_or(m.percent_invalid_bt, "{:.1f}")));
    t->setItem(r, 12, cell(number_or(m.compass_diff_deg, "{:.1f}")));
    t->setItem(r, 13, cell(number_or(m.percent_mb, "{:.1f}")));
    t->setItem(r, 14, cell(QString::fromStdString(m.moving_bed)));
    t->setItem(r, 15, cell(QString::fromStdString(m.test_quality)));
  }
  t->setColumnHidden(2, !any_gps);
  compact_columns(t, 340);
  // Long test file names are shortened in the middle; the tool tip has them whole.
  if (t->columnWidth(3) > 260) {
    t->setColumnWidth(3, 260);
    for (int r = 0; r < t->rowCount(); ++r) t->item(r, 3)->setToolTip(t->item(r, 3)->text());
  }
  // Messages: the quality check's, then each test's under its file name.
  std::vector<std::string> extra;
  // A test without messages adds no heading. For the others an empty string goes in first, which
  // sets each group apart from the one before it.
  for (const MovingBedTests& m : meas->mb_tests) {
    if (m.messages.empty()) continue;
    extra.emplace_back("");
    extra.push_back(
        stem(std::filesystem::path(m.transect.file_name).filename().string()).toStdString());
    extra.insert(extra.end(), m.messages.begin(), m.messages.end());
  }
  // Without quality results the category list is empty, but the tests' own messages are still
  // passed on.
  review_messages(meas->qa ? std::vector<const vadora::QACategory*>{&meas->qa->movingbed}
                           : std::vector<const vadora::QACategory*>{},
                  extra);
}

// Applies a click to the test data. A break leads to the table rebuild at the end, even when the
// click was refused, while a return skips it. Recomputing happens only if recompute was set on the
// way.
void MovBedTstTab::mbt_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= static_cast<int>(meas->mb_tests.size())) return;
  std::vector<MovingBedTests>& tests = meas->mb_tests;
  MovingBedTests& test = tests[static_cast<std::size_t>(row)];
  // The navigation reference comes from the first checked transect, and is BT when none is
  // checked.
  const std::string ref = checked_transects_idx.empty()
                              ? "BT"
                              : meas->transects[checked_transects_idx.front()].w_vel.nav_ref;
  auto ask_comment = [this] { ctx_.add_comment(); };
  bool recompute = false;
  wait_cursor busy;
  switch (column) {
    case 0:
      test.user_valid = !test.user_valid;
      ask_comment();
      // The whole list is passed, not just the clicked test, so that the choice of tests for
      // correction is made again with the new validity.
      MovingBedTests::auto_use_2_correct(tests, ref);
      recompute = true;
      break;
    case 1: {
      if (ref != vadora::nav_ref::kBT) {
        dialogs().information(dialog_parent(), "Moving-Bed Test",
                              "Bottom track is not the selected reference. A moving-bed correction "
                              "cannot be applied.");
        break;
      }
      // This must come before the checks below: a second click on a manually accepted test takes
      // the override back, returns it to Errors and lets the automatic choice run again.
      if (test.test_quality == vadora::mbt::kManual) {
        test.use_2_correct = false;
        test.selected = false;
        test.moving_bed = "Unknown";
        test.test_quality = "Errors";
        MovingBedTests::auto_use_2_correct(tests, ref);
        recompute = true;
        break;
      }
      if (test.test_quality == vadora::mbt::kErrors) {
        if (!dialogs().question(
                dialog_parent(), "Moving-Bed Test Manual Override",
                "Vadora has determined this moving-bed test has critical errors and does not "
                "recommend using it for correction. If you choose to use the test anyway you will "
                "be "
                "required to justify its use."))
          break;
        // The override sets the flags directly and does not call auto_use_2_correct, so the user's
        // choice is not replaced by the automatic one.
        ask_comment();
        test.use_2_correct = true;
        test.selected = true;
        test.moving_bed = "Yes";
        test.test_quality = "Manual";
        recompute = true;
        break;
      }
      // Looks at every selected test, not just the clicked one, since a correction needs a moving
      // bed found by at least one test in use.
      const bool moving = std::any_of(tests.begin(), tests.end(), [](const MovingBedTests& m) {
        return m.selected && m.moving_bed == vadora::mbt::kYes;
      });
      if (!moving) {
        dialogs().information(dialog_parent(), "Moving-Bed Test",
                              "There is no moving-bed. Correction cannot be applied.");
        break;
      }
      if (!test.selected) {
        dialogs().information(dialog_parent(), "Moving-Bed Test",
                              "This moving-bed test is not being used. Only those tests with Bold "
                              "file names can be used.");
        break;
      }
      if (test.use_2_correct) {
        test.use_2_correct = false;
        ask_comment();
        recompute = true;
        break;
      }
      // Set on trial so that the loop below counts this test with those already in use. Each
      // refusal must set it back to false.
      test.use_2_correct = true;
      bool loop = false, stationary = false;
      int loops = 0;
      for (const MovingBedTests& m : tests) {
        // Only tests that are both selected and used count. With one loop in use, adding a
        // stationary test sets both flags and is refused; adding a second loop gives loops = 2 and
        // is refused as well.
        if (!m.selected || !m.use_2_correct) continue;
        loop = loop || m.type == vadora::mbt::kLoop;
        stationary = stationary || m.type == vadora::mbt::kStationary;
        loops += m.type == vadora::mbt::kLoop;
      }
      if (loop && stationary) {
        test.use_2_correct = false;
        dialogs().information(
            dialog_parent(), "Moving-Bed Test",
            "Application of mixed moving-bed test types is not allowed.Select only one loop or one "
            "or more stationary tests.");
        break;
      }
      if (loops > 1) {
        test.use_2_correct = false;
        dialogs().information(dialog_parent(), "Moving-Bed Test",
                              "Only one loop can be applied. Select the best loop.");
        break;
      }
      recompute = true;
      break;
    }
    case 2:
      // A test without a GPS result cannot switch reference, so the click changes nothing.
      if (std::isnan(test.gps_percent_mb)) break;
      test.change_ref(test.ref == vadora::nav_ref::kGPS ? "BT" : "GPS");
      MovingBedTests::auto_use_2_correct(tests, ref);
      recompute = true;
      break;
    case 3:
      mb_row = row;
      mb_plots(row);
      return;
    default:
      return;
  }
  if (recompute) {
    apply_change([this] {
      meas->compute_discharge();
      meas->compute_uncertainty();
    });
  }
  update_mbt_table();
}

// Draws the ship track of one test and, beside it, boat speed for a loop or the stationary graphs
// for other types. It does not change mb_row, so callers that move to another test set it first.
void MovBedTstTab::mb_plots(int row) {
  if (!meas || meas->mb_tests.empty()) {
    lbl_mb_file->clear();
    return;
  }
  // The list is known not to be empty here, so the upper bound is at least 0. A row left over from
  // a longer list is pulled back: row 5 with 3 tests becomes 2.
  row = std::clamp(row, 0, static_cast<int>(meas->mb_tests.size()) - 1);
  const MovingBedTests& test = meas->mb_tests[static_cast<std::size_t>(row)];
  for (int r = 0; r < table_moving_bed->rowCount(); ++r)
    if (QTableWidgetItem* name = table_moving_bed->item(r, 3)) name->setSelected(r == row);
  lbl_mb_file->setText(stem(std::filesystem::path(test.transect.file_name).filename().string()));
  cb_mb_gga->setEnabled(test.transect.boat_vel.gga_vel.has_value());
  cb_mb_vtg->setEnabled(test.transect.boat_vel.vtg_vel.has_value());
  const BoatRefs refs{cb_mb_bt->isChecked(), cb_mb_gga->isChecked(), cb_mb_vtg->isChecked(),
                      cb_mb_vectors->isChecked()};
  // Created once and reused, with the ship track pointer standing for all three. Boat speed and
  // stationary graphs share one canvas, so only one of them can be shown at a time.
  if (!mb_shiptrack_) {
    mb_shiptrack_ = new Shiptrack(canvas_in(graph_mb_shiptrack, 4, 4, 80));
    MplCanvas* ts = canvas_in(graph_mb_ts, 8, 4, 80);
    mb_boat_speed_ = new BoatSpeed(ts);
    mb_stationary_ = new StationaryGraphs(ts);
  }
  Shiptrack::Options options;
  options.refs = refs;
  mb_shiptrack_->create(test.transect, units, options);
  // The list is replaced on each call, then gets the canvas of the second graph, so it holds just
  // the two canvases in use.
  canvases = {mb_shiptrack_->canvas};
  if (test.type == vadora::mbt::kLoop) {
    mb_boat_speed_->create(test.transect, units, x_axis_type.toStdString(), refs);
    canvases << mb_boat_speed_->canvas;
  } else {
    // One valid bottom track ensemble is enough, and the search stops there. Without bottom track
    // data the flag stays false.
    bool valid_bt = false;
    if (const auto& bt = test.transect.boat_vel.bt_vel)
      for (std::size_t e = 0; e < bt->valid_data.dim(1) && !valid_bt; ++e)
        valid_bt = bt->valid_data(0, e);
    if (valid_bt) {
      mb_stationary_->create(test, units, x_axis_type.toStdString());
    } else {
      // The shared canvas may still hold the graph of the test shown before, so it is emptied
      // rather than left alone.
      mb_stationary_->canvas->clearPlottables();
      mb_stationary_->canvas->replot();
    }
    canvases << mb_stationary_->canvas;
  }
}
