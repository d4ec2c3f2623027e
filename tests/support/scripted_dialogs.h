#pragma once

// A dialog provider for window tests: every question is answered from fields the test sets, and
// every message is recorded ("title: text" for warnings and information boxes).

#include <QDialog>
#include <QDir>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "dialogs/DialogProvider.h"

struct ScriptedDialogs : DialogProvider {
  QStringList errors, warnings, informations, notices, questions, dialogs_run, save_defaults,
      opened;
  // Answers.
  QString save_path;  // returned by the save dialog; with `save_dir`, numbered names there
  QString save_dir;
  int saves = 0;
  std::optional<std::vector<bool>> transects;
  bool reprocess_answer = false, question_answer = false, rating_cancel = false, open_ok = false;
  QString comment_text;
  std::optional<QString> text;           // the text-input box's answer
  std::function<bool(QDialog&)> answer;  // fills in and accepts (true) or cancels a dialog

  QStringList open_files(QWidget*, const QString&) override { return {}; }
  QString save_file(QWidget*, const QString& default_path) override {
    save_defaults << default_path;
    if (!save_dir.isEmpty())
      return QDir(save_dir).filePath(QString("group%1_Vadora.mat").arg(++saves));
    return save_path;
  }
  bool checked_only(QWidget*) override { return false; }
  bool reprocess(QWidget*) override { return reprocess_answer; }
  QString rating_uncertainty;  // the uncertainty the last rating prompt showed
  std::optional<QString> rating(QWidget*, const QString& uncertainty, const QString& pre) override {
    rating_uncertainty = uncertainty;
    if (rating_cancel) return {};
    return pre;
  }
  std::optional<QString> comment(QWidget*, const QString& prefilled) override {
    return prefilled + comment_text;
  }
  std::optional<std::vector<bool>> transects_to_use(QWidget*, const vadora::Measurement&,
                                                    const vadora::UnitsTable&) override {
    return transects;
  }
  void error(QWidget*, const QString& t) override { errors << t; }
  void warning(QWidget*, const QString& title, const QString& t) override {
    warnings << title + ": " + t;
  }
  void information(QWidget*, const QString& title, const QString& t) override {
    informations << title + ": " + t;
  }
  void notice(QWidget*, const QString& title, const QString& t) override {
    notices << title + ": " + t;
  }
  bool confirm_close(QWidget*) override { return true; }
  bool run(QDialog& dialog) override {
    dialogs_run << dialog.windowTitle();
    return answer ? answer(dialog) : false;
  }
  bool question(QWidget*, const QString& title, const QString&) override {
    questions << title;
    return question_answer;
  }
  std::optional<QString> text_input(QWidget*, const QString&, const QString&,
                                    const QString&) override {
    return text;
  }
  bool open_file(const QString& path) override {
    opened << path;
    return open_ok;
  }
  int help_choice = -1;  // the document chosen in the Help box (-1: Cancel)
  int help_document(QWidget*) override { return help_choice; }
};
