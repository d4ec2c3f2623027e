// The review tabs of the sensors, tests, depths and edges on a real measurement (St. Joseph,
// RiverRay): table texts, quality marks, the property dialogs answered through the scripted
// provider, and every change checked against the same change made on the core directly.

#include <fmt/format.h>

#include <QtTest>
#include <cmath>
#include <filesystem>
#include <functional>

#include "Vadora.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/graph_logic.h"
#include "graphs/main_graphs.h"
#include "graphs/review_graphs.h"
#include "scripted_dialogs.h"
#include "tabs/CompassTab.h"
#include "tabs/DepthTab.h"
#include "tabs/EdgesTab.h"
#include "tabs/MovBedTstTab.h"
#include "tabs/SysTestTab.h"
#include "tabs/TempSalTab.h"

namespace {

using Script = ScriptedDialogs;

const QString kStJoseph = QString(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";
const QString kHouston = QString(VADORA_SHARED_DATA) + "/sontek/houston-creek-m9";

// Types `text` into the dialog's edit `edit` and picks the radio buttons named in `radios`.
std::function<bool(QDialog&)> answer_with(const char* edit, const QString& text,
                                          QStringList radios = {}) {
  return [=](QDialog& d) {
    if (edit) d.findChild<QLineEdit*>(edit)->setText(text);
    for (const QString& r : radios) d.findChild<QRadioButton*>(r)->setChecked(true);
    return true;
  };
}

QString f(const char* spec, double v) {
  return QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

// The same measurement, processed by the core alone.
vadora::Measurement core_measurement() {
  return vadora::Measurement(kStJoseph.toStdString(), "TRDI");
}

}  // namespace

class TestReviewTabs : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Vadora> w_;
  Script* script_ = nullptr;

  void show_tab(QWidget* tab) { w_->ui.tab_all->setCurrentWidget(tab); }
  double total(std::size_t i) const { return w_->meas->discharge[i].total; }

 private slots:
  void init() {
    if (!std::filesystem::exists(kStJoseph.toStdString())) QSKIP("shared data folder absent");
    dir_ = std::make_unique<QTemporaryDir>();
    w_ = std::make_unique<Vadora>(nullptr, dir_->path().toStdString());
    auto script = std::make_unique<Script>();
    script_ = script.get();
    script_->comment_text = "reviewed";
    w_->set_dialog_provider(std::move(script));
    w_->resize(1366, 768);
    w_->show();
    QVERIFY(w_->open_paths({kStJoseph}, false));
  }
  void cleanup() { w_.reset(); }

  void system_tests_table_and_text() {
    show_tab(w_->ui.tab_systest);
    QTableWidget* t = w_->tabs().systest->table_systest;
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 1)->text(), QString(" 6"));
    // The same counts found in the test's own text by a regular expression.
    const QString text = QString::fromStdString(w_->meas->system_tst[0].data);
    const auto count = [&](const char* pattern) {
      int n = 0;
      for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext(); it.next()) ++n;
      return n;
    };
    QCOMPARE(t->item(0, 1)->text().trimmed().toInt(),
             count("Fail|FAIL|F A I L|Pass|PASS|NOT DETECTED|P A S S"));
    QCOMPARE(t->item(0, 2)->text().trimmed().toInt(), count("Fail|FAIL|F A I L"));
    // All tests passed: white, and no tool tip claiming a failure.
    QCOMPARE(t->item(0, 2)->text(), QString(" 0"));
    QCOMPARE(t->item(0, 2)->background().color(), QColor(255, 255, 255));
    QVERIFY(t->item(0, 2)->toolTip().isEmpty());
    QCOMPARE(t->item(0, 3)->text(), QString("Pass"));
    QVERIFY(t->item(0, 0)->font().bold());
    QVERIFY(w_->tabs().systest->display_systest->toPlainText().contains("RiverRay"));

    // Two failures: caution with its tool tip.
    w_->meas->system_tst[0].sys_test->n_failed = 2;
    w_->tabs().systest->system_tab();
    QCOMPARE(t->item(0, 2)->text(), QString(" 2"));
    QCOMPARE(t->item(0, 2)->background().color(), QColor(255, 204, 0));
    QCOMPARE(t->item(0, 2)->toolTip(),
             QString("One or more system test sets have at least one test that failed"));

    // No system test: an empty table and the quality message on the Messages page.
    w_->meas->system_tst.clear();
    w_->meas->update_qa();
    w_->tabs().systest->system_tab();
    QCOMPARE(t->rowCount(), 0);
    QVERIFY(w_->findChild<QTextEdit*>("tab_systest_qa_messages")
                ->toPlainText()
                .contains("SYSTEM TEST: No system test;"));
  }

  void compass_table_graphs_and_magnetic_variation() {
    show_tab(w_->ui.tab_compass);
    QTableWidget* t = w_->tabs().compass->table_compass_pr;
    QCOMPARE(t->rowCount(), 4);
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QString("Magnetic \n Variation (deg)"));
    QCOMPARE(t->item(0, 1)->text(), QString("0.00"));
    QCOMPARE(t->item(0, 3)->text(), QString("internal"));
    // Pitch mean and sample standard deviation of the first transect, computed here.
    const vadora::ArrayD& pitch = w_->meas->transects[0].sensors.pitch_deg.internal->data;
    double sum = 0, sq = 0, n = 0;
    for (double v : pitch)
      if (!std::isnan(v)) sum += v, ++n;
    for (double v : pitch)
      if (!std::isnan(v)) sq += (v - sum / n) * (v - sum / n);
    QCOMPARE(t->item(0, 4)->text(), f("{:3.1f}", sum / n));
    QCOMPARE(t->item(0, 5)->text(), f("{:3.1f}", std::sqrt(sq / (n - 1))));
    QVERIFY(!w_->tabs().compass->cb_ext_compass->isEnabled());

    // One row plotted, then a second added by right click: two heading lines.
    QCOMPARE(w_->tabs().compass->heading_graph()->canvas->graphCount(), 1);
    const QRect second = t->visualItemRect(t->item(1, 0));
    w_->tabs().compass->compass_table_right_click(second.center());
    QCOMPARE(w_->tabs().compass->heading_graph()->canvas->graphCount(), 2);
    QCOMPARE(w_->tabs().compass->pr_graph()->canvas->graphCount(), 4);
    QCOMPARE(w_->tabs().compass->heading_graph()->canvas->xAxis->label(),
             QString("Ensembles Left to Right"));

    // Data cursor on the second row's heading line.
    HeadingTS* heading = w_->tabs().compass->heading_graph();
    QApplication::processEvents();
    heading->canvas->replot();
    heading->set_hover_connection(true);
    QCPGraph* line = heading->canvas->graph(1);
    const auto point = line->data()->at(20);
    heading->hover(QPointF(line->keyAxis()->coordToPixel(point->key),
                           line->valueAxis()->coordToPixel(point->value)));
    QCOMPARE(
        heading->annotation_text(),
        QString("row: 2, x: %1, y: %2").arg(point->key, 0, 'f', 2).arg(point->value, 0, 'f', 2));

    // Heading offset is not offered without an external compass.
    w_->tabs().compass->compass_table_clicked(0, 2);
    QVERIFY(script_->dialogs_run.isEmpty());

    // A magnetic variation of 3.5 degrees for the second transect only.
    const double before = total(1);
    script_->answer = answer_with("ed_magvar", "3.5", {"rb_transect"});
    w_->tabs().compass->compass_table_clicked(1, 1);
    QCOMPARE(script_->dialogs_run.last(), QString("Magnetic Variation"));
    QCOMPARE(w_->meas->transects[1].sensors.heading_deg.internal->mag_var_deg, 3.5);
    QCOMPARE(w_->meas->transects[0].sensors.heading_deg.internal->mag_var_deg, 0.0);
    QCOMPARE(t->item(1, 1)->text(), QString("3.50"));
    const vadora::UnitsTable& u = w_->units;
    QCOMPARE(t->item(1, 8)->text(), f("{:8.3f}", before * u.Q));
    QCOMPARE(t->item(1, 9)->text(), f("{:8.3f}", total(1) * u.Q));
    QCOMPARE(t->item(1, 10)->text(), f("{:3.1f}", (total(1) - before) / before * 100));
    QVERIFY(w_->change);
    vadora::Measurement core = core_measurement();
    core.change_magvar(3.5, 1);
    QCOMPARE(f("{:.6f}", core.discharge[1].total), f("{:.6f}", total(1)));

    // Not a number, or beyond a half turn: refused, nothing changed.
    for (const QString& text : {QString("east"), QString("200")}) {
      script_->answer = answer_with("ed_magvar", text);
      w_->tabs().compass->compass_table_clicked(0, 1);
      QCOMPARE(w_->meas->transects[0].sensors.heading_deg.internal->mag_var_deg, 0.0);
    }
    QCOMPARE(script_->errors.first(),
             QString("You have entered non-numeric text. Enter a numeric value."));
    QCOMPARE(script_->errors.size(), 2);

    // Heading source: external is not offered; "Turn off" selects the user heading.
    script_->answer = [](QDialog& d) {
      auto& h = static_cast<HSource&>(d);
      if (h.rb_external->isEnabled()) return false;
      h.rb_no_compass->setChecked(true);
      return true;
    };
    w_->tabs().compass->compass_table_clicked(0, 3);
    QCOMPARE(w_->meas->transects[0].sensors.heading_deg.selected, std::string("user"));
    QCOMPARE(t->item(0, 3)->text(), QString("user"));
  }

  void property_dialog_presets() {
    // Temperature in the chosen unit, one decimal; user speed of sound only while "User".
    TempSource temp(true, 68.04, "F");
    QCOMPARE(temp.rb_user->text(), QString("User (F)"));
    QVERIFY(temp.rb_user->isChecked());
    QCOMPARE(temp.ed_user_temp->text(), QString("68.0"));
    SOSSource sos(true, 4921.26, "(ft/s)");
    QVERIFY(!sos.ed_sos_user->isEnabled() && sos.ed_sos_user->text().isEmpty());
    sos.rb_user->setChecked(true);
    QVERIFY(sos.ed_sos_user->isEnabled());
    SOSSource user(false, 4921.26, "(ft/s)");
    QCOMPARE(user.ed_sos_user->text(), QString("4921.3"));
    // Edge dialogs default to the clicked transect only.
    EdgeType custom("Custom", 0.52, std::nullopt);
    QVERIFY(custom.rb_custom->isChecked() && custom.rb_transect->isChecked());
    QCOMPARE(custom.ed_custom->text(), QString("0.5200"));
    EdgeType user_q("User Q", std::nullopt, 12.345);
    QCOMPARE(user_q.ed_q_user->text(), QString(" 12.35"));
    QCOMPARE(EdgeDist(3.14159).ed_edge_dist->text(), QString(" 3.14"));
    QCOMPARE(EdgeEns(10).ed_edge_ens->text(), QString("  10"));
    QVERIFY(MagVar().rb_all->isChecked());
    // Salinity: a whole part of 0 to 69 and at most two decimals.
    Salinity sal;
    int pos = 0;
    for (const auto& [text, ok] : std::vector<std::pair<QString, bool>>{{"35.25", true},
                                                                        {"0", true},
                                                                        {"69.9", true},
                                                                        {"70", false},
                                                                        {"35.255", false},
                                                                        {"-1", false}}) {
      QString t = text;
      QCOMPARE(sal.ed_salinity->validator()->validate(t, pos) == QValidator::Acceptable, ok);
    }
    // External heading cannot be chosen without one.
    QVERIFY(!HSource(false).rb_external->isEnabled());
    QCOMPARE(HSource(true).h_source(), QString());
  }

  void compass_evaluations() {
    // An evaluation error of 1.234 shows 1.23; one without an error phrase "N/A".
    vadora::PreMeasurement with, without;
    with.time_stamp = "08:00:00";
    with.compass = vadora::PreMeasurement::Compass{1.234};
    with.data = "Total error: 1.234";
    without.time_stamp = "09:00:00";
    without.data = "no result";
    w_->meas->compass_eval = {with, without};
    w_->tabs().compass->compass_tab();
    QTableWidget* e = w_->tabs().compass->table_compass_eval;
    QCOMPARE(e->rowCount(), 2);
    QCOMPARE(e->item(0, 1)->text(), QString("1.23"));
    QCOMPARE(e->item(1, 1)->text(), QString("N/A"));
    // The last evaluation is shown, bold; a click shows another.
    QVERIFY(e->item(1, 0)->font().bold());
    QCOMPARE(w_->tabs().compass->display_compass_result->toPlainText(), QString("no result"));
    w_->tabs().compass->select_evaluation(0, 0);
    QCOMPARE(w_->tabs().compass->display_compass_result->toPlainText(),
             QString("Total error: 1.234"));
    QVERIFY(e->item(0, 0)->font().bold() && !e->item(1, 0)->font().bold());
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      w_->ui.tab_all->setCurrentWidget(w_->ui.tab_compass);
      w_->tabs().compass->tab_compass_inner->setCurrentIndex(1);
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/CompassCal.png");
    }
  }

  void every_tab_of_a_riversurveyor_measurement() {
    if (!std::filesystem::exists(kHouston.toStdString())) QSKIP("RiverSurveyor data absent");
    QVERIFY(w_->open_paths({kHouston}, false));
    for (QWidget* tab : {w_->ui.tab_systest, w_->ui.tab_compass, w_->ui.tab_tempsal, w_->ui.tab_mbt,
                         w_->ui.tab_depth, w_->ui.tab_edges}) {
      if (!w_->ui.tab_all->isTabEnabled(w_->ui.tab_all->indexOf(tab))) continue;
      show_tab(tab);
    }
    QVERIFY(script_->errors.isEmpty());
    // RiverSurveyor calibrations carry the error: they are the evaluations.
    QCOMPARE(w_->tabs().compass->table_compass_eval->rowCount(),
             static_cast<int>(w_->meas->compass_cal.size()));
    QCOMPARE(w_->tabs().edges->table_edges->rowCount(),
             static_cast<int>(w_->checked_transects_idx.size()));
    QCOMPARE(w_->tabs().depth->table_depth->item(0, 8)->text() == "N/A",
             !w_->meas->transects[0].depths.ds_depths.has_value());
  }

  void attitude_axis_runs_from_the_left_bank() {
    // The second transect starts at the right bank: its last ensemble is drawn at 0, its first
    // at n - 1.
    const vadora::TransectData& t = w_->meas->transects[1];
    QCOMPARE(t.start_edge, std::string("Right"));
    const graph::LeftToRight lr = graph::left_to_right(t, "E", w_->units);
    const double n = static_cast<double>(t.in_transect_idx.size());
    QCOMPARE(lr.ensembles.front(), t.in_transect_idx.back());
    QCOMPARE(lr.x.front(), 0.0);
    QCOMPARE(lr.ensembles.back(), t.in_transect_idx.front());
    QCOMPARE(lr.x.back(), n - 1);
    const graph::LeftToRight left = graph::left_to_right(w_->meas->transects[0], "E", w_->units);
    QCOMPARE(left.x.front(), 1.0);
  }

  void temperature_salinity_and_speed_of_sound() {
    show_tab(w_->ui.tab_tempsal);
    QTableWidget* t = w_->tabs().tempsal->table_tempsal;
    QCOMPARE(t->item(0, 1)->text(), QString("Internal (ADCP)"));
    QCOMPARE(t->item(0, 4)->text(), QString("Internal (ADCP)"));
    // The graph spans the temperatures 2 degrees beyond each extreme.
    const auto [temps, times] = vadora::Measurement::compute_time_series(*w_->meas, "Temperature");
    const QCPRange y = w_->tabs().tempsal->temperature_graph()->canvas->yAxis->range();
    QCOMPARE(y.lower, graph::nan_min(temps) - 2);
    QCOMPARE(y.upper, graph::nan_max(temps) + 2);

    // Independent reading in Fahrenheit: 68 F is stored as 20 C and shown again as 68.0.
    w_->tabs().tempsal->rb_f->setChecked(true);
    QCOMPARE(w_->tabs().tempsal->temperature_graph()->canvas->yAxis->label(), QString("Degrees F"));
    w_->tabs().tempsal->ed_user_temp->setText("68");
    w_->tabs().tempsal->apply_user_temp();
    QCOMPARE(w_->meas->ext_temp_chk.user, 20.0);
    QCOMPARE(w_->tabs().tempsal->ed_user_temp->text(), QString("68.0"));
    QCOMPARE(w_->tabs().tempsal->label_independent->palette().color(QPalette::Window),
             QColor(Qt::white));
    // Cleared: no independent reading, the label asks for one.
    w_->tabs().tempsal->ed_user_temp->clear();
    w_->tabs().tempsal->apply_user_temp();
    QVERIFY(std::isnan(w_->meas->ext_temp_chk.user));
    QCOMPARE(w_->tabs().tempsal->label_independent->palette().color(QPalette::Window),
             QColor("#ffcc00"));
    QCOMPARE(w_->tabs().tempsal->label_independent->toolTip(),
             QString("No user supplied temperature."));
    w_->tabs().tempsal->rb_c->setChecked(true);

    // A user temperature of 10 C for all transects: speed of sound recomputed ("Computed").
    const double before = total(0);
    script_->answer = answer_with("ed_user_temp", "10", {"rb_user"});
    w_->tabs().tempsal->tempsal_table_clicked(0, 1);
    QCOMPARE(t->item(0, 1)->text(), QString("User"));
    QCOMPARE(t->item(2, 2)->text(), QString("10.0"));
    QCOMPARE(t->item(0, 4)->text(), QString("Computed"));
    QCOMPARE(t->item(0, 6)->text(), f("{:8.3f}", before * w_->units.Q));
    vadora::Measurement core = core_measurement();
    core.change_sos(std::nullopt, "temperatureSrc", std::nullopt, 10.0, "user");
    QCOMPARE(f("{:.6f}", core.discharge[0].total), f("{:.6f}", total(0)));
    // Back to the instrument's temperature.
    script_->answer = answer_with(nullptr, "", {"rb_internal"});
    w_->tabs().tempsal->tempsal_table_clicked(0, 1);
    QCOMPARE(t->item(0, 1)->text(), QString("Internal (ADCP)"));
    QCOMPARE(t->item(0, 4)->text(), QString("Internal (ADCP)"));
    QCOMPARE(f("{:.6f}", total(0)), f("{:.6f}", before));

    // A user speed of sound typed in ft/s reaches the transect in m/s: 1500 / 0.3048 ft/s.
    QCOMPARE(w_->units.ID, std::string("English"));
    script_->answer = answer_with("ed_sos_user", "4921.259843", {"rb_user", "rb_transect"});
    w_->tabs().tempsal->tempsal_table_clicked(3, 4);
    QVERIFY(std::abs(w_->meas->transects[3].sensors.speed_of_sound_mps.user->data[0] - 1500.0) <
            1e-5);
    QCOMPARE(t->item(3, 4)->text(), QString("User"));
    QCOMPARE(t->item(0, 4)->text(), QString("Internal (ADCP)"));
    // Out of the range of water: refused.
    script_->answer = answer_with("ed_sos_user", "100", {"rb_user"});
    w_->tabs().tempsal->tempsal_table_clicked(0, 4);
    QCOMPARE(t->item(0, 4)->text(), QString("Internal (ADCP)"));
    QVERIFY(script_->errors.last().startsWith("Speed of sound must be between"));
  }

  void moving_bed_rules() {
    show_tab(w_->ui.tab_mbt);
    QTableWidget* t = w_->tabs().mbt->table_moving_bed;
    auto& tests = w_->meas->mb_tests;
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 4)->text(), QString("Stationary"));
    QCOMPARE(t->item(0, 5)->text(), QString("307.8"));
    QVERIFY(t->isColumnHidden(2));  // no GPS result
    // The hidden column's caption does not make the header fill the table: the row shows.
    QApplication::processEvents();
    QVERIFY(t->viewport()->height() >= t->rowHeight(0));
    QCOMPARE(tests[0].moving_bed, std::string("No"));
    // Stationary graphs: the running speed with its invalid ensembles, and the track.
    QCOMPARE(w_->tabs().mbt->mb_shiptrack()->canvas->xAxis->label().left(13),
             QString("Distance East"));
    auto* ts = qobject_cast<MplCanvas*>(w_->tabs().mbt->mb_ts_graph()->findChild<MplCanvas*>());
    QCOMPARE(ts->axisRectCount(), 2);
    QCOMPARE(ts->axisRect(0)->axis(QCPAxis::atLeft)->label(),
             QString("BT Moving-bed speed (ft/s)"));

    // No moving bed: the correction is refused and nothing is recomputed.
    w_->change = false;
    w_->tabs().mbt->mbt_table_clicked(0, 1);
    QCOMPARE(script_->informations.last(),
             QString("Moving-Bed Test: There is no moving-bed. Correction cannot be applied."));
    QVERIFY(!w_->change);

    // A test rated "Errors": the override is asked; Cancel changes nothing, OK forces it.
    tests[0].test_quality = "Errors";
    script_->question_answer = false;
    w_->tabs().mbt->mbt_table_clicked(0, 1);
    QCOMPARE(script_->questions.last(), QString("Moving-Bed Test Manual Override"));
    QCOMPARE(tests[0].test_quality, std::string("Errors"));
    QVERIFY(!w_->change);
    script_->question_answer = true;
    w_->tabs().mbt->mbt_table_clicked(0, 1);
    QCOMPARE(tests[0].test_quality, std::string("Manual"));
    QCOMPARE(tests[0].moving_bed, std::string("Yes"));
    QVERIFY(tests[0].use_2_correct && tests[0].selected);
    QVERIFY(QString::fromStdString(w_->meas->comments.back()).endsWith("reviewed"));
    QCOMPARE(t->item(0, 15)->text(), QString("Manual"));
    QCOMPARE(t->item(0, 1)->checkState(), Qt::Checked);
    QVERIFY(w_->change);
    // Clicking a forced test again returns it to "Errors".
    w_->tabs().mbt->mbt_table_clicked(0, 1);
    QCOMPARE(tests[0].test_quality, std::string("Errors"));
    QCOMPARE(tests[0].moving_bed, std::string("Unknown"));
    QVERIFY(!tests[0].use_2_correct);

    // Mixed types: a loop added to a stationary test in use is refused.
    tests[0].test_quality = "Good";
    tests[0].moving_bed = "Yes";
    tests[0].selected = tests[0].use_2_correct = true;
    tests.push_back(tests[0]);
    tests[1].type = "Loop";
    tests[1].use_2_correct = false;
    w_->tabs().mbt->update_mbt_table();
    w_->tabs().mbt->mbt_table_clicked(1, 1);
    QVERIFY(script_->informations.last().contains(
        "Application of mixed moving-bed test types is not allowed."));
    QVERIFY(!tests[1].use_2_correct);
    // A test not selected cannot be used.
    tests[1].selected = false;
    w_->tabs().mbt->mbt_table_clicked(1, 1);
    QVERIFY(script_->informations.last().endsWith(
        "Only those tests with Bold file names can be used."));

    // User validity: rejecting the test asks for a comment and chooses the tests again.
    tests.pop_back();
    const std::size_t comments = w_->meas->comments.size();
    w_->tabs().mbt->mbt_table_clicked(0, 0);
    QVERIFY(!tests[0].user_valid);
    QCOMPARE(w_->meas->comments.size(), comments + 1);
    QCOMPARE(t->item(0, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!tests[0].use_2_correct);
  }

  void depth_table_draft_and_reference() {
    show_tab(w_->ui.tab_depth);
    QTableWidget* t = w_->tabs().depth->table_depth;
    const vadora::UnitsTable& u = w_->units;
    const vadora::DepthData& bt = *w_->meas->transects[0].depths.bt_depths;
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QString("Draft \n(ft)"));
    QCOMPARE(t->item(0, 1)->text(), f("{:5.2f}", bt.draft_use_m * u.L));
    // Beam 1 invalid percentage, counted here.
    std::size_t bad = 0;
    for (std::size_t e : w_->meas->transects[0].in_transect_idx) bad += !bt.valid_beams(0, e);
    QCOMPARE(t->item(0, 3)->text(),
             f("{:3.2f}", 100.0 * bad / w_->meas->transects[0].in_transect_idx.size()));
    QCOMPARE(t->item(0, 8)->text(), QString("N/A"));  // no depth sounder
    QStringList refs;
    for (int i = 0; i < w_->tabs().depth->combo_depth_ref->count(); ++i)
      refs << w_->tabs().depth->combo_depth_ref->itemText(i);
    QCOMPARE(refs, (QStringList{"4-Beam Avg", "Comp 4-Beam Preferred", "Vertical",
                                "Comp Vertical Preferred"}));
    QVERIFY(!w_->tabs().depth->cb_depth_ds->isEnabled());
    QCOMPARE(w_->tabs().depth->beam_depths_graph()->canvas->graphCount(),
             10);  // 5 sources, each with its invalid marks
    QVERIFY(w_->tabs().depth->beam_depths_graph()->canvas->yAxis->rangeReversed());
    QVERIFY(!w_->tabs().depth->beam_depths_graph()->canvas->xAxis->rangeReversed());
    // The second transect starts at the right bank: its axis runs right to left.
    w_->tabs().depth->depth_table_clicked(1, 0);
    QVERIFY(w_->tabs().depth->beam_depths_graph()->canvas->xAxis->rangeReversed());
    QVERIFY(t->item(1, 0)->font().bold() && !t->item(0, 0)->font().bold());
    w_->tabs().depth->depth_table_clicked(0, 0);

    // A draft of 1 ft for all transects is stored as 0.3048 m and gives the core's discharge.
    script_->answer = answer_with("ed_draft", "1");
    w_->tabs().depth->depth_table_clicked(2, 1);
    QCOMPARE(script_->dialogs_run.last(), QString("Draft"));
    for (const vadora::TransectData& tr : w_->meas->transects)
      QVERIFY(std::abs(tr.depths.bt_depths->draft_use_m - 0.3048) < 1e-12);
    QCOMPARE(t->item(2, 1)->text(), QString(" 1.00"));
    vadora::Measurement core = core_measurement();
    core.change_draft(0.3048);
    QCOMPARE(t->item(2, 10)->text(), f("{:8.3f}", core.discharge[2].total * u.Q));
    QVERIFY(t->item(2, 9)->text() != t->item(2, 10)->text());
    // A word is refused and changes nothing.
    script_->answer = answer_with("ed_draft", "deep");
    w_->tabs().depth->depth_table_clicked(0, 1);
    QCOMPARE(script_->errors.last(),
             QString("You have entered non-numeric text. Enter a numeric value."));
    QVERIFY(std::abs(w_->meas->transects[0].depths.bt_depths->draft_use_m - 0.3048) < 1e-12);

    // Vertical beam as reference, through the processing settings.
    w_->tabs().depth->combo_depth_ref->setCurrentText("Vertical");
    w_->tabs().depth->change_depth_reference();
    QCOMPARE(w_->meas->transects[0].depths.selected, std::string("vb_depths"));
    QCOMPARE(w_->meas->transects[0].depths.composite, std::string("Off"));
    QCOMPARE(w_->tabs().depth->combo_depth_ref->currentText(), QString("Vertical"));

    // A transect with a depth sounder and no vertical beam.
    vadora::TransectData& tr = w_->meas->transects[0];
    tr.depths.ds_depths = tr.depths.vb_depths;
    tr.depths.vb_depths.reset();
    tr.depths.selected = "ds_depths";
    tr.depths.composite = "Off";
    w_->tabs().depth->depth_plot();
    refs.clear();
    for (int i = 0; i < w_->tabs().depth->combo_depth_ref->count(); ++i)
      refs << w_->tabs().depth->combo_depth_ref->itemText(i);
    QCOMPARE(refs, (QStringList{"4-Beam Avg", "Comp 4-Beam Preferred", "Depth Sounder",
                                "Comp DS Preferred"}));
    QCOMPARE(w_->tabs().depth->combo_depth_ref->currentText(), QString("Depth Sounder"));
    w_->tabs().depth->update_depth_table();
    QCOMPARE(t->item(0, 7)->text(), QString("N/A"));
  }

  void edges_table_and_dialogs() {
    show_tab(w_->ui.tab_edges);
    QTableWidget* t = w_->tabs().edges->table_edges;
    const vadora::UnitsTable& u = w_->units;
    QCOMPARE(t->horizontalHeaderItem(4)->text(), QString("Left \n Dist. \n(ft)"));
    const vadora::TransectData& t0 = w_->meas->transects[0];
    QCOMPARE(t->item(0, 2)->text(), QString::fromStdString(t0.edges.left.type));
    QCOMPARE(t->item(0, 3)->text(), QString("0.3535"));
    QCOMPARE(t->item(0, 4)->text(), f("{:.2f}", t0.edges.left.distance_m * u.L));
    const vadora::QComp& q0 = w_->meas->discharge[0];
    QCOMPARE(t->item(0, 7)->text(), f("{:.3f}", q0.left * u.Q));
    QCOMPARE(t->item(0, 8)->text(), f("{:.2f}", q0.left / q0.total * 100));
    // Left is the start edge of transect 0: "# Ens." reaches the farthest edge ensemble used.
    QCOMPARE(t->item(0, 5)->text(), f("{:.0f}", static_cast<double>(q0.left_idx.back() + 1)));
    // Flagged cells carry their reason (the measurement's right-edge caution).
    bool flagged = false;
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->item(r, 13)->background().color() == QColor(255, 204, 0)) {
        QCOMPARE(t->item(r, 13)->toolTip(),
                 QString("The percent of invalid ensembles exceeds 25%."));
        flagged = true;
      }
    QVERIFY(flagged);
    // Edge graphs show only the edge ensembles.
    QCOMPARE(w_->tabs().edges->edge_contour(true)->contour()->edges().size(),
             static_cast<std::size_t>(t->item(0, 5)->text().toInt() + 1));
    QCOMPARE(w_->tabs().edges->edge_shiptrack(true)->canvas->plottableCount(),
             2);  // reference track and vectors

    // Distance: 10 ft for transect 0 only.
    script_->answer = answer_with("ed_edge_dist", "10");
    w_->tabs().edges->edges_table_clicked(0, 4);
    QCOMPARE(w_->meas->transects[0].edges.left.distance_m, 10 * 0.3048);
    QCOMPARE(w_->meas->transects[1].edges.left.distance_m, t0.edges.left.orig_distance_m);
    QCOMPARE(t->item(0, 4)->text(), QString("10.00"));
    vadora::Measurement core = core_measurement();
    core.transects[0].edges.left.distance_m = 10 * 0.3048;
    vadora::ProcessingSettings s = core.current_settings();
    core.apply_settings(s);
    QCOMPARE(f("{:.6f}", core.discharge[0].left), f("{:.6f}", w_->meas->discharge[0].left));

    // Custom type with an empty coefficient stores 0, for every transect.
    script_->answer = answer_with("ed_custom", "", {"rb_custom", "rb_all"});
    w_->tabs().edges->edges_table_clicked(0, 9);
    for (const vadora::TransectData& tr : w_->meas->transects) {
      QCOMPARE(tr.edges.right.type, std::string("Custom"));
      QCOMPARE(tr.edges.right.cust_coef.value(), 0.0);
    }
    QCOMPARE(t->item(1, 10)->text(), QString("0.0000"));
    QCOMPARE(w_->meas->discharge[1].right, 0.0);
    // User Q of 35.3147 ft3/s = 1 m3/s.
    script_->answer = answer_with("ed_q_user", "35.3146667", {"rb_user"});
    w_->tabs().edges->edges_table_clicked(1, 14);
    QVERIFY(std::abs(w_->meas->transects[1].edges.right.user_discharge_cms.value() - 1.0) < 1e-6);
    QVERIFY(!w_->meas->transects[1].edges.right.cust_coef);
    QVERIFY(std::abs(w_->meas->discharge[1].right - 1.0) < 1e-6);

    // Edge ensembles: a whole number, stored as is.
    script_->answer = answer_with("ed_edge_ens", "5");
    w_->tabs().edges->edges_table_clicked(0, 5);
    QCOMPARE(w_->meas->transects[0].edges.left.number_ensembles, 5.0);
    script_->answer = answer_with("ed_edge_ens", "2.5");
    w_->tabs().edges->edges_table_clicked(0, 5);
    QCOMPARE(w_->meas->transects[0].edges.left.number_ensembles, 5.0);
    QVERIFY(script_->errors.last().contains("whole number"));

    // Start edge: the reminder follows every change.
    script_->answer = answer_with(nullptr, "", {"rb_right"});
    w_->tabs().edges->edges_table_clicked(2, 1);
    QCOMPARE(w_->meas->transects[2].start_edge, std::string("Right"));
    QCOMPARE(t->item(2, 1)->text(), QString("Right"));
    QCOMPARE(script_->informations.last(), QString("Start Edge Change: You changed the start edge, "
                                                   "verify that the left and right distances and "
                                                   "edge types are correct."));
  }
};

QTEST_MAIN(TestReviewTabs)
#include "test_review_tabs.moc"
