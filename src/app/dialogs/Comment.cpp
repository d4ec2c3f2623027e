/*
 * Builds the comment editor and the header text that can prefill it. The caller passes the
 * starting text to the constructor, runs the dialog and, once it is accepted, reads the edited
 * text from text_edit_comment, since the text member keeps the starting text.
 */
#include "dialogs/Comment.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <cstdlib>

Comment::Comment(const QString& t, QWidget* parent) : QDialog(parent), text(t) {
  setWindowTitle("Enter Comment");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  text_edit_comment = new QTextEdit(this);
  text_edit_comment->setObjectName("text_edit_comment");
  QFont f = text_edit_comment->font();
  f.setPointSize(12);
  text_edit_comment->setFont(f);
  text_edit_comment->setPlainText(text);
  // setPlainText leaves the cursor at the start; moved to the end, typing goes on after the
  // prefilled header.
  text_edit_comment->moveCursor(QTextCursor::End);
  text_edit_comment->setFocus();
  layout->addWidget(text_edit_comment);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(600, 300);
}

QString login_name() {
  // The first variable that is set and not empty wins, so an empty USER falls through to LOGNAME.
  for (const char* var : {"USER", "LOGNAME", "USERNAME"})
    if (const char* v = std::getenv(var); v && *v) return QString::fromLocal8Bit(v);
  return "unknown";
}

QString comment_header(const QString& tab_name) {
  const QString when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  return "[" + (tab_name.isEmpty() ? QString() : tab_name + ", ") + when + ", " + login_name() +
         "]:  ";
}
