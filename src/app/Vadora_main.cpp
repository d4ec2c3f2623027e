// The toolbar indicators, the tab status colours and the rebuild of the Main tab after a
// change.

#include <fmt/format.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <set>

#include "Vadora.h"
#include "graphs/MplCanvas.h"
#include "graphs/main_graphs.h"
#include "graphs/uncertainty_graphs.h"
#include "gui_helpers.h"
#include "settings/vocabulary.h"
#include "tab_status.h"
#include "table_tools.h"
#include "tabs/MainTab.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::hms;

// --- Toolbar indicators and tab status -------------------------------------------------------

void Vadora::update_toolbar_trans_select() {
  // Without a measurement the icon stays as it was.
  if (!meas) return;
  const std::size_t n = meas->transects.size(),
                    checked = Measurement::checked_transects(*meas).size();
  // The n > 0 test keeps an empty measurement out of the "all checked" case: 0 of 0 falls through
  // to the warning icon, 3 of 3 gets the all-checked one and 2 of 3 the partial one.
  if (checked == n && n > 0) {
    ui.actionCheck->setIcon(icon_all_checked_);
  } else if (checked > 0) {
    ui.actionCheck->setIcon(icon_some_checked_);
  } else {
    ui.actionCheck->setIcon(icon_warning_);
    // The other two branches do not switch the tab bar back on; config_gui does that once there is
    // a selection to show.
    ui.tab_all->setEnabled(false);
  }
}

// Marks the button of the reference in use with a bold font. The first checked transect stands for
// the whole selection, so the early return on an empty index list also protects the front() call.
void Vadora::update_toolbar_nav_ref() {
  if (!meas || checked_transects_idx.empty()) return;
  const std::string& sel = meas->transects[checked_transects_idx.front()].boat_vel.selected;
  ui.actionBT->setFont(sel == vadora::boat_ref::kBT ? font_bold_ : font_normal_);
  ui.actionGGA->setFont(sel == vadora::boat_ref::kGGA ? font_bold_ : font_normal_);
  ui.actionVTG->setFont(sel == vadora::boat_ref::kVTG ? font_bold_ : font_normal_);
}

// Exactly one of ON and OFF is bold afterwards, again read from the first checked transect.
void Vadora::update_toolbar_composite_tracks() {
  if (!meas || checked_transects_idx.empty()) return;
  const bool on =
      meas->transects[checked_transects_idx.front()].boat_vel.composite == vadora::setting::kOn;
  ui.actionON->setFont(on ? font_bold_ : font_normal_);
  ui.actionOFF->setFont(on ? font_normal_ : font_bold_);
}

// Copies the status of each quality category to the icon of its tab. GPS and Main combine two
// statuses, so they are handled after the table. Without a quality assessment nothing is touched,
// which leaves the icons as config_gui set them.
void Vadora::update_tab_icons() {
  if (!meas || !meas->qa) return;
  const vadora::QAData& qa = *meas->qa;
  const std::pair<QWidget*, const vadora::QACategory*> tabs[] = {{ui.tab_bt, &qa.bt_vel},
                                                                 {ui.tab_compass, &qa.compass},
                                                                 {ui.tab_depth, &qa.depths},
                                                                 {ui.tab_edges, &qa.edges},
                                                                 {ui.tab_extrap, &qa.extrapolation},
                                                                 {ui.tab_mbt, &qa.movingbed},
                                                                 {ui.tab_systest, &qa.system_tst},
                                                                 {ui.tab_tempsal, &qa.temperature},
                                                                 {ui.tab_wt, &qa.w_vel}};
  for (const auto& [tab, category] : tabs)
    set_tab_icon(tab, QString::fromStdString(category->status));
  // GPS: the worse of GGA and VTG (a warning of either ranks above a caution).
  set_tab_icon(ui.tab_gps, QString::fromStdString(qa.gps_status()));
  set_tab_icon(ui.tab_main, main_tab_status(QString::fromStdString(qa.transects.status),
                                            QString::fromStdString(qa.user.status)));
  tabs_.main->show_user_status(QString::fromStdString(qa.user.status));
  // The text colours come from the same assessment, so they are refreshed together with the icons.
  set_tab_color();
}

