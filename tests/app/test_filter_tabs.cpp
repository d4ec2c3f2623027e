// The review tabs of the filters, the extrapolation and the uncertainty model on real
// measurements: table texts against counts made here, enable states, how often an edit
// reprocesses, validation, the extrapolation reset, and the time a threshold change takes.

#include <fmt/format.h>

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>

#include "Vadora.h"
#include "graphs/filter_graphs.h"
#include "graphs/main_graphs.h"
#include "graphs/review_graphs.h"
#include "graphs/uncertainty_graphs.h"
#include "paint_counter.h"
#include "scripted_dialogs.h"
#include "tabs/BTTab.h"
#include "tabs/ExtrapTab.h"
#include "tabs/GPSTab.h"
#include "tabs/MainTab.h"
#include "tabs/UncertaintyTab.h"
#include "tabs/WTTab.h"

namespace {

using Script = ScriptedDialogs;

const QString kStJoseph = QString(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";
const QString kHouston = QString(VADORA_SHARED_DATA) + "/sontek/houston-creek-m9";

// Used for expected table texts, so padding counts: "{:7.0f}" right-aligns 512 in seven
// characters.
QString f(const char* spec, double v) {
  return QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

// Types into an edit and finishes the entry as the user's Enter key does.
void enter(QLineEdit* edit, const QString& text) {
  // Enabling first lets a test type into a box that is off at the moment. setText() alone does not
  // emit editingFinished, which is why the signal is sent by hand.
  edit->setEnabled(true);
  edit->setText(text);
  emit edit->editingFinished();
}

void choose(QComboBox* combo, const QString& entry) {
  // In a combo box that is not editable, a text that matches no entry leaves the selection as it
  // was. activated() is emitted by Qt for user actions only, so it is sent here explicitly.
  combo->setCurrentText(entry);
  emit combo->activated(combo->currentIndex());
}

double percent_invalid(const vadora::BoatData& b, std::size_t row,
                       const std::vector<std::size_t>& idx) {
  // The row picks one line of the validity table; row 0 is the one the table's overall column is
  // checked against. With 3 of 120 ensembles invalid the result is 2.5. An empty index list gives
  // NaN.
  std::size_t bad = 0;
  for (std::size_t e : idx) bad += !b.valid_data(row, e);
  return 100.0 * bad / idx.size();
}

}  // namespace

class TestFilterTabs : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Vadora> w_;
  // Points at the provider owned by the window, so it is valid only as long as w_ is.
  Script* script_ = nullptr;

  // Each test calls this itself, since they open different measurements. It returns whether the
  // file opened, to be checked with QVERIFY before anything else is used.
  bool open(const QString& path) {
    dir_ = std::make_unique<QTemporaryDir>();
    w_ = std::make_unique<Vadora>(nullptr, dir_->path().toStdString());
    auto script = std::make_unique<Script>();
    script_ = script.get();
    w_->set_dialog_provider(std::move(script));
    w_->resize(1366, 768);
    w_->show();
    return w_->open_paths({path}, false);
  }
  void show_tab(QWidget* tab) { w_->ui.tab_all->setCurrentWidget(tab); }
  // One-letter texts drawn on a canvas from the given alphabet.
  static std::size_t letters(QCustomPlot* plot, const QString& alphabet) {
    // Only text items of exactly one character count, so longer labels on the same canvas do not
    // disturb the result. The comparison is case sensitive.
    std::size_t n = 0;
    for (int i = 0; i < plot->itemCount(); ++i)
      if (auto* text = qobject_cast<QCPItemText*>(plot->item(i));
          text && text->text().size() == 1 && alphabet.contains(text->text()))
        ++n;
    return n;
  }

 private slots:
  void init() {
    // Checks for the data only; the window is made in open().
    if (!std::filesystem::exists(kStJoseph.toStdString())) QSKIP("shared data folder absent");
  }
  // Also harmless when a test was skipped before open() made a window.
  void cleanup() { w_.reset(); }

  void bottom_track_table_filters_and_graphs() {
    QVERIFY(open(kStJoseph));
    show_tab(w_->ui.tab_bt);
    QTableWidget* t = w_->tabs().bt->panel.table;
    const vadora::TransectData& t0 = w_->meas->transects[0];
    const vadora::BoatData& bt = *t0.boat_vel.bt_vel;
    // Table columns and validity rows are numbered differently: column 3 shows row 0, column 6
    // shows row 2.
    QCOMPARE(t->item(0, 3)->text(), f("{:3.2f}", percent_invalid(bt, 0, t0.in_transect_idx)));
    QCOMPARE(t->item(0, 6)->text(), f("{:3.2f}", percent_invalid(bt, 2, t0.in_transect_idx)));
    QCOMPARE(w_->tabs().bt->panel.combo["error"]->currentText(), QString("Auto"));
    QVERIFY(!w_->tabs().bt->panel.threshold["error"]->isEnabled());
    // No GPS: its boxes are off.
    QVERIFY(!w_->tabs().bt->panel.cb_gga->isEnabled() && !w_->tabs().bt->panel.cb_gga->isChecked());
    QVERIFY(!w_->tabs().bt->panel.cb_vtg->isEnabled());

    // The boat-speed graph marks each rejected ensemble with its filter's letter: as many letters
    // as rejections counted in the rows here.
    std::size_t rejections = 0;
    for (std::size_t row = 1; row <= 5; ++row)
      for (std::size_t e : t0.in_transect_idx) rejections += !bt.valid_data(row, e);
    // Without this check, a graph with no letters would pass on data with no rejections.
    QVERIFY(rejections > 0);
    QCOMPARE(letters(w_->tabs().bt->bt_boat_speed_graph()->canvas, "OEVSB"), rejections);
    // The ship track marks the same rejections on the track itself.
    QCOMPARE(letters(w_->tabs().bt->bt_shiptrack_graph()->canvas, "OEVSB"), rejections);

    // "Manual" waits for a threshold; the threshold reprocesses once; the same again not at all.
    const int runs = w_->settings_applications;
    choose(w_->tabs().bt->panel.combo["error"], "Manual");
    QCOMPARE(w_->settings_applications, runs);
    QVERIFY(w_->tabs().bt->panel.threshold["error"]->isEnabled());
    QElapsedTimer timer;
    timer.start();
    enter(w_->tabs().bt->panel.threshold["error"], "0.5");
    // The time is logged, not tested, so a slow machine does not fail the test.
    qInfo("BT error-velocity threshold: reprocess and redraw %lld ms", timer.elapsed());
    QCOMPARE(w_->settings_applications, runs + 1);
    const vadora::ProcessingSettings s = w_->meas->current_settings();
    QCOMPARE(s.BTdFilter, std::string("Manual"));
    // Typed in ft/s, stored in m/s: 0.5 x 0.3048 = 0.1524.
    QVERIFY(std::abs(*s.BTdFilterThreshold.value_mps - 0.5 * 0.3048) < 1e-12);
    QCOMPARE(w_->tabs().bt->panel.threshold["error"]->text(), QString("0.50"));
    // Rounded to the two decimals of the box this is still 0.50, so it does not count as a change.
    enter(w_->tabs().bt->panel.threshold["error"], "0.50001");
    QCOMPARE(w_->settings_applications, runs + 1);
    enter(w_->tabs().bt->panel.threshold["error"], "fast");
    // The refused text must not reprocess either: the count still stands at one.
    QCOMPARE(w_->settings_applications, runs + 1);
    QCOMPARE(script_->errors.last(),
             QString("You have entered non-numeric text. Enter a numeric value."));
    // Back to "Auto": at once, box cleared.
    choose(w_->tabs().bt->panel.combo["error"], "Auto");
    QCOMPARE(w_->settings_applications, runs + 2);
    QVERIFY(w_->tabs().bt->panel.threshold["error"]->text().isEmpty());

    // Filter graphs.
    w_->tabs().bt->panel.graph["error"]->setChecked(true);
    QCOMPARE(w_->tabs().bt->bt_filter_graph()->canvas->yAxis->label(),
             QString("Error Velocity (ft/s)"));
    w_->tabs().bt->panel.graph["source"]->setChecked(true);
    QCOMPARE(w_->tabs().bt->bt_filter_graph()->canvas->yAxis->label(),
             QString("Boat Velocity Source"));
    QCOMPARE(w_->tabs().bt->bt_filter_graph()->canvas->yAxis->range().lower, -0.5);

    // A filter rejecting everything: 100 %, red, "All data are invalid.".
    vadora::BoatData& b = *w_->meas->transects[0].boat_vel.bt_vel;
    for (std::size_t e = 0; e < b.valid_data.dim(1); ++e) b.valid_data(4, e) = false;
    w_->tabs().bt->bt_tab_refresh();
    // Column 8 shows row 4, the row just cleared.
    QCOMPARE(t->item(0, 8)->text(), QString("100.00"));
    QCOMPARE(t->item(0, 8)->background().color(), QColor(255, 77, 77));
    QCOMPARE(t->item(0, 8)->toolTip(), QString("All data are invalid."));
  }

  void water_track_excluded_distance_and_filters() {
    QVERIFY(open(kStJoseph));
    show_tab(w_->ui.tab_wt);
    QVERIFY(!w_->tabs().wt->panel.combo["snr"]->isEnabled());
    QVERIFY(!w_->tabs().wt->panel.graph["snr"]->isEnabled());
    // Usable cells of transect 0, counted here.
    const vadora::TransectData& t0 = w_->meas->transects[0];
    std::size_t usable = 0;
    for (std::size_t e : t0.in_transect_idx)
      for (std::size_t c = 0; c < t0.w_vel.n_cells(); ++c) usable += t0.w_vel.valid_data(6, c, e);
    QCOMPARE(w_->tabs().wt->panel.table->item(0, 1)->text(),
             f("{:7.0f}", static_cast<double>(usable)));

    const int runs = w_->settings_applications;
    enter(w_->tabs().wt->ed_excluded_dist, "0.00");  // the current distance
    QCOMPARE(w_->settings_applications, runs);
    settle_window();
    QElapsedTimer timer;
    timer.start();
    {
      // The change reprocesses and refills the tab at once; the tab is painted once, after its
      // layouts have settled, when the window is back in its event loop.
      PaintCounter count({w_->ui.tab_all, w_->tabs().wt->panel.table->viewport()}, w_->ui.tab_all);
      enter(w_->tabs().wt->ed_excluded_dist, "1");
      QCOMPARE(count.paints, 0);
      settle_window();
      qInfo("WT excluded distance: reprocess and redraw %lld ms", timer.elapsed());
      QCOMPARE(count.paints, 1);
      count.reset();
      QTest::qWait(50);  // also past the timers Qt starts for itself (a combo box's 20 ms)
      QCOMPARE(count.paints, 0);
      QCOMPARE(count.layouts, 0);
    }
    QCOMPARE(w_->settings_applications, runs + 1);
    QVERIFY(std::abs(w_->meas->current_settings().WTExcludedDistance - 0.3048) < 1e-12);
    QVERIFY(w_->tabs().wt->panel.table->item(0, 1)->text().trimmed().toInt() <
            static_cast<int>(usable));

    choose(w_->tabs().wt->panel.combo["vert"], "Manual");
    timer.restart();
    enter(w_->tabs().wt->panel.threshold["vert"], "0.3");
    qInfo("WT vertical-velocity threshold: reprocess and redraw %lld ms", timer.elapsed());
    QCOMPARE(w_->settings_applications, runs + 2);
    QCOMPARE(w_->meas->transects[0].w_vel.w_filter, std::string("Manual"));

    // Error velocity by ping type, with a legend only when the data have ping types.
    w_->tabs().wt->panel.graph["error"]->setChecked(true);
    const bool typed = w_->meas->transects[0].w_vel.ping_type.size() > 0;
    QCOMPARE(w_->tabs().wt->wt_filter_graph()->series_labels().isEmpty(), !typed);
    QCOMPARE(w_->tabs().wt->wt_filter_graph()->canvas->legend->visible(), typed);
    w_->tabs().wt->panel.graph["speed"]->setChecked(true);
    QCOMPARE(w_->tabs().wt->wt_filter_graph()->canvas->yAxis->label(), QString("Speed (ft/s)"));
    // The canvas drew the depth contour (depth downward) before: speed runs upward.
    QVERIFY(!w_->tabs().wt->wt_filter_graph()->canvas->yAxis->rangeReversed());
    // One letter per filter and ensemble where that filter rejected any usable cell.
    const vadora::TransectData& now = w_->meas->transects[0];
    std::size_t marked = 0;
    for (std::size_t row : {1, 2, 3, 5, 7})
      for (std::size_t e : now.in_transect_idx) {
        bool any = false;
        for (std::size_t c = 0; c < now.w_vel.n_cells(); ++c)
          any = any || (now.w_vel.valid_data(6, c, e) && !now.w_vel.valid_data(row, c, e));
        marked += any;
      }
    QVERIFY(marked > 0);  // the vertical-velocity threshold above rejects cells
    QCOMPARE(letters(w_->tabs().wt->wt_filter_graph()->canvas, "OEVBR"), marked);
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/WTSpeed.png");
    }
  }

