// Review tabs of the moving-bed tests, the depths and the edges.

#include <fmt/format.h>

#include <QHeaderView>
#include <cmath>

#include "Vadora.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "gui_helpers.h"
#include "table_tools.h"
#include "transect/filter_statistics.h"
#include "ui_text.h"

using vadora::kNaN;
using vadora::MovingBedTests;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::listed;
using ui_text::number_or;

namespace {


// A check box cell the program (not the click) sets.
QTableWidgetItem* check_cell(bool checked) {
  auto* item = new QTableWidgetItem();
  // Without Qt::ItemIsUserCheckable a click leaves the box as it is. mbt_table_clicked changes the
  // test instead, and the refilled table then shows the new state.
  item->setFlags(Qt::ItemIsEnabled);
  item->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

struct EdgeCounts {
  // A double because it can come straight from EdgeData::number_ensembles. It may exceed
  // shown.size(), which is limited to the ensembles the transect has.
  double n_ens = 0;
  std::size_t n_valid = 0;
  std::vector<std::size_t> shown;  // in-transect ensembles drawn for the edge
};

// What the edge columns show: the ensembles between the bank and the farthest edge ensemble used
// and how many of those used hold a valid water cell.
EdgeCounts edge_counts(const vadora::TransectData& t, const vadora::QComp& q, bool left) {
  EdgeCounts c;
  const std::vector<std::size_t>& used = left ? q.left_idx : q.right_idx;
  const vadora::EdgeData& e = left ? t.edges.left : t.edges.right;
  // True when the asked edge is the one the transect began at: "Left" with left true, or any other
  // start edge with left false. Its ensembles then sit at the front of in_transect_idx, otherwise
  // at the back.
  const bool at_start = (t.start_edge == "Left") == left;
  const std::size_t n = t.in_transect_idx.size();
  if (used.empty()) {
    // With no ensemble used, the column falls back to the number set for the edge, and n_valid
    // stays 0 because the loop below has nothing to visit.
    c.n_ens = e.number_ensembles;
  } else if (at_start) {
    // Positions count from 0, so the farthest one plus 1 is the distance from the bank. Used
    // positions 3 to 12 give 13, which includes the three skipped at the bank.
    c.n_ens = static_cast<double>(*std::max_element(used.begin(), used.end()) + 1);
  } else {
    // Counted from the end of the transect: with 100 ensembles and used positions 90 to 99, the
    // result is 100 - 90 = 10. The subtraction is done in doubles, so it cannot wrap as unsigned
    // values would.
    c.n_ens =
        static_cast<double>(n) - static_cast<double>(*std::min_element(used.begin(), used.end()));
  }
  // The used indices are positions, so edge_ensemble turns each into the ensemble number that
  // valid_data is indexed by. Numbers past the third dimension are not counted.
  for (std::size_t p : used) {
    const std::size_t ens = vadora::QComp::edge_ensemble(p, t);
    for (std::size_t cell = 0; cell < t.w_vel.n_cells(); ++cell)
      if (ens < t.w_vel.valid_data.dim(2) &&
          t.w_vel.valid_data(vadora::water_layer::composite, cell, ens)) {
        // One valid cell is enough. The break keeps an ensemble with many valid cells from being
        // counted more than once.
        ++c.n_valid;
        break;
      }
  }
  // The limit keeps the iterator arithmetic below inside the vector. If 15 ensembles are set for
  // an edge and the transect has 12, n_ens stays 15 for the table but only 12 are drawn.
  const auto k = static_cast<std::size_t>(std::clamp(c.n_ens, 0.0, static_cast<double>(n)));
  if (at_start)
    c.shown.assign(t.in_transect_idx.begin(),
                   t.in_transect_idx.begin() + static_cast<std::ptrdiff_t>(k));
  else
    c.shown.assign(t.in_transect_idx.end() - static_cast<std::ptrdiff_t>(k),
                   t.in_transect_idx.end());
  return c;
}

}  // namespace

// --- MovBedTst -------------------------------------------------------------------------------

void Vadora::mbt_tab() {
  connect_review_tabs();
  // Ends on the last selected test, since later matches overwrite earlier ones: with tests 0 and 2
  // selected, row 2 is plotted. With none selected it stays at the first.
  mb_row = 0;
  for (std::size_t i = 0; i < meas->mb_tests.size(); ++i)
    if (meas->mb_tests[i].selected) mb_row = static_cast<int>(i);
  // The table is filled before the plots because mb_plots highlights the file name in the cells
  // made here.
  update_mbt_table();
  mb_plots(mb_row);
}

void Vadora::update_mbt_table() {
  QTableWidget* t = ui.table_moving_bed;
  const QString l = QString::fromStdString(units.label_L),
                v = QString::fromStdString(units.label_V);
  start_table(
      t,
      {"User \n Valid", "Used for \n Correction", "Use GPS \n for Test", "Filename", "Type",
       "Duration \n (s)", "Distance \n Upstream" + l, "Moving-Bed \n Speed" + v,
       "Moving-Bed \n Direction (deg)", "Flow \n Speed" + v, "Flow \n Direction (deg)",
       "% Invalid \n BT", "Compass \n Error (deg", "% Moving \n Bed", "Moving \n Bed", "Quality"},
      static_cast<int>(meas->mb_tests.size()));
  // Becomes true once any test has a GPS moving-bed percentage. The GPS column is hidden
  // otherwise, and a click in it does nothing for a test whose percentage is NaN.
  bool any_gps = false;
  for (int r = 0; r < t->rowCount(); ++r) {
    const MovingBedTests& m = meas->mb_tests[static_cast<std::size_t>(r)];
    any_gps = any_gps || !std::isnan(m.gps_percent_mb);
    t->setItem(r, 0, check_cell(m.user_valid));
    // Both flags are needed: a test marked for correction but not selected shows as unchecked,
    // just as the loop and stationary counts in mbt_table_clicked skip it.
    t->setItem(r, 1, check_cell(m.use_2_correct && m.selected));
    t->setItem(r, 2, check_cell(m.ref == "GPS"));
    // The selected flag styles the name. The message in mbt_table_clicked tells the user that only
    // tests with bold file names can be used, so the two must stay in step.
    t->setItem(r, 3,
               cell(stem(std::filesystem::path(m.transect.file_name).filename().string()),
                    m.selected, true));
    t->setItem(r, 4, cell(QString::fromStdString(m.type)));
    t->setItem(r, 5, cell(number_or(m.duration_sec, "{:.1f}")));
    // Lengths and speeds are held in metres and metres per second and scaled only for display.
    // Directions and percentages are shown unscaled.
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
  // This has to come before the width test below, which looks at the widths the columns have been
  // given.
  compact_columns(t, 340);
  // Long test file names are shortened in the middle; the tool tip has them whole.
  if (t->columnWidth(3) > 260) {
    t->setColumnWidth(3, 260);
    for (int r = 0; r < t->rowCount(); ++r) t->item(r, 3)->setToolTip(t->item(r, 3)->text());
  }
  // Messages: the quality check's, then each test's under its file name.
  std::vector<std::string> extra;
  for (const MovingBedTests& m : meas->mb_tests) {
    if (m.messages.empty()) continue;
    extra.emplace_back("");
    extra.push_back(
        stem(std::filesystem::path(m.transect.file_name).filename().string()).toStdString());
    extra.insert(extra.end(), m.messages.begin(), m.messages.end());
  }
  // Without quality results the category list is empty, but the messages of the single tests are
  // still passed on.
  review_messages(ui.tab_mbt,
                  meas->qa ? std::vector<const vadora::QACategory*>{&meas->qa->movingbed}
                           : std::vector<const vadora::QACategory*>{},
                  extra);
}

// Each editable column changes the test's flags, then leaves the switch with recompute set if the
// discharge must follow. Refused or cancelled clicks leave it false and only refill the table. The
// file name column and those without an action return directly.
void Vadora::mbt_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= static_cast<int>(meas->mb_tests.size())) return;
  std::vector<MovingBedTests>& tests = meas->mb_tests;
  MovingBedTests& test = tests[static_cast<std::size_t>(row)];
  // The navigation reference of the first checked transect stands for the whole measurement, with
  // "BT" when none is checked. It is separate from test.ref, the reference of the test itself.
  const std::string ref = checked_transects_idx.empty()
                              ? "BT"
                              : meas->transects[checked_transects_idx.front()].w_vel.nav_ref;
  auto ask_comment = [this] { add_comment(); };
  bool recompute = false;
  wait_cursor busy;
  switch (column) {
    case 0:
      // The flag is flipped before auto_use_2_correct runs, so the automatic choice works with the
      // new validity. That choice covers the whole list, so other tests may change too.
      test.user_valid = !test.user_valid;
      ask_comment();
      MovingBedTests::auto_use_2_correct(tests, ref);
      recompute = true;
      break;
    // The checks run in a fixed order: reference, manual override, critical errors, presence of a
    // moving bed, selection, and last the plain on or off switch. The Manual and Errors branches
    // come before the moving-bed and selection checks, as they set those fields themselves.
    case 1: {
      if (ref != "BT") {
        dialogs().information(this, "Moving-Bed Test",
                              "Bottom track is not the selected reference. A moving-bed correction "
                              "cannot be applied.");
        break;
      }
      // A click on an overridden test takes the override back. The quality returns to "Errors", so
      // the next click asks the override question again.
      if (test.test_quality == "Manual") {
        test.use_2_correct = false;
        test.selected = false;
        test.moving_bed = "Unknown";
        test.test_quality = "Errors";
        // Called after the flags are cleared, so that the choice is made anew without the override
        // in place.
        MovingBedTests::auto_use_2_correct(tests, ref);
        recompute = true;
        break;
      }
      if (test.test_quality == "Errors") {
        // A "no" leaves the test untouched and no comment is asked for. The switch ends with
        // recompute still false.
        if (!dialogs().question(
                this, "Moving-Bed Test Manual Override",
                "Vadora has determined this moving-bed test has critical errors and does not "
                "recommend using it for correction. If you choose to use the test anyway you will "
                "be "
                "required to justify its use."))
          break;
        ask_comment();
        // These four fields make the override complete: the box shows checked only with both flags
        // set, and "Manual" is what the branch above recognises on the next click.
        // auto_use_2_correct is not called here, so the user's choice stands as written.
        test.use_2_correct = true;
        test.selected = true;
        test.moving_bed = "Yes";
        test.test_quality = "Manual";
        recompute = true;
        break;
      }
      // Any selected test with a moving bed will do, not necessarily the clicked one. Tests that
      // are not selected have no say.
      const bool moving = std::any_of(tests.begin(), tests.end(), [](const MovingBedTests& m) {
        return m.selected && m.moving_bed == "Yes";
      });
      if (!moving) {
        dialogs().information(this, "Moving-Bed Test",
                              "There is no moving-bed. Correction cannot be applied.");
        break;
      }
      if (!test.selected) {
        dialogs().information(this, "Moving-Bed Test",
                              "This moving-bed test is not being used. Only those tests with Bold "
                              "file names can be used.");
        break;
      }
      // Switching a correction off asks for a comment and skips the type checks below, since
      // removing a test cannot create a forbidden mix.
      if (test.use_2_correct) {
        test.use_2_correct = false;
        ask_comment();
        recompute = true;
        break;
      }
      // Set first so that the loop below counts the clicked test along with those already in use.
      // Each refusal has to set it back to false before leaving.
      test.use_2_correct = true;
      bool loop = false, stationary = false;
      int loops = 0;
      for (const MovingBedTests& m : tests) {
        if (!m.selected || !m.use_2_correct) continue;
        loop = loop || m.type == "Loop";
        stationary = stationary || m.type == "Stationary";
        // The comparison adds 1 for a loop test and 0 for other types. With one loop in use,
        // clicking a second gives 2 and is refused; several stationary tests leave it at 0 and
        // pass.
        loops += m.type == "Loop";
      }
      // Checked before the number of loops, so one loop plus one stationary test gets the message
      // about mixed types.
      if (loop && stationary) {
        test.use_2_correct = false;
        dialogs().information(
            this, "Moving-Bed Test",
            "Application of mixed moving-bed test types is not allowed.Select only one loop or one "
            "or more stationary tests.");
        break;
      }
      if (loops > 1) {
        test.use_2_correct = false;
        dialogs().information(this, "Moving-Bed Test",
                              "Only one loop can be applied. Select the best loop.");
        break;
      }
      recompute = true;
      break;
    }
    case 2:
      // NaN means there is no GPS result to switch to, so the reference is kept.
      if (std::isnan(test.gps_percent_mb)) break;
      // Switches the test between its two references. The automatic choice follows because it must
      // see the result under the new reference, while ref, taken from the transect, is unchanged.
      test.change_ref(test.ref == "GPS" ? "BT" : "GPS");
      MovingBedTests::auto_use_2_correct(tests, ref);
      recompute = true;
      break;
    case 3:
      // The row is remembered and plotted. Nothing in the measurement changes, so this returns
      // without a recompute or a table refill.
      mb_row = row;
      mb_plots(row);
      return;
    default:
      return;
  }
  if (recompute) {
    // The discharge must be saved before compute_discharge replaces it; afterwards the earlier
    // values would be gone. The uncertainty is computed last, once the new discharge is in place.
    old_discharge_ = meas->discharge;
    meas->compute_discharge();
    meas->compute_uncertainty();
    change = true;
    update_tab_icons();
  }
  update_mbt_table();
}

