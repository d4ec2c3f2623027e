// The Adv. Graph tab, the EDI tab and its station file, the Google Earth export and embedded
// mode, on real measurements; expected values from the physics of the quantities (a cumulative
// discharge ends at the total, half the flow is half the total) and from the files written.

#include <fmt/format.h>

#include <QDomDocument>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Embedded.h"
#include "Vadora.h"
#include "graphs/WTAdvanced.h"
#include "scripted_dialogs.h"
#include "tabs/AdvGraphTab.h"
#include "tabs/EDITab.h"

namespace {

using Script = ScriptedDialogs;

// Stands in for the program that embeds the window. It counts calls of show_again(), so a test can
// tell that the host was called back exactly once and not after each group; the record lists the
// tests read come from the base class.
struct Host : EmbeddingHost {
  int shown = 0;
  void show_again() override { ++shown; }
};

const QString kStJoseph = QString(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";
const QString kHouston = QString(VADORA_SHARED_DATA) + "/sontek/houston-creek-m9";

// The specification is a variable, so fmt::runtime is needed to take it. A width in it is part of
// the expected text: "{:6.2f}" turns 1.5 into "  1.50", leading spaces included.
QString f(const char* spec, double v) {
  return QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

// Binary mode keeps line ends as they are on disk, because the result is compared character by
// character. A file that cannot be opened gives an empty string, not an error.
std::string read_all(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class TestAdvEdiEmbedded : public QObject {
  Q_OBJECT
 private:
  // Declared before w_, so at destruction the window goes first and its folder after it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Vadora> w_;
  // Not owned: the window holds the provider. Use it only while the window it was set on lives.
  Script* script_ = nullptr;

  // Builds a window on a fresh temporary folder, which serves both as the window's own folder and
  // as the place where the scripted save dialog puts files. Calling it again within a test
  // replaces the folder, the window and script_.
  void make_window() {
    dir_ = std::make_unique<QTemporaryDir>();
    w_ = std::make_unique<Vadora>(nullptr, dir_->path().toStdString());
    auto script = std::make_unique<Script>();
    // Taken before the move below, which leaves the local unique_ptr empty.
    script_ = script.get();
    script_->save_dir = dir_->path();
    w_->set_dialog_provider(std::move(script));
    w_->resize(1366, 768);
    w_->show();
  }
  // Sets every box, not just the listed ones, so each call replaces the previous choice. The order
  // of the keys has no effect, and a misspelt key is silently ignored; the row counts in the tests
  // would reveal it.
  void draw(const QStringList& keys) {
    for (auto it = w_->tabs().adv->adv_types.begin(); it != w_->tabs().adv->adv_types.end(); ++it)
      it.value()->setChecked(keys.contains(it.key()));
    w_->tabs().adv->adv_graph_draw();
  }

 private slots:
  // Qt Test calls this before each test function, so no test sees another's window. A skip here
  // skips the test function as well.
  void init() {
    if (!std::filesystem::exists(kStJoseph.toStdString())) QSKIP("shared data folder absent");
    make_window();
  }
  // Runs after each test function, also after a failed one. The temporary folder stays until the
  // next make_window().
  void cleanup() { w_.reset(); }

  void advanced_graphs() {
    QVERIFY(w_->open_paths({kStJoseph}, false));
    w_->ui.tab_all->setCurrentWidget(w_->ui.tab_adv_graph);
    // No GPS, no external compass: those boxes are off.
    for (const char* key :
         {"cb_gga_boat_speed_ts", "cb_vtg_boat_speed_ts", "cb_gga_sats_ts", "cb_ext_heading_ts"}) {
      QVERIFY(!w_->tabs().adv->adv_types[key]->isEnabled());
      QVERIFY(!w_->tabs().adv->adv_types[key]->isChecked());
    }
    QVERIFY(w_->tabs().adv->adv_types["cb_corr_beam_cc"]->isEnabled());
    // Six types, one of them per beam: nine rows.
    draw({"cb_speed_filtered_cc", "cb_corr_beam_cc", "cb_discharge_ts", "cb_bt_boat_speed_ts",
          "cb_pitch_ts", "cb_final_depths_ts"});
    // The pointer is used again after later draws, so the checks below also rely on the tab
    // keeping one graph object and refilling it.
    WTAdvanced* g = w_->tabs().adv->adv_graph();
    QCOMPARE(g->rows(), 9);
    QCOMPARE(g->canvas->axisRectCount(), 9);
    // Screenshots are taken only on request. Pending events are handled first so that the window
    // is laid out and painted when it is grabbed.
    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/AdvGraph.png");
    }
    // The four beams share one colour scale.
    const auto lim = g->color_limits();
    // Only the contour rows have colour limits: index 0 is the filtered speed, 1 to 4 are the
    // beams. The four time series add none.
    QCOMPARE(lim.size(), std::size_t{5});
    QVERIFY(lim[1] == lim[2] && lim[2] == lim[3] && lim[3] == lim[4]);
    // Filtered speed: about 1 % of the valid values below the lower limit and 1 % above the upper.
    const vadora::TransectData& t0 = w_->meas->transects[0];
    // The speeds are gathered in display units, as the limits are: the magnitude in m/s times
    // units.V, over valid cells of ensembles inside the transect.
    std::vector<double> speeds;
    for (std::size_t e : t0.in_transect_idx)
      for (std::size_t c = 0; c < t0.w_vel.n_cells(); ++c)
        if (t0.w_vel.valid_data(0, c, e))
          speeds.push_back(
              std::hypot(t0.w_vel.u_processed_mps(c, e), t0.w_vel.v_processed_mps(c, e)) *
              w_->units.V);
    // Strict comparisons, here and for the upper limit: a value equal to a limit counts as inside.
    const double below =
        std::count_if(speeds.begin(), speeds.end(), [&](double v) { return v < lim[0].first; });
    const double above =
        std::count_if(speeds.begin(), speeds.end(), [&](double v) { return v > lim[0].second; });
    // The slack covers how a percentile falls between samples. With 1000 speeds, 9 to 11 may lie
    // below the lower limit and 8 to 11 above the upper one.
    QVERIFY(below <= 0.01 * speeds.size() + 1 && above <= 0.01 * speeds.size() + 1);
    QVERIFY(below >= 0.01 * speeds.size() - 1 && above >= 0.01 * speeds.size() - 2);
    // The cumulative discharge ends at the transect's total.
    QCPAxisRect* q_rect = g->rect(5);
    QCPGraph* cumulative = q_rect->graphs().front();
    // Compared as text with six decimals, so that rounding in the running sum does not fail the
    // test.
    QCOMPARE(f("{:.6f}", cumulative->data()->at(cumulative->dataCount() - 1)->value),
             f("{:.6f}", w_->meas->discharge[0].total * w_->units.Q));
    QCOMPARE(q_rect->axis(QCPAxis::atLeft)->label(), QString("Discharge (ft3/s)"));

    // A speed field of zeros is coloured from 0 to 1; invalid cells stay blank.
    vadora::TransectData& t = w_->meas->transects[0];
    // NaN marks an invalid cell and has to stay NaN; writing 0 there would turn blanks into
    // measured zeros.
    for (double& v : t.w_vel.u_processed_mps) v = std::isnan(v) ? v : 0.0;
    for (double& v : t.w_vel.v_processed_mps) v = std::isnan(v) ? v : 0.0;
    draw({"cb_speed_final_cc"});
    QCOMPARE(g->rows(), 1);
    // Equal minimum and maximum would leave a colour scale of no width, hence the fixed range.
    QCOMPARE(g->color_limits().front(), (std::pair<double, double>{0.0, 1.0}));

    // Time axis of a right-bank start runs right to left.
    w_->transect_row = 1;
    w_->x_axis_time();
    QCOMPARE(w_->meas->transects[w_->checked_transects_idx[1]].start_edge, std::string("Right"));
    QVERIFY(w_->tabs().adv->adv_graph()->rect(0)->axis(QCPAxis::atBottom)->rangeReversed());
    // Nothing chosen: an empty figure.
    draw({});
    QCOMPARE(g->rows(), 0);
  }

  void advanced_graphs_with_gps() {
    if (!std::filesystem::exists(kHouston.toStdString())) QSKIP("RiverSurveyor data absent");
    QVERIFY(w_->open_paths({kHouston}, false));
    w_->ui.tab_all->setCurrentWidget(w_->ui.tab_adv_graph);
    QVERIFY(w_->tabs().adv->adv_types["cb_gga_sats_ts"]->isEnabled());
    QVERIFY(w_->tabs().adv->adv_types["cb_vtg_boat_speed_ts"]->isEnabled());
    // The satellites are listed first but end up in row 2, below the contour and the boat speed.
    draw({"cb_gga_sats_ts", "cb_vtg_boat_speed_ts", "cb_avg_rssi_cc"});
    QCOMPARE(w_->tabs().adv->adv_graph()->rows(), 3);
    QCOMPARE(w_->tabs().adv->adv_graph()->rect(2)->axis(QCPAxis::atLeft)->label(),
             QString("No. of Sats"));  // contours stack first
  }

  void edi_stations() {
    QVERIFY(w_->open_paths({kStJoseph}, false));
    w_->ui.tab_all->setCurrentWidget(w_->ui.tab_edi);
    QTableWidget* res = w_->tabs().edi->tbl_edi_results;
    // Before a transect is selected the table already offers five default percentages, but
    // computing is still off.
    QCOMPARE(res->rowCount(), 5);
    QCOMPARE(res->item(2, 0)->text(), QString("50"));
    QVERIFY(!w_->tabs().edi->pb_edi_compute->isEnabled());
    // A transect started at the right bank.
    w_->tabs().edi->edi_select(1);
    QCOMPARE(w_->tabs().edi->lbl_edi_bank->text(), QString("From Right Bank"));
    QVERIFY(w_->tabs().edi->pb_edi_compute->isEnabled());
    // Unsorted percentages, one out of range: stations in ascending order, the bad one refused.
    const QStringList entered{"70", "10", "150", "50", ""};
    for (int r = 0; r < 5; ++r) res->item(r, 0)->setText(entered[r]);
    w_->tabs().edi->edi_offset->setText("100");
    w_->tabs().edi->edi_compute();
    QVERIFY(script_->errors.last().contains("150"));
    QCOMPARE(res->rowCount(), 3);
    QCOMPARE(res->item(0, 0)->text(), QString("10"));
    QCOMPARE(res->item(2, 0)->text(), QString("70"));
    // Half the flow is half the total; the station reaches at least that much.
    const double total = w_->meas->discharge[1].total * w_->units.Q;
    // Column 1 is the flow asked for, column 2 the flow at the station found. The 0.01 below
    // allows for both being rounded to two decimals.
    QCOMPARE(res->item(1, 1)->text(), f("{:6.2f}", total * 0.5));
    QVERIFY(res->item(1, 2)->text().toDouble() >= total * 0.5 - 0.01);
    // Distances grow with the percentage and start beyond the offset.
    QVERIFY(res->item(0, 3)->text().toDouble() > 100.0);
    QVERIFY(res->item(0, 3)->text().toDouble() < res->item(1, 3)->text().toDouble());
    QVERIFY(res->item(0, 6)->text().isEmpty());  // no GGA positions
    // Asked for a station file without positions: refused with a reason.
    w_->tabs().edi->cb_edi_topoquad->setChecked(true);
    // The scripted answer to the prompt for a file name.
    script_->text = QString("stations");
    w_->tabs().edi->edi_compute();
    QVERIFY(script_->errors.last().contains("no GGA positions"));
    // No discharge: nothing computed.
    w_->meas->discharge[1].total = 0.0;
    w_->tabs().edi->edi_compute();
    QCOMPARE(script_->errors.last(), QString("The selected transect has no discharge"));
  }

  void edi_station_file_and_google_earth() {
    if (!std::filesystem::exists(kHouston.toStdString())) QSKIP("RiverSurveyor data absent");
    QVERIFY(w_->open_paths({kHouston}, false));
    // Station file and KML go to the measurement folder, so it is pointed at the temporary one.
    w_->options().set(vadora::Option::Folder, dir_->path().toStdString());
    w_->ui.tab_all->setCurrentWidget(w_->ui.tab_edi);
    w_->tabs().edi->edi_select(0);
    w_->tabs().edi->cb_edi_topoquad->setChecked(true);
    // A name with a folder part is refused: the file stays in the measurement folder.
    script_->text = QString("../elsewhere");
    w_->tabs().edi->edi_compute();
    QCOMPARE(script_->errors.last(),
             QString("Invalid output filename. TopoQuad file not created."));
    script_->text = QString("stations");
    w_->tabs().edi->edi_compute();
    const QString file = QDir(dir_->path()).filePath("stations.txt");
    QCOMPARE(w_->tabs().edi->last_station_file(), file);
    // The test types no percentages, so these must equal the tab's defaults for the files to
    // match.
    std::vector<double> percents{10, 30, 50, 70, 90};
    const auto st =
        vadora::Measurement::compute_edi(*w_->meas, w_->checked_transects_idx[0], percents);
    QCOMPARE(st.size(), std::size_t{5});
    // The whole file is compared: the blank after SYMBOL and the absence of a line end after END
    // both count.
    std::string expected = "BEGIN SYMBOL \n";
    for (const auto& s : st)
      expected += fmt::format("{:15.10f}, {:15.10f}, Yellow Dot\n", s.lat_deg, s.lon_deg);
    expected += "END";
    QCOMPARE(QString::fromStdString(read_all(file)), QString::fromStdString(expected));
    // Latitude as whole degrees and minutes.
    const double lat = st[0].lat_deg;
    QCOMPARE(
        w_->tabs().edi->tbl_edi_results->item(0, 6)->text(),
        f("{:3.0f}", std::trunc(lat)) + " " + f("{:3.7f}", std::abs(lat - std::trunc(lat)) * 60));

    if (qEnvironmentVariableIsSet("VADORA_SHOTS")) {
      QApplication::processEvents();
      w_->grab().save(qEnvironmentVariable("VADORA_SHOTS") + "/EDI.png");
    }
    // Google Earth: the KML is written, and without a viewer the message says so.
    QVERIFY(w_->ui.actionGoogle_Earth->isEnabled());
    w_->plot_google_earth();
    QCOMPARE(script_->opened.size(), 1);
    QVERIFY(script_->opened[0].endsWith("_Vadora.kml"));
    const std::string kml = read_all(script_->opened[0]);
    std::size_t placemarks = 0;
    // Restarting one character past each hit moves on to the next tag; npos ends the count.
    for (std::size_t p = kml.find("<Placemark>"); p != std::string::npos;
         p = kml.find("<Placemark>", p + 1))
      ++placemarks;
    QCOMPARE(placemarks, w_->checked_transects_idx.size());
    QCOMPARE(script_->errors.last(),
             QString("Google Earth is not installed or is not associated with kml files."));
  }

  void embedded_two_groups() {
    auto data = std::make_unique<vadora::Measurement>(kStJoseph.toStdString(), "TRDI");
    Host host;
    w_->options().set(vadora::Option::Folder, dir_->path().toStdString());
    w_->start_embedded({{0, 1}, {2, 3}}, std::move(data), &host);
    QVERIFY(w_->embedded());
    QVERIFY(!w_->ui.actionOpen->isEnabled() && !w_->ui.actionCheck->isEnabled());
    QVERIFY(!w_->shortcut_keys().contains("Ctrl+F"));
    QCOMPARE(w_->checked_transects_idx, (std::vector<std::size_t>{0, 1}));
    // Taken before saving, because a successful save moves the window on to the next group. It is
    // compared with the host's record further down.
    const double group1_q = vadora::Measurement::mean_discharges(*w_->meas).at("total_mean");

    // A cancelled rating keeps the group and records nothing.
    script_->rating_cancel = true;
    w_->save_measurement();
    // group_idx() counts from 0, while messages and file names count from 1.
    QCOMPARE(w_->group_idx(), std::size_t{0});
    QVERIFY(w_->processed_data().empty());
    script_->rating_cancel = false;

    w_->save_measurement();
    QCOMPARE(
        script_->informations.last(),
        QString("Save: Group 1 of 2\n Files (*_Vadora.mat and *_Vadora.xml) have been saved."));
    // The proposed name is eight digits, six digits, the group number, another number and the
    // suffix.
    QVERIFY(QFileInfo(script_->save_defaults.last())
                .fileName()
                .contains(QRegularExpression("^\\d{8}_\\d{6}_1_\\d+_Vadora\\.mat$")));
    QCOMPARE(w_->group_idx(), std::size_t{1});
    QCOMPARE(w_->checked_transects_idx, (std::vector<std::size_t>{2, 3}));
    QCOMPARE(host.shown, 0);
    // Saving the last group ends the session: the host is shown again and the window disappears.
    w_->save_measurement();
    QVERIFY(QFileInfo(script_->save_defaults.last()).fileName().contains("_2_"));
    QCOMPARE(host.shown, 1);
    QVERIFY(!w_->isVisible());

    QCOMPARE(host.processed_meas.size(), std::size_t{2});
    QCOMPARE(host.processed_transects.size(), std::size_t{4});
    const GroupRecord& g1 = host.processed_meas[0];
    QCOMPARE(g1.group, (std::vector<std::size_t>{0, 1}));
    QCOMPARE(g1.processed_discharge, group1_q);
    // Records follow group order, so index 2 is the first transect of the second group. Its id is
    // 2, the index in the measurement, not 0, the place in its group.
    QCOMPARE(host.processed_transects[2].transect_id, std::size_t{2});
    // Each group's files: the MAT holds its two transects, the XML is well formed.
    for (int k = 1; k <= 2; ++k) {
      // The scripted dialog saves under names of its own, not under the proposed ones.
      const QString mat = QDir(dir_->path()).filePath(QString("group%1_Vadora.mat").arg(k));
      vadora::Measurement saved(mat.toStdString(), "Vadora", "None");
      QCOMPARE(saved.transects.size(), std::size_t{2});
      QCOMPARE(QString::fromStdString(host.processed_meas[k - 1].xml_file),
               mat.left(mat.size() - 4) + ".xml");
      QDomDocument xml;
      QFile file(QString::fromStdString(host.processed_meas[k - 1].xml_file));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY(xml.setContent(&file));
      QCOMPARE(xml.documentElement().tagName(), QString("Channel"));
    }
    // The record leaves out the extension. The measurement is read again here because the first
    // copy was handed to the window.
    const auto& t0 = host.processed_transects[0];
    QCOMPARE(QString::fromStdString(t0.transect_file) + ".PD0",
             QString::fromStdString(
                 vadora::Measurement(kStJoseph.toStdString(), "TRDI").transects[0].file_name));
  }

  void embedded_closed_part_way_keeps_saved_groups() {
    auto data = std::make_unique<vadora::Measurement>(kStJoseph.toStdString(), "TRDI");
    Host host;
    w_->start_embedded({{0}, {1}, {2, 3}}, std::move(data), &host);
    w_->save_measurement();
    // The first 18 characters are exactly the text up to the number of groups.
    QCOMPARE(script_->informations.last().left(18), QString("Save: Group 1 of 3"));
    // Closing during group 2 calls the host back once and passes on group 1 alone.
    w_->close();
    QCOMPARE(host.shown, 1);
    QCOMPARE(host.processed_meas.size(), std::size_t{1});
    QCOMPARE(host.processed_transects.size(), std::size_t{1});
    // Bad groupings are refused.
    make_window();
    Host other;
    QVERIFY_THROWS_EXCEPTION(
        std::invalid_argument,
        w_->start_embedded({{0, 9}},
                           std::make_unique<vadora::Measurement>(kStJoseph.toStdString(), "TRDI"),
                           &other));
  }

  void json_host() {
    const QString json = QDir(dir_->path()).filePath("groups.json");
    {
      // The inner block closes the stream, so the text is on disk before it is read.
      std::ofstream out(json.toStdString());
      out << R"({"measurement": "m/x.mmt", "groups": [[0, 1], [2]], "output": "out"})";
    }
    JsonHost host = JsonHost::read(json);
    // A relative measurement path is resolved against the folder of the JSON file.
    QCOMPARE(host.measurement, QDir(dir_->path()).filePath("m/x.mmt"));
    QCOMPARE(host.groups, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
    // Filled by position: the fourth value is the processed discharge and the fifth the rating, so
    // reordering the fields of the record would break this line.
    host.processed_meas.push_back({{0, 1}, 10.0, 20.0, 1.5, "Good", "a.xml"});
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(host.records_json())).object();
    QCOMPARE(o["groups"].toArray()[0].toObject()["rating"].toString(), QString("Good"));
    QCOMPARE(o["groups"].toArray()[0].toObject()["processed_discharge"].toDouble(), 1.5);
    // In turn: no measurement, a negative transect index, and a top level that is an array instead
    // of an object.
    for (const char* bad :
         {R"({"groups": [[0]]})", R"({"measurement": "x", "groups": [[-1]]})", R"([1, 2])"}) {
      // The temporary stream truncates the file and closes it at the end of the statement, so
      // nothing of the previous text remains.
      std::ofstream(json.toStdString()) << bad;
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, JsonHost::read(json));
    }
  }
};

// Supplies main() and runs the private slots as tests, with init() and cleanup() around each. The
// moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAdvEdiEmbedded)
#include "test_adv_edi_embedded.moc"
