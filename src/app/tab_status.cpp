#include "tab_status.h"

QString gps_tab_status(const QString& gga, const QString& vtg) {
  if (gga == "caution" || vtg == "caution") return "caution";
  if (gga == "inactive" && vtg == "inactive") return "inactive";
  if (gga == "warning" || vtg == "warning") return "warning";
  if (gga == "default" || vtg == "default") return "default";
  return "good";
}

QString main_tab_status(const QString& transects, const QString& user) {
  if (transects == "warning" || user == "warning") return "warning";
  if (transects == "caution" || user == "caution") return "caution";
  return "good";
}

QColor status_text_color(const QString& status) {
  if (status == "good") return {0, 153, 0};
  if (status == "caution") return {230, 138, 0};
  if (status == "warning") return {255, 77, 77};
  return {140, 140, 140};
}

QString status_icon(const QString& status) {
  if (status == "good") return ":/images/24x24/Yes.png";
  if (status == "caution") return ":/images/24x24/Warning.png";
  if (status == "warning") return ":/images/24x24/Alert.png";
  return {};
}
