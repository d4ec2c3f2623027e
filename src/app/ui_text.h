#pragma once

// Small text and colour helpers shared by the window's tabs.

#include <fmt/format.h>

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ui_text {

// A value formatted with a fmt spec, as a QString.
template <typename... Args>
QString f(fmt::format_string<Args...> spec, Args&&... args) {
  return QString::fromStdString(fmt::format(spec, std::forward<Args>(args)...));
}

// A number with a fmt spec chosen at run time, or `missing` for NaN.
inline QString number_or(double v, const char* spec, const QString& missing = {}) {
  return std::isnan(v) ? missing : QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

// Hours:minutes:seconds (UTC) of seconds since 1970; empty for NaN.
inline QString hms(double seconds) {
  if (std::isnan(seconds)) return "";
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), QTimeZone::utc())
      .toString("HH:mm:ss");
}

// Tab captions: the tab bar shows them and the window knows the tab on display by them.
namespace tab {
inline const QString kMain = "Main";
inline const QString kSysTest = "SysTest";
inline const QString kCompass = "Compass/P/R";
inline const QString kTempSal = "Temp/Sal";
inline const QString kMovBedTst = "MovBedTst";
inline const QString kBT = "BT";
inline const QString kGPS = "GPS";
inline const QString kDepth = "Depth";
inline const QString kWT = "WT";
inline const QString kExtrap = "Extrap";
inline const QString kEdges = "Edges";
inline const QString kEDI = "EDI";
inline const QString kUncertainty = "Uncertainty";
inline const QString kAdvGraph = "Adv. Graph";
}  // namespace tab

// The GPS reference buttons' tooltips, and what they say when a transect exported in instrument
// coordinates (%1: its file) leaves GPS no earth-referenced velocities to combine with.
inline const QString kGgaTip = "Set GGA as reference";
inline const QString kVtgTip = "Set VGT as reference";
inline const QString kGpsNeedsEarth =
    "GPS references need velocities in earth coordinates: %1 was exported in instrument "
    "coordinates. Export it again in Earth coordinates to use GGA or VTG.";

// The answer to text that is not a number where a number is asked for.
inline const QString kNonNumeric = "You have entered non-numeric text. Enter a numeric value.";

// Quality colours of table cells.
inline const QColor kWarning(255, 77, 77), kCaution(255, 204, 0), kWhite(255, 255, 255);

// Whether a transect index is in a quality list.
inline bool listed(const std::vector<std::size_t>& list, std::size_t idx) {
  return std::find(list.begin(), list.end(), idx) != list.end();
}

}  // namespace ui_text
