/*
 * Builds the main window, turns user actions into changes of the one loaded measurement, and
 * refreshes the tab on display. Toolbar actions and shortcuts lead to the same slots; a slot that
 * alters the processing goes through change_settings, which reprocesses the measurement, sets
 * `change` and calls tab_manager. tab_manager recognises the tab by its caption and has it refill
 * itself from the state kept in the window. `change` decides whether the Main tab is rebuilt or
 * keeps its contents. The graph tools act on `canvases`, a list the tabs share, so clear_zphd
 * resets those canvases before another tab takes the list over.
 */
#include "Vadora.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include "Version.h"
#include "dialogs/HelpViewer.h"
#include "graphs/MplCanvas.h"
#include "graphs/main_graphs.h"
#include "gui_helpers.h"
#include "io/FileAccess.h"
#include "numeric/cpu_state.h"
#include "settings/vocabulary.h"
#include "tab_status.h"
#include "table_tools.h"
#include "tabs/AdvGraphTab.h"
#include "tabs/BTTab.h"
#include "tabs/CompassTab.h"
#include "tabs/DepthTab.h"
#include "tabs/EDITab.h"
#include "tabs/EdgesTab.h"
#include "tabs/ExtrapTab.h"
#include "tabs/GPSTab.h"
#include "tabs/MainTab.h"
#include "tabs/MovBedTstTab.h"
#include "tabs/SysTestTab.h"
#include "tabs/TempSalTab.h"
#include "tabs/UncertaintyTab.h"
#include "tabs/WTTab.h"

using vadora::Option;

// The icons are compiled into the static GUI library; register them explicitly so the linker
// keeps them.
static void init_resources() { Q_INIT_RESOURCE(resources); }

