#pragma once

#include <QColor>
#include <QString>

// Status of a quality category: "good", "caution", "warning", "inactive" or "default".

// (The GPS tab's status, GGA and VTG together, is the core's QAData::gps_status.)

// The Main tab combines the transects and user categories: warning if either is warning, caution
// if either is caution, else good.
QString main_tab_status(const QString& transects, const QString& user);

// Tab caption colour for a status; grey for statuses without an icon.
QColor status_text_color(const QString& status);
// Icon resource for a status, empty for statuses without an icon.
QString status_icon(const QString& status);