  void switching_tabs_and_stepping_paint_the_tab_once() {
    // A tab is refilled when it is chosen, and its graphs when Down steps to the next transect:
    // each time the tab and every graph in it are drawn at most once (and something is), and
    // nothing is laid out or painted after.
    QVERIFY(open(kStJoseph));
    auto drawn_once = [this](const std::function<void()>& action, QWidget* tab) {
      settle_window();
      std::vector<QWidget*> watched{w_->ui.tab_all, tab};
      for (MplCanvas* canvas : tab->findChildren<MplCanvas*>()) watched.push_back(canvas);
      PaintCounter count(watched, w_->ui.tab_all);
      action();
      settle_window();
      QCOMPARE(count.paints, 1);
      count.reset();
      QTest::qWait(50);  // also past the timers Qt starts for itself (a combo box's 20 ms)
      QCOMPARE(count.paints, 0);
      QCOMPARE(count.layouts, 0);
    };
    const std::vector<QWidget*> tabs{w_->ui.tab_main, w_->ui.tab_bt,    w_->ui.tab_depth,
                                     w_->ui.tab_wt,   w_->ui.tab_edges, w_->ui.tab_adv_graph};
    // Each tab shown once first: a box that sizes itself to its entries lays the tab out again
    // 20 ms after it is first filled (Qt's own timer), whatever is drawn in between.
    for (QWidget* tab : tabs) show_tab(tab);
    show_tab(w_->ui.tab_main);
    QTest::qWait(50);
    for (QWidget* tab : tabs) {
      if (tab != w_->ui.tab_main) {
        show_tab(w_->ui.tab_main);
        drawn_once([&] { show_tab(tab); }, tab);
        if (QTest::currentTestFailed()) return;
      }
      drawn_once([this] { QTest::keyClick(w_.get(), Qt::Key_Down); }, tab);
      if (QTest::currentTestFailed()) return;
    }
  }

