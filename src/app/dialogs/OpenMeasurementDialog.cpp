/*
 * Turns the selected paths into a measurement type, a file list and the folder for the next open,
 * or into an error text.
 */
#include "dialogs/OpenMeasurementDialog.h"

#include <QFileInfo>
#include <filesystem>

#include "measurement/MeasurementSelection.h"

OpenMeasurementDialog OpenMeasurementDialog::recognise(const QStringList& selected) {
  OpenMeasurementDialog d;
  // An empty selection leaves both type and error empty, so a cancelled open can be told from a
  // failed one.
  if (selected.isEmpty()) return d;
  std::vector<std::filesystem::path> names;
  for (const QString& p : selected) names.emplace_back(p.toStdString());
  vadora::MeasurementSelection sel;
  try {
    sel = vadora::classify_selection(names);
  } catch (const std::exception& e) {
    // The selected paths are kept on failure, so the folder below can still be worked out.
    sel.files = names;
    sel.error = e.what();
  }
  for (const auto& f : sel.files) {
    d.fullName << QString::fromStdString(f.string());
    d.fileName << QString::fromStdString(f.filename().string());
  }
  // The folder the next open starts in: the selected folder, or that of the last file.
  const QFileInfo last(selected.size() == 1 && QFileInfo(selected.front()).isDir() &&
                               d.fullName.isEmpty()
                           ? selected.front()
                       : d.fullName.isEmpty() ? selected.back()
                                              : d.fullName.back());
  d.pathName = last.isDir() ? last.absoluteFilePath() : last.absolutePath();
  d.type = QString::fromStdString(sel.source);
  d.error = QString::fromStdString(sel.error);
  // An error outranks the type: a filled type means that no error was reported.
  if (!d.error.isEmpty()) d.type.clear();
  return d;
}
