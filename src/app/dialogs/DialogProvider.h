#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "measurement/Measurement.h"
#include "numeric/common_functions.h"

class QDialog;
class QWidget;

// Every question the window asks the user goes through one provider: the program shows real
// dialogs; tests install one that answers from a script.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;

  // "Open File" in `folder`; empty when cancelled.
  virtual QStringList open_files(QWidget* parent, const QString& folder) = 0;
  // "Save File" starting from `default_path`; empty when cancelled.
  virtual QString save_file(QWidget* parent, const QString& default_path) = 0;
  // "Checked Transects?": load only the transects checked in the file.
  virtual bool checked_only(QWidget* parent) = 0;
  // "View or Reprocess": true to reprocess a saved measurement.
  virtual bool reprocess(QWidget* parent) = 0;
  // The rating dialog: the chosen word, or nothing when cancelled.
  virtual std::optional<QString> rating(QWidget* parent, const QString& uncertainty,
                                        const QString& preselected) = 0;
  // The comment dialog: the edited text, or nothing when cancelled.
  virtual std::optional<QString> comment(QWidget* parent, const QString& prefilled) = 0;
  // The transect selection dialog: the checked flag of every transect, or nothing when cancelled.
  virtual std::optional<std::vector<bool>> transects_to_use(QWidget* parent,
                                                            const vadora::Measurement& meas,
                                                            const vadora::UnitsTable& units) = 0;
  // The error box (critical icon, title and text "Error", the message below).
  virtual void error(QWidget* parent, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  // A note that must not stop the program: a warning box that does not wait (start-up goes on).
  virtual void notice(QWidget* parent, const QString& title, const QString& text);
  // Closing with a measurement loaded: true to close.
  virtual bool confirm_close(QWidget* parent) = 0;
  // Runs a property dialog the window has built and preset; true when it was accepted (OK).
  virtual bool run(QDialog& dialog);
  // A question box with OK and Cancel (Cancel preselected); true for OK.
  virtual bool question(QWidget* parent, const QString& title, const QString& text);
  // A one-line text entry; nothing when cancelled.
  virtual std::optional<QString> text_input(QWidget* parent, const QString& title,
                                            const QString& prompt, const QString& preset);
  // Opens a file with the desktop's application for its type; false when there is none.
  virtual bool open_file(const QString& path);
  // The "Help Documents" box: 0 users manual, 1 technical manual, 2 about, -1 cancelled.
  virtual int help_document(QWidget* parent);
};

std::unique_ptr<DialogProvider> make_qt_dialogs();

// For the modes that run without anyone at the screen (--screenshot, the start of --embedded):
// every question takes its default answer, no box is shown, and the errors are kept (the caller
// prints them and exits with status 1) instead of waiting for a click that never comes.
class UnattendedDialogs : public DialogProvider {
 public:
  QStringList errors;
  QStringList open_files(QWidget*, const QString&) override { return {}; }
  QString save_file(QWidget*, const QString&) override { return {}; }
  bool checked_only(QWidget*) override { return false; }
  bool reprocess(QWidget*) override { return false; }
  std::optional<QString> rating(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> comment(QWidget*, const QString&) override { return {}; }
  std::optional<std::vector<bool>> transects_to_use(QWidget*, const vadora::Measurement&,
                                                    const vadora::UnitsTable&) override {
    return {};
  }
  void error(QWidget*, const QString& text) override { errors << text; }
  void warning(QWidget*, const QString& title, const QString& text) override {
    errors << title + ": " + text;
  }
  void information(QWidget*, const QString&, const QString&) override {}
  void notice(QWidget*, const QString&, const QString&) override {}
  bool confirm_close(QWidget*) override { return true; }
  bool run(QDialog&) override { return false; }
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  std::optional<QString> text_input(QWidget*, const QString&, const QString&,
                                    const QString&) override {
    return {};
  }
  bool open_file(const QString&) override { return false; }
  int help_document(QWidget*) override { return -1; }
};