QWidget* Vadora::mb_ts_graph() const { return ui.graph_mb_ts; }

void Vadora::mb_plots(int row) {
  if (!meas || meas->mb_tests.empty()) {
    ui.lbl_mb_file->clear();
    return;
  }
  // The list is known not to be empty here, so the upper bound is at least 0 and a row left over
  // from a longer list lands on the last test.
  row = std::clamp(row, 0, static_cast<int>(meas->mb_tests.size()) - 1);
  const MovingBedTests& test = meas->mb_tests[static_cast<std::size_t>(row)];
  // The file name cell of the plotted row is selected and the others are cleared. Cells may not
  // exist yet, hence the null test.
  for (int r = 0; r < ui.table_moving_bed->rowCount(); ++r)
    if (QTableWidgetItem* name = ui.table_moving_bed->item(r, 3)) name->setSelected(r == row);
  ui.lbl_mb_file->setText(stem(std::filesystem::path(test.transect.file_name).filename().string()));
  ui.cb_mb_gga->setEnabled(test.transect.boat_vel.gga_vel.has_value());
  ui.cb_mb_vtg->setEnabled(test.transect.boat_vel.vtg_vel.has_value());
  const BoatRefs refs{ui.cb_mb_bt->isChecked(), ui.cb_mb_gga->isChecked(),
                      ui.cb_mb_vtg->isChecked(), ui.cb_mb_vectors->isChecked()};
  // The graphs are made on first use and kept for later calls. Boat speed and stationary graphs
  // share one canvas, as only one of them is drawn for a given test type.
  if (!mb_shiptrack_) {
    mb_shiptrack_ = new Shiptrack(canvas_in(ui.graph_mb_shiptrack, 4, 4, 80));
    MplCanvas* ts = canvas_in(ui.graph_mb_ts, 8, 4, 80);
    mb_boat_speed_ = new BoatSpeed(ts);
    mb_stationary_ = new StationaryGraphs(ts);
  }
  Shiptrack::Options options;
  options.refs = refs;
  mb_shiptrack_->create(test.transect, units, options);
  // The list is replaced here and the time series canvas is added below, so it holds just the two
  // canvases of this tab.
  canvases = {mb_shiptrack_->canvas};
  if (test.type == "Loop") {
    mb_boat_speed_->create(test.transect, units, x_axis_type.toStdString(), refs);
    canvases << mb_boat_speed_->canvas;
  } else {
    // One valid bottom track ensemble is enough for the stationary graphs, so the search stops at
    // the first. A missing bt_vel counts as none valid.
    bool valid_bt = false;
    if (const auto& bt = test.transect.boat_vel.bt_vel)
      for (std::size_t e = 0; e < bt->valid_data.dim(1) && !valid_bt; ++e)
        valid_bt = bt->valid_data(0, e);
    if (valid_bt) {
      mb_stationary_->create(test, units, x_axis_type.toStdString());
    } else {
      // The canvas is shared and reused, so without clearing it would go on showing the previously
      // plotted test. The replot makes the removal visible.
      mb_stationary_->canvas->clearPlottables();
      mb_stationary_->canvas->replot();
    }
    canvases << mb_stationary_->canvas;
  }
}