// Turns a tab's caption blue when the assessment records its settings as "Custom". It only adds
// blue: a tab that is no longer custom keeps its colour until config_gui paints the captions grey
// again.
void Vadora::set_tab_color() {
  if (!meas || !meas->qa) return;
  const std::pair<const char*, QWidget*> tabs[] = {
      {"tab_compass", ui.tab_compass}, {"tab_tempsal", ui.tab_tempsal},
      {"tab_mbt", ui.tab_mbt},         {"tab_bt", ui.tab_bt},
      {"tab_gps", ui.tab_gps},         {"tab_depth", ui.tab_depth},
      {"tab_wt", ui.tab_wt},           {"tab_extrap", ui.tab_extrap},
      {"tab_edges", ui.tab_edges}};
  for (const auto& [key, tab] : tabs) {
    const auto it = meas->qa->settings_dict.find(key);
    const int idx = ui.tab_all->indexOf(tab);
    // The end() test must come first, since the next one reads through the iterator. indexOf gives
    // -1 for a page that is not in the bar, and such a page is skipped.
    if (it == meas->qa->settings_dict.end() || it->second != "Custom" || idx < 0) continue;
    // A GPS tab that config_gui left disabled keeps its grey caption even when its settings are
    // custom.
    if (tab == ui.tab_gps && !ui.tab_all->isTabEnabled(idx)) continue;
    ui.tab_all->tabBar()->setTabTextColor(idx, QColor(0, 0, 255));
  }
}

