// The pieces the review tabs still built by the window share.

#include <fmt/format.h>

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <cmath>

#include "Vadora.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "gui_helpers.h"
#include "numeric/cpu_state.h"
#include "table_tools.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::listed;


// --- Shared pieces ---------------------------------------------------------------------------

void Vadora::review_messages(QWidget* tab, const std::vector<const vadora::QACategory*>& categories,
                             const std::vector<std::string>& extra) {
  // The text boxes are found by name, so a tab called "tab_x" has to hold QTextEdits named
  // "tab_x_qa_messages" and "tab_x_comments". If either one is absent, neither is filled.
  auto* qa = tab->findChild<QTextEdit*>(tab->objectName() + "_qa_messages");
  auto* comments = tab->findChild<QTextEdit*>(tab->objectName() + "_comments");
  if (!qa || !comments || !meas) return;
  qa->clear();
  for (const vadora::QACategory* c : categories)
    for (const vadora::QAMessage& m : c->messages) qa->append(QString::fromStdString(m.text));
  for (const std::string& line : extra) qa->append(QString::fromStdString(line));
  show_comments(comments);
}

void Vadora::show_comments(QTextEdit* box) {
  if (!box || !meas) return;
  box->clear();
  for (const std::string& c : meas->comments) box->append(QString::fromStdString(c));
}

// Fills three neighbouring cells with the total before, the total now and the change in percent.
// Totals of 10 and then 10.5 give 5.0; units.Q is left out of the percentage because it would
// cancel. Without an earlier value at idx, the current one stands in and the change reads 0.0.
void Vadora::discharge_cells(QTableWidget* table, int row, int col, std::size_t idx) {
  const double now = idx < meas->discharge.size() ? meas->discharge[idx].total : kNaN;
  const double prev = idx < old_discharge_.size() ? old_discharge_[idx].total : now;
  table->setItem(row, col, cell(f("{:8.3f}", prev * units.Q)));
  table->setItem(row, col + 1, cell(f("{:8.3f}", now * units.Q)));
  table->setItem(row, col + 2, cell(f("{:3.1f}", (now - prev) / prev * 100.0)));
}

void Vadora::apply_change(const std::function<void()>& change_measurement) {
  if (!meas) return;
  wait_cursor busy;
  // The totals are kept before the change runs, since discharge_cells compares against them
  // afterwards.
  old_discharge_ = meas->discharge;
  vadora::clear_upper_vector_state();  // the reprocessing runs after the toolkit's drawing
  change_measurement();
  change = true;
  update_tab_icons();
}

void Vadora::restore_measurement(const vadora::Measurement& saved, bool changed) {
  meas = std::make_unique<vadora::Measurement>(saved);
  change = changed;
  // The restored discharge becomes its own reference, so the comparison tables start from no
  // change.
  old_discharge_ = meas->discharge;
  update_tab_icons();
}

void Vadora::mark_changed() {
  change = true;
  update_tab_icons();
}

// A blank field returns true with value empty, so callers must test value as well as the result.
// Both limits are accepted. Non-numeric text is wiped, while an out-of-range number stays in the
// field to be corrected.
bool Vadora::read_number(QLineEdit* edit, std::optional<double>& value, double lo, double hi,
                         const QString& what) {
  value.reset();
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return true;
  const auto number = vadora::parse_number(text.toStdString());
  if (!number) {
    edit->clear();
    dialogs().error(this, "You have entered non-numeric text. Enter a numeric value.");
    return false;
  }
  if (*number < lo || *number > hi) {
    dialogs().error(this, QString("%1 must be between %2 and %3.").arg(what).arg(lo).arg(hi));
    return false;
  }
  value = number;
  return true;
}

void Vadora::apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) {
  // The current settings are read inside the change, so modify alters just the fields it touches
  // and the rest carry over.
  apply_change([&] {
    vadora::ProcessingSettings s = meas->current_settings();
    modify(s);
    meas->apply_settings(s);
  });
  ++settings_applications;
}
