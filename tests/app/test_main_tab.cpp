// The window end to end on the offscreen platform: open a real measurement, read the Main tab,
// change the reference and the transects, comment, save, reopen the saved file; bad input keeps
// the previous measurement. Dialogs are answered by a scripted provider.

#include <fmt/format.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Vadora.h"
#include "graphs/main_graphs.h"
#include "paint_counter.h"
#include "riversurveyor_fixture.h"
#include "scripted_dialogs.h"
#include "tabs/MainTab.h"

namespace {

using Script = ScriptedDialogs;

const QString kStJoseph = QString(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";
const QString kHouston = QString(VADORA_SHARED_DATA) + "/sontek/houston-creek-m9";

// The command-line tool's results for the same file: the independent reading of the numbers.
QJsonObject cli_process(const QString& file) {
  QProcess p;
  // The process runs to its end before its output is read, for up to 60 s. Output that does not
  // parse as JSON becomes an empty object, whose numbers read as 0, so a failed run shows up in
  // the callers' comparisons, not here.
  p.start(VADORA_CLI, {"process", file});
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The spec arrives at run time, so fmt::runtime is needed in place of a compile-time checked
// format. The width is part of the expected text: "{:8.3f}" turns 12.3456 into "  12.346", and the
// table cells are compared with their leading spaces.
QString fmt3(const char* spec, double v) {
  return QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. Each
// test therefore starts with a new window, a new temporary folder and a new script, and no
// measurement carries over.
class TestMainTab : public QObject {
  Q_OBJECT
 private:
  // Declared before the window so that it is destroyed after it: the window is given this folder's
  // path and must not outlive it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Vadora> w_;
  // Not owned. The window takes over the script in open_window(), so this pointer is valid only
  // while w_ holds that window.
  Script* dialogs_ = nullptr;

  void open_window() {
    dir_ = std::make_unique<QTemporaryDir>();
    w_ = std::make_unique<Vadora>(nullptr, dir_->path().toStdString());
    auto script = std::make_unique<Script>();
    // The address is taken before the move; afterwards the local pointer is null and the tests
    // reach the script only through dialogs_.
    dialogs_ = script.get();
    dialogs_->comment_text = "checked the left edge";
    w_->set_dialog_provider(std::move(script));
    w_->resize(1366, 768);
    w_->show();
  }

 private slots:
  void init() {
    // QSKIP returns from init() before a window exists, and the test body is then not run.
    if (!std::filesystem::exists(kStJoseph.toStdString())) QSKIP("shared data folder absent");
    open_window();
  }
  void cleanup() { w_.reset(); }

  void opening_and_a_rebuild_paint_the_main_tab_once() {
    // Each table and graph is drawn in its final size in one paint; nothing is laid out or
    // painted again once the window is back in its event loop.
    QWidget* cells = w_->tabs().main->main_table_summary->viewport();
    // The first pass opens into an empty window, the second opens the same file over a measurement
    // already drawn. Only the second goes on to rebuild the tab without opening anything.
    for (const bool reopen : {false, true}) {
      PaintCounter count({cells, w_->ui.tab_all}, w_->ui.tab_all);
      QVERIFY(w_->open_paths({kStJoseph}));
      QCOMPARE(count.paints, 1);
      // Counting restarts here, so the zeros below cover just what happens after the open has
      // returned.
      count.reset();
      settle_window();
      QCOMPARE(count.paints, 0);
      QCOMPARE(count.layouts, 0);
      if (!reopen) continue;
      // Nothing was edited in this test, so the change flag is raised by hand before the rebuild
      // is asked for.
      w_->change = true;
      w_->update_main();
      QCOMPARE(count.paints, 1);
      count.reset();
      settle_window();
      QCOMPARE(count.paints, 0);
      QCOMPARE(count.layouts, 0);
    }
  }

  void summary_matches_the_command_line() {
    QElapsedTimer timer;
    timer.start();
    QVERIFY(w_->open_paths({kStJoseph}));
    qInfo("open to drawn Main tab: %lld ms (Main tab rebuild %lld ms)", timer.elapsed(),
          w_->last_main_update_ms);
    QVERIFY(w_->windowTitle().endsWith(QFileInfo(kStJoseph).absoluteFilePath()));
    QVERIFY(dialogs_->errors.isEmpty());
    const QJsonObject cli = cli_process(kStJoseph);
    const vadora::UnitsTable& u = w_->units;
    QTableWidget* t = w_->tabs().main->main_table_summary;
    const QJsonArray tr = cli["transects"].toArray();
    // Row 0 holds the measurement's own figures and transect r sits in row r + 1, so four
    // transects make five rows.
    QCOMPARE(t->rowCount(), tr.size() + 1);
    // The tool's discharge is multiplied by the window's unit factor before formatting, so both
    // sides are in display units and rounded alike.
    QCOMPARE(t->item(0, 5)->text(), fmt3("{:8.3f}", cli["mean_total"].toDouble() * u.Q));
    for (int r = 0; r < tr.size(); ++r) {
      const QJsonObject o = tr[r].toObject();
      QCOMPARE(t->item(r + 1, 5)->text(), fmt3("{:8.3f}", o["total"].toDouble() * u.Q));
      QCOMPARE(t->item(r + 1, 6)->text(), fmt3("{:7.3f}", o["top"].toDouble() * u.Q));
      QVERIFY(QString::fromStdString(o["file_name"].toString().toStdString())
                  .startsWith(t->item(r + 1, 0)->text()));
    }
    QCOMPARE(t->item(0, 0)->text(), QString("Measurement (2018.02.27)"));
    // Uncertainty, rating, messages and the Edges tab's caution.
    QCOMPARE(w_->tabs().main->table_uncertainty->item(6, 1)->text(),
             fmt3("{:8.1f}", cli["uncertainty"].toObject()["total_95"].toDouble()));
    QCOMPARE(w_->tabs().main->le_user_rating->text(), QString("Not Rated"));
    QVERIFY(w_->tabs().main->main_message_table->rowCount() > 1);
    QCOMPARE(w_->ui.tab_all->tabBar()->tabTextColor(w_->ui.tab_all->indexOf(w_->ui.tab_edges)),
             QColor(230, 138, 0));

    // A user value for the edge uncertainty alone changes the estimated total.
    const QString before = w_->tabs().main->table_uncertainty->item(6, 2)->text();
    // Setting the item's text stands in for typing: the table reacts to the change at once and
    // rewrites the cell with one decimal in a width of eight.
    w_->tabs().main->table_uncertainty->item(2, 2)->setText("5");
    QCOMPARE(w_->tabs().main->table_uncertainty->item(2, 2)->text(), QString("     5.0"));
    QVERIFY(w_->tabs().main->table_uncertainty->item(6, 2)->text() != before);
    w_->tabs().main->table_uncertainty->item(2, 2)->setText("");
    QCOMPARE(w_->tabs().main->table_uncertainty->item(6, 2)->text(), before);
  }

  void reference_and_transects_change_the_tables() {
    QVERIFY(w_->open_paths({kStJoseph}));
    QTableWidget* t = w_->tabs().main->main_table_summary;
    const QString total = t->item(0, 5)->text();
    // A GGA record 5 % faster than bottom track: switching to it changes every discharge.
    for (vadora::TransectData& tr : w_->meas->transects) {
      // The bottom-track data must stay untouched by the scaling below, since the test later
      // returns to that reference and expects the first total again.
      tr.boat_vel.gga_vel = tr.boat_vel.bt_vel;
      vadora::BoatData& g = *tr.boat_vel.gga_vel;
      g.nav_ref = "GGA";
      // Raw and processed components are scaled together, so 1.00 m/s becomes 1.05 m/s in both.
      // The loop takes its length from u_mps, so the four arrays must be equally long.
      for (double* a :
           {g.u_mps.data(), g.v_mps.data(), g.u_processed_mps.data(), g.v_processed_mps.data()})
        for (std::size_t e = 0; e < g.u_mps.size(); ++e) a[e] *= 1.05;
    }
    // The velocities were written straight into the measurement, so the window has to look at it
    // again before it offers the GGA action.
    w_->config_gui();
    QVERIFY(w_->ui.actionGGA->isEnabled());
    QElapsedTimer timer;
    timer.start();
    w_->set_ref_gga();
    qInfo("reference change, reprocess and redraw: %lld ms (Main tab rebuild %lld ms)",
          timer.elapsed(), w_->last_main_update_ms);
    QVERIFY(t->item(0, 5)->text() != total);
    QVERIFY(w_->ui.actionGGA->font().bold());
    QCOMPARE(w_->meas->transects[0].boat_vel.selected, std::string("gga_vel"));
    w_->set_ref_bt();
    QCOMPARE(t->item(0, 5)->text(), total);

    // Three transects of four.
    dialogs_->transects = std::vector<bool>{true, false, true, true};
    w_->select_q_transects();
    // Three checked transects plus the summary row.
    QCOMPARE(t->rowCount(), 4);
    QVERIFY(!t->item(1, 0)->text().isEmpty());
    // These are positions in the measurement's full transect list, not table rows: after transect
    // 1 is dropped, table row 2 shows transect 2.
    QCOMPARE(w_->checked_transects_idx, (std::vector<std::size_t>{0, 2, 3}));
    // None: refused, tab bar off.
    dialogs_->transects = std::vector<bool>{false, false, false, false};
    w_->select_q_transects();
    QCOMPARE(dialogs_->warnings.back(), QString("Select: No transects are selected. "));
    QVERIFY(!w_->ui.tab_all->isEnabled());
  }

  void comment_save_and_view_the_saved_file() {
    QVERIFY(w_->open_paths({kStJoseph}));
    const std::size_t n_comments = w_->meas->comments.size();
    w_->add_comment();
    QCOMPARE(w_->meas->comments.size(), n_comments + 1);
    QVERIFY(QString::fromStdString(w_->meas->comments.back()).endsWith("checked the left edge"));
    QVERIFY(w_->tabs().main->display_comments->toPlainText().contains("checked the left edge"));

    // A save into a folder that does not exist: a message, no file, no "File Saved" comment.
    dialogs_->save_path = dir_->filePath("missing/x_Vadora.mat");
    w_->save_measurement();
    QCOMPARE(dialogs_->errors.size(), 1);
    // The count still includes the comment added above and nothing more, so the failed save left
    // no trace in the measurement.
    QCOMPARE(w_->meas->comments.size(), n_comments + 1);
    QVERIFY(!QFileInfo::exists(dialogs_->save_path));

    dialogs_->save_path = dir_->filePath("saved_Vadora");  // ".mat" is added
    w_->save_measurement();
    QVERIFY(QFileInfo::exists(dir_->filePath("saved_Vadora.mat")));
    QVERIFY(QFileInfo::exists(dir_->filePath("saved_Vadora.xml")));
    QCOMPARE(dialogs_->informations.back(),
             QString("Save: Files (*_Vadora.mat and *_Vadora.xml) have been saved."));
    QVERIFY(QString::fromStdString(w_->meas->comments.back()).contains("]: File Saved Q = "));
    const QString total = w_->tabs().main->main_table_summary->item(0, 5)->text();
    // Counted after the save, so it includes the "File Saved" comment. The reopened file must
    // match it, which means that comment has to be added before the file is written.
    const std::size_t comments = w_->meas->comments.size();

    dialogs_->reprocess_answer = false;  // View
    QVERIFY(w_->open_paths({dir_->filePath("saved_Vadora.mat")}));
    QCOMPARE(w_->meas->processing, std::string("Vadora"));
    QCOMPARE(w_->tabs().main->main_table_summary->item(0, 5)->text(), total);
    QCOMPARE(w_->meas->comments.size(), comments);
    QVERIFY(w_->windowTitle().endsWith("saved_Vadora.mat"));
  }

  void bad_input_keeps_the_previous_measurement() {
    QVERIFY(w_->open_paths({kStJoseph}));
    // Kept only to compare addresses. A refused file must leave the very same object in place, not
    // an equal one loaded again.
    const vadora::Measurement* before = w_->meas.get();
    const QString empty = dir_->filePath("empty.mat");
    std::ofstream(empty.toStdString()).close();
    const QString broken = dir_->filePath("broken.mmt");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the window reads it. The text stops inside a tag, so it is not well-formed XML.
    std::ofstream(broken.toStdString()) << "<WinRiver><Project";
    const QString foreign = dir_->filePath("notes.mat");
    std::ofstream(foreign.toStdString()) << "these are not MATLAB data";
    QVERIFY(!w_->open_paths({empty}));
    QCOMPARE(dialogs_->errors.back(), QString("Selected file is empty."));
    QVERIFY(!w_->open_paths({broken}));
    QVERIFY(dialogs_->errors.back().contains("broken.mmt"));
    QVERIFY(!w_->open_paths({foreign}));
    QVERIFY(dialogs_->errors.back().contains("notes.mat"));
    // A .mat file listed before an .mmt file: the mmt rule holds.
    QVERIFY(!w_->open_paths({foreign, kStJoseph}));
    QCOMPARE(dialogs_->errors.back(),
             QString("Selected files contain an mmt file. An mmt file must be loaded separately"));
    QCOMPARE(w_->meas.get(), before);
    QVERIFY(w_->ui.tab_all->isEnabled());
  }

  void riversurveyor_folder_files_and_coordinates() {
    // The folder: its four transects, titled by the folder, totals as on the command line.
    QVERIFY(w_->open_paths({kHouston}));
    QVERIFY(dialogs_->errors.isEmpty());
    QVERIFY(w_->windowTitle().endsWith(QFileInfo(kHouston).absoluteFilePath()));
    const QJsonObject cli = cli_process(kHouston);
    QTableWidget* t = w_->tabs().main->main_table_summary;
    // Four transects and the summary row.
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(t->item(0, 5)->text(), fmt3("{:8.3f}", cli["mean_total"].toDouble() * w_->units.Q));
    QCOMPARE(w_->meas->mb_tests.size(), std::size_t(2));
    // Its GGA reference and back: the Main tab follows, the bottom-track totals come back.
    const QString bt_total = t->item(0, 5)->text();
    QVERIFY(w_->ui.actionGGA->isEnabled());
    w_->set_ref_gga();
    QCOMPARE(w_->meas->transects[0].boat_vel.selected, std::string("gga_vel"));
    QVERIFY(t->item(0, 5)->text() != bt_total);
    w_->set_ref_bt();
    QCOMPARE(t->item(0, 5)->text(), bt_total);
    // Two of its files picked by hand.
    QVERIFY(w_->open_paths({kHouston + "/20180222134633r.mat", kHouston + "/20180222135028r.mat"}));
    QCOMPARE(w_->meas->transects.size(), std::size_t(2));
    QCOMPARE(w_->meas->transects[0].adcp.manufacturer, std::string("SonTek"));
    // Beam coordinates: the instrument's message, and the measurement shown stays.
    const vadora::Measurement* before = w_->meas.get();
    vadora::test::RiverSurveyorFixture f;
    // One field of the fixture is changed to 0, which the window must refuse as beam coordinates.
    f.set("Setup", "coordinateSystem", vadora::MatValue::number(0));
    const QString beam = dir_->filePath("beam.mat");
    f.write(beam.toStdString());
    QVERIFY(!w_->open_paths({beam}));
    QVERIFY2(dialogs_->errors.back().startsWith("Beam Coordinates are not supported"),
             qPrintable(dialogs_->errors.back()));
    QCOMPARE(w_->meas.get(), before);
  }

  void data_cursor_on_the_contour_and_stepping() {
    QVERIFY(w_->open_paths({kStJoseph}));
    WTContour* c = w_->tabs().main->main_contour();
    QVERIFY(c && c->contour());
    c->set_hover_connection(true);
    MplCanvas* canvas = c->canvas;
    // Running the event loop briefly lets the canvas reach its size. The pixel positions below
    // come from the axes, so they would be wrong for a canvas not yet laid out.
    QTest::qWait(20);  // laid out and drawn at its size
    canvas->replot();
    const auto& edges = c->contour()->edges();
    // Halfway between the cell's top and bottom, to keep the cursor off a cell border; a cell from
    // 1.0 to 1.5 gives 1.25.
    const double y = (c->contour()->top(3, 0) + c->contour()->bottom(3, 0)) / 2.0;
    // First and last columns: their own ensembles.
    c->hover(QPointF(canvas->xAxis->coordToPixel((edges[0] + edges[1]) / 2.0),
                     canvas->yAxis->coordToPixel(y)));
    // Ensemble indices count from 0 and the label from 1, so index 0 reads "x: 1.00,".
    const auto& idx = w_->meas->transects[0].in_transect_idx;
    QVERIFY2(c->annotation_text().startsWith(QString("x: %1.00,").arg(idx.front() + 1)),
             qPrintable(c->annotation_text()));
    // There is one more edge than there are columns: with 5 edges n is 4, and the last column lies
    // between edges[3] and edges[4].
    const std::size_t n = edges.size() - 1;
    c->hover(QPointF(canvas->xAxis->coordToPixel((edges[n - 1] + edges[n]) / 2.0),
                     canvas->yAxis->coordToPixel(y)));
    QVERIFY2(c->annotation_text().startsWith(QString("x: %1.00,").arg(idx.back() + 1)),
             qPrintable(c->annotation_text()));
    c->hover(QPointF(-10, -10));  // outside the axes: hidden
    QVERIFY(!c->annotation_visible());
    // The label is brought up again first; it was hidden by the previous move, and the check after
    // switching off would otherwise prove nothing.
    c->hover(QPointF(canvas->xAxis->coordToPixel((edges[0] + edges[1]) / 2.0),
                     canvas->yAxis->coordToPixel(y)));
    c->set_hover_connection(false);
    QVERIFY(!c->annotation_visible());

    // Up on the first checked transect shows the last.
    QCOMPARE(w_->transect_row, 0);
    // The key goes to the window itself. Stepping wraps at both ends: Up from 0 gives 3, and Down
    // from 3 gives 0.
    QTest::keyClick(w_.get(), Qt::Key_Up);
    QCOMPARE(w_->transect_row, 3);
    // Transect 3 is in table row 4, below the summary row.
    QVERIFY(w_->tabs().main->main_table_summary->item(4, 0)->font().bold());
    QTest::keyClick(w_.get(), Qt::Key_Down);
    QCOMPARE(w_->transect_row, 0);
    // Time and length axes.
    w_->x_axis_time();
    QCOMPARE(c->x_axis().label, QString("Time"));
    w_->x_axis_length();
    QVERIFY(c->x_axis().label.startsWith("Length"));
  }
};

// Supplies main() with an application object. The .moc include has to follow because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestMainTab)
#include "test_main_tab.moc"
