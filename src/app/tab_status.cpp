/*
 * Turns status words into the combined Main tab status, a caption colour and an icon path,
 * comparing against the core's own constants.
 */
#include "tab_status.h"

#include <string_view>

#include "settings/vocabulary.h"

namespace {

// A status word as the core names it, to compare with and return as a QString.
QLatin1String word(std::string_view w) {
  // Wraps the characters without copying them, so the viewed storage must outlive the result.
  return QLatin1String(w.data(), static_cast<qsizetype>(w.size()));
}

const QLatin1String kGood = word(vadora::qa_status::kGood);
const QLatin1String kCaution = word(vadora::qa_status::kCaution);
const QLatin1String kWarning = word(vadora::qa_status::kWarning);

}  // namespace

QString main_tab_status(const QString& transects, const QString& user) {
  // Warning is tested first so that it outranks caution; two words that are neither, such as
  // "inactive" and "default", give good.
  if (transects == kWarning || user == kWarning) return kWarning;
  if (transects == kCaution || user == kCaution) return kCaution;
  return kGood;
}

QColor status_text_color(const QString& status) {
  if (status == kGood) return {0, 153, 0};
  if (status == kCaution) return {230, 138, 0};
  if (status == kWarning) return {255, 77, 77};
  return {140, 140, 140};
}

QString status_icon(const QString& status) {
  if (status == kGood) return ":/images/24x24/Yes.png";
  if (status == kCaution) return ":/images/24x24/Warning.png";
  if (status == kWarning) return ":/images/24x24/Alert.png";
  return {};
}
