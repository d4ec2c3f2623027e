#include "gui_helpers.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>

void popup_message(const QString& text, QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle("Error");
  box.setText("Error");
  box.setInformativeText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

wait_cursor::wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
wait_cursor::~wait_cursor() { QApplication::restoreOverrideCursor(); }

void invalidate_layouts(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* inner = layout->itemAt(i)->layout()) invalidate_layouts(inner);
  layout->invalidate();
}

paint_once::paint_once(QWidget* widget) : widget_(widget->updatesEnabled() ? widget : nullptr) {
  if (widget_) widget_->setUpdatesEnabled(false);
}

void run_queued_events(int rounds, QEventLoop::ProcessEventsFlags flags) {
  for (int round = 0; round < rounds; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(flags);
  }
}

paint_once::~paint_once() {
  if (!widget_) return;
  // Layouts, cell layouts and column resizes, and what they post in turn; user input waits.
  run_queued_events(3, QEventLoop::ExcludeUserInputEvents);
  widget_->setUpdatesEnabled(true);
  widget_->repaint();
}
