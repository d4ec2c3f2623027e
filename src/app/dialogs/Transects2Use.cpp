/*
 * Fills a table with one row per transect of a measurement, showing times, edge and discharges,
 * and lets the user tick the rows to use. The constructor copies everything it shows into table
 * items and keeps no reference to the measurement. The check boxes in column 0 are the only state
 * that changes afterwards: set_all writes them and checked() reads them back. The measurement
 * itself is not modified, so the caller has to apply the result.
 */
#include "dialogs/Transects2Use.h"

#include <fmt/format.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimeZone>
#include <QVBoxLayout>

#include "table_tools.h"

namespace {
// Formats seconds since 1970 as a time of day in UTC, so the computer's time zone does not shift
// it. Fractions are cut off: 3661.9 gives "01:01:01". NaN gives an empty cell.
QString hms(double s) {
  if (std::isnan(s)) return "";
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(s), QTimeZone::utc())
      .toString("HH:mm:ss");
}
}  // namespace

Transects2Use::Transects2Use(const vadora::Measurement& meas, const vadora::UnitsTable& units,
                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Transects to Use");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  tableSelect = new QTableWidget(this);
  tableSelect->setObjectName("tableSelect");
  const QStringList headers{"Select Transect", "Start",   "Bank",   "End",
                            "Duration",        "Total Q", "Top Q",  "Meas Q",
                            "Bottom Q",        "Left Q",  "Right Q"};
  tableSelect->setColumnCount(headers.size());
  tableSelect->setHorizontalHeaderLabels(headers);
  QFont bold = tableSelect->horizontalHeader()->font();
  bold.setBold(true);
  tableSelect->horizontalHeader()->setFont(bold);
  tableSelect->verticalHeader()->setVisible(false);
  tableSelect->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableSelect->setRowCount(static_cast<int>(meas.transects.size()));
  // Row r always shows transect r; checked() relies on this order to return its flags by transect
  // index.
  for (std::size_t i = 0; i < meas.transects.size(); ++i) {
    const vadora::TransectData& t = meas.transects[i];
    const int r = static_cast<int>(i);
    const QString name = QString::fromStdString(t.file_name);
    // Drops the last four characters, meant for a dot and a three-letter extension. The lower
    // bound of 0 makes a shorter name an empty label, because left() with a negative count would
    // return the whole name.
    auto* check = new QTableWidgetItem(name.left(std::max<qsizetype>(0, name.size() - 4)));
    // Without the editable flag the name stays fixed, while the box can still be ticked.
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    check->setCheckState(t.checked ? Qt::Checked : Qt::Unchecked);
    tableSelect->setItem(r, 0, check);
    tableSelect->setItem(r, 1, cell(hms(t.date_time.start_serial_time)));
    tableSelect->setItem(r, 2, cell(QString::fromStdString(t.start_edge.substr(0, 1))));
    tableSelect->setItem(r, 3, cell(hms(t.date_time.end_serial_time)));
    tableSelect->setItem(
        r, 4,
        cell(QString::fromStdString(fmt::format("{:5.1f}", t.date_time.transect_duration_sec))));
    // There may be fewer discharges than transects. Such rows get no items in columns 5 to 10, so
    // code reading those columns must expect null items.
    if (i < meas.discharge.size()) {
      const vadora::QComp& q = meas.discharge[i];
      tableSelect->setItem(r, 5,
                           cell(QString::fromStdString(fmt::format("{:8.2f}", q.total * units.Q))));
      int c = 6;
      // The order of this list must match the headers from "Top Q" to "Right Q", columns 6 to 10.
      for (double v : {q.top, q.middle, q.bottom, q.left, q.right})
        tableSelect->setItem(r, c++,
                             cell(QString::fromStdString(fmt::format("{:7.2f}", v * units.Q))));
    }
  }
  tableSelect->resizeColumnsToContents();
  tableSelect->resizeRowsToContents();
  layout->addWidget(tableSelect);
  auto* row = new QHBoxLayout();
  pb_check_all = new QPushButton("Check All", this);
  pb_uncheck_all = new QPushButton("Uncheck All", this);
  row->addWidget(pb_check_all);
  row->addWidget(pb_uncheck_all);
  row->addStretch();
  layout->addLayout(row);
  connect(pb_check_all, &QPushButton::clicked, this, [this] { set_all(true); });
  connect(pb_uncheck_all, &QPushButton::clicked, this, [this] { set_all(false); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(900, 400);
}

// Column 0 has an item in each row the constructor made, which is why item() is used without a
// null check here and in checked().
void Transects2Use::set_all(bool on) {
  for (int r = 0; r < tableSelect->rowCount(); ++r)
    tableSelect->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<bool> Transects2Use::checked() const {
  std::vector<bool> out;
  for (int r = 0; r < tableSelect->rowCount(); ++r)
    out.push_back(tableSelect->item(r, 0)->checkState() == Qt::Checked);
  return out;
}