// The order of the steps matters: the tab objects need the tab widget from setupUi, the options
// need their store, and read_options needs the Uncertainty page, because it adds or removes that
// tab.
Vadora::Vadora(QWidget* parent, const std::filesystem::path& settings_folder)
    : QMainWindow(parent) {
  // Comes before the first ":/images" path is used; an icon whose resource is not registered would
  // come out blank.
  init_resources();
  ui.setupUi(this);
  tabs_.main = new MainTab(*this, ui.tab_all);
  ui.tab_main = tabs_.main->page();
  tabs_.systest = new SysTestTab(*this, ui.tab_all);
  tabs_.compass = new CompassTab(*this, ui.tab_all);
  tabs_.tempsal = new TempSalTab(*this, ui.tab_all);
  ui.tab_systest = tabs_.systest->page();
  ui.tab_compass = tabs_.compass->page();
  ui.tab_tempsal = tabs_.tempsal->page();
  tabs_.mbt = new MovBedTstTab(*this, ui.tab_all);
  tabs_.depth = new DepthTab(*this, ui.tab_all);
  tabs_.edges = new EdgesTab(*this, ui.tab_all);
  ui.tab_mbt = tabs_.mbt->page();
  ui.tab_depth = tabs_.depth->page();
  ui.tab_edges = tabs_.edges->page();
  tabs_.bt = new BTTab(*this, ui.tab_all);
  tabs_.gps = new GPSTab(*this, ui.tab_all);
  tabs_.wt = new WTTab(*this, ui.tab_all);
  ui.tab_bt = tabs_.bt->page();
  ui.tab_gps = tabs_.gps->page();
  ui.tab_wt = tabs_.wt->page();
  tabs_.extrap = new ExtrapTab(*this, ui.tab_all);
  tabs_.uncertainty = new UncertaintyTab(*this, ui.tab_all);
  ui.tab_extrap = tabs_.extrap->page();
  ui.tab_uncertainty = tabs_.uncertainty->page();
  tabs_.edi = new EDITab(*this, ui.tab_all);
  tabs_.adv = new AdvGraphTab(*this, ui.tab_all);
  ui.tab_edi = tabs_.edi->page();
  ui.tab_adv_graph = tabs_.adv->page();
  // The search for tables below walks the object tree under the tab widget, so it has to follow
  // the building of the tabs. A table created later gets no event filter from here.
  ui.add_pages();
  // The tables of the tabs hand Up and Down to the window (eventFilter).
  for (QTableWidget* t : ui.tab_all->findChildren<QTableWidget*>()) t->installEventFilter(this);
  // dialogs() dereferences this pointer without a check, so a provider must be in place before a
  // slot can run. set_dialog_provider may replace it later.
  dialogs_ = make_qt_dialogs();
  setAcceptDrops(true);
  setWindowTitle(vadora::Vadora_version);
  setWindowIcon(QIcon(":/images/vadora.svg"));

  // UserOptions is given this store, so the store is made first. It is also declared before
  // options_ in the class and is therefore destroyed after it.
  sticky_settings_ = std::make_unique<vadora::StickySettings>(
      "Vadora_Settings",
      settings_folder.empty() ? vadora::default_settings_folder() : settings_folder);
  options_ = std::make_unique<vadora::UserOptions>(*sticky_settings_);
  read_options();

  for (const char* key : {"tab_bt", "tab_wt", "tab_depth", "tab_extrap", "tab_tempsal", "tab_gps"})
    tab_settings[key] = "Default";

  connect(ui.actionOpen, &QAction::triggered, this, &Vadora::select_measurement);
  connect(ui.actionSave, &QAction::triggered, this, &Vadora::save_measurement);
  connect(ui.actionOptions, &QAction::triggered, this, &Vadora::vadora_options);
  connect(ui.actionComment, &QAction::triggered, this, &Vadora::add_comment);
  connect(ui.actionCheck, &QAction::triggered, this, &Vadora::select_q_transects);
  connect(ui.actionBT, &QAction::triggered, this, &Vadora::set_ref_bt);
  connect(ui.actionGGA, &QAction::triggered, this, &Vadora::set_ref_gga);
  connect(ui.actionVTG, &QAction::triggered, this, &Vadora::set_ref_vtg);
  connect(ui.actionON, &QAction::triggered, this, &Vadora::comp_tracks_on);
  connect(ui.actionOFF, &QAction::triggered, this, &Vadora::comp_tracks_off);
  connect(ui.actionHome, &QAction::triggered, this, &Vadora::home);
  connect(ui.actionZoom, &QAction::triggered, this, &Vadora::zoom);
  connect(ui.actionPan, &QAction::triggered, this, &Vadora::pan);
  connect(ui.actionData_Cursor, &QAction::triggered, this, &Vadora::data_cursor);
  connect(ui.actionGoogle_Earth, &QAction::triggered, this, &Vadora::plot_google_earth);
  connect(ui.actionHelp, &QAction::triggered, this, &Vadora::help);
  // Connected after read_options has settled the Uncertainty tab, so that building the bar does
  // not call tab_manager. The lambda passes the index, which marks a switch of tabs; calls without
  // an index refresh the tab already shown.
  connect(ui.tab_all, &QTabWidget::currentChanged, this, [this](int idx) { tab_manager(idx); });
  // No measurement is loaded yet, so the tabs take no input.
  ui.tab_all->setEnabled(false);
  ui.tab_all->setIconSize(QSize(15, 15));

  font_bold_.setBold(true);
  font_bold_.setPointSize(11);
  font_normal_.setPointSize(11);
  icon_warning_ = QIcon(":/images/24x24/Alert.png");
  icon_all_checked_ = QIcon(":/images/24x24/check-mark-green.png");
  icon_some_checked_ = QIcon(":/images/24x24/check-mark-orange.png");

  add_shortcut(QKeySequence("Ctrl+F"), &Vadora::select_measurement);
  add_shortcut(QKeySequence("Ctrl+S"), &Vadora::save_measurement);
  add_shortcut(QKeySequence("Ctrl+B"), &Vadora::set_ref_bt);
  add_shortcut(QKeySequence("Ctrl+W"), &Vadora::set_use_weighted);
  add_shortcut(QKeySequence("Ctrl+O"), &Vadora::vadora_options);
  add_shortcut(QKeySequence("Ctrl+N"), &Vadora::add_comment);
  add_shortcut(QKeySequence("Ctrl+Q"), &Vadora::select_q_transects);
  add_shortcut(QKeySequence("Ctrl+T"), &Vadora::x_axis_time);
  add_shortcut(QKeySequence("Ctrl+L"), &Vadora::x_axis_length);
  add_shortcut(QKeySequence("Ctrl+E"), &Vadora::x_axis_ensemble);
  add_shortcut(QKeySequence("Ctrl+A"), &Vadora::set_show_below_sl);
  update_recent_menu();
  setup_save_menu();
}

