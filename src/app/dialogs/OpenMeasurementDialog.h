#pragma once

#include <QString>
#include <QStringList>

// What a selection of files is: "TRDI" (a WinRiver II measurement file), "Vadora" (a saved
// measurement), "SonTek" or "Nortek" (RiverSurveyor transect files), or nothing usable with the
// message to show.
struct OpenMeasurementDialog {
  QStringList fullName;  // selected paths
  QStringList fileName;  // their file names
  QString pathName;      // folder of the last file
  QString type;          // empty when nothing usable was selected
  QString error;         // why, when something was selected but cannot be opened
  bool checked = false;  // load only the transects checked in the WinRiver II file

  static OpenMeasurementDialog recognise(const QStringList& paths);
};
