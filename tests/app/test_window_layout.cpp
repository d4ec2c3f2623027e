// The window on a generated measurement (four transects of a channel of known discharge, GPS, a
// moving bed with its stationary test), so it runs in every clone: it fits a 1366 x 768 screen on
// every tab and keeps its size whatever a tab draws, every toolbar action stays in view, maps
// keep equal scales, the data cursor answers clicks, the transect on display follows clicks and
// Up/Down on the review tabs, and the texts a tab shows follow the model in use.

#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "Vadora.h"
#include "damaged_saved.h"
#include "dialogs/HelpViewer.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/WTAdvanced.h"
#include "graphs/filter_graphs.h"
#include "graphs/main_graphs.h"
#include "graphs/review_graphs.h"
#include "io/MatValue.h"
#include "persistence/Meas2Matlab.h"
#include "persistence/exports.h"
#include "riversurveyor_fixture.h"
#include "scripted_dialogs.h"
#include "synth/SyntheticMeasurement.h"
#include "synthetic_river.h"
#include "table_tools.h"
#include "tabs/AdvGraphTab.h"
#include "tabs/BTTab.h"
#include "tabs/DepthTab.h"
#include "tabs/ExtrapTab.h"
#include "tabs/GPSTab.h"
#include "tabs/MainTab.h"
#include "tabs/WTTab.h"

namespace {

constexpr int kScreenWidth = 1366, kScreenHeight = 768;

// One unit as long on both axes of the canvas's map, and every point of its curves in view.
QString equal_scale_fault(MplCanvas* canvas) {
  QTest::qWait(20);
  canvas->replot();
  QCPAxisRect* r = canvas->axisRect();
  const double x_ppu = r->width() / canvas->xAxis->range().size();
  const double y_ppu = r->height() / canvas->yAxis->range().size();
  if (std::abs(x_ppu / y_ppu - 1.0) > 0.02)
    return QString("x %1 px/unit, y %2 px/unit").arg(x_ppu).arg(y_ppu);
  for (int i = 0; i < canvas->plottableCount(); ++i) {
    auto* curve = qobject_cast<QCPCurve*>(canvas->plottable(i));
    if (!curve) continue;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
      if (!std::isfinite(it->key) || !std::isfinite(it->value)) continue;
      if (!canvas->xAxis->range().contains(it->key) || !canvas->yAxis->range().contains(it->value))
        return QString("point (%1, %2) outside the axes").arg(it->key).arg(it->value);
    }
  }
  return {};
}

}  // namespace

