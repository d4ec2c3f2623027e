#include "dialogs/OpenMeasurementDialog.h"

#include <QFileInfo>

#include "io/FileAccess.h"
#include "io/MatSonTek.h"
#include "io/MatValue.h"
#include "measurement/Measurement.h"

namespace {

bool has_suffix(const QString& path, const char* suffix) {
  return QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

QString mat_type(const QString& path) {
  return QString::fromStdString(vadora::mat_file_source(path.toStdString()));
}

}  // namespace

OpenMeasurementDialog OpenMeasurementDialog::recognise(const QStringList& selected) {
  OpenMeasurementDialog d;
  QStringList paths = selected;
  // A folder stands for the RiverSurveyor transect files in it.
  if (paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
    const QString folder = QFileInfo(paths.front()).absoluteFilePath();
    paths.clear();
    for (const auto& f : vadora::Measurement::sontek_transect_files(folder.toStdString()))
      paths << QString::fromStdString(f.string());
    if (paths.isEmpty()) {
      d.pathName = folder;
      d.error = "The folder holds no RiverSurveyor transect file (.mat).";
      return d;
    }
  }
  d.fullName = paths;
  for (const QString& p : paths) d.fileName << QFileInfo(p).fileName();
  if (paths.isEmpty()) return d;
  d.pathName = QFileInfo(paths.back()).absolutePath();
  try {
    if (paths.size() == 1) {
      const QFileInfo f(paths.front());
      if (has_suffix(paths.front(), "mmt")) {
        d.type = "TRDI";
      } else if (f.exists() && f.isFile() && f.size() == 0) {
        d.error = "Selected file is empty.";
      } else {
        d.type = mat_type(paths.front());
      }
      return d;
    }
    // Several files: an mmt file anywhere in the selection must be opened on its own; otherwise
    // the first MAT file decides what the selection is.
    for (const QString& p : paths)
      if (has_suffix(p, "mmt")) {
        d.error = "Selected files contain an mmt file. An mmt file must be loaded separately";
        return d;
      }
    for (const QString& p : paths) {
      if (!has_suffix(p, "mat")) continue;
      const QString type = mat_type(p);
      if (type == "Vadora") {
        d.error = "Selected files contain a Vadora file. A Vadora file must be opened separately";
        return d;
      }
      d.type = type;
      // Only the MAT files are transects.
      QStringList mats, names;
      for (const QString& q : paths)
        if (has_suffix(q, "mat")) mats << q, names << QFileInfo(q).fileName();
      d.fullName = mats;
      d.fileName = names;
      return d;
    }
    d.error = "The selected files are neither a measurement file (.mmt, .mat) nor RiverSurveyor data.";
  } catch (const std::exception& e) {
    d.type.clear();
    d.error = QString::fromStdString(e.what());
  }
  return d;
}
