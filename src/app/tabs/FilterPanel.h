#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qa/QAData.h"
#include "settings/ProcessingSettings.h"

class QCheckBox;
class QObject;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
namespace vadora {
struct TransectData;
}

// The controls the BT, GPS and WT tabs share on their data page: the transect table, the
// "Filters" group (combo boxes, some with a threshold box), the filter graph choice, the ship
// track references and the three graph areas.
class FilterPanel {
 public:
  struct Row {
    const char* key;
    QString label;
    QStringList items;
    bool threshold;
  };
  // Builds the panel on the data page of review tab `tab`; object names start with `prefix`
  // ("bt", "gps", "wt"). `extra_box` (if any) heads the Filters group.
  FilterPanel(QWidget* tab, const QString& prefix, const std::vector<Row>& rows,
              const std::vector<std::pair<const char*, QString>>& graphs,
              QWidget* extra_box = nullptr);

  // The key of the checked filter-graph choice, `fallback` when none is.
  QString checked_key(const QString& fallback) const;
  // Shows a velocity filter's setting and, for "Manual", its threshold (display units, factor
  // `to_display` from m/s).
  void show_velocity_filter(const char* key, const std::string& setting,
                            const vadora::FilterThreshold& threshold, double to_display);
  // The GGA and VTG boxes follow the data of transect `t` (checked for its selected reference).
  void reference_boxes(const vadora::TransectData& t);
  // A filter graph chosen or a reference box toggled redraws the graphs (`context` ends the
  // connections).
  void redraw_on_choice(QObject* context, const std::function<void()>& redraw) const;
  // The beam filter setting of the "3 Beam Solutions" entry: -1 automatic, 3 allow, 4 four
  // beams only.
  static int beam_filter_setting(int entry) { return entry == 0 ? -1 : entry == 1 ? 3 : 4; }
  static int beam_filter_entry(int setting) { return setting == 3 ? 1 : setting == 4 ? 2 : 0; }

  QTableWidget* table = nullptr;
  QMap<QString, QComboBox*> combo;      // by setting ("beam", "error", "vert", "other", ...)
  QMap<QString, QLineEdit*> threshold;  // the threshold boxes of the combos that have one
  QMap<QString, QRadioButton*> graph;   // filter graph choices
  QCheckBox *cb_bt = nullptr, *cb_gga = nullptr, *cb_vtg = nullptr, *cb_vectors = nullptr;
  QWidget* graph_filter = nullptr;
  QWidget* graph_track = nullptr;
  QWidget* graph_second = nullptr;  // boat speed (BT, GPS) or speed contour (WT)
};

// Marks a percentage cell of a filter table by the interpolation quality of category `cat` of
// transect `i` (red at 100 % unless `red_at_100` is false).
void mark_category(QTableWidgetItem* item, const vadora::QAData& qa,
                   const vadora::InterpolationQA& table, std::size_t i, std::size_t cat,
                   double percent, bool red_at_100 = true);

// A percentage cell of a BT, GPS or WT filter table, marked by category row `row` of `table` for
// transect `i` when the QA is known. The total column (`total`) turns red when every ensemble of
// the transect is invalid; a filter column turns red at 100 %.
QTableWidgetItem* percent_cell(double percent, const vadora::QAData* qa,
                               const vadora::InterpolationQA* table, std::size_t i, std::size_t row,
                               bool total);

// The combo entry of a filter setting.
QString filter_entry(const std::string& setting);
