/*
 * Lists the measurement's system tests in a table and shows the raw text of one of them
 * underneath. A click on the first column goes through select_systest, which checks the row and
 * calls system_tab again, so the table, the text and the messages are rebuilt together around the
 * new index. The index isn't kept between calls, and system_tab reads the measurement directly, so
 * one must be open by then.
 */
#include "tabs/SysTestTab.h"

#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWhite;

SysTestTab::SysTestTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_systest", "Results")) {
  QVBoxLayout* layout = data_layout(page_);
  QWidget* data = layout->parentWidget();
  table_systest = make_table(data, "table_systest");
  display_systest = new QTextEdit(data);
  display_systest->setObjectName("display_systest");
  display_systest->setReadOnly(true);
  display_systest->setFont(QFont("Monospace", 10));
  layout->addWidget(table_systest, 1);
  layout->addWidget(display_systest, 3);
  connect(table_systest, &QTableWidget::cellClicked, this, &SysTestTab::select_systest);
}

void SysTestTab::system_tab(int idx_systest) {
  QTableWidget* t = table_systest;
  start_table(t, {"Date/Time", "No. Tests", "No. Failed", "PT3"},
              static_cast<int>(meas->system_tst.size()));
  for (int r = 0; r < t->rowCount(); ++r) {
    const vadora::PreMeasurement& test = meas->system_tst[static_cast<std::size_t>(r)];
    t->setItem(r, 0, cell(QString::fromStdString(test.time_stamp), r == idx_systest, true));
    const auto& s = test.sys_test;
    // Both the test record and its count may be absent; either gap gives "N/A" instead of a
    // number.
    if (s && s->n_tests) {
      t->setItem(r, 1, cell(f("{:2.0f}", static_cast<double>(*s->n_tests))));
    } else {
      t->setItem(r, 1, cell("N/A"));
    }
    if (s && s->n_failed) {
      const std::size_t failed = *s->n_failed;
      QTableWidgetItem* item = cell(f("{:2.0f}", static_cast<double>(failed)));
      // Only a failure is explained; a clean set needs no tool tip.
      if (failed > 0)
        mark(item, kCaution, "One or more system test sets have at least one test that failed");
      else
        mark(item, kWhite);
      t->setItem(r, 2, item);
    } else {
      QTableWidgetItem* item = cell("N/A");
      item->setToolTip("No system test.");
      t->setItem(r, 2, item);
    }
    // The PT3 column doesn't depend on the counts: a test can show "N/A" for them and still get
    // "Pass" or "Failed" here.
    if (test.pt3) {
      QTableWidgetItem* item = cell(test.pt3_interference() ? "Failed" : "Pass");
      if (test.pt3_interference())
        mark(item, kCaution, "One or more PT3 tests in the system test indicate potential EMI");
      t->setItem(r, 3, item);
    } else {
      t->setItem(r, 3, cell("N/A"));
    }
  }
  compact_columns(t, 340);
  display_systest->clear();
  // With no system tests the default index 0 is not below a row count of 0, so the text box stays
  // empty.
  if (idx_systest >= 0 && idx_systest < t->rowCount())
    display_systest->setPlainText(
        QString::fromStdString(meas->system_tst[static_cast<std::size_t>(idx_systest)].data));
  if (meas->qa) review_messages({&meas->qa->system_tst});
}

void SysTestTab::select_systest(int row, int column) {
  // Clicks outside the date column are ignored.
  if (column != 0 || !meas || row < 0 || row >= static_cast<int>(meas->system_tst.size())) return;
  system_tab(row);
}
