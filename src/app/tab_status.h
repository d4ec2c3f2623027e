#pragma once

#include <QColor>
#include <QString>

// Status of a quality category: "good", "caution", "warning", "inactive" or "default".

// The GPS tab shows the GGA and VTG categories together: caution if either is caution; inactive
// if both are inactive; warning if either is warning; default if either is default; else good.
QString gps_tab_status(const QString& gga, const QString& vtg);

// The Main tab combines the transects and user categories: warning if either is warning, caution
// if either is caution, else good.
QString main_tab_status(const QString& transects, const QString& user);

// Tab caption colour for a status; grey for statuses without an icon.
QColor status_text_color(const QString& status);
// Icon resource for a status, empty for statuses without an icon.
QString status_icon(const QString& status);