// --- Depth -----------------------------------------------------------------------------------

void Vadora::depth_tab() {
  connect_review_tabs();
  depth_row_ = clamped_row();
  QTableWidget* t = ui.table_depth;
  const QString l = QString::fromStdString(units.label_L),
                q = QString::fromStdString(units.label_Q);
  // start_table is given one row for each checked transect, and update_depth_table relies on that
  // row count. It must therefore run first.
  start_table(t,
              {"Filename", "Draft \n" + l, "Number or \n Ensembles", "Beam 1 \n % Invalid",
               "Beam 2 \n % Invalid", "Beam 3 \n % Invalid", "Beam 4 \n % Invalid",
               "Vertical \n % Invalid", "Depth Sounder \n % Invalid",
               "Discharge \n Previous \n" + q, "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  update_depth_table();
  depth_plot();
}

void Vadora::update_depth_table() {
  QTableWidget* t = ui.table_depth;
  const vadora::QAData::Depths* qa = meas->qa ? &meas->qa->depths : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    // Rows stand for checked transects only, so a row number is not an index into meas->transects
    // and has to be mapped.
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const std::vector<std::size_t>& ens = tr.in_transect_idx;
    QTableWidgetItem* name = cell(stem(tr.file_name), r == depth_row_, true);
    // The index is tested against the quality arrays, so a transect they do not cover gets an
    // unmarked name.
    if (qa && idx < qa->q_total_warning.size()) {
      const bool all_bad = idx < qa->all_invalid.size() && qa->all_invalid[idx];
      const QString tip = QString::fromStdString(meas->qa->q_qa_message(*qa, -1, idx)).trimmed();
      // Warnings are tested before cautions, so a transect with both shows the warning. An
      // all-invalid transect counts as a warning by itself.
      if (qa->q_total_warning[idx] || qa->q_max_run_warning[idx] || all_bad)
        mark(name, kWarning, tip);
      else if (qa->q_total_caution[idx] || qa->q_max_run_caution[idx])
        mark(name, kCaution, tip);
      else
        mark(name, kWhite);
    }
    t->setItem(r, 0, name);
    const vadora::DepthData* bt = tr.depths.bt_depths ? &*tr.depths.bt_depths : nullptr;
    QTableWidgetItem* draft = cell(bt ? f("{:5.2f}", bt->draft_use_m * units.L) : QString("N/A"));
    // The draft result is a single value for the measurement, so every row receives the same mark.
    if (qa && qa->draft == 2)
      mark(draft, kWarning, "Transducer depth is too shallow, likely 0.");
    else if (qa && qa->draft == 1)
      mark(draft, kCaution, "Transducer depth is not consistent among transects.");
    t->setItem(r, 1, draft);
    t->setItem(r, 2, cell(f("{:5d}", ens.size())));
    // Beams 0 to 3 go to columns 3 to 6. A beam beyond those in the record shows N/A, as does a
    // transect without a bottom track depth record.
    for (std::size_t b = 0; b < 4; ++b)
      t->setItem(r, 3 + static_cast<int>(b),
                 cell(bt && b < bt->valid_beams.dim(0) ? f("{:3.2f}", vadora::depth_invalid_percent(*bt, b, ens))
                                                       : QString("N/A")));
    t->setItem(
        r, 7,
        cell(tr.depths.vb_depths ? f("{:3.2f}", vadora::depth_invalid_percent(*tr.depths.vb_depths, 0, ens))
                                 : QString("N/A")));
    t->setItem(
        r, 8,
        cell(tr.depths.ds_depths ? f("{:3.2f}", vadora::depth_invalid_percent(*tr.depths.ds_depths, 0, ens))
                                 : QString("N/A")));
    // Fills the discharge columns from column 9 on: previous, now and percent change.
    discharge_cells(t, r, 9, idx);
  }
  compact_columns(t, 340);
  if (meas->qa) review_messages(ui.tab_depth, {&meas->qa->depths});
}

void Vadora::depth_plot() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(depth_row_)];
  // Settings of the selected transect.
  {
    // Clearing and refilling the boxes would otherwise emit change signals, as if the user had
    // picked a setting. The blockers last until the end of this block.
    const QSignalBlocker b1(ui.combo_depth_ref), b2(ui.combo_depth_avg), b3(ui.combo_depth_filter);
    ui.combo_depth_ref->clear();
    const bool vb = t.depths.vb_depths.has_value(), ds = t.depths.ds_depths.has_value();
    ui.combo_depth_ref->addItem("4-Beam Avg");
    // Composite entries appear only if there is a second source to combine with. The vertical beam
    // and the depth sounder each add their own pair, so a transect with four beams alone offers
    // one entry.
    if (vb || ds) ui.combo_depth_ref->addItem("Comp 4-Beam Preferred");
    if (vb) ui.combo_depth_ref->addItems({"Vertical", "Comp Vertical Preferred"});
    if (ds) ui.combo_depth_ref->addItems({"Depth Sounder", "Comp DS Preferred"});
    const bool comp = t.depths.composite == "On";
    // Maps the stored record and composite setting to an entry text; depth_reference does the
    // reverse. The texts must match the added items exactly for findText to work.
    const QString shown =
        t.depths.selected == "vb_depths"   ? (comp ? "Comp Vertical Preferred" : "Vertical")
        : t.depths.selected == "ds_depths" ? (comp ? "Comp DS Preferred" : "Depth Sounder")
                                           : (comp ? "Comp 4-Beam Preferred" : "4-Beam Avg");
    // findText returns -1 when the text is not in the list, and the maximum with 0 then falls back
    // to "4-Beam Avg".
    ui.combo_depth_ref->setCurrentIndex(std::max(0, ui.combo_depth_ref->findText(shown)));
    const vadora::DepthData* sel = t.depths.selected_data();
    // Any method other than "IDW" is shown as "Simple", also when there is no selected depth
    // record.
    ui.combo_depth_avg->setCurrentText(sel && sel->avg_method == "IDW" ? "IDW" : "Simple");
    const std::string filter = sel ? sel->filter_type : "";
    ui.combo_depth_filter->setCurrentText(filter == "Smooth" ? "Smooth"
                                          : filter == "TRDI" ? "TRDI"
                                                             : "Off");
    // A source the transect lacks can be neither shown nor chosen.
    const QSignalBlocker b4(ui.cb_depth_vert), b5(ui.cb_depth_ds), b6(ui.cb_depth_vert_cs),
        b7(ui.cb_depth_ds_cs);
    for (QCheckBox* c : {ui.cb_depth_vert, ui.cb_depth_vert_cs}) c->setEnabled(vb);
    for (QCheckBox* c : {ui.cb_depth_ds, ui.cb_depth_ds_cs}) c->setEnabled(ds);
    if (!vb) ui.cb_depth_vert->setChecked(false), ui.cb_depth_vert_cs->setChecked(false);
    if (!ds) ui.cb_depth_ds->setChecked(false), ui.cb_depth_ds_cs->setChecked(false);
  }
  if (!beam_depths_) {
    beam_depths_ = new BeamDepths(canvas_in(ui.graph_depth_beams, 10, 3, 80));
    cross_section_ = new CrossSection(canvas_in(ui.graph_depth_cs, 10, 3, 80));
  }
  BeamDepths::Show beams;
  for (int b = 0; b < 4; ++b) beams.beam[b] = ui.cb_depth_beam[b]->isChecked();
  beams.vertical = ui.cb_depth_vert->isChecked() && ui.cb_depth_vert->isEnabled();
  beams.sounder = ui.cb_depth_ds->isChecked() && ui.cb_depth_ds->isEnabled();
  beam_depths_->create(t, units, x_axis_type.toStdString(), beams);
  CrossSection::Show cs{ui.cb_depth_4beam_cs->isChecked(),
                        ui.cb_depth_vert_cs->isChecked() && ui.cb_depth_vert_cs->isEnabled(),
                        ui.cb_depth_ds_cs->isChecked() && ui.cb_depth_ds_cs->isEnabled(),
                        ui.cb_depth_final_cs->isChecked()};
  cross_section_->create(t, units, x_axis_type.toStdString(), cs);
  canvases = {beam_depths_->canvas, cross_section_->canvas};
}

