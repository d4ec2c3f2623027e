// Opening (from the dialog, the command line, a drop or the recent-files list), saving, comments
// and the choice of transects. Loading runs off the window's thread behind a progress dialog, so
// the window keeps drawing; a failure leaves the previous measurement in place.

#include <fmt/format.h>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <future>

#include "Vadora.h"
#include "Version.h"
#include "dialogs/Comment.h"
#include "dialogs/OpenMeasurementDialog.h"
#include "dialogs/Rating.h"
#include "ensemble_geojson.h"
#include "gui_helpers.h"
#include "io/FileAccess.h"
#include "numeric/cpu_state.h"
#include "numeric/memory_reuse.h"
#include "persistence/Meas2Matlab.h"
#include "persistence/ensemble_dataset.h"
#include "persistence/exports.h"
#include "persistence/report.h"
#include "tabs/MainTab.h"

using vadora::Option;

// Runs `load` on its own thread while a local event loop keeps the window drawing, and returns
// only when the thread is done. An exception thrown by `load` is kept in the future and comes out
// of get() here, on the window's thread, where open_paths catches it.
std::unique_ptr<vadora::Measurement> Vadora::load_with_progress(
    const std::function<vadora::Measurement()>& load, const QString& what) {
  wait_cursor busy;
  // The window sleeps in its event loop until the loading thread says it has finished: polling
  // would take a core from the processing, which runs on every core.
  QEventLoop waiting;
  // Capturing by reference works because this function outlives the thread: it waits for the
  // result, and the destructor of a future from std::async blocks until the task ends. `waiting`
  // is declared before `future`, so it is destroyed after it.
  auto future = std::async(std::launch::async, [&load, &waiting] {
    // A destructor sends the wake-up, so it goes out both when load() returns and when it throws;
    // without it a failed load would leave the event loop running. The queued connection is needed
    // because quit() has to run on the window's thread, not on this one.
    struct Wake {
      QEventLoop& loop;
      ~Wake() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
    } wake{waiting};
    // Both calls act on the loading thread, so they belong inside the task and ahead of the work.
    vadora::clear_upper_vector_state();
    vadora::prepare_thread_heap();
    return load();
  });
  // Equal minimum and maximum (0, 0) turn the bar into a busy indicator, as the loader reports no
  // progress. The null button text means there is no cancel button.
  QProgressDialog progress("Loading " + what + "...", QString(), 0, 0, this);
  progress.setWindowTitle("Vadora");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);  // shown only when loading takes longer than half a second
  progress.setCancelButton(nullptr);
  QTimer pulse;  // keeps the busy indicator moving once it shows
  connect(&pulse, &QTimer::timeout, &progress, [&progress] { progress.setValue(0); });
  pulse.start(100);
  progress.setValue(0);
  // Showing the dialog can already process events, so a very quick load may be over by now, and
  // entering the loop would then wait for a wake-up already spent. User input is held back while
  // the loop runs, but timers and repaints go on, which keeps a second open from starting in the
  // middle of this one.
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
  // The wake-up is sent while the task is still returning, so the loop may end a moment before the
  // result is stored.
  future.wait();
  return std::make_unique<vadora::Measurement>(future.get());
}

// Asks for files and hands them to open_paths. The dialog starts in the remembered folder, or in
// the current directory if none is stored; an embedded window never asks.
void Vadora::select_measurement() {
  if (embedded()) return;
  QString folder = QString::fromStdString(options_->text(Option::Folder));
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QStringList paths = dialogs().open_files(this, folder);
  if (paths.isEmpty()) return;
  open_paths(paths);
}

