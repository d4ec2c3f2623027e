/*
 * Finds the stations across the river where chosen shares of one transect's discharge are reached.
 * edi_tab fills the transect table and supplies default percentages; edi_select must then choose a
 * transect, which sets edi_row_ and enables the compute button. edi_compute reads the percentages
 * from the results table, gets the stations from Measurement::compute_edi and writes them back
 * into the same table, so its column 0 is input and the other columns are output. When the box is
 * ticked, the same stations go on to edi_station_file.
 */
#include "tabs/EDITab.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "gui_helpers.h"
#include "io/FileAccess.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::hms;

namespace {

// Whole degrees (toward zero), a blank, and the absolute minutes.
QString degrees_minutes(double deg) {
  // A station without a position leaves its cell blank.
  if (std::isnan(deg)) return "";
  // The sign stays with the degrees and the minutes are made positive: -93.5 splits into -93 and
  // -0.5, which reads "-93 30.0000000".
  const double whole = std::trunc(deg);
  return f("{:3.0f}", whole) + " " + f("{:3.7f}", std::abs(deg - whole) * 60.0);
}

// The item keeps the default flags of QTableWidgetItem, which include editing, so the user can
// type a percentage into it.
QTableWidgetItem* percent_cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;  // editable
}

}  // namespace

EDITab::EDITab(TabContext& ctx, QWidget* tab_bar) : Tab(ctx, make_page(tab_bar, "tab_edi")) {
  // The transects, then the stations of the one chosen.
  QWidget* page = page_;
  tbl_edi_transect = make_table(page, "tbl_edi_transect");
  tbl_edi_results = make_table(page, "tbl_edi_results");
  // The triggers only say how editing starts; whether a cell can be edited depends on the flags of
  // its item.
  tbl_edi_results->setEditTriggers(QAbstractItemView::AllEditTriggers);
  for (QTableWidget* t : {tbl_edi_transect, tbl_edi_results}) {
    QFont f = t->horizontalHeader()->font();
    f.setPointSize(14);
    f.setBold(true);
    t->horizontalHeader()->setFont(f);
  }
  lbl_edi_bank = new QLabel(page);
  lbl_edi_bank->setObjectName("lbl_edi_bank");
  lbl_edi_offset = new QLabel("Zero Distance Offset", page);
  lbl_edi_offset->setObjectName("lbl_edi_offset");
  edi_offset = new QLineEdit(page);
  edi_offset->setObjectName("edi_offset");
  edi_offset->setMaximumWidth(90);
  pb_edi_add_row = new QPushButton("Add Row", page);
  pb_edi_add_row->setObjectName("pb_edi_add_row");
  pb_edi_compute = new QPushButton("Compute Stations", page);
  pb_edi_compute->setObjectName("pb_edi_compute");
  // Stays disabled until edi_select has set a transect, because edi_compute has nothing to work on
  // before that.
  pb_edi_compute->setEnabled(false);
  cb_edi_topoquad = check_box(page, "cb_edi_topoquad", "Create TopoQuad File", false);
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(tbl_edi_transect, 2);
  layout->addLayout(row_of(
      {lbl_edi_bank, lbl_edi_offset, edi_offset, pb_edi_add_row, cb_edi_topoquad, pb_edi_compute}));
  layout->addWidget(tbl_edi_results, 3);

  connect(tbl_edi_transect, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 0) edi_select(row);
  });
  connect(pb_edi_add_row, &QPushButton::clicked, this, [this] {
    QTableWidget* t = tbl_edi_results;
    // A new row may be left blank: edi_compute skips rows without a number, and the row is gone
    // once the table is rewritten.
    t->setRowCount(t->rowCount() + 1);
    t->setItem(t->rowCount() - 1, 0, percent_cell(""));
    for (int c = 1; c < 8; ++c) t->setItem(t->rowCount() - 1, c, cell(""));
  });
  connect(pb_edi_compute, &QPushButton::clicked, this, &EDITab::edi_compute);
}

