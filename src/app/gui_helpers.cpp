#include "gui_helpers.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>

void popup_message(const QString& text, QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle("Error");
  box.setText("Error");
  box.setInformativeText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

// Qt keeps override cursors on a stack, so with nested scopes each destructor undoes one push.
wait_cursor::wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
wait_cursor::~wait_cursor() { QApplication::restoreOverrideCursor(); }

void invalidate_layouts(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* inner = layout->itemAt(i)->layout()) invalidate_layouts(inner);
  layout->invalidate();
}

namespace {
// Counts what the application delivers while it is installed.
class delivery_counter : public QObject {
 public:
  delivery_counter() { QCoreApplication::instance()->installEventFilter(this); }
  ~delivery_counter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    return false;
  }
};
}  // namespace

void run_queued_events(int rounds, QEventLoop::ProcessEventsFlags flags) {
  const delivery_counter delivered;
  for (int round = 0; round < rounds; ++round) {
    const int before = delivered.count;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(flags);
    if (delivered.count == before) break;
  }
}

namespace {
// Layouts, cell layouts and column resizes, and what they post in turn, then the one paint; user
// input waits.
void lay_out_and_paint(QWidget* widget) {
  run_queued_events(20, QEventLoop::ExcludeUserInputEvents);
  widget->setUpdatesEnabled(true);
  widget->repaint();
}
}  // namespace

paint_once::paint_once(QWidget* widget) : widget_(widget->updatesEnabled() ? widget : nullptr) {
  if (widget_) widget_->setUpdatesEnabled(false);
}

paint_once::~paint_once() {
  if (widget_) lay_out_and_paint(widget_);
}

void paint_once_when_idle(QWidget* widget) {
  if (!widget->updatesEnabled()) return;
  widget->setUpdatesEnabled(false);
  // Queued now, so it runs before the layout requests and timers the rebuild is about to queue.
  QTimer::singleShot(0, widget, [widget] { lay_out_and_paint(widget); });
}