void Vadora::depth_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= ui.table_depth->rowCount()) return;
  if (column == 0) {
    depth_row_ = row;
    // Only the bold style moves to the new row. The table contents do not depend on which row is
    // plotted, so no refill is needed.
    for (int r = 0; r < ui.table_depth->rowCount(); ++r)
      set_bold(ui.table_depth->item(r, 0), r == row);
    depth_plot();
    return;
  }
  if (column != 1) return;
  Draft dialog(QString::fromStdString(units.label_L), this);
  if (!dialogs().run(dialog)) return;
  std::optional<double> v;
  // The limit is 10 metres in the user's units: with a factor of 3.28 the largest entry is 32.8.
  // An entry without a value ends here and leaves the draft unchanged.
  if (!read_number(dialog.ed_draft, v, 0, 10 * units.L, "Draft") || !v) return;
  const double draft_m = *v / units.L;
  const std::size_t idx = row_transect(row);
  apply_change([&] {
    // An empty optional stands for all transects, otherwise only the clicked row's transect is
    // changed.
    meas->change_draft(draft_m, dialog.all_transects() ? std::nullopt : std::optional(idx));
  });
  update_depth_table();
  depth_plot();
}

namespace {

// The depth record and composite setting a reference entry names.
std::pair<std::string, std::string> depth_reference(const QString& entry) {
  // Only composite entries begin with "Comp", so "Comp Vertical Preferred" gives vb_depths with
  // "On" and "Vertical" gives the same record with "Off".
  const std::string comp = entry.startsWith("Comp") ? "On" : "Off";
  if (entry.contains("Vertical")) return {"vb_depths", comp};
  // Both spellings are needed because the composite entry says "DS" and the plain one "Depth
  // Sounder". Whatever matches neither this nor "Vertical" falls through to the four-beam record.
  if (entry.contains("DS") || entry.contains("Depth Sounder")) return {"ds_depths", comp};
  return {"bt_depths", comp};
}

}  // namespace

