#pragma once

#include <QString>

class QWidget;
class QLayout;

// Marks a layout and every layout inside it for a new size computation (a hidden page does not
// recompute on its own when a widget in it is shown or hidden).
void invalidate_layouts(QLayout* layout);

// Shows the program's one error form: a modal box with the critical icon, window title "Error",
// main text "Error" and `text` as the informative text.
void popup_message(const QString& text, QWidget* parent = nullptr);

// The busy cursor for the lifetime of the scope; the normal cursor returns on every exit,
// exceptions included.
class wait_cursor {
 public:
  wait_cursor();
  ~wait_cursor();
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;
};