Vadora::~Vadora() = default;

// The Uncertainty tab is in this list even while its page is out of the bar, so a position here
// cannot be used as an index of the bar.
std::vector<Tab*> Vadora::tab_objects() const {
  return {tabs_.main,  tabs_.systest,     tabs_.compass, tabs_.tempsal, tabs_.mbt,
          tabs_.bt,    tabs_.gps,         tabs_.depth,   tabs_.wt,      tabs_.extrap,
          tabs_.edges, tabs_.uncertainty, tabs_.edi,     tabs_.adv};
}

// Replaces the defaults of the class with the stored options. save_all is not read here, so a run
// starts with its default, true.
void Vadora::read_options() {
  vadora::UserOptions& opt = *options_;
  units = vadora::units_conversion(opt.units_id());
  // The last weighting toggle is kept in the file but every run starts unweighted.
  (void)opt.flag(Option::UseWeighted);
  use_weighted = false;
  use_measurement_thresholds = opt.flag(Option::UseMeasurementThresholds);
  save_stylesheet = opt.flag(Option::StyleSheet);
  rating_prompt = opt.flag(Option::UserRating);
  xs_export = opt.flag(Option::XsExport);
  color_map = opt.text(Option::ColorMap);
  run_oursin = opt.flag(Option::Oursin);
  allow_observed_no_moving_bed = opt.flag(Option::AllowNoMB);
  show_uncertainty_tab(run_oursin);
  // Repeats three of the flags under string keys. The map does not follow the fields by itself, so
  // code that changes one of them has to write it again, as apply_options and set_use_weighted do.
  manual_computational_settings = {{"run_oursin", run_oursin},
                                   {"use_measurement_thresholds", use_measurement_thresholds},
                                   {"use_weighted", use_weighted}};
}

// The window owns the shortcut as its parent, and the hash just lists it. Each key sequence should
// be added once: a second shortcut with the same keys would replace the hash entry while both
// objects live on, and Qt then treats the key press as ambiguous and activates neither slot.
void Vadora::add_shortcut(const QKeySequence& keys, void (Vadora::*slot)()) {
  auto* shortcut = new QShortcut(keys, this);
  // The keys work whichever widget of this window has the focus, but not while a dialog is the
  // active window.
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, slot);
  shortcuts_.insert(keys.toString(QKeySequence::PortableText), shortcut);
}

QStringList Vadora::shortcut_keys() const {
  QStringList keys = shortcuts_.keys();
  // QHash returns its keys in no fixed order, so they are sorted to give a stable list.
  keys.sort();
  return keys;
}

QStringList Vadora::tab_captions() const {
  QStringList captions;
  for (int i = 0; i < ui.tab_all->count(); ++i) captions << ui.tab_all->tabText(i);
  return captions;
}

// Removing first and adding afterwards makes repeated calls harmless: two calls with true still
// leave one tab, at the end of the bar. removeTab does not delete the page, so the same page can
// come back later. If the removed tab is the one on display, Qt selects another and tab_manager
// runs through currentChanged.
void Vadora::show_uncertainty_tab(bool show) {
  int idx = ui.tab_all->indexOf(ui.tab_uncertainty);
  if (idx >= 0) ui.tab_all->removeTab(idx);
  if (show) ui.tab_all->addTab(ui.tab_uncertainty, ui_text::tab::kUncertainty);
}