class TestWindowLayout : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir data_;
  QString mmt_;
  std::unique_ptr<QTemporaryDir> settings_;
  std::unique_ptr<Vadora> w_;
  ScriptedDialogs* script_ = nullptr;

  void show_tab(const QString& caption) {
    const int idx = w_->tab_captions().indexOf(caption);
    QVERIFY2(idx >= 0, qPrintable(caption));
    w_->ui.tab_all->setCurrentIndex(idx);
    QTest::qWait(20);
  }
  void expect_fits_the_screen(const QString& where) {
    const QSize min = w_->minimumSizeHint();
    QVERIFY2(
        min.width() <= kScreenWidth && min.height() <= kScreenHeight,
        qPrintable(
            QString("%1: the window needs %2 x %3").arg(where).arg(min.width()).arg(min.height())));
    QCOMPARE(w_->size(), QSize(kScreenWidth, kScreenHeight));
  }
  OptionsChoice with_oursin() {
    OptionsChoice c = w_->options_choice();
    c.run_oursin = true;
    return c;
  }

 private slots:
  void initTestCase() {
    vadora::SyntheticOptions o;
    o.moving_bed_mps = 0.1;
    o.gps = true;
    mmt_ = QString::fromStdString(
        vadora::write_synthetic_measurement(data_.path().toStdString(), o).mmt.string());
  }
  void init() {
    settings_ = std::make_unique<QTemporaryDir>();
    w_ = std::make_unique<Vadora>(nullptr, settings_->path().toStdString());
    auto script = std::make_unique<ScriptedDialogs>();
    script_ = script.get();
    script_->comment_text = "looked at";
    w_->set_dialog_provider(std::move(script));
    w_->resize(kScreenWidth, kScreenHeight);
    w_->show();
    QVERIFY(w_->open_paths({mmt_}, false));
    QTest::qWait(50);  // laid out and drawn at the screen's size
  }
  void cleanup() { w_.reset(); }

  void every_tab_fits_the_screen() {
    for (const QString& caption : w_->tab_captions()) {
      show_tab(caption);
      expect_fits_the_screen(caption);
    }
    // The Oursin model turned on in Options: the Main tab's lollipop takes the table's place on a
    // page that is not on display, and the Uncertainty tab appears.
    show_tab("BT");
    w_->apply_options(with_oursin());
    QVERIFY(w_->tab_captions().contains("Uncertainty"));
    for (const QString& caption : {QString("Uncertainty"), QString("Main")}) {
      show_tab(caption);
      expect_fits_the_screen("Oursin on, " + caption);
    }
    // Nine stacked series scroll inside the Adv. Graph tab; the Main tab keeps its graphs.
    show_tab("Adv. Graph");
    int ticked = 0;
    for (QCheckBox* cb : w_->tabs().adv->adv_types)
      if (cb->isEnabled() && ticked < 9) cb->setChecked(true), ++ticked;
    QCOMPARE(ticked, 9);
    w_->tabs().adv->adv_graph_draw();
    QTest::qWait(20);
    QCOMPARE(w_->tabs().adv->adv_graph()->rows(), 9);
    expect_fits_the_screen("Adv. Graph, nine series");
    show_tab("Main");
    expect_fits_the_screen("Main after Adv. Graph");
    QVERIFY(w_->tabs().main->main_contour()->canvas->height() >= 140);
  }

  // The Oursin model on from the options file: the window opens the measurement, then shows the
  // Uncertainty tab.
  void oursin_from_the_start_fits_the_screen() {
    w_.reset();
    QFile options(settings_->filePath("Vadora_Settings.json"));
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write(R"({"Oursin": true})");
    options.close();
    w_ = std::make_unique<Vadora>(nullptr, settings_->path().toStdString());
    w_->set_dialog_provider(std::make_unique<ScriptedDialogs>());
    w_->resize(kScreenWidth, kScreenHeight);
    w_->show();
    QTest::qWait(20);
    // Opened and switched at once, as `vadora --screenshot --tab` does.
    QVERIFY(w_->open_paths({mmt_}, false));
    w_->ui.tab_all->setCurrentIndex(w_->tab_captions().indexOf("Uncertainty"));
    QTest::qWait(20);
    expect_fits_the_screen("Oursin from the start");
    for (const QString& caption : {QString("Main"), QString("Uncertainty")}) {
      show_tab(caption);
      expect_fits_the_screen("Oursin from the start, " + caption);
    }
  }

  // Saved measurements damaged one field at a time: the window shows every tab of those it opens
  // (as saved), and names the file of those it refuses; it never reads outside an array.
  void damaged_saved_files_on_every_tab() {
    vadora::Measurement::LoadOptions options;
    options.run_oursin = true;
    const vadora::Measurement meas(mmt_.toStdString(), "TRDI", "Vadora", options);
    const vadora::MatValue base = vadora::Meas2Matlab(meas).matlab_dict;
    for (const vadora::test::Damage& d : vadora::test::kDamages) {
      vadora::MatValue damaged = base;
      vadora::MatValue* field = vadora::test::find_field(damaged, d.path);
      QVERIFY2(field, d.path);
      d.apply(*field);
      const QString file = settings_->filePath(QString::fromStdString(d.name()) + "_Vadora.mat");
      vadora::write_mat_file(
          file.toStdString(),
          {{"meas_struct", damaged}, {"version", vadora::MatValue::text("Vadora 4.29")}});
      script_->errors.clear();
      if (!w_->open_paths({file}, false)) {
        QVERIFY2(!script_->errors.isEmpty() &&
                     script_->errors.back().contains(QFileInfo(file).fileName()),
                 qPrintable(QString::fromStdString(d.name()) + ": " + script_->errors.join("; ")));
        continue;
      }
      for (const QString& caption : w_->tab_captions()) {
        if (!w_->ui.tab_all->isTabEnabled(w_->tab_captions().indexOf(caption))) continue;
        show_tab(caption);
      }
      show_tab("Main");
    }
  }

  void main_tab_at_768() {
    // Every action in view: an action pushed into the toolbar's overflow has no visible button.
    for (QAction* a : w_->ui.toolBar->actions()) {
      if (a->isSeparator()) continue;
      QWidget* button = w_->ui.toolBar->widgetForAction(a);
      QVERIFY2(button && button->isVisible(), qPrintable(a->text()));
    }
    // The contour and the graphs below keep a readable height.
    QVERIFY(w_->tabs().main->main_contour()->canvas->height() >= 140);
    QVERIFY(w_->tabs().main->main_shiptrack()->canvas->height() >= 170);
    // Tables sized before the window is shown (embedded mode) keep their last rows.
    Vadora hidden(nullptr, settings_->path().toStdString());
    hidden.set_dialog_provider(std::make_unique<ScriptedDialogs>());
    QVERIFY(hidden.open_paths({mmt_}, false));
    hidden.start_embedded({{0, 1}, {2, 3}}, std::move(hidden.meas), nullptr);
    hidden.resize(kScreenWidth, kScreenHeight);
    hidden.show();
    QTest::qWait(20);
    for (QTableWidget* t : {hidden.tabs().main->table_qa, hidden.tabs().main->table_uncertainty}) {
      int needed = t->horizontalHeader()->isHidden() ? 0 : t->horizontalHeader()->height();
      for (int r = 0; r < t->rowCount(); ++r) needed += t->rowHeight(r);
      QVERIFY2(t->viewport()->height() +
                       (t->horizontalHeader()->isHidden() ? 0 : t->horizontalHeader()->height()) >=
                   needed,
               qPrintable(t->objectName()));
    }
  }

  // Names that share a long start are shortened where they agree, not where they differ.
  // A RiverSurveyor export in instrument coordinates with a GPS fix opens referenced to bottom
  // track, and the GPS buttons say why they are unavailable; a measurement with GPS velocities
  // gives them back with their own tooltips.
  void gps_buttons_say_why_for_instrument_coordinates() {
    vadora::test::RiverSurveyorFixture inst;
    inst.set("Setup", "coordinateSystem", vadora::MatValue::number(1));
    inst.set("GPS", "GPS_Quality", inst.series([](std::size_t) { return 1.0; }));
    const QString instrument = data_.filePath("instrument.mat");
    inst.write(instrument.toStdString());
    QVERIFY(w_->open_paths({instrument}, false));
    QVERIFY(!w_->ui.actionGGA->isEnabled());
    QVERIFY(!w_->ui.actionVTG->isEnabled());
    QVERIFY2(w_->ui.actionGGA->toolTip().contains("instrument.mat was exported in instrument "
                                                  "coordinates"),
             qPrintable(w_->ui.actionGGA->toolTip()));
    QVERIFY(w_->ui.actionVTG->toolTip().contains("earth coordinates"));
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      // The tooltip as the toolbar shows it, over the window.
      QWidget* button = w_->ui.toolBar->widgetForAction(w_->ui.actionGGA);
      QHelpEvent help(QEvent::ToolTip, button->rect().center(),
                      button->mapToGlobal(button->rect().center()));
      QApplication::sendEvent(button, &help);
      QTest::qWait(300);
      QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("VADORA_SHOTS") +
                                                           "/gps_tooltip.png");
    }
    QVERIFY(w_->open_paths({mmt_}, false));
    QVERIFY(w_->ui.actionGGA->isEnabled());
    QCOMPARE(w_->ui.actionGGA->toolTip(), QString("Set GGA as reference"));
    QCOMPARE(w_->ui.actionVTG->toolTip(), QString("Set VGT as reference"));
  }

  void file_names_show_where_they_differ() {
    const QFontMetrics fm(QApplication::font());
    const QStringList names{"04180500_235_000_20180227110123_654689_0.000000N_0.000000W",
                            "04180500_235_001_20180227110447_654689_0.000000N_0.000000W",
                            "04180500_235_002_20180227110834_654689_0.000000N_0.000000W"};
    const int common = common_prefix_length(names);
    QCOMPARE(common, 15);  // "04180500_235_00"
    const int width = fm.horizontalAdvance("04180500_235_000_2018");
    QStringList shown;
    for (const QString& n : names) shown << elide_name(n, common, fm, width);
    for (int i = 0; i < names.size(); ++i) {
      QVERIFY2(fm.horizontalAdvance(shown[i]) <= width, qPrintable(shown[i]));
      QVERIFY2(shown[i].contains(QString("00%1_").arg(i)), qPrintable(shown[i]));
    }
    // Too narrow for the shared start: the part from the difference.
    const int narrow = fm.horizontalAdvance("_000_201802");
    QVERIFY2(elide_name(names[1], common, fm, narrow).startsWith(QChar(0x2026) + QString("001")),
             qPrintable(elide_name(names[1], common, fm, narrow)));
    QCOMPARE(elide_name("Measurement", common, fm, width), QString("Measurement"));
    QCOMPARE(common_prefix_length({"only one"}), 0);
  }

  void data_cursor_button_annotates_the_graphs() {
    WTContour* contour = w_->tabs().main->main_contour();
    MplCanvas* canvas = contour->canvas;
    canvas->replot();
    w_->ui.actionData_Cursor->trigger();
    QVERIFY(w_->ui.actionData_Cursor->isChecked());
    const auto& edges = contour->contour()->edges();
    const double y = (contour->contour()->top(3, 10) + contour->contour()->bottom(3, 10)) / 2.0;
    const QPoint cell(static_cast<int>(canvas->xAxis->coordToPixel((edges[10] + edges[11]) / 2.0)),
                      static_cast<int>(canvas->yAxis->coordToPixel(y)));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, cell);
    QVERIFY(contour->annotation_visible());
    QVERIFY2(contour->annotation_text().startsWith("x: "), qPrintable(contour->annotation_text()));
    // A line: the first point of the ship track.
    Shiptrack* track = w_->tabs().main->main_shiptrack();
    track->canvas->replot();
    auto* curve = qobject_cast<QCPCurve*>(track->canvas->plottable(0));
    QVERIFY(curve && curve->dataCount() > 20);
    const auto p = curve->data()->at(20);
    QTest::mouseClick(track->canvas, Qt::LeftButton, {},
                      QPoint(static_cast<int>(track->canvas->xAxis->coordToPixel(p->key)),
                             static_cast<int>(track->canvas->yAxis->coordToPixel(p->value))));
    QVERIFY2(track->annotation_visible(), "no annotation on the ship track");
    // Off: the boxes go, clicks do nothing.
    w_->ui.actionData_Cursor->trigger();
    QVERIFY(!contour->annotation_visible());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, cell);
    QVERIFY(!contour->annotation_visible());
    // A review tab: the boat speed of the BT tab.
    show_tab("BT");
    BoatSpeed* speed = w_->tabs().bt->bt_boat_speed_graph();
    speed->canvas->replot();
    w_->ui.actionData_Cursor->trigger();
    QCPGraph* bt = speed->canvas->graph(0);
    const auto q = bt->data()->at(60);
    QTest::mouseClick(speed->canvas, Qt::LeftButton, {},
                      QPoint(static_cast<int>(speed->canvas->xAxis->coordToPixel(q->key)),
                             static_cast<int>(speed->canvas->yAxis->coordToPixel(q->value))));
    QVERIFY(speed->annotation_visible());
  }

  void maps_keep_equal_scales() {
    // The generated channel: a 170 ft crossing, nearly straight east.
    MplCanvas* main = w_->tabs().main->main_shiptrack()->canvas;
    QString fault = equal_scale_fault(main);
    QVERIFY2(fault.isEmpty(), qPrintable("first draw: " + fault));
    QTest::keyClick(w_.get(), Qt::Key_Down);
    QTest::qWait(20);
    fault = equal_scale_fault(main);
    QVERIFY2(fault.isEmpty(), qPrintable("after Down: " + fault));
    w_->resize(1100, 700);
    QTest::qWait(20);
    fault = equal_scale_fault(main);
    QVERIFY2(fault.isEmpty(), qPrintable("after a resize: " + fault));
    w_->resize(kScreenWidth, kScreenHeight);
    show_tab("GPS");
    fault = equal_scale_fault(w_->tabs().gps->gps_shiptrack_graph()->canvas);
    QVERIFY2(fault.isEmpty(), qPrintable("GPS tab: " + fault));
  }

  void review_tabs_follow_the_transect() {
    for (const QString& caption : {QString("BT"), QString("WT")}) {
      show_tab(caption);
      QTableWidget* table =
          caption == "BT" ? w_->tabs().bt->panel.table : w_->tabs().wt->panel.table;
      emit table->cellClicked(2, 0);
      QCOMPARE(w_->transect_row, 2);
      for (int r = 0; r < 4; ++r) QCOMPARE(table->item(r, 0)->font().bold(), r == 2);
      // The table has the focus: Down still steps the transect.
      table->setFocus();
      QTest::keyClick(table, Qt::Key_Down);
      QCOMPARE(w_->transect_row, 3);
      QVERIFY(table->item(3, 0)->font().bold());
      QTest::keyClick(table, Qt::Key_Down);
      QCOMPARE(w_->transect_row, 0);
    }
    show_tab("Depth");
    QTest::keyClick(w_->tabs().depth->table_depth, Qt::Key_Up);
    QVERIFY(w_->tabs().depth->table_depth->item(3, 0)->font().bold());
    QVERIFY(!w_->tabs().depth->table_depth->item(0, 0)->font().bold());
  }

  void comment_on_a_review_tab_shows_at_once() {
    show_tab("BT");
    w_->add_comment();
    auto* box = w_->ui.tab_bt->findChild<QTextEdit*>("tab_bt_comments");
    QVERIFY(box);
    QVERIFY2(box->toPlainText().contains("looked at"), qPrintable(box->toPlainText()));
  }

  void texts_follow_the_model_in_use() {
    // "(Weighted)" only when the measurement's medians are weighted.
    show_tab("Extrap");
    QCOMPARE(w_->tabs().extrap->gb_fit_parameters->title(), QString("Fit Parameters"));
    w_->set_use_weighted();
    QCOMPARE(w_->tabs().extrap->gb_fit_parameters->title(), QString("Fit Parameters (Weighted)"));
    // The rating prompt shows the total of the uncertainty model in use.
    OptionsChoice c = with_oursin();
    c.rating_prompt = true;
    w_->apply_options(c);
    script_->save_path = settings_->filePath("rated_Vadora.mat");
    w_->save_measurement();
    const double oursin = w_->meas->oursin->u_measurement_user.at(0, "total_95");
    QCOMPARE(script_->rating_uncertainty, QString::asprintf("%4.1f", oursin));
    QVERIFY(std::abs(oursin - w_->meas->uncertainty->total_95_user) > 0.05);
  }

  void extrapolation_cloud_is_drawn_whole() {
    // The normalized points come ensemble by ensemble; the plotting library samples and clips a
    // graph's points by binary search over its keys, so points handed over out of key order were
    // mostly not drawn. Every point series of the graph must hold all its points in key order.
    show_tab("Extrap");
    QCustomPlot* canvas = w_->tabs().extrap->extrap_graph()->canvas;
    const vadora::NormData& shown = w_->meas->extrap_fit->norm_data.back();
    int finite = 0;
    for (std::size_t i = 0; i < shown.unit_normalized.size(); ++i)
      finite +=
          std::isfinite(shown.unit_normalized[i]) && std::isfinite(shown.cell_depth_normalized[i]);
    QVERIFY(finite > 1000);
    int cloud = 0;
    for (int g = 0; g < canvas->graphCount(); ++g) {
      const auto data = canvas->graph(g)->data();
      QVERIFY(std::is_sorted(
          data->constBegin(), data->constEnd(),
          [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; }));
      const auto shape = canvas->graph(g)->scatterStyle().shape();
      if (shape == QCPScatterStyle::ssDisc || shape == QCPScatterStyle::ssPixmap)
        cloud += data->size();
    }
    QVERIFY(cloud >= finite);  // the data, and the surface points drawn over them
  }

  void property_dialog_opens_with_the_focus_in_its_box() {
    Draft dialog("(ft)");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.ed_draft));
  }

  // The SNR graph marks the ensembles where the filter rejected a cell the table counts, not the
  // unusable cells (here the excluded top cell) that no filter looks at.
  void snr_graph_marks_only_rejected_usable_cells() {
    vadora::test::River r;
    r.n = 10;
    vadora::TransectData t = vadora::test::make_transect(r);
    vadora::WaterData& w = t.w_vel;
    w.snr_rng = vadora::ArrayD({10}, 5.0);
    for (std::size_t e = 0; e < 10; ++e) {
      w.valid_data(vadora::water_layer::excluded_distance, 0, e) = false;
      w.valid_data(vadora::water_layer::snr, 0, e) = false;
    }
    w.valid_data(vadora::water_layer::snr, 4, 6) = false;
    MplCanvas canvas;
    WTFilters graph(&canvas);
    graph.create(t, vadora::units_conversion("SI"), "E", "snr");
    int circled = -1;
    for (int i = 0; i < canvas.graphCount(); ++i)
      if (canvas.graph(i)->scatterStyle().shape() == QCPScatterStyle::ssCircle)
        circled = canvas.graph(i)->dataCount();
    QCOMPARE(circled, 1);
  }

  // Save's menu exports the per-ensemble CSV of the checked transects where the user chooses,
  // and says so; a folder that cannot be written gives the error, not a partial file.
  void export_ensembles_from_the_save_menu() {
    auto* action = w_->findChild<QAction*>("actionExportEnsembles");
    QVERIFY(action);
    QVERIFY(w_->ui.actionSave->menu() && w_->ui.actionSave->menu()->actions().contains(action));
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      QMenu* menu = w_->ui.actionSave->menu();
      menu->popup(w_->mapToGlobal(QPoint(60, 60)));
      QApplication::processEvents();
      menu->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/SaveMenu.png");
      menu->hide();
    }
    QTemporaryDir out;
    script_->save_path = out.filePath("ensembles");  // ".csv" added
    action->trigger();
    QFile file(out.filePath("ensembles.csv"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(script_->errors.join("; ")));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.front().startsWith("transect,ensemble,time_instrument_clock,"));
    QCOMPARE(QString::fromUtf8(lines.front()),
             QString::fromStdString(vadora::ensemble_csv(*w_->meas)).section('\n', 0, 0));
    QCOMPARE(lines.size() - 2,
             QString::fromStdString(vadora::ensemble_csv(*w_->meas)).count('\n') - 1);
    QVERIFY(script_->informations.last().startsWith("Export: The ensembles have been exported"));
    script_->save_path = out.filePath("no-such-folder/e.csv");
    action->trigger();
    QCOMPARE(script_->errors.size(), 1);
    QVERIFY(script_->errors.front().startsWith("The ensembles were not exported:"));

    // NetCDF and the report from the same menu: the chosen name gets its suffix, the report's
    // suffix chooses its form, and the files hold what they should.
    auto* netcdf = w_->findChild<QAction*>("actionExportNetcdf");
    auto* report = w_->findChild<QAction*>("actionSaveReport");
    QVERIFY(netcdf && report);
    script_->save_path = out.filePath("ensembles");
    netcdf->trigger();
    QFile nc(out.filePath("ensembles.nc"));
    QVERIFY(nc.open(QIODevice::ReadOnly));
    QCOMPARE(nc.read(4), QByteArray("\x89HDF"));  // NetCDF-4 is an HDF5 file
    auto* geojson = w_->findChild<QAction*>("actionExportGeojson");
    QVERIFY(geojson);
    geojson->trigger();
    QFile gj(out.filePath("ensembles.geojson"));
    QVERIFY(gj.open(QIODevice::ReadOnly));
    QVERIFY(gj.readAll().contains("\"FeatureCollection\""));
    script_->save_path = out.filePath("report");
    report->trigger();
    QFile html(out.filePath("report.html"));
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QByteArray page = html.readAll();
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    QVERIFY(page.contains(QByteArray::fromStdString(w_->meas->station_name)));
    script_->save_path = out.filePath("report.pdf");
    report->trigger();
    QFile pdf(out.filePath("report.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
    QVERIFY(script_->informations.last().startsWith("Report: The report has been saved to"));
    script_->save_path = out.filePath("no-such-folder/r.pdf");
    report->trigger();
    QCOMPARE(script_->errors.size(), 2);
    QVERIFY(script_->errors.back().startsWith("The report was not saved:"));
  }

  // F1 and the Help button: the three documents of the Help box open in the program's own viewer
  // from the text the program carries, fit the screen, and their PDFs (rendered at build time
  // from the same text) are where the program looks for them.
  void help_documents_ship_with_the_program() {
    struct Case {
      int choice;
      const char* title;
      const char* text;  // a sentence of the document
      const char* pdf;
    };
    const Case cases[] = {
        {0, "Users Manual", "Opening a measurement", "Vadora_Users.pdf"},
        {1, "Technical Manual", "From records to earth velocities", "Vadora_Tech.pdf"},
        {2, "About", "BSD 3-Clause License", "Vadora_About.pdf"},
    };
    QTest::keyClick(w_.get(), Qt::Key_F1);  // the box cancelled: nothing opens
    QVERIFY(!w_->findChild<HelpViewer*>());
    script_->open_ok = true;
    for (const Case& c : cases) {
      script_->help_choice = c.choice;
      script_->opened.clear();
      if (c.choice == 0)
        QTest::keyClick(w_.get(), Qt::Key_F1);
      else
        w_->ui.actionHelp->trigger();
      auto* viewer = w_->findChild<HelpViewer*>();
      QVERIFY(viewer);
      QVERIFY(viewer->isVisible());
      QVERIFY2(viewer->windowTitle().endsWith(c.title), qPrintable(viewer->windowTitle()));
      QVERIFY2(viewer->browser()->toPlainText().contains(c.text), c.title);
      QVERIFY(viewer->width() <= kScreenWidth && viewer->height() <= kScreenHeight - 60);
      auto* pdf = viewer->findChild<QPushButton*>("help_open_pdf");
      QVERIFY(pdf);
      pdf->click();
      QCOMPARE(script_->opened.size(), 1);
      QVERIFY2(script_->opened.front().endsWith("/Help/" + QString(c.pdf)),
               qPrintable(script_->opened.front()));
      QFile file(script_->opened.front());
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(script_->opened.front()));
      QVERIFY(file.read(5) == "%PDF-");
      if (c.choice == 0 && qEnvironmentVariableIsSet("VADORA_SHOTS")) {
        // The guide over the window, as a user sees it, for review.
        QPixmap screen = w_->grab();
        QPainter painter(&screen);
        painter.drawPixmap((screen.width() - viewer->width()) / 2,
                           (screen.height() - viewer->height()) / 2, viewer->grab());
        painter.end();
        screen.save(qEnvironmentVariable("VADORA_SHOTS") + "/help_viewer.png");
      }
    }
    QCOMPARE(w_->findChildren<HelpViewer*>().size(), 1);  // one viewer, reused
    QVERIFY(script_->errors.isEmpty());
    // A desktop without a PDF reader: said, not silent.
    script_->open_ok = false;
    w_->findChild<HelpViewer*>()->findChild<QPushButton*>("help_open_pdf")->click();
    QCOMPARE(script_->errors.size(), 1);
    QVERIFY(script_->errors.front().contains("No program is associated with PDF files"));
  }
};

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
