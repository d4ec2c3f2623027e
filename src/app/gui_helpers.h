#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

class QWidget;
class QLayout;

// Marks a layout and every layout inside it for a new size computation (a hidden page does not
// recompute on its own when a widget in it is shown or hidden).
void invalidate_layouts(QLayout* layout);

// Shows the program's one error form: a modal box with the critical icon, window title "Error",
// main text "Error" and `text` as the informative text.
void popup_message(const QString& text, QWidget* parent = nullptr);

// Reads a number from a numeric edit. Empty text gives no value. Text that is a real number
// (decimal point '.', whatever the locale) gives that number. Any other text clears the edit,
// shows "You have entered non-numeric text. Enter a numeric value." and gives no value. With
// `block`, the edit's signals are blocked meanwhile so clearing it triggers nothing.
std::optional<double> check_numeric_input(QLineEdit* edit, bool block = true);

// The busy cursor for the lifetime of the scope; the normal cursor returns on every exit,
// exceptions included.
class wait_cursor {
 public:
  wait_cursor();
  ~wait_cursor();
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;
};