void Vadora::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window gets a show event each time it is shown again, for example after being hidden, but
  // the start-up steps must run once.
  if (shown_once_) return;
  // Set before the notice, because a modal box runs its own event loop, in which another show
  // event could arrive.
  shown_once_ = true;
  // The user is told once, and start-up goes on.
  if (const std::string& note = sticky_settings_->recovery_note(); !note.empty())
    dialogs().notice(this, "Options", QString::fromStdString(note));
  // A zero timer puts the loading off until this handler has returned, so the window can appear
  // before a long read begins. The false means that no questions are asked.
  if (!startup_files_.isEmpty())
    QTimer::singleShot(0, this, [this] { open_paths(startup_files_, false); });
}

// --- Measurement operations ----------------------------------------------------------------

template <class F>
void Vadora::change_settings(F&& modify) {
  // Without a measurement the modifier is not called at all. A caller with state of its own must
  // update it before the call, as set_use_weighted does.
  if (!meas) return;
  wait_cursor busy;
  // The modifier works on a full set of the current settings and changes just the fields it is
  // concerned with; the others are applied again as they were.
  vadora::ProcessingSettings s = meas->current_settings();
  // Taken before apply_settings replaces the discharges, as the "Previous" columns need the old
  // values. The refresh at the end keeps this copy if the number of discharges is still the same.
  old_discharge_ = meas->discharge;
  modify(s);
  vadora::clear_upper_vector_state();  // the reprocessing runs after the toolkit's drawing
  meas->apply_settings(s);
  // Must be set before tab_manager runs, which otherwise leaves the Main tab as it is.
  change = true;
  tab_manager();
}

void Vadora::set_nav_reference(const char* reference) {
  change_settings([&](vadora::ProcessingSettings& s) { s.NavRef = reference; });
  update_toolbar_nav_ref();
}

void Vadora::set_ref_bt() { set_nav_reference("BT"); }
void Vadora::set_ref_gga() {
  // The enabled state of the action tells whether this reference can be chosen. Testing it here
  // also covers a call that does not come from the action, which Qt would not trigger while
  // disabled.
  if (ui.actionGGA->isEnabled()) set_nav_reference("GGA");
}
void Vadora::set_ref_vtg() {
  if (ui.actionVTG->isEnabled()) set_nav_reference("VTG");
}

void Vadora::comp_tracks_on() {
  if (!meas) return;
  const bool moving = std::any_of(meas->mb_tests.begin(), meas->mb_tests.end(), [](const auto& m) {
    return m.selected && m.moving_bed == vadora::mbt::kYes;
  });
  // Read again from the measurement, since the first entry is used as an index just below. The
  // reference of that first checked transect stands for the whole measurement. With a selected
  // moving-bed test and BT the request is refused; with the same test and GGA it goes through.
  checked_transects_idx = Measurement::checked_transects(*meas);
  if (moving && !checked_transects_idx.empty() &&
      meas->transects[checked_transects_idx.front()].w_vel.nav_ref == vadora::nav_ref::kBT) {
    dialogs().information(this, "Composite Tracks Message",
                          "A moving-bed condition exists and BT is the current reference,composite "
                          "tracks cannot be used in this situation.");
    return;
  }
  change_settings([](vadora::ProcessingSettings& s) { s.CompTracks = "On"; });
  update_toolbar_composite_tracks();
}

void Vadora::comp_tracks_off() {
  change_settings([](vadora::ProcessingSettings& s) { s.CompTracks = "Off"; });
  update_toolbar_composite_tracks();
}