// Recognises the kind of files, loads them into a separate object and replaces `meas` only when
// that worked. Returns true when a new measurement is shown and false when the paths were not
// recognised or the load failed. With `interactive` false the questions about checked transects
// and reprocessing are not asked.
bool Vadora::open_paths(const QStringList& paths, bool interactive) {
  OpenMeasurementDialog sel = OpenMeasurementDialog::recognise(paths);
  // The folder is remembered before loading, so the next dialog starts there even if this load
  // fails.
  if (!sel.pathName.isEmpty()) options_->set(Option::Folder, sel.pathName.toStdString());
  // An empty type means there is nothing to load. A message appears only if the recogniser gave a
  // reason; otherwise the call ends silently.
  if (sel.type.isEmpty()) {
    if (!sel.error.isEmpty()) dialogs().error(this, sel.error);
    return false;
  }
  // Without the question, sel.checked keeps the value that recognise() gave it.
  if (sel.type == "TRDI" && interactive) sel.checked = dialogs().checked_only(this);
  // The tabs are painted once, when the new measurement is shown in them: not while it loads
  // (the processing has the cores), nor table by table and graph by graph as each is filled.
  const paint_once paint_when_shown(ui.tab_all);
  // Each open starts from the manual settings, not from what the previous measurement used. For a
  // saved measurement the values stored in it take over further down.
  run_oursin = manual_computational_settings["run_oursin"];
  use_measurement_thresholds = manual_computational_settings["use_measurement_thresholds"];
  use_weighted = manual_computational_settings["use_weighted"];
  vadora::Measurement::LoadOptions options;
  options.checked = sel.checked;
  options.run_oursin = run_oursin;
  options.use_weighted = use_weighted;
  options.use_measurement_thresholds = use_measurement_thresholds;
  options.export_xs = xs_export;
  const std::string path = sel.fullName.front().toStdString();
  std::unique_ptr<vadora::Measurement> loaded;
  try {
    if (sel.type == "TRDI") {
      // The lambda copies path and options, so the loading thread works on its own values and not
      // on this function's locals.
      loaded =
          load_with_progress([=] { return vadora::Measurement(path, "TRDI", "Vadora", options); },
                             sel.fileName.front());
      // A load that yields no transects counts as a failure; throwing sends it through the same
      // handler as a read error. The first skipped file, if there is one, supplies the reason:
      // "a.mmt: none of its transects could be read (b: reason)".
      if (loaded->transects.empty())
        throw std::runtime_error(
            sel.fileName.front().toStdString() + ": none of its transects could be read" +
            (loaded->skipped_files.empty() ? ""
                                           : " (" + loaded->skipped_files.front().file_name + ": " +
                                                 loaded->skipped_files.front().reason + ")"));
    } else if (sel.type == "Vadora") {
      // Without interaction the && stops before the dialog, and the saved results are loaded with
      // "None" in place of "Vadora" as the processing choice.
      const bool reprocess = interactive && dialogs().reprocess(this);
      loaded = load_with_progress(
          [=] {
            return vadora::Measurement(path, "Vadora", reprocess ? "Vadora" : "None", options);
          },
          sel.fileName.front());
    } else {
      // For the remaining types each transect is a file of its own, so the whole list is passed.
      // The progress text names the file when there is one and the folder when there are several.
      std::vector<std::filesystem::path> files;
      for (const QString& f : sel.fullName) files.emplace_back(f.toStdString());
      const std::string source = sel.type.toStdString();
      loaded = load_with_progress(
          [=] { return vadora::Measurement(files, source, "Vadora", options); },
          sel.fullName.size() == 1 ? sel.fileName.front() : QFileInfo(sel.pathName).fileName());
      if (loaded->transects.empty())
        throw std::runtime_error("None of the selected transects could be read.");
    }
  } catch (const std::exception& e) {
    // `meas` has not been touched at this point, so the earlier measurement stays and
    // restore_tab_bar only has to set the tab bar to match it.
    dialogs().error(this, QString::fromStdString(e.what()));
    restore_tab_bar();
    return false;
  }
  // From here on the previous measurement is gone, and everything below brings the window's own
  // state into line with the new one.
  meas = std::move(loaded);
  // RiverSurveyor transects are one file each: the window and the recent list name their folder.
  const bool riversurveyor = sel.type == "SonTek" || sel.type == "Nortek";
  const QString shown = riversurveyor ? QFileInfo(sel.pathName).absoluteFilePath()
                                      : QFileInfo(sel.fullName.front()).absoluteFilePath();
  setWindowTitle(QString(vadora::Vadora_version) + ": " + shown);
  // One RiverSurveyor file opened by itself is remembered as that file, so choosing it again opens
  // just that transect. A folder, or several files, is remembered as the folder.
  add_recent_file(riversurveyor && paths.size() == 1 && !QFileInfo(paths.front()).isDir()
                      ? QFileInfo(paths.front()).absoluteFilePath()
                      : shown);
  // A saved measurement carries its own processing choices. They replace the manual ones set
  // above, and the Uncertainty tab is shown or hidden to match.
  if (sel.type == "Vadora") {
    use_weighted = meas->use_weighted;
    run_oursin = meas->run_oursin;
    use_measurement_thresholds = meas->use_measurement_thresholds;
    show_uncertainty_tab(run_oursin);
  }
  // config_gui and the tabs read this list, so it must be filled before they are called.
  checked_transects_idx = vadora::Measurement::checked_transects(*meas);
  // Settings made on the tabs belong to the previous measurement, and row 0 is valid for any
  // selection that is not empty.
  for (auto& [key, value] : tab_settings) value = "Default";
  transect_row = 0;
  if (!checked_transects_idx.empty())
    h_external_valid = vadora::Measurement::h_external_valid(*meas);
  config_gui();
  // Set before tab_manager runs, so that the tabs are treated as out of date and rebuilt from the
  // new measurement.
  change = true;
  tab_manager(0);
  return true;
}

