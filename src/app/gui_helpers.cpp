#include "gui_helpers.h"

#include <QLayout>

#include <QApplication>
#include <QMessageBox>
#include <QSignalBlocker>

#include "numeric/common_functions.h"
#include "ui_text.h"

void popup_message(const QString& text, QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle("Error");
  box.setText("Error");
  box.setInformativeText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

std::optional<double> check_numeric_input(QLineEdit* edit, bool block) {
  const QSignalBlocker blocker(block ? edit : nullptr);
  const QString text = edit->text();
  if (text.trimmed().isEmpty()) return std::nullopt;
  if (auto value = vadora::parse_number(text.toStdString())) return value;
  edit->clear();
  popup_message(ui_text::kNonNumeric, edit->window());
  return std::nullopt;
}

wait_cursor::wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
wait_cursor::~wait_cursor() { QApplication::restoreOverrideCursor(); }

void invalidate_layouts(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* inner = layout->itemAt(i)->layout()) invalidate_layouts(inner);
  layout->invalidate();
}