// The flag, its copy in the map and the stored option change even when no measurement is loaded,
// because change_settings returns early just for the reprocessing. The stored value does not carry
// over to the next run, which read_options starts unweighted.
void Vadora::set_use_weighted() {
  use_weighted = !use_weighted;
  manual_computational_settings["use_weighted"] = use_weighted;
  options_->set(Option::UseWeighted, use_weighted);
  change_settings([this](vadora::ProcessingSettings& s) { s.UseWeighted = use_weighted; });
}

// The dialog edits this copy, so cancelling it leaves the window's fields untouched; they change
// when apply_options receives the accepted choice.
OptionsChoice Vadora::options_choice() const {
  OptionsChoice c;
  c.units_id = units.ID;
  c.save_all = save_all;
  c.rating_prompt = rating_prompt;
  c.save_stylesheet = save_stylesheet;
  c.xs_export = xs_export;
  c.use_weighted = use_weighted;
  c.color_map = color_map;
  c.run_oursin = run_oursin;
  return c;
}

void Vadora::vadora_options() {
  if (!meas) return;
  Options dialog(options_choice(), this);
  if (dialog.exec() == QDialog::Accepted) apply_options(dialog.choice());
}

void Vadora::apply_options(const OptionsChoice& choice) {
  wait_cursor busy;
  change = false;
  if (choice.units_id != units.ID) {
    units = vadora::units_conversion(choice.units_id);
    options_->set(Option::UnitsID, units.ID);
    // Units and colour map affect the display and not the processing, so the measurement is not
    // reprocessed; the mark has tab_manager rebuild the Main tab.
    change = true;
  }
  if (choice.color_map != color_map) {
    color_map = choice.color_map;
    options_->set(Option::ColorMap, color_map);
    change = true;
  }
  save_all = choice.save_all;
  save_stylesheet = choice.save_stylesheet;
  rating_prompt = choice.rating_prompt;
  xs_export = choice.xs_export;
  options_->set(Option::StyleSheet, save_stylesheet);
  options_->set(Option::UserRating, rating_prompt);
  options_->set(Option::XsExport, xs_export);
  // The measurement keeps a flag of its own for this, which has to follow the window's.
  if (meas) meas->export_xs = xs_export;
  bool weighting_changed = false;
  if (choice.use_weighted != use_weighted) {
    use_weighted = choice.use_weighted;
    weighting_changed = true;
  }
  if (choice.run_oursin != run_oursin) {
    run_oursin = choice.run_oursin;
    if (meas) {
      // The model's results are computed (or dropped) at once, so its tab has them to show.
      meas->run_oursin = run_oursin;
      meas->compute_uncertainty();
      change = true;
    }
    // Comes after the results and `change` are up to date, because removing the tab on display
    // makes Qt select another one, and tab_manager then runs at once.
    show_uncertainty_tab(run_oursin);
  }
  options_->set(Option::Oursin, run_oursin);
  manual_computational_settings = {{"run_oursin", run_oursin},
                                   {"use_measurement_thresholds", use_measurement_thresholds},
                                   {"use_weighted", use_weighted}};
  // Left to the end so that one refresh covers all the choices: change_settings finishes with
  // tab_manager, hence the return. If units and weighting both change, the tab is refilled once
  // with both. Without a measurement the call below is reached, and it returns early.
  if (weighting_changed && meas) {
    change_settings([this](vadora::ProcessingSettings& s) { s.UseWeighted = use_weighted; });
    return;
  }
  tab_manager();
}

void Vadora::help() {
  const int choice = dialogs().help_document(this);
  // A negative number means that no document was chosen. Other values are cast to
  // HelpViewer::Document, so the provider's numbering must match that enumeration.
  if (choice < 0) return;
  // Shown in the program's own viewer (a desktop may have no PDF reader); the PDF of the same
  // text is one button away.
  if (!help_viewer_) {
    // Created and connected once, then reused. Connecting again on each call would open the PDF
    // several times for one request.
    help_viewer_ = new HelpViewer(this);
    connect(help_viewer_, &HelpViewer::pdf_requested, this, &Vadora::open_help_document);
  }
  help_viewer_->show_document(static_cast<HelpViewer::Document>(choice));
}

