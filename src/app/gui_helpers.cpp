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

paint_once::~paint_once() {
  if (!widget_) return;
  // Posted layout requests, then the zero-time timers the views start for their cell layouts and
  // column resizes; what those post in turn is taken in the next round. User input waits.
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  widget_->setUpdatesEnabled(true);
  widget_->repaint();
}