  void gps_tables_of_a_riversurveyor_measurement() {
    if (!std::filesystem::exists(kHouston.toStdString())) QSKIP("RiverSurveyor data absent");
    QVERIFY(open(kHouston));
    QVERIFY(w_->ui.tab_all->isTabEnabled(w_->ui.tab_all->indexOf(w_->ui.tab_gps)));
    show_tab(w_->ui.tab_gps);
    QTableWidget* t = w_->tabs().gps->panel.table;
    // The table lists the checked transects, so its first row is reached through the index list
    // and not as transect 0.
    const vadora::TransectData& t0 = w_->meas->transects[w_->checked_transects_idx[0]];
    QCOMPARE(t->item(0, 2)->text(),
             f("{:3.2f}", percent_invalid(*t0.boat_vel.gga_vel, 0, t0.in_transect_idx)));
    QCOMPARE(t->item(0, 3)->text(),
             f("{:3.2f}", percent_invalid(*t0.boat_vel.vtg_vel, 0, t0.in_transect_idx)));
    QVERIFY(w_->tabs().gps->panel.cb_gga->isChecked() && w_->tabs().gps->panel.cb_vtg->isChecked());
    // GPS - BT: two header rows, then one row per transect.
    QTableWidget* cmp = w_->tabs().gps->table_gps_bt;
    // The two header rows are ordinary table rows, so they count here, and the first transect is
    // in row 2.
    QCOMPARE(cmp->rowCount(), static_cast<int>(w_->checked_transects_idx.size()) + 2);
    QCOMPARE(cmp->item(0, 1)->text(), QString("GGA"));
    QCOMPARE(cmp->item(1, 5)->text(), QString("BC/GC"));
    // The result may be absent; it is tested before the ratio is read from it.
    const auto gps_bt = vadora::TransectData::compute_gps_bt(t0, "gga_vel");
    QVERIFY(gps_bt.has_value());
    QCOMPARE(cmp->item(2, 5)->text(), f("{:10.4f}", gps_bt->ratio));
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      // The inner tab is switched for the picture only and then set back, so the checks run alike
      // with and without screenshots.
      w_->ui.tab_gps->findChild<QTabWidget*>("tab_gps_inner")->setCurrentIndex(1);
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/GPSBT.png");
      w_->ui.tab_gps->findChild<QTabWidget*>("tab_gps_inner")->setCurrentIndex(0);
    }