void EDITab::edi_tab() {
  const QString q = QString::fromStdString(units.label_Q);
  QTableWidget* t = tbl_edi_transect;
  start_table(t,
              {"Select Transect", "Start", "Bank", "End", "Duration (sec)", "Total Q" + q,
               "Top Q" + q, "Meas Q" + q, "Bottom Q" + q, "Left Q" + q, "Right Q" + q},
              static_cast<int>(checked_transects_idx.size()));
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t i = row_transect(r);
    const vadora::TransectData& tr = meas->transects[i];
    const vadora::QComp& d = meas->discharge[i];
    auto* name = cell(stem(tr.file_name), false, true);
    // The tick only displays the choice. edi_select sets it on the chosen row and clears it on the
    // others, so a second click on the same row leaves it ticked.
    name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
    name->setCheckState(Qt::Unchecked);
    t->setItem(r, 0, name);
    t->setItem(r, 1, cell(hms(tr.date_time.start_serial_time)));
    t->setItem(r, 2, cell(QString::fromStdString(tr.start_edge).left(1)));
    t->setItem(r, 3, cell(hms(tr.date_time.end_serial_time)));
    t->setItem(r, 4, cell(f("{:5.1f}", tr.date_time.transect_duration_sec)));
    t->setItem(r, 5, cell(f("{:8.2f}", d.total * units.Q)));
    // The order must follow the headings of columns 6 to 10; the middle part is the one shown as
    // "Meas Q".
    const double parts[] = {d.top, d.middle, d.bottom, d.left, d.right};
    for (int k = 0; k < 5; ++k) t->setItem(r, 6 + k, cell(f("{:7.2f}", parts[k] * units.Q)));
  }
  compact_columns(t, 340);
  lbl_edi_offset->setText("Zero Distance Offset " + QString::fromStdString(units.label_L));
  QTableWidget* res = tbl_edi_results;
  // Only an empty table gets the defaults, so percentages typed earlier survive when the page is
  // filled again.
  if (res->rowCount() == 0) {
    res->setColumnCount(8);
    res->setRowCount(5);
    for (int r = 0; r < 5; ++r) {
      // Gives 10, 30, 50, 70 and 90, the middles of five equal shares of the flow.
      res->setItem(r, 0, percent_cell(QString::number(10 + 20 * r)));
      for (int c = 1; c < 8; ++c) res->setItem(r, c, cell(""));
    }
  }
  res->setHorizontalHeaderLabels({"Percent Q", "Target Q " + q, "Actual Q " + q,
                                  "Distance " + QString::fromStdString(units.label_L),
                                  "Depth " + QString::fromStdString(units.label_L),
                                  "Velocity " + QString::fromStdString(units.label_V),
                                  "Latitude (D M.M)", "Longitude (D M.M)"});
  res->resizeColumnsToContents();
  // The transect table has just been refilled without a tick, so the choice is dropped with it; a
  // row number kept from before could now mean another transect.
  edi_row_ = -1;
  pb_edi_compute->setEnabled(false);
  lbl_edi_bank->clear();
  canvases.clear();
}

void EDITab::edi_select(int row) {
  QTableWidget* t = tbl_edi_transect;
  if (row < 0 || row >= t->rowCount()) return;
  for (int r = 0; r < t->rowCount(); ++r)
    t->item(r, 0)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
  edi_row_ = row;
  // A start edge other than the right bank is labelled as the left one.
  lbl_edi_bank->setText(meas->transects[row_transect(row)].start_edge == vadora::bank::kRight
                            ? "From Right Bank"
                            : "From Left Bank");
  pb_edi_compute->setEnabled(true);
}

