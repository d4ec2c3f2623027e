/*
 * Holds the behaviour the tabs share: filling the message and comment boxes, writing the discharge
 * columns, checking typed numbers and wiring a velocity filter's controls. The constructor binds
 * references into the context once, so the handlers read its present state without copying it, and
 * the context has to outlive the tab. Typed thresholds pass through read_number, then
 * threshold_entry, and reach the settings by apply_processing.
 */
#include "tabs/Tab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "table_tools.h"
#include "tabs/FilterPanel.h"
#include "ui_text.h"

using ui_text::f;
using vadora::kNaN;

// The page is the QObject parent, so Qt deletes the tab together with its page.
Tab::Tab(TabContext& ctx, QWidget* page)
    : QObject(page),
      ctx_(ctx),
      page_(page),
      meas(ctx.measurement()),
      units(ctx.display_units()),
      checked_transects_idx(ctx.checked_transects()),
      transect_row(ctx.selected_row()),
      x_axis_type(ctx.axis_type()),
      canvases(ctx.tab_canvases()),
      color_map(ctx.colour_map()) {}

void Tab::review_messages(const std::vector<const vadora::QACategory*>& categories,
                          const std::vector<std::string>& extra) {
  // The boxes are found by object name: a page named "tab_systest" needs "tab_systest_qa_messages"
  // and "tab_systest_comments". If either is absent, neither is filled.
  auto* qa = page_->findChild<QTextEdit*>(page_->objectName() + "_qa_messages");
  auto* comments = page_->findChild<QTextEdit*>(page_->objectName() + "_comments");
  if (!qa || !comments || !meas) return;
  qa->clear();
  for (const vadora::QACategory* c : categories)
    for (const vadora::QAMessage& m : c->messages) qa->append(QString::fromStdString(m.text));
  for (const std::string& line : extra) qa->append(QString::fromStdString(line));
  show_comments(comments);
}

void Tab::refresh_comments() {
  show_comments(page_->findChild<QTextEdit*>(page_->objectName() + "_comments"));
}

void Tab::show_comments(QTextEdit* box) {
  if (!box || !meas) return;
  box->clear();
  for (const std::string& c : meas->comments) box->append(QString::fromStdString(c));
}

void Tab::discharge_cells(QTableWidget* table, int row, int col, std::size_t idx) {
  const std::vector<vadora::QComp>& old = ctx_.previous_discharge();
  const double now = idx < meas->discharge.size() ? meas->discharge[idx].total : kNaN;
  // Without an earlier discharge the present one stands in, so a transect of 10 shows 10, 10 and a
  // change of 0.0. From 10 to 10.5 the change is 5.0; it is a ratio and needs no unit factor.
  const double prev = idx < old.size() ? old[idx].total : now;
  table->setItem(row, col, cell(f("{:8.3f}", prev * units.Q)));
  table->setItem(row, col + 1, cell(f("{:8.3f}", now * units.Q)));
  table->setItem(row, col + 2, cell(f("{:3.1f}", (now - prev) / prev * 100.0)));
}

bool Tab::read_number(QLineEdit* edit, std::optional<double>& value, double lo, double hi,
                      const QString& what) {
  // Emptied first, so a stale number can't survive a failure. Empty text returns true with no
  // value, which is why callers test `value` as well as the result.
  value.reset();
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return true;
  const auto number = vadora::parse_number(text.toStdString());
  if (!number) {
    edit->clear();
    dialogs().error(dialog_parent(), ui_text::kNonNumeric);
    return false;
  }
  // Both limits are allowed. Unlike text that isn't a number, an out-of-range entry stays in the
  // edit to be corrected.
  if (*number < lo || *number > hi) {
    dialogs().error(dialog_parent(),
                    QString("%1 must be between %2 and %3.").arg(what).arg(lo).arg(hi));
    return false;
  }
  value = number;
  return true;
}

bool Tab::threshold_entry(QLineEdit* edit, const vadora::FilterThreshold& current, double factor,
                          std::optional<double>& mps) {
  std::optional<double> v;
  if (!read_number(edit, v, 0, 1e6) || !v) return false;
  // With a factor of 3.28, a typed 1.64 becomes 0.5 m/s. It counts as new if the current threshold
  // is held by class, is missing or is NaN; otherwise a current 0.50005 is close enough to be the
  // same.
  mps = *v / factor;
  // The same value again (within 0.0001) does not reprocess.
  return !current.by_class.empty() || !current.value_mps || std::isnan(*current.value_mps) ||
         std::abs(*current.value_mps - *mps) > 1e-4;
}

void Tab::connect_velocity_filter(FilterPanel& panel, const char* key,
                                  std::string vadora::ProcessingSettings::*filter,
                                  vadora::FilterThreshold vadora::ProcessingSettings::*threshold,
                                  const std::function<void()>& refresh) {
  QComboBox* combo = panel.combo[key];
  QLineEdit* box = panel.threshold[key];
  // `activated` fires on a user's choice only, so setting the combo from code doesn't reprocess.
  // The lambda copies `refresh` and the member pointers because it outlives this call.
  connect(combo, &QComboBox::activated, this, [=, this](int) {
    const QString choice = combo->currentText();
    box->setEnabled(choice == "Manual");
    if (choice == "Manual") return;  // waits for a threshold
    box->clear();
    apply_processing([&](vadora::ProcessingSettings& s) { s.*filter = choice.toStdString(); });
    refresh();
  });
  // `editingFinished` comes on Enter and also on loss of focus, so threshold_entry must turn down
  // an unchanged value or the same threshold would be processed again.
  connect(box, &QLineEdit::editingFinished, this, [=, this] {
    if (!meas) return;
    std::optional<double> mps;
    if (!threshold_entry(box, meas->current_settings().*threshold, units.V, mps)) return;
    // Filter and threshold change in one call, so "Manual" is never processed with the old
    // threshold.
    apply_processing([&](vadora::ProcessingSettings& s) {
      s.*filter = "Manual";
      (s.*threshold).set_value(*mps);
    });
    refresh();
  });
}