void Vadora::open_help_document(const QString& file_name) {
  // The PDFs are installed in "Help" of the program's data folder; the name is one of ours,
  // never user input.
  const QString folder =
      QDir(QString::fromStdString(vadora::data_folder().string())).filePath("Help");
  const QString path = QDir(folder).filePath(file_name);
  // Tested separately from the opening, so the user can tell a missing document from a missing
  // program for PDF files.
  if (!QFileInfo::exists(path)) {
    dialogs().error(this, "The help document " + file_name + " was not found in " +
                              QDir::toNativeSeparators(folder) + ".");
    return;
  }
  if (!dialogs().open_file(path))
    dialogs().error(this, "No program is associated with PDF files to open " + file_name + ".");
}

// --- Graph controls --------------------------------------------------------------------------

void Vadora::home() {
  for (MplCanvas* canvas : canvases) canvas->home();
}

void Vadora::zoom() {
  const bool on = ui.actionZoom->isChecked();
  if (on) {
    // Zoom, Pan and Data Cursor exclude each other. setChecked does not emit triggered, so
    // unchecking a button here does not run its slot.
    ui.actionPan->setChecked(false);
    ui.actionData_Cursor->setChecked(false);
  }
  for (MplCanvas* canvas : canvases)
    canvas->set_mode(on ? MplCanvas::Mode::Zoom : MplCanvas::Mode::None);
  // The cursor is unchecked at this point, so this call just ends the hover connection of the
  // graphs; it leaves the canvas mode set above alone.
  data_cursor();
}

void Vadora::pan() {
  const bool on = ui.actionPan->isChecked();
  if (on) {
    ui.actionZoom->setChecked(false);
    ui.actionData_Cursor->setChecked(false);
  }
  for (MplCanvas* canvas : canvases)
    canvas->set_mode(on ? MplCanvas::Mode::Pan : MplCanvas::Mode::None);
  data_cursor();
}

void Vadora::data_cursor() {
  const bool on = ui.actionData_Cursor->isChecked();
  if (on) {
    ui.actionZoom->setChecked(false);
    ui.actionPan->setChecked(false);
    // A canvas keeps its mode until told otherwise, so unchecking the Zoom and Pan buttons is not
    // enough.
    for (MplCanvas* canvas : canvases) canvas->set_mode(MplCanvas::Mode::None);
  }
  // Each canvas of the tab answers clicks with the annotation of the graph it shows.
  for (MplCanvas* canvas : canvases)
    if (auto* g = qobject_cast<Graph*>(canvas->drawn_graph.data())) g->set_hover_connection(on);
}

// Has to run while `canvases` still holds the canvases in use: one that has left the list would
// keep its mode and hover connection, as the loops here reach just those in the list.
void Vadora::clear_zphd() {
  for (QAction* a : {ui.actionData_Cursor, ui.actionZoom, ui.actionPan}) a->setChecked(false);
  for (MplCanvas* canvas : canvases) {
    canvas->set_mode(MplCanvas::Mode::None);
    // qobject_cast gives null for a canvas without a graph and for an object of another type, and
    // such a canvas is skipped.
    if (auto* g = qobject_cast<Graph*>(canvas->drawn_graph.data())) g->set_hover_connection(false);
  }
}

void Vadora::x_axis_time() {
  x_axis_type = graph::axis::kTime;
  change_x_axis();
}

void Vadora::x_axis_ensemble() {
  x_axis_type = graph::axis::kEnsemble;
  change_x_axis();
}

void Vadora::x_axis_length() {
  x_axis_type = graph::axis::kLength;
  change_x_axis();
}

