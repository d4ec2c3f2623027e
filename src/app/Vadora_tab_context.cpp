// The window's side of the tabs' context: every change a tab makes to the measurement goes
// through here, so the "Previous" columns, the change flag and the tab icons follow one path.

#include <QTabBar>

#include "Vadora.h"
#include "gui_helpers.h"
#include "numeric/cpu_state.h"

void Vadora::apply_change(const std::function<void()>& change_measurement) {
  if (!meas) return;
  wait_cursor busy;
  // The tab on display refills its tables and graphs after the change.
  paint_tabs_once();
  old_discharge_ = meas->discharge;
  vadora::clear_upper_vector_state();  // the reprocessing runs after the toolkit's drawing
  change_measurement();
  change = true;
  update_tab_icons();
}

void Vadora::restore_measurement(const vadora::Measurement& saved, bool changed) {
  meas = std::make_unique<vadora::Measurement>(saved);
  change = changed;
  old_discharge_ = meas->discharge;
  update_tab_icons();
}

void Vadora::paint_tabs_once() { paint_once_when_idle(ui.tab_all); }

void Vadora::mark_changed() {
  change = true;
  update_tab_icons();
}

void Vadora::apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) {
  apply_change([&] {
    vadora::ProcessingSettings s = meas->current_settings();
    modify(s);
    meas->apply_settings(s);
  });
  ++settings_applications;
}

void Vadora::set_axis_type(const QString& type) {
  x_axis_type = type;
  change_x_axis();
}

QString Vadora::working_folder() const {
  return QString::fromStdString(options_->text(vadora::Option::Folder));
}
