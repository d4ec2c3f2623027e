#pragma once

#include <QObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tabs/TabContext.h"

class FilterPanel;
class QLineEdit;
class QTableWidget;
class QTextEdit;
class QWidget;

// What every tab shares: its page, the context, and the pieces of the review pages (messages,
// comments, the discharge columns, a number typed in an edit). Tabs derive from it once; their
// graphs and widgets are their own.
class Tab : public QObject {
 public:
  Tab(TabContext& ctx, QWidget* page);
  // The page the window adds to its tab bar.
  QWidget* page() const { return page_; }
  // Row `row` moved by `step` within `n` rows, round the ends (Up and Down).
  static int step_row(int row, int step, int n) { return ((row + step) % n + n) % n; }
  // Shows the measurement's comments again (a comment was added while the tab is on display).
  virtual void refresh_comments();

 protected:
  // The quality messages of `categories` (then `extra` lines) and the comments on the page's
  // "Messages" page (review tabs only).
  void review_messages(const std::vector<const vadora::QACategory*>& categories,
                       const std::vector<std::string>& extra = {});
  // The measurement's comments, one per line, in `box` (nothing for an absent box).
  void show_comments(QTextEdit* box);
  // "Discharge Previous", "Now" and "% Change" of transect `idx` at columns col..col+2.
  void discharge_cells(QTableWidget* table, int row, int col, std::size_t idx);
  // A number typed in an edit: false (after the error box) when the text is not a number or lies
  // outside [lo, hi]; `value` stays empty for empty text.
  bool read_number(QLineEdit* edit, std::optional<double>& value, double lo = -1e300,
                   double hi = 1e300, const QString& what = {});
  // A threshold typed in display units: false when it is not a number or equals the current one
  // (within 0.0001), else `mps` holds it in SI units.
  bool threshold_entry(QLineEdit* edit, const vadora::FilterThreshold& current, double factor,
                       std::optional<double>& mps);
  // A velocity filter's combo box ("Auto", "Manual", "Off") and threshold box (display units) of
  // a filter panel: "Manual" waits for a threshold; a threshold applies "Manual" with it.
  void connect_velocity_filter(FilterPanel& panel, const char* key,
                               std::string vadora::ProcessingSettings::*filter,
                               vadora::FilterThreshold vadora::ProcessingSettings::*threshold,
                               const std::function<void()>& refresh);
  void apply_change(const std::function<void()>& change_measurement) {
    ctx_.apply_change(change_measurement);
  }
  void apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) {
    ctx_.apply_processing(modify);
  }
  DialogProvider& dialogs() { return ctx_.dialogs(); }
  QWidget* dialog_parent() { return ctx_.dialog_parent(); }
  // The index of the checked transect shown on a table row.
  std::size_t row_transect(int row) const {
    return checked_transects_idx.at(static_cast<std::size_t>(row));
  }
  // The selected row kept within the checked transects (there is at least one).
  int clamped_row() const {
    return std::clamp(transect_row, 0, static_cast<int>(checked_transects_idx.size()) - 1);
  }

  TabContext& ctx_;
  QWidget* page_;
  // Views of the context under the names the handlers use.
  const std::unique_ptr<vadora::Measurement>& meas;
  const vadora::UnitsTable& units;
  const std::vector<std::size_t>& checked_transects_idx;
  int& transect_row;
  const QString& x_axis_type;
  QList<MplCanvas*>& canvases;
  const std::string& color_map;
};