void Vadora::change_x_axis() {
  clear_zphd();
  if (!meas) return;
  // Redraws the graphs alone when the Main tab is up to date. tab_manager would not do here: with
  // `change` false it just lets that tab claim its canvases, without rebuilding it for the new
  // axis.
  if (current_tab == ui_text::tab::kMain && tabs_.main->main_contour() && !change &&
      !checked_transects_idx.empty()) {
    tabs_.main->main_graphs(false);
    return;
  }
  tab_manager();
}

void Vadora::set_show_below_sl() { show_below_sl = !show_below_sl; }

// --- Tabs ------------------------------------------------------------------------------------

void Vadora::tab_manager(int tab_idx) {
  clear_zphd();
  // The default index of -1 means a refresh. The caption then stays, and so does old_discharge_
  // while its size fits: a copy of 6 values is kept against 6 new ones, so the effect of a change
  // can be seen, but replaced when there are 5.
  const bool switched = tab_idx >= 0;
  // Tabs are told apart by caption, so their position in the bar does not matter, but a caption
  // must equal its ui_text constant to reach its branch. It is recorded before the test for a
  // measurement, so that one loaded later meets the right tab.
  current_tab = switched ? ui.tab_all->tabText(tab_idx) : current_tab;
  if (!meas) return;
  // The tab refills its tables and graphs below, and each would be painted as it is filled and
  // again as the layouts settle: it is painted once, when the window is back in its event loop.
  paint_tabs_once();
  // A tab opened afresh compares with the discharges as they are now.
  if (switched || old_discharge_.size() != meas->discharge.size()) old_discharge_ = meas->discharge;
  checked_transects_idx = Measurement::checked_transects(*meas);
  if (current_tab == ui_text::tab::kMain) {
    // The Main tab can keep its contents when nothing has changed; it then takes back the canvas
    // list, which the tabs share.
    if (change) {
      update_main();
    } else {
      tabs_.main->claim_canvases();
    }
  } else if (checked_transects_idx.empty()) {
    // With no checked transects the review tabs are not refilled. Emptying the list keeps the
    // graph tools from acting on canvases of the tab shown before.
    canvases.clear();
  } else if (current_tab == ui_text::tab::kSysTest) {
    canvases.clear();
    tabs_.systest->system_tab();
  } else if (current_tab == ui_text::tab::kCompass) {
    tabs_.compass->compass_tab();
  } else if (current_tab == ui_text::tab::kTempSal) {
    tabs_.tempsal->tempsal_tab();
  } else if (current_tab == ui_text::tab::kMovBedTst) {
    tabs_.mbt->mbt_tab();
  } else if (current_tab == ui_text::tab::kDepth) {
    tabs_.depth->depth_tab();
  } else if (current_tab == ui_text::tab::kEdges) {
    tabs_.edges->edges_tab();
  } else if (current_tab == ui_text::tab::kBT) {
    tabs_.bt->bt_tab();
  } else if (current_tab == ui_text::tab::kGPS) {
    tabs_.gps->gps_tab();
  } else if (current_tab == ui_text::tab::kWT) {
    tabs_.wt->wt_tab();
  } else if (current_tab == ui_text::tab::kExtrap) {
    // This tab is told whether it was opened afresh or just refreshed after a change.
    tabs_.extrap->extrap_tab(switched);
  } else if (current_tab == ui_text::tab::kUncertainty) {
    tabs_.uncertainty->uncertainty_tab();
  } else if (current_tab == ui_text::tab::kEDI) {
    tabs_.edi->edi_tab();
  } else if (current_tab == ui_text::tab::kAdvGraph) {
    tabs_.adv->adv_graph_tab();
  } else {
    // The remaining review tabs come with their own builders; until then they show nothing.
    canvases.clear();
  }
  update_tab_icons();
}

void Vadora::set_tab_icon(QWidget* tab, const QString& status) {
  const int idx = ui.tab_all->indexOf(tab);
  // A page outside the bar has index -1, as the Uncertainty page does while its model is off, so
  // callers need not check for it.
  if (idx < 0) return;
  ui.tab_all->tabBar()->setTabTextColor(idx, status_text_color(status));
  show_tab_icon(idx, status_icon(status));
}

