#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discharge/QComp.h"
#include "measurement/Measurement.h"
#include "numeric/common_functions.h"

class DialogProvider;
class MplCanvas;
class QWidget;

// What a tab sees of the window: the measurement, the display units and choices, the checked
// transects, the dialog provider, and the two ways to change the measurement. The window
// implements it; a tab never reaches the window itself.
class TabContext {
 public:
  virtual ~TabContext() = default;

  // The measurement on display; null before one is opened. A tab reads it and changes it only
  // inside apply_change / apply_processing.
  virtual const std::unique_ptr<vadora::Measurement>& measurement() const = 0;
  virtual const vadora::UnitsTable& display_units() const = 0;
  // Indices of the checked transects, in file order (the rows of the tabs' tables).
  virtual const std::vector<std::size_t>& checked_transects() const = 0;
  // The checked transect shown by the tabs that show one (a row of their tables); shared so
  // that a tab opens on the transect the previous one showed.
  virtual int& selected_row() = 0;
  // Horizontal axis of the time-series graphs: "E" ensembles, "L" length, "T" time.
  virtual const QString& axis_type() const = 0;
  // Changes the horizontal axis of every tab and redraws the tab on display.
  virtual void set_axis_type(const QString& type) = 0;
  // Whether contours show the cells below the side-lobe cutoff.
  virtual bool below_side_lobe() const = 0;
  virtual const std::string& colour_map() const = 0;
  // The canvases the toolbar's home, zoom, pan and data cursor act on: those of the tab on
  // display, set by the tab whenever it draws.
  virtual QList<MplCanvas*>& tab_canvases() = 0;
  // The discharges before the last change made on the tab on display ("Previous" columns).
  virtual const std::vector<vadora::QComp>& previous_discharge() const = 0;

  // The folder the user last opened files in (files a tab writes go there).
  virtual QString working_folder() const = 0;
  virtual DialogProvider& dialogs() = 0;
  // The parent of the dialogs a tab opens.
  virtual QWidget* dialog_parent() = 0;

  // Applies a change to the measurement under the busy cursor, keeping the discharges before it
  // for the "Previous" columns, marks the measurement changed and refreshes the tab icons.
  virtual void apply_change(const std::function<void()>& change_measurement) = 0;
  // Applies a change of the processing settings to the whole measurement (see apply_change).
  virtual void apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) = 0;
  // Marks the measurement changed without reprocessing (a note or a check value) and refreshes
  // the tab icons.
  virtual void mark_changed() = 0;
  // Whether the measurement changed since it was opened or saved.
  virtual bool changed() const = 0;
  // Puts back a copy of a measurement kept earlier (a tab's reset point) with its changed flag.
  virtual void restore_measurement(const vadora::Measurement& saved, bool changed) = 0;
  // The quality status icons of the tab bar follow the measurement's quality check.
  virtual void update_tab_icons() = 0;
  // The toolbar's zoom, pan and data cursor are switched off.
  virtual void clear_zphd() = 0;
  // The keyboard focus goes back to the tab bar (Up and Down step through the transects).
  virtual void refocus() = 0;
  // Asks for a comment (a change that must be justified), as the Comment action does.
  virtual void add_comment() = 0;
};
