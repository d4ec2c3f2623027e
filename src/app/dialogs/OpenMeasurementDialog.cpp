#include "dialogs/OpenMeasurementDialog.h"

#include <QFileInfo>

#include "io/FileAccess.h"
#include "io/MatValue.h"

namespace {

// A MAT file: a saved measurement when it has "version", Nortek data when its "System" has
// "InstrumentModel", otherwise SonTek data.
QString mat_type(const QString& path) {
  const auto vars = vadora::read_mat_file(path.toStdString());
  for (const auto& [name, value] : vars)
    if (name == "version") return "Vadora";
  for (const auto& [name, value] : vars)
    if (name == "System" && value.has("InstrumentModel")) return "Nortek";
  return "SonTek";
}

}  // namespace

OpenMeasurementDialog OpenMeasurementDialog::recognise(const QStringList& paths) {
  OpenMeasurementDialog d;
  d.fullName = paths;
  for (const QString& p : paths) d.fileName << QFileInfo(p).fileName();
  if (paths.isEmpty()) return d;
  d.pathName = QFileInfo(paths.back()).absolutePath();
  try {
    if (paths.size() == 1) {
      const QFileInfo f(paths.front());
      if (f.suffix().compare("mmt", Qt::CaseInsensitive) == 0) {
        d.type = "TRDI";
      } else if (f.exists() && f.isFile() && f.size() == 0) {
        d.error = "Selected file is empty.";
      } else {
        d.type = mat_type(paths.front());
      }
      return d;
    }
    // Several files: an mmt file anywhere in the selection must be opened on its own.
    for (const QString& p : paths)
      if (QFileInfo(p).suffix().compare("mmt", Qt::CaseInsensitive) == 0) {
        d.error = "Selected files contain an mmt file. An mmt file must be loaded separately";
        return d;
      }
    for (const QString& p : paths) {
      if (QFileInfo(p).suffix().compare("mat", Qt::CaseInsensitive) != 0) continue;
      const QString type = mat_type(p);
      if (type == "Vadora")
        d.error = "Selected files contain a Vadora file. A Vadora file must be opened separately";
      else
        d.type = type;
      return d;
    }
    d.error = "The selected files are neither a measurement file (.mmt, .mat) nor RiverSurveyor data.";
  } catch (const std::exception& e) {
    d.type.clear();
    d.error = QString::fromStdString(e.what());
  }
  return d;
}