// Resets the toolbar and tabs for the current selection: the GPS-dependent parts are switched off
// first, then switched on again for the data actually found. It reads checked_transects_idx, so
// callers must refresh that list beforehand.
void Vadora::config_gui() {
  ui.tab_all->setEnabled(true);
  for (QAction* a :
       {ui.actionSave, ui.actionComment, ui.actionOptions, ui.actionBT, ui.actionCheck})
    a->setEnabled(true);
  for (QAction* a : {ui.actionGGA, ui.actionVTG, ui.actionON, ui.actionOFF, ui.actionGoogle_Earth})
    a->setEnabled(false);
  // The quality assessment gives these tabs their icons once the tabs are built
  // (update_tab_icons); a measurement without one shows none.
  QTabBar* bar = ui.tab_all->tabBar();
  const bool assessed = meas && meas->qa;
  // The last two tabs of the bar are left alone: with 14 tabs the loop covers indices 0 to 11.
  for (int i = 0; i + 2 < ui.tab_all->count(); ++i) {
    if (!assessed) show_tab_icon(i, {});
    bar->setTabTextColor(i, QColor(191, 191, 191));
  }
  const int gps = ui.tab_all->indexOf(ui.tab_gps);
  ui.tab_all->setTabEnabled(gps, false);
  bool gga = false, vtg = false;
  for (std::size_t i : checked_transects_idx) {
    const vadora::TransectData& t = meas->transects[i];
    // One transect with GGA data is enough. The gga flag makes this block run once per call,
    // however many transects carry it.
    if (t.boat_vel.gga_vel && !gga) {
      gga = true;
      ui.tab_all->setTabEnabled(gps, true);
      for (QAction* a : {ui.actionGGA, ui.actionON, ui.actionOFF, ui.actionGoogle_Earth})
        a->setEnabled(true);
      // config_gui runs again for each opened file or new selection, so the shortcut is registered
      // only if an earlier run has not done it.
      if (!shortcuts_.contains("Ctrl+G"))
        add_shortcut(QKeySequence("Ctrl+G"), &Vadora::set_ref_gga);
    }
    if (t.boat_vel.vtg_vel && !vtg) {
      vtg = true;
      ui.tab_all->setTabEnabled(gps, true);
      for (QAction* a : {ui.actionVTG, ui.actionON, ui.actionOFF}) a->setEnabled(true);
      if (!shortcuts_.contains("Ctrl+V"))
        add_shortcut(QKeySequence("Ctrl+V"), &Vadora::set_ref_vtg);
    }
    // Both sources are found, so the remaining transects cannot change anything.
    if (gga && vtg) break;
  }
  // A RiverSurveyor transect exported in instrument coordinates has no earth-referenced
  // velocities to combine with GPS: the GPS buttons say so instead of being merely unavailable.
  QString instrument_frame;
  // Looks for the first checked transect that is not from TRDI and whose bottom track is in the
  // ship frame; its file name goes into the tooltip. The bt_vel pointer is tested before it is
  // read.
  for (std::size_t i : checked_transects_idx) {
    const vadora::TransectData& t = meas->transects[i];
    if (t.adcp.manufacturer != vadora::source::kTRDI && t.boat_vel.bt_vel &&
        t.boat_vel.bt_vel->orig_coord_sys == vadora::coord_sys::kShip) {
      instrument_frame = QString::fromStdString(t.file_name);
      break;
    }
  }
  const QString refused =
      instrument_frame.isEmpty() ? QString() : ui_text::kGpsNeedsEarth.arg(instrument_frame);
  // The refusal shows only when no checked transect has the source. If GGA was found, its button
  // keeps the normal tip even though another transect is in that frame.
  ui.actionGGA->setToolTip(gga || refused.isEmpty() ? ui_text::kGgaTip : refused);
  ui.actionVTG->setToolTip(vtg || refused.isEmpty() ? ui_text::kVtgTip : refused);
  // Compass/P/R only with a heading that varies.
  bool varies = false;
  if (!checked_transects_idx.empty())
    if (const auto& h =
            meas->transects[checked_transects_idx.front()].sensors.heading_deg.internal) {
      std::set<double> distinct(h->data.begin(), h->data.end());
      varies = distinct.size() > 1 || (distinct.size() == 1 && *distinct.begin() != 0.0);
      varies = varies && !(distinct.size() == 1);
    }
  ui.tab_all->setTabEnabled(ui.tab_all->indexOf(ui.tab_compass), varies);
  ui.tab_all->setCurrentIndex(0);
}

// --- Main tab --------------------------------------------------------------------------------

void Vadora::update_main() {
  if (!meas) return;
  // The selection is read afresh from the measurement, because the toolbar updates below index
  // transects through this list.
  checked_transects_idx = Measurement::checked_transects(*meas);
  // With nothing checked the rebuild is skipped and change is left as it was;
  // update_toolbar_trans_select then shows the warning icon and disables the tabs.
  if (checked_transects_idx.empty()) {
    dialogs().warning(this, "Measurement", "No transects are selected.");
    update_toolbar_trans_select();
    return;
  }
  QElapsedTimer timer;
  timer.start();
  wait_cursor busy;
  update_toolbar_trans_select();
  update_toolbar_nav_ref();
  update_toolbar_composite_tracks();
  {
    // The inner block ends the paint guard's life before the focus change and the timing below.
    const paint_once paint(ui.tab_all);
    tabs_.main->update_main();
  }
  // Cleared only after the rebuild, so change_selected_transect does not rebuild the tab again for
  // the same change.
  change = false;
  ui.tab_all->tabBar()->setFocus();
  last_main_update_ms = timer.elapsed();
}

void Vadora::change_selected_transect() {
  if (current_tab == ui_text::tab::kMain) {
    // The rebuild and the new transect's graphs are painted together.
    paint_tabs_once();
    // A pending change has to be rebuilt first, so that the row is selected in tables that match
    // the measurement.
    if (change) update_main();
    // transect_row counts from 0 while the tab is given a number one higher: transect_row 0 is
    // passed as 1.
    tabs_.main->select_transect(transect_row + 1, 0);
  }
}
