#pragma once

#include <QDialog>
#include <QTextEdit>

// The comment dialog: the edit box prefilled with "[tab, time, user]:  ".
class Comment : public QDialog {
  Q_OBJECT
 public:
  explicit Comment(const QString& text, QWidget* parent = nullptr);
  QString text;
  QTextEdit* text_edit_comment = nullptr;
};

// "[" + tab + ", " + local time "%Y-%m-%d %H:%M:%S" + ", " + login name + "]:  " (the tab
// left out when empty).
QString comment_header(const QString& tab_name);
// The login name of the user running the program.
QString login_name();