// With no measurement shown, the tab bar stays off; a failed open keeps the previous one.
void Vadora::restore_tab_bar() { ui.tab_all->setEnabled(meas && !checked_transects_idx.empty()); }

// Puts the path at the front of the stored list and refreshes the menu. Erasing it first prevents
// duplicates: opening c with [a, b, c] stored gives [c, a, b].
void Vadora::add_recent_file(const QString& path) {
  std::vector<std::string> recent = options_->list(Option::RecentFiles);
  const std::string p = path.toStdString();
  recent.erase(std::remove(recent.begin(), recent.end(), p), recent.end());
  recent.insert(recent.begin(), p);
  // The list keeps ten entries; an eleventh pushes out the one opened longest ago.
  if (recent.size() > 10) recent.resize(10);
  options_->set(Option::RecentFiles, recent);
  update_recent_menu();
}

// Creates the menu on the first call and only refills it later, so it can be called after every
// change to the list.
void Vadora::update_recent_menu() {
  if (!recent_menu_) {
    recent_menu_ = new QMenu(this);
    ui.actionOpen->setMenu(recent_menu_);
    // widgetForAction may return nothing, or a widget that is not a tool button, so the cast is
    // checked. The popup mode gives the menu its own arrow, and a click on the button itself still
    // triggers Open.
    if (auto* button = qobject_cast<QToolButton*>(ui.toolBar->widgetForAction(ui.actionOpen)))
      button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  recent_menu_->clear();
  for (const std::string& p : options_->list(Option::RecentFiles)) {
    const QString path = QString::fromStdString(p);
    QAction* a = recent_menu_->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    a->setData(path);
    // The path is captured by value, as the loop variable is gone by the time an entry is clicked.
    connect(a, &QAction::triggered, this, [this, path] { open_paths({path}); });
  }
  // A disabled entry tells the user that the list is empty, where an empty menu would show
  // nothing.
  if (recent_menu_->isEmpty()) recent_menu_->addAction("No recent measurements")->setEnabled(false);
}

void Vadora::setup_save_menu() {
  // Save's menu: the per-ensemble results, for a spreadsheet, GIS or NetCDF readers, and the
  // report.
  auto* menu = new QMenu(this);
  // Caption, object name and handler stand in one row, so a new export needs only one more entry
  // here. The member pointers are bound to this window in the loop below.
  const struct {
    const char* caption;
    const char* name;
    void (Vadora::*slot)();
  } entries[] = {{"Export Ensembles (CSV)...", "actionExportEnsembles", &Vadora::export_ensembles},
                 {"Export Ensembles (GeoJSON)...", "actionExportGeojson", &Vadora::export_geojson},
                 {"Export Ensembles (NetCDF)...", "actionExportNetcdf", &Vadora::export_netcdf},
                 {"Save Report (HTML or PDF)...", "actionSaveReport", &Vadora::save_report}};
  for (const auto& e : entries) {
    QAction* action = menu->addAction(e.caption);
    action->setObjectName(e.name);
    connect(action, &QAction::triggered, this, e.slot);
  }
  ui.actionSave->setMenu(menu);
  if (auto* button = qobject_cast<QToolButton*>(ui.toolBar->widgetForAction(ui.actionSave)))
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

void Vadora::export_ensembles() { export_ensembles_as(".csv"); }
void Vadora::export_netcdf() { export_ensembles_as(".nc"); }
void Vadora::export_geojson() { export_ensembles_as(".geojson"); }

void Vadora::export_ensembles_as(const QString& suffix) {
  // The test uses the measurement's own list of checked transects, not the window's copy.
  if (!meas || meas->checked_transect_idx.empty()) {
    dialogs().warning(this, "Export", "No transects are selected. Export cancelled.");
    return;
  }
  QString folder = QString::fromStdString(options_->text(Option::Folder));
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString name =
      QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + "_ensembles" + suffix;
  QString path = dialogs().save_file(this, QDir(folder).filePath(name));
  if (path.isEmpty()) return;
  // "river" becomes "river.csv" and "river.txt" becomes "river.txt.csv", while "river.CSV" is kept
  // because case is ignored.
  if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  try {
    if (suffix == ".nc")
      vadora::write_netcdf(*meas, path.toStdString());
    else if (suffix == ".geojson")
      vadora::write_file_atomically(path.toStdString(), vadora::cli::ensemble_geojson(*meas));
    else
      vadora::write_file_atomically(path.toStdString(), vadora::ensemble_csv(*meas));
  } catch (const std::exception& e) {
    // A writer that throws ends the export here, so the success message below appears only after a
    // completed write.
    dialogs().error(this, "The ensembles were not exported: " + QString::fromStdString(e.what()));
    return;
  }
  dialogs().information(
      this, "Export",
      "The ensembles have been exported to " + QDir::toNativeSeparators(path) + ".");
}

// Needs a measurement with at least one transect, but unlike the exports it does not ask for a
// checked one.
void Vadora::save_report() {
  if (!meas || meas->transects.empty()) {
    dialogs().warning(this, "Report", "No measurement is open. Report cancelled.");
    return;
  }
  QString folder = QString::fromStdString(options_->text(Option::Folder));
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString name = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + "_report.html";
  QString path = dialogs().save_file(this, QDir(folder).filePath(name));
  if (path.isEmpty()) return;
  // The name chooses the form: a PDF for the archive, else the page for a browser.
  const bool pdf = path.endsWith(".pdf", Qt::CaseInsensitive);
  // A name with neither a PDF nor an HTML ending gets .html: "site" becomes "site.html", while
  // "site.htm" and "site.PDF" stay as typed.
  if (!pdf && !path.endsWith(".html", Qt::CaseInsensitive) &&
      !path.endsWith(".htm", Qt::CaseInsensitive))
    path += ".html";
  try {
    const std::filesystem::path target = path.toStdString();
    // The writer takes an HTML path and a PDF path; exactly one of them is filled and the other is
    // left empty.
    vadora::write_measurement_report(*meas, pdf ? std::filesystem::path() : target,
                                     pdf ? target : std::filesystem::path());
  } catch (const std::exception& e) {
    dialogs().error(this, "The report was not saved: " + QString::fromStdString(e.what()));
    return;
  }
  dialogs().information(this, "Report",
                        "The report has been saved to " + QDir::toNativeSeparators(path) + ".");
}

// Accepts any drag that carries URLs. Whether they are local files is checked only at the drop.
void Vadora::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Vadora::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // A drop with only remote URLs is ignored and not accepted.
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  open_paths(paths);
}

// --- Saving ----------------------------------------------------------------------------------

void Vadora::save_measurement() {
  if (!meas) return;
  // In an embedded window saving goes through split_save, without the rating prompt and the file
  // dialog below.
  if (embedded()) {
    split_save();
    return;
  }
  if (vadora::Measurement::checked_transects(*meas).empty()) {
    dialogs().warning(this, "Save", "No transects are selected. Save cancelled.");
    return;
  }
  if (rating_prompt) {
    // The total of the uncertainty model in use: Oursin's user total when it is on.
    double u = meas->uncertainty ? meas->uncertainty->total_95_user : vadora::kNaN;
    // The row test comes before at(0, ...), since the table may be empty. If neither model has a
    // result, u stays NaN and is passed on as such.
    if (meas->run_oursin && meas->oursin && !meas->oursin->u_measurement_user.rows.empty())
      u = meas->oursin->u_measurement_user.at(0, "total_95");
    const QString pre = preselected_rating(u, QString::fromStdString(meas->user_rating));
    // Cancelling the rating keeps the old one and the save still goes ahead. The total is shown
    // with one decimal, padded to four characters: 7.3 becomes " 7.3".
    if (auto chosen =
            dialogs().rating(this, QString::fromStdString(fmt::format("{:4.1f}", u)), pre)) {
      meas->user_rating = chosen->toStdString();
      tabs_.main->set_user_rating();
    }
  }
  QString folder = QString::fromStdString(options_->text(Option::Folder));
  if (folder.isEmpty()) folder = QDir::currentPath();
  // Takes the number after the first space of the version text and multiplies it by 100 for the
  // file name. Rounding matters: 1.15 * 100 is slightly below 115 in floating point, and a plain
  // cast would give 114.
  const int v = static_cast<int>(
      std::lround(QString(vadora::Vadora_version).section(' ', 1).toDouble() * 100));
  const QString name = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss_") +
                       QString::number(v) + "_Vadora.mat";
  QString path = dialogs().save_file(this, QDir(folder).filePath(name));
  if (path.isEmpty()) return;
  if (!path.endsWith(".mat")) path += ".mat";
  if (save_to(path))
    dialogs().information(this, "Save", "Files (*_Vadora.mat and *_Vadora.xml) have been saved.");
}

// Writes the files and returns whether that worked; a failure is reported here, so callers only
// handle success. The save comment has to be in the measurement before writing in order to reach
// the files, which is why the handler takes it off again.
bool Vadora::save_to(const QString& path) {
  wait_cursor busy;
  // The "File Saved" comment goes into the files; the measurement keeps it only when both
  // files were written.
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  const std::string comment = vadora::file_saved_comment(
      *meas, stamp.toStdString(), login_name().toStdString(), units.Q, units.label_Q);
  meas->comments.push_back(comment);
  try {
    // An unset optional stands for saving every transect; with save_all off it holds the indices
    // of the checked ones.
    std::optional<std::vector<std::size_t>> checked;
    if (!save_all) checked = vadora::Measurement::checked_transects(*meas);
    const auto [mat, xml] = vadora::Meas2Matlab::save_with_summary(*meas, path.toStdString(),
                                                                   vadora::Vadora_version, checked);
    // A bare file name has an empty parent path, so "." is used to name the current directory.
    if (save_stylesheet)
      vadora::copy_stylesheet(
          vadora::data_folder(), units.ID == "SI",
          mat.parent_path().empty() ? std::filesystem::path(".") : mat.parent_path());
  } catch (const std::exception& e) {
    meas->comments.pop_back();
    dialogs().error(this, "The measurement was not saved: " + QString::fromStdString(e.what()));
    return false;
  }
  // Reached only after a successful save, so a failed one does not change the remembered folder.
  // The Main tab then shows the added comment.
  options_->set(Option::Folder, QFileInfo(path).absolutePath().toStdString());
  tabs_.main->comments_tab();
  tabs_.main->uncertainty_table();
  return true;
}

// --- Comments and transects ------------------------------------------------------------------

void Vadora::add_comment() {
  if (!meas) return;
  const QString tab = current_tab;
  if (auto text = dialogs().comment(this, comment_header(tab))) {
    meas->comments.push_back(text->toStdString());
    // Marks the Main tab as out of date, so it is rebuilt when it is next needed.
    change = true;
    // A review tab's Comments box shows the new comment at once.
    for (Tab* t : tab_objects())
      if (t->page() == ui.tab_all->currentWidget()) t->refresh_comments();
  }
}

// Lets the user choose the transects that count, has the measurement recompute for them and then
// rebuilds the window's state in the same order as open_paths.
void Vadora::select_q_transects() {
  if (!meas || embedded()) return;
  const auto flags = dialogs().transects_to_use(this, *meas, units);
  // No value means the dialog was cancelled. That differs from a list in which every flag is
  // false, which is handled below.
  if (!flags) return;
  std::vector<std::size_t> selection;
  // Turns the flags into indices: {true, false, true} gives {0, 2}.
  for (std::size_t i = 0; i < flags->size(); ++i)
    if ((*flags)[i]) selection.push_back(i);
  // An empty choice clears the flags directly and returns before any recomputation; the toolbar
  // update shows the warning and disables the tabs.
  if (selection.empty()) {
    for (vadora::TransectData& t : meas->transects) t.checked = false;
    dialogs().warning(this, "Select", "No transects are selected. ");
    update_toolbar_trans_select();
    return;
  }
  {
    wait_cursor busy;
    // The braces limit the wait cursor to the recomputation.
    meas->selected_transects_changed(selection);
  }
  // The choice may have changed which transects are checked, so the window's list is read again
  // before the toolbar and config_gui use it.
  checked_transects_idx = vadora::Measurement::checked_transects(*meas);
  update_toolbar_trans_select();
  transect_row = 0;
  config_gui();
  change = true;
  tab_manager();
}

// --- Ship tracks -----------------------------------------------------------------------------

void Vadora::plot_google_earth() {
  if (!meas) return;
  const QString folder = QString::fromStdString(options_->text(Option::Folder));
  const QString path = QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                           .filePath(QString::fromStdString(vadora::kml_file_name()));
  try {
    vadora::write_ship_track_kml(*meas, path.toStdString());
  } catch (const std::exception& e) {
    // If the write fails there is nothing to open, so the function stops after the message.
    dialogs().error(this, QString::fromStdString(e.what()));
    return;
  }
  // The file is already written at this point, so it stays in the folder even when no application
  // opens it.
  if (!dialogs().open_file(path))
    dialogs().error(this, "Google Earth is not installed or is not associated with kml files.");
}
