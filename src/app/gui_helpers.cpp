/*
 * Small independent GUI helpers: a modal error box, a scoped busy cursor and a recursive layout
 * refresh.
 */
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

// Qt keeps override cursors on a stack, so with nested scopes each destructor undoes one push.
wait_cursor::wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
wait_cursor::~wait_cursor() { QApplication::restoreOverrideCursor(); }

void invalidate_layouts(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* inner = layout->itemAt(i)->layout()) invalidate_layouts(inner);
  layout->invalidate();
}