void Vadora::show_tab_icon(int idx, const QString& icon) {
  // The tab bar lays all its tabs out again when an icon comes or goes: only on a change (the
  // icon's resource name is kept with the tab).
  QTabBar* bar = ui.tab_all->tabBar();
  // A tab without data yet gives an invalid variant, so its first call goes through even with an
  // empty name; a second call with the same name returns here. The data goes when a tab is
  // removed, so one added again gets its icon anew.
  if (bar->tabData(idx).isValid() && bar->tabData(idx).toString() == icon) return;
  bar->setTabIcon(idx, icon.isEmpty() ? QIcon() : QIcon(icon));
  bar->setTabData(idx, icon);
}

void Vadora::refocus() { ui.tab_all->tabBar()->setFocus(); }

void Vadora::step_transect(int step) {
  if (!meas || checked_transects_idx.empty()) return;
  // This tab and the next two receive the step itself and work out the row on their own. The
  // others share transect_row, from which the next row is computed below.
  if (current_tab == ui_text::tab::kMovBedTst) {
    tabs_.mbt->step_test(step);
    return;
  }
  if (current_tab == ui_text::tab::kDepth) {
    tabs_.depth->step_transect(step);
    return;
  }
  if (current_tab == ui_text::tab::kEdges) {
    tabs_.edges->step_transect(step);
    return;
  }
  const int n = static_cast<int>(checked_transects_idx.size());
  const int next = Tab::step_row(transect_row, step, n);
  if (current_tab == ui_text::tab::kBT) {
    tabs_.bt->select_transect(next);
    return;
  }
  if (current_tab == ui_text::tab::kGPS) {
    tabs_.gps->select_transect(next);
    return;
  }
  if (current_tab == ui_text::tab::kWT) {
    tabs_.wt->select_transect(next);
    return;
  }
  if (current_tab == ui_text::tab::kAdvGraph) {
    tabs_.adv->select_transect(next);
    return;
  }
  transect_row = next;
  // Makes the Main tab rebuild for the new row, also when the step was made on another tab that
  // has no branch above, such as Compass.
  change = true;
  change_selected_transect();
}

bool Vadora::eventFilter(QObject* watched, QEvent* event) {
  // Up and Down step through the transects on every tab, also when a table has the focus (it
  // would only move its highlight).
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Keys with a modifier are left to the table, so Shift+Down can still extend a selection. On
    // the system test tab the table keeps the plain arrow keys too.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && current_tab != ui_text::tab::kSysTest &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      step_transect(key == Qt::Key_Up ? -1 : 1);
      // Returning true ends the event here. Otherwise the table would move its highlight as well.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Receives the keys that the focused widget did not use, so Up and Down also work when the focus
// is not in a table. F8 and F9 act on the Extrap tab and are swallowed on the others.
void Vadora::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F1:
      help();
      return;
    case Qt::Key_F8:
      if (current_tab == ui_text::tab::kExtrap) tabs_.extrap->extrap_other_weighting();
      return;
    case Qt::Key_F9:
      if (current_tab == ui_text::tab::kExtrap) tabs_.extrap->extrap_plot();
      return;
    case Qt::Key_Up:
      if (current_tab != ui_text::tab::kSysTest) step_transect(-1);
      return;
    case Qt::Key_Down:
      if (current_tab != ui_text::tab::kSysTest) step_transect(1);
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void Vadora::closeEvent(QCloseEvent* event) {
  // Embedded: no question; the groups saved so far go back to the host.
  if (embedded()) {
    hand_back();
    event->accept();
    return;
  }
  // Nothing is loaded that could be lost, so the window closes without asking.
  if (!meas) {
    event->accept();
    return;
  }
  // Ignoring the event is what keeps the window open when the user declines.
  if (dialogs().confirm_close(this))
    event->accept();
  else
    event->ignore();
}