void Vadora::change_depth_reference() {
  // A pair, not a structured binding: clang 14 (the fuzz build) cannot capture bindings.
  const std::pair<std::string, std::string> ref = depth_reference(ui.combo_depth_ref->currentText());
  apply_change([&] {
    // Starting from the current settings keeps every other processing choice, as only the two
    // depth fields are overwritten before they are applied.
    vadora::ProcessingSettings s = meas->current_settings();
    s.depthReference = ref.first;
    s.depthComposite = ref.second;
    meas->apply_settings(s);
  });
  update_depth_table();
  depth_plot();
}

void Vadora::change_depth_avg() {
  const std::string method = ui.combo_depth_avg->currentText().toStdString();
  apply_change([&] {
    vadora::ProcessingSettings s = meas->current_settings();
    s.depthAvgMethod = method;
    meas->apply_settings(s);
  });
  // The table is refilled before depth_plot, which also sets the boxes again from the stored data,
  // so they show what the transect holds.
  update_depth_table();
  depth_plot();
}

void Vadora::change_depth_filter() {
  const std::string filter = ui.combo_depth_filter->currentText().toStdString();
  apply_change([&] {
    vadora::ProcessingSettings s = meas->current_settings();
    s.depthFilterType = filter;
    meas->apply_settings(s);
  });
  update_depth_table();
  depth_plot();
}

