/*
 * Answers the window's questions with real Qt dialogs. QtDialogs implements the pure virtual
 * questions, while DialogProvider itself carries Qt defaults for the others, which another
 * provider may override. A question blocks in the dialog's own event loop until the user answers,
 * and a cancelled one comes back as an empty value, false or -1. The note box is the exception: it
 * is shown and control returns at once.
 */
#include "dialogs/DialogProvider.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "dialogs/Comment.h"
#include "dialogs/Rating.h"
#include "dialogs/Transects2Use.h"
#include "gui_helpers.h"

namespace {

// Keeps no state between calls. The Rating, Comment and Transects2Use dialogs live on the stack of
// the call that shows them, so the answer has to be copied out before the return destroys the
// dialog.
class QtDialogs : public DialogProvider {
 public:
  QStringList open_files(QWidget* parent, const QString& folder) override {
    // Qt splits the filters at the double semicolons and starts with the first, so both .mat and
    // .mmt files are listed at once.
    return QFileDialog::getOpenFileNames(parent, "Open File", folder,
                                         "All (*.mat *.mmt);;SonTek Matlab File (*.mat);;TRDI mmt "
                                         "File (*.mmt);;Vadora File (*_Vadora.mat)");
  }
  QString save_file(QWidget* parent, const QString& default_path) override {
    return QFileDialog::getSaveFileName(parent, "Save File", default_path,
                                        "Vadora File (*_Vadora.mat)");
  }
  bool checked_only(QWidget* parent) override {
    // No is preselected, so pressing Enter loads all transects; the answer is true for an explicit
    // Yes alone.
    return QMessageBox::question(
               parent, "Checked Transects?", "Do you want to load ONLY checked transects?",
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }
  bool reprocess(QWidget* parent) override {
    QMessageBox box(parent);
    box.setWindowTitle("View or Reprocess");
    QFont f = box.font();
    f.setPointSize(12);
    box.setFont(f);
    // The message is HTML, so the format is fixed here instead of being left to Qt's automatic
    // detection.
    box.setTextFormat(Qt::RichText);
    box.setText(
        "Would you like to: <br><br><b>View</b> the measurement as saved <br><br><b>Reprocess</b> "
        "the "
        "measurement using all the <br>current settings (extrapolation, filters,<br>uncertianty "
        "model, "
        "and the latest algorithms)<br><br>NOTE: Any changes will reprocess the file  <br> using "
        "the "
        "latest Vadora algorithms, however,  <br>identifying ping type from older Vadora files  "
        "<br>cannot be done for TRDI ADCPs. <br><I>To identify the ping type for TRDI data you "
        "<br> "
        "must load the raw data files.</I><<br><br>");
    box.addButton("View", QMessageBox::NoRole);
    QPushButton* reprocess = box.addButton("Reprocess", QMessageBox::YesRole);
    box.exec();
    // With custom buttons the value of exec() is no standard button code, so the clicked button is
    // compared by address. View gives false, and so does closing the box.
    return box.clickedButton() == reprocess;
  }
  std::optional<QString> rating(QWidget* parent, const QString& uncertainty,
                                const QString& pre) override {
    Rating dialog(uncertainty, pre, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.choice();
  }
  std::optional<QString> comment(QWidget* parent, const QString& prefilled) override {
    Comment dialog(prefilled, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    // Accepting an emptied box returns an empty string inside the optional, which differs from the
    // nothing returned on Cancel; callers must test the optional, not the text.
    return dialog.text_edit_comment->toPlainText();
  }
  std::optional<std::vector<bool>> transects_to_use(QWidget* parent,
                                                    const vadora::Measurement& meas,
                                                    const vadora::UnitsTable& units) override {
    Transects2Use dialog(meas, units, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.checked();
  }
  void error(QWidget* parent, const QString& text) override { popup_message(text, parent); }
  void warning(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::warning(parent, title, text);
  }
  void information(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::information(parent, title, text);
  }
  bool confirm_close(QWidget* parent) override {
    // Cancel is both the preselected button and the answer to Escape, so a stray key keeps the
    // measurement open.
    return QMessageBox::warning(
               parent, "Close",
               "If you haven't saved your data, changes will be lost. \n Are you sure "
               "you want to Close? ",
               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Yes;
  }
};

}  // namespace

// The box is created on the heap because show() returns at once: a box on the stack would vanish
// at the end of this function. WA_DeleteOnClose frees it when the user closes it, so nobody may
// keep the pointer.
void DialogProvider::notice(QWidget* parent, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

// The dialog stays the caller's and outlives the call, so its widgets can still be read after a
// true result.
bool DialogProvider::run(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

bool DialogProvider::question(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> DialogProvider::text_input(QWidget* parent, const QString& title,
                                                  const QString& prompt, const QString& preset) {
  // getText returns an empty string both on Cancel and when an empty line is accepted; ok is what
  // tells the two apart.
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, preset, &ok);
  if (!ok) return {};
  return text;
}

bool DialogProvider::open_file(const QString& path) {
  // True means that the desktop took the request, not that the application managed to show the
  // file.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The results 0, 1 and 2 equal the values of HelpViewer::Document, so the two must be kept in
// step.
int DialogProvider::help_document(QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle("Help Documents");
  if (parent) box.setWindowIcon(parent->windowIcon());
  box.setText("Help Documents");
  QPushButton* users = box.addButton("Users Manual", QMessageBox::ActionRole);
  QPushButton* tech = box.addButton("Technical Manual", QMessageBox::ActionRole);
  QPushButton* about = box.addButton("About", QMessageBox::ActionRole);
  box.addButton("Cancel", QMessageBox::RejectRole);
  // The three document buttons share one role, so the choice is told by the button's address.
  // Cancel has the reject role, which makes Escape count as Cancel and end in -1.
  box.exec();
  if (box.clickedButton() == users) return 0;
  if (box.clickedButton() == tech) return 1;
  if (box.clickedButton() == about) return 2;
  return -1;
}

std::unique_ptr<DialogProvider> make_qt_dialogs() { return std::make_unique<QtDialogs>(); }