    // HDOP: the box shows the maximum, the setting an entry changes.
    const int runs = w_->settings_applications;
    choose(w_->tabs().gps->panel.combo["hdop"], "Manual");
    enter(w_->tabs().gps->panel.threshold["hdop"], "3");
    // One run for two actions: "Manual" alone waits for a number.
    QCOMPARE(w_->settings_applications, runs + 1);
    QCOMPARE(*w_->meas->current_settings().GPSHDOPFilterMax, 3.0);
    QCOMPARE(w_->tabs().gps->panel.threshold["hdop"]->text(), QString("3.00"));
    QCOMPARE(w_->tabs().gps->panel.combo["hdop"]->currentText(), QString("Manual"));

    // A transect with VTG only: every GGA column reads "N/A".
    vadora::TransectData& tr = w_->meas->transects[w_->checked_transects_idx[0]];
    // This is the same transect as t0, so from here on t0's GGA data must not be dereferenced
    // either.
    tr.boat_vel.gga_vel.reset();
    w_->tabs().gps->gps_tab_refresh();
    for (int c : {2, 4, 5, 7}) QCOMPARE(t->item(0, c)->text(), QString("N/A"));
    // The VTG column next to them must keep its value: losing one source must not blank the other.
    QVERIFY(t->item(0, 3)->text() != "N/A");
  }

  void gps_tab_is_off_without_gps() {
    // The same tab is enabled for the RiverSurveyor data above, so here it is the lack of GPS that
    // turns it off.
    QVERIFY(open(kStJoseph));
    QVERIFY(!w_->ui.tab_all->isTabEnabled(w_->ui.tab_all->indexOf(w_->ui.tab_gps)));
  }

  void extrapolation_fit_sensitivity_and_reset() {
    QVERIFY(open(kStJoseph));
    show_tab(w_->ui.tab_extrap);
    // A copy, because applying another fit reprocesses the measurement; the prediction made for
    // the original fit is needed after that.
    const vadora::ExtrapQSensitivity qs = *w_->meas->extrap_fit->q_sensitivity;
    QTableWidget* sens = w_->tabs().extrap->extrap_sensitivity;
    QCOMPARE(sens->rowCount(), 6);
    // The exponent 1/6 with four decimals.
    QCOMPARE(sens->item(0, 2)->text(), QString("0.1667"));
    // The bold row is the fit in use.
    int bold = -1;
    for (int r = 0; r < sens->rowCount(); ++r)
      if (sens->item(r, 0)->font().bold()) bold = r;
    QVERIFY(bold >= 0);
    // The fit in use is the reference of the table, so its own difference must round to 0.00.
    QVERIFY(std::abs(sens->item(bold, 3)->text().toDouble()) < 0.005);
    QCOMPARE(
        w_->tabs()
            .extrap->extrap_fit_list->item(w_->tabs().extrap->extrap_fit_list->rowCount() - 1, 0)
            ->text(),
        QString("Measurement"));
    // Texts and total as the tab opened, kept for the comparison after the reset.
    const QString top = w_->tabs().extrap->txt_extrap_orig_top->text(),
                  exponent = w_->tabs().extrap->txt_extrap_orig_exponent->text();
    const double total = vadora::Measurement::mean_discharges(*w_->meas).at("total_mean");

    // Clicking the Power/Power 1/6 row applies it: the mean total is what the table predicted.
    const int runs = w_->settings_applications;
    // Emitted directly in place of a mouse click; the cell's row selects the fit.
    emit sens->cellClicked(0, 0);
    QCOMPARE(w_->settings_applications, runs + 1);
    // The last entry of sel_fit is the fit of the whole measurement, like the last row of the fit
    // list.
    QCOMPARE(w_->meas->extrap_fit->sel_fit.back().top_method, std::string("Power"));
    QCOMPARE(w_->tabs().extrap->combo_extrap_fit->currentText(), QString("Manual"));
    const double power = vadora::Measurement::mean_discharges(*w_->meas).at("total_mean");
    // A relative difference: the total after reprocessing must agree with the prediction to about
    // nine digits, not just as displayed.
    QVERIFY(std::abs(power - qs.q_pp_mean) / qs.q_pp_mean < 1e-9);
    QVERIFY(w_->change);
    QCOMPARE(sens->rowCount(), 7);  // the manual row

    // Exponent out of range, threshold not a number: the shown values come back.
    enter(w_->tabs().extrap->ed_extrap_exponent, "1.5");
    // The box goes back to the exponent applied by the click, not to the one from opening the tab.
    QCOMPARE(w_->tabs().extrap->ed_extrap_exponent->text(), QString("0.1667"));
    choose(w_->tabs().extrap->combo_extrap_data, "Manual");
    enter(w_->tabs().extrap->ed_extrap_threshold, "many");
    QCOMPARE(w_->tabs().extrap->ed_extrap_threshold->text(), QString("20"));
    // The separator must be a colon, so this is refused and the full range 0:100 stays.
    enter(w_->tabs().extrap->ed_extrap_subsection, "10-90");
    QVERIFY(script_->errors.last().contains("two numbers separated by a colon"));
    QCOMPARE(w_->tabs().extrap->ed_extrap_subsection->text(), QString("0:100"));

    // F8 adds the other weighting's medians; the discharge stays.
    const int plottables = w_->tabs().extrap->extrap_graph()->canvas->plottableCount();
    QTest::keyClick(w_.get(), Qt::Key_F8);
    QCOMPARE(w_->tabs().extrap->extrap_graph()->canvas->plottableCount(), plottables + 1);
    // F8 changes what is drawn, not what is computed.
    QCOMPARE(vadora::Measurement::mean_discharges(*w_->meas).at("total_mean"), power);

    // Reset: the fit and totals as the tab was opened, the measurement unchanged.
    emit w_->tabs().extrap->pb_extrap_reset->clicked();
    QCOMPARE(w_->tabs().extrap->combo_extrap_top->currentText(), top);
    QCOMPARE(w_->tabs().extrap->ed_extrap_exponent->text(), exponent);
    QCOMPARE(vadora::Measurement::mean_discharges(*w_->meas).at("total_mean"), total);
    QVERIFY(!w_->change);
  }

  void uncertainty_tab_with_the_oursin_model() {
    QVERIFY(open(kStJoseph));
    // Without the model the tab is absent, not merely disabled.
    QVERIFY(!w_->tab_captions().contains("Uncertainty"));
    // Starts from the options in force, so that only the model is switched on.
    OptionsChoice choice = w_->options_choice();
    choice.run_oursin = true;
    w_->apply_options(choice);
    QVERIFY(w_->tab_captions().contains("Uncertainty"));
    QVERIFY(w_->meas->oursin.has_value());
    // The tab is found by its caption, which avoids relying on a fixed position in the row of
    // tabs.
    w_->ui.tab_all->setCurrentIndex(static_cast<int>(w_->tab_captions().indexOf("Uncertainty")));
    QTableWidget* t = w_->tabs().uncertainty->table_uncertainty_results;
    const vadora::Oursin& o = *w_->meas->oursin;
    // Five rows come on top of the rows of o.u: with 6 of those the table has 11.
    QCOMPARE(t->rowCount(), static_cast<int>(o.u.rows.size()) + 5);
    QCOMPARE(t->item(0, 1)->text(), QString("Uncertainty (Standard Deviation in Percent)"));
    QCOMPARE(t->columnSpan(0, 1), 12);
    // In row 4, column 14 is the model's own total and column 15 the total with the user's values.
    QCOMPARE(t->item(4, 14)->text(), f("{:5.2f}", o.u_measurement.at(0, "total_95")));
    // This graph has one bar more than o.u has rows; the discharge graph below has exactly one per
    // row.
    QCOMPARE(w_->tabs().uncertainty->u_measurement_graph()->bar_count(),
             static_cast<int>(o.u.rows.size()) + 1);
    QCOMPARE(w_->tabs().uncertainty->u_meas_q_graph()->bar_count(),
             static_cast<int>(o.u.rows.size()));
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("VADORA_SHOTS"))
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/Uncertainty.png");

    // A user value for the system component: stored, the user total follows.
    const QString user_total = t->item(4, 15)->text();
    // Setting the text of a cell acts as a user's entry: the value is stored, the model is
    // evaluated and the cell is rewritten as " 2.00", padded to five characters.
    t->item(3, 1)->setText("2");
    QCOMPARE(w_->meas->oursin->user_specified_u.at("u_syst_mean_user"), 2.0);
    QCOMPARE(t->item(3, 1)->text(), QString(" 2.00"));
    QVERIFY(t->item(4, 15)->text() != user_total);
    // The model's own total must ignore the user's value; it is compared with the current model,
    // read again after the change.
    QCOMPARE(t->item(4, 14)->text(),
             f("{:5.2f}", w_->meas->oursin->u_measurement.at(0, "total_95")));
    // Not a number: refused, cleared, and the value with it.
    t->item(3, 1)->setText("two");
    QCOMPARE(script_->errors.last(),
             QString("You have entered non-numeric text. Enter a numeric value."));
    // NaN stands for "no user value", so the user total returns to the text it had before the
    // entry.
    QVERIFY(std::isnan(w_->meas->oursin->user_specified_u.at("u_syst_mean_user")));
    QCOMPARE(t->item(4, 15)->text(), user_total);
    // An advanced setting.
    w_->tabs().uncertainty->table_uncertainty_settings->item(3, 1)->setText("1");
    QCOMPARE(w_->meas->oursin->user_advanced_settings.at("dzi_prct_user"), 1.0);
    QCOMPARE(w_->tabs().uncertainty->table_uncertainty_settings->item(3, 0)->text(),
             QString("0.50"));

    // The Main tab's lollipop.
    show_tab(w_->ui.tab_main);
    // The pointer is tested before the title is read through it.
    QVERIFY(w_->tabs().main->lollipop_graph());
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/MainOursin.png");
    }
    // The title uses the total with the user's values, one decimal, so it also reflects the
    // advanced setting entered above.
    QCOMPARE(w_->tabs().main->lollipop_graph()->title(),
             QString("95% Total Uncertainty: %1")
                 .arg(w_->meas->oursin->u_measurement_user.at(0, "total_95"), 0, 'f', 1));
  }
};

// Provides main() with an application object and runs the private slots in order. Helpers such as
// open() sit in the plain private section, so they are not taken for tests.
QTEST_MAIN(TestFilterTabs)
#include "test_filter_tabs.moc"