// --- Edges -----------------------------------------------------------------------------------

void Vadora::edges_tab() {
  connect_review_tabs();
  edges_row_ = clamped_row();
  QTableWidget* t = ui.table_edges;
  const QString l = QString::fromStdString(units.label_L),
                q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Start \n Edge", "Left \n Type", "Left \n Coef.", "Left \n Dist. \n" + l,
               "Left \n # Ens.", "Left \n # Valid", "Left \n Discharge \n" + q, "Left \n % Q",
               "Right \n Type", "Right \n Coef.", "Right \n Dist. \n" + l, "Right \n # Ens.",
               "Right \n # Valid", "Right \n Discharge \n" + q, "Right \n % Q"},
              static_cast<int>(checked_transects_idx.size()));
  update_edges_table();
  edges_graphs();
}

void Vadora::update_edges_table() {
  QTableWidget* t = ui.table_edges;
  const vadora::QAData::Edges* qa = meas->qa ? &meas->qa->edges : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    // The same index reaches the transect, its discharge and the quality lists, so meas->discharge
    // must run parallel to meas->transects.
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const vadora::QComp& q = meas->discharge[idx];
    t->setItem(r, 0, cell(stem(tr.file_name), r == edges_row_, true));
    t->setItem(r, 1, cell(QString::fromStdString(tr.start_edge)));
    for (const bool left : {true, false}) {
      // Both edges use the same seven offsets, left from column 2 and right from column 9. The
      // right distance, for example, is 9 + 2 = 11. edges_table_clicked depends on these numbers.
      const int c0 = left ? 2 : 9;
      const vadora::EdgeData& e = left ? tr.edges.left : tr.edges.right;
      QTableWidgetItem* type = cell(QString::fromStdString(e.type));
      if (qa && (left ? qa->left_type : qa->right_type) == 2)
        mark(type, kWarning, "Type is not consistent.");
      t->setItem(r, c0, type);
      // The triangular and rectangular coefficients are fixed texts for display. A custom edge
      // without a stored value shows 0.0000, and other types such as "User Q" stay blank.
      const QString coef = e.type == "Triangular"    ? "0.3535"
                           : e.type == "Rectangular" ? "0.91"
                           : e.type == "Custom"      ? f("{:.4f}", e.cust_coef.value_or(0.0))
                                                     : QString();
      t->setItem(r, c0 + 1, cell(coef));
      QTableWidgetItem* dist = cell(f("{:.2f}", e.distance_m * units.L));
      if (qa && listed(left ? qa->left_dist_moved_idx : qa->right_dist_moved_idx, idx))
        mark(dist, kCaution, "Excessive boat movement.");
      t->setItem(r, c0 + 2, dist);
      const EdgeCounts counts = edge_counts(tr, q, left);
      t->setItem(r, c0 + 3, cell(f("{:.0f}", counts.n_ens)));
      QTableWidgetItem* valid = cell(f("{}", counts.n_valid));
      if (qa && listed(left ? qa->invalid_transect_left_idx : qa->invalid_transect_right_idx, idx))
        mark(valid, kCaution, "The percent of invalid ensembles exceeds 25%.");
      t->setItem(r, c0 + 4, valid);
      const double edge_q = left ? q.left : q.right;
      QTableWidgetItem* dq = cell(f("{:.3f}", edge_q * units.Q));
      if (qa && listed(left ? qa->left_zero_idx : qa->right_zero_idx, idx))
        mark(dq, kWarning, "Edge has zero Q.");
      t->setItem(r, c0 + 5, dq);
      // Both discharges are in the same unit, so the ratio needs no conversion: 1.2 out of 24
      // gives 5.00.
      QTableWidgetItem* pq = cell(f("{:.2f}", edge_q / q.total * 100.0));
      if (qa && listed(left ? qa->left_q_idx : qa->right_q_idx, idx))
        mark(pq, kCaution, "Edge Q is greater than 5% of the mean discharge.");
      t->setItem(r, c0 + 6, pq);
    }
  }
  compact_columns(t, 340);
  if (meas->qa) review_messages(ui.tab_edges, {&meas->qa->edges});
}