void EDITab::edi_compute() {
  if (!meas || edi_row_ < 0) return;
  const std::size_t idx = row_transect(edi_row_);
  // Shares of a zero total have no place in the section, so this stops before the results table is
  // touched.
  if (meas->discharge[idx].total == 0.0) {
    dialogs().error(dialog_parent(), "The selected transect has no discharge");
    return;
  }
  QTableWidget* t = tbl_edi_results;
  // Percentages of the rows that hold a number; those outside (0, 100) give no station.
  std::vector<double> percents;
  QStringList refused;
  for (int r = 0; r < t->rowCount(); ++r) {
    const QTableWidgetItem* item = t->item(r, 0);
    // A cell may have no item at all, which counts the same as text that is not a number: the row
    // is skipped without a message.
    const auto p = item ? vadora::parse_number(item->text().trimmed().toStdString()) : std::nullopt;
    if (!p) continue;
    // The limits themselves are refused, so 0 and 100 are reported while 0.5 and 99.5 are
    // accepted.
    if (*p <= 0 || *p >= 100)
      refused << item->text().trimmed();
    else
      percents.push_back(*p);
  }
  // The refused entries are only reported; the remaining percentages are still computed.
  if (!refused.isEmpty())
    dialogs().error(dialog_parent(), "Percentages must lie between 0 and 100; not computed: " +
                                         refused.join(", ") + ".");
  // compute_edi gets the percentages as typed, while this sorted copy sets the order of the rows.
  // Duplicates are kept, so 50, 10, 50 gives the rows 10, 50, 50, and both 50s find the same
  // station.
  std::vector<double> requested = percents;
  std::sort(requested.begin(), requested.end());
  const auto stations = vadora::Measurement::compute_edi(*meas, idx, percents);
  // An empty or unreadable offset counts as zero. It is taken in display units, so it is added
  // only after the distance has been converted.
  const auto offset = vadora::parse_number(edi_offset->text().trimmed().toStdString());
  const double zero = offset ? *offset : 0.0;
  const QSignalBlocker block(t);
  t->setRowCount(static_cast<int>(requested.size()));
  for (int r = 0; r < static_cast<int>(requested.size()); ++r) {
    t->setItem(r, 0, percent_cell(f("{:2.0f}", requested[r])));
    for (int c = 1; c < 8; ++c) t->setItem(r, c, cell(""));
    // Rows are matched by percentage and not by position, since a share may have no station. The
    // exact comparison needs compute_edi to hand back each percentage unchanged.
    const auto it = std::find_if(stations.begin(), stations.end(),
                                 [&](const auto& s) { return s.percent == requested[r]; });
    if (it == stations.end()) continue;  // no ensemble reaches this share
    t->setItem(r, 1, cell(f("{:6.2f}", it->target_q * units.Q)));
    t->setItem(r, 2, cell(f("{:6.2f}", it->actual_q * units.Q)));
    t->setItem(r, 3, cell(f("{:6.1f}", it->distance_m * units.L + zero)));
    t->setItem(r, 4, cell(f("{:5.1f}", it->depth_m * units.L)));
    t->setItem(r, 5, cell(f("{:4.1f}", it->velocity_mps * units.V)));
    t->setItem(r, 6, cell(degrees_minutes(it->lat_deg)));
    t->setItem(r, 7, cell(degrees_minutes(it->lon_deg)));
  }
  t->resizeColumnsToContents();
  if (cb_edi_topoquad->isChecked()) edi_station_file(stations);
}

void EDITab::edi_station_file(const std::vector<vadora::Measurement::EdiStation>& stations) {
  const auto name =
      dialogs().text_input(dialog_parent(), "TopoQuad File",
                           "Enter filename (no suffix)for TopoQuad file:", "edi_topoquad");
  // A plain name only: the file goes into the measurement folder, never elsewhere.
  const QString n = name ? name->trimmed() : QString();
  // A cancelled prompt leaves the name empty and ends here as well. Both kinds of slash are
  // refused whatever the platform.
  if (n.isEmpty() || n.contains('/') || n.contains('\\') || n == "." || n == "..") {
    dialogs().error(dialog_parent(), "Invalid output filename. TopoQuad file not created.");
    return;
  }
  // A latitude of NaN marks a station without a position. The file is refused when no station has
  // one, which includes an empty list of stations.
  const bool positions = std::any_of(stations.begin(), stations.end(),
                                     [](const auto& s) { return !std::isnan(s.lat_deg); });
  if (!positions) {
    dialogs().error(dialog_parent(),
                    "The selected transect has no GGA positions. TopoQuad file not created.");
    return;
  }
  // Positions are written in decimal degrees, unlike the degrees and minutes of the table, with
  // one line per station between the opening and closing lines.
  std::string text = "BEGIN SYMBOL \n";
  for (const auto& s : stations)
    text += fmt::format("{:15.10f}, {:15.10f}, Yellow Dot\n", s.lat_deg, s.lon_deg);
  text += "END";
  QString folder = ctx_.working_folder();
  // Without a working folder the file goes into the current directory of the process.
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString path = QDir(folder).filePath(n + ".txt");
  try {
    vadora::write_file_atomically(path.toStdString(), text);
  } catch (const std::exception& e) {
    dialogs().error(dialog_parent(),
                    "The TopoQuad file was not written: " + QString::fromStdString(e.what()));
    return;
  }
  // Reached only after a successful write, so after a failure the path of the previous file
  // remains.
  last_station_file_ = path;
}