void Vadora::edges_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const std::size_t idx = row_transect(edges_row_);
  const vadora::TransectData& t = meas->transects[idx];
  // The four graphs are made together, so testing one pointer covers them all.
  if (!left_contour_) {
    left_contour_ = new WTContour(canvas_in(ui.graph_left_contour, 8, 2, 80));
    right_contour_ = new WTContour(canvas_in(ui.graph_right_contour, 8, 2, 80));
    left_shiptrack_ = new Shiptrack(canvas_in(ui.graph_left_shiptrack, 3, 2, 80));
    right_shiptrack_ = new Shiptrack(canvas_in(ui.graph_right_shiptrack, 3, 2, 80));
  }
  canvases.clear();
  for (const bool left : {true, false}) {
    const EdgeCounts counts = edge_counts(t, meas->discharge[idx], left);
    WTContour* contour = left ? left_contour_ : right_contour_;
    Shiptrack* track = left ? left_shiptrack_ : right_shiptrack_;
    // An edge with nothing to draw has its two graphs cleared, as they could still hold the
    // previous transect. They are also left out of canvases, which lists only the graphs drawn
    // here.
    if (counts.shown.empty()) {
      for (MplCanvas* c : {contour->canvas, track->canvas}) {
        c->clearPlottables();
        c->replot();
      }
      continue;
    }
    contour->create(t, units, x_axis_type.toStdString(), color_map, counts.shown, true);
    Shiptrack::Options options;
    // The track is limited to the selected reference and to the same ensembles as the contour, so
    // both graphs show the same part of the transect.
    options.only_reference = true;
    options.ensembles = counts.shown;
    track->create(t, units, options);
    canvases << contour->canvas << track->canvas;
  }
}

void Vadora::edges_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= ui.table_edges->rowCount()) return;
  const std::size_t idx = row_transect(row);
  switch (column) {
    case 0:
      edges_row_ = row;
      for (int r = 0; r < ui.table_edges->rowCount(); ++r)
        set_bold(ui.table_edges->item(r, 0), r == row);
      edges_graphs();
      return;
    case 1: {
      StartEdge dialog(QString::fromStdString(meas->transects[idx].start_edge), this);
      if (!dialogs().run(dialog)) return;
      const std::string edge = dialog.rb_right->isChecked() ? "Right" : "Left";
      apply_change([&] {
        meas->transects[idx].start_edge = edge;
        // The settings go back unaltered; applying them after the edge is set lets the processing
        // run with the new start edge.
        vadora::ProcessingSettings s = meas->current_settings();
        meas->apply_settings(s);
      });
      update_edges_table();
      edges_graphs();
      dialogs().information(
          this, "Start Edge Change",
          "You changed the start edge, verify that the left and right distances and edge types are "
          "correct.");
      return;
    }
    case 2:
    case 3:
    // The left discharge column opens the type dialog because a discharge can only be entered
    // there, as the "User Q" type. Column 14 does the same for the right edge.
    case 7:
      edge_type_dialog(row, true);
      return;
    case 9:
    case 10:
    case 14:
      edge_type_dialog(row, false);
      return;
    case 4:
    case 11:
      edge_value_dialog(row, column == 4, true);
      return;
    case 5:
    case 12:
      edge_value_dialog(row, column == 5, false);
      return;
    default:
      return;
  }
}

void Vadora::edge_type_dialog(int row, bool left) {
  const std::size_t idx = row_transect(row);
  const vadora::EdgeData& e =
      left ? meas->transects[idx].edges.left : meas->transects[idx].edges.right;
  // Converted to the user's units for the dialog; an edge without its own discharge passes an
  // empty optional.
  std::optional<double> user_q;
  if (e.user_discharge_cms) user_q = *e.user_discharge_cms * units.Q;
  EdgeType dialog(QString::fromStdString(e.type), e.cust_coef, user_q, this);
  if (!dialogs().run(dialog)) return;
  std::string type;
  std::optional<double> coef, q;
  if (dialog.rb_triangular->isChecked()) {
    type = "Triangular";
  } else if (dialog.rb_rectangular->isChecked()) {
    type = "Rectangular";
  } else if (dialog.rb_custom->isChecked()) {
    type = "Custom";
    std::optional<double> v;
    // An entry that is refused returns before apply_change, so no transect is left half edited.
    if (!read_number(dialog.ed_custom, v, 0, 1, "The edge coefficient")) return;
    coef = v.value_or(0.0);
  } else if (dialog.rb_user->isChecked()) {
    type = "User Q";
    std::optional<double> v;
    if (!read_number(dialog.ed_q_user, v)) return;
    // Divided by the factor that scaled it for display, so the stored value is back in cubic
    // metres per second. An empty entry is stored as 0.
    q = v.value_or(0.0) / units.Q;
  } else {
    return;
  }
  const bool all = dialog.all_transects();
  apply_change([&] {
    // "All" means the checked transects, not the whole measurement. Without it only the clicked
    // row's transect passes the test.
    for (std::size_t i : checked_transects_idx) {
      if (!all && i != idx) continue;
      vadora::EdgeData& edge =
          left ? meas->transects[i].edges.left : meas->transects[i].edges.right;
      edge.type = type;
      // Both optionals are written for every type. They are empty unless that type filled them, so
      // a change from "Custom" to "Triangular" also removes the old coefficient.
      edge.cust_coef = coef;
      edge.user_discharge_cms = q;
    }
    vadora::ProcessingSettings s = meas->current_settings();
    meas->apply_settings(s);
  });
  update_edges_table();
}

void Vadora::edge_value_dialog(int row, bool left, bool distance) {
  const std::size_t idx = row_transect(row);
  const vadora::EdgeData& e =
      left ? meas->transects[idx].edges.left : meas->transects[idx].edges.right;
  std::unique_ptr<PropertyDialog> dialog;
  QLineEdit* edit = nullptr;
  if (distance) {
    auto d = std::make_unique<EdgeDist>(e.distance_m * units.L, this);
    // The edit field is taken while the concrete type is still known. Moving the unique_ptr hands
    // over ownership without moving the dialog, so the pointer stays valid.
    edit = d->ed_edge_dist;
    dialog = std::move(d);
  } else {
    auto d = std::make_unique<EdgeEns>(e.number_ensembles, this);
    edit = d->ed_edge_ens;
    dialog = std::move(d);
  }
  if (!dialogs().run(*dialog)) return;
  std::optional<double> v;
  // Distances may reach 10,000 metres, scaled to the user's units, and ensemble counts 100,000. An
  // empty entry also ends here, without a change.
  if (!read_number(edit, v, 0, distance ? 1e4 * units.L : 1e5,
                   distance ? "The edge distance" : "The number of edge ensembles") ||
      !v)
    return;
  // The count is kept as a double, so a fraction such as 10.5 has to be refused here. Distances
  // may have decimals.
  if (!distance && *v != std::floor(*v)) {
    dialogs().error(this, "The number of edge ensembles must be a whole number.");
    return;
  }
  // Only distances carry a unit and are converted back to metres.
  const double value = distance ? *v / units.L : *v;
  const bool all = dialog->all_transects();
  apply_change([&] {
    for (std::size_t i : checked_transects_idx) {
      if (!all && i != idx) continue;
      // The conditional below yields a reference to one of the two fields, so the single
      // assignment writes into the edge itself.
      vadora::EdgeData& edge =
          left ? meas->transects[i].edges.left : meas->transects[i].edges.right;
      (distance ? edge.distance_m : edge.number_ensembles) = value;
    }
    vadora::ProcessingSettings s = meas->current_settings();
    meas->apply_settings(s);
  });
  update_edges_table();
  // The ensemble count decides which part of the transect the edge graphs show, so they are
  // redrawn for it and left alone after a distance change.
  if (!distance) edges_graphs();
}
