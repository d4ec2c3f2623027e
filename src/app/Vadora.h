#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QShortcut>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Embedded.h"
#include "Vadora_gui.h"
#include "dialogs/DialogProvider.h"
#include "dialogs/Options.h"
#include "graphs/graph_logic.h"
#include "measurement/Measurement.h"
#include "numeric/common_functions.h"
#include "settings/StickySettings.h"
#include "settings/UserOptions.h"
#include "tabs/TabContext.h"
#include "ui_text.h"

class AdvGraphTab;
class BTTab;
class CompassTab;
class DepthTab;
class EDITab;
class EdgesTab;
class ExtrapTab;
class GPSTab;
class HelpViewer;
class MainTab;
class MovBedTstTab;
class MplCanvas;
class QMenu;
class SysTestTab;
class Tab;
class TempSalTab;
class UncertaintyTab;
class WTTab;

// The main window: toolbar, shortcuts, the tab bar and the protocol that refreshes the tabs after
// every change. It owns at most one measurement at a time and delegates all processing to it.
class Vadora : public QMainWindow, private TabContext {
  Q_OBJECT
 public:
  // `settings_folder` holds "Vadora_Settings.json"; empty means the per-user default folder.
  explicit Vadora(QWidget* parent = nullptr, const std::filesystem::path& settings_folder = {});
  // Embedded mode: the host's measurement `data` processed in `groupings` of its transects, one
  // group at a time; the records go to `caller` when the last group is saved or the window
  // closes.
  Vadora(QWidget* parent, std::vector<std::vector<std::size_t>> groupings,
         std::unique_ptr<vadora::Measurement> data, EmbeddingHost* caller,
         const std::filesystem::path& settings_folder = {});
  ~Vadora() override;
  // Starts embedded mode on a window already built (the constructor above calls it). Throws
  // std::invalid_argument for an empty grouping or an index outside the measurement.
  void start_embedded(std::vector<std::vector<std::size_t>> groupings,
                      std::unique_ptr<vadora::Measurement> data, EmbeddingHost* caller);
  bool embedded() const { return caller_ != nullptr; }
  std::size_t group_idx() const { return group_idx_; }
  const std::vector<GroupRecord>& processed_data() const { return processed_data_; }
  // Saves the group on screen (the Save action and Ctrl+S in embedded mode).
  void split_save();

  // The measurement on display and the window's state; the tabs see it through TabContext.
  std::unique_ptr<vadora::Measurement> meas;
  std::vector<std::size_t> checked_transects_idx;
  bool h_external_valid = false;
  bool change = false;
  QString current_tab = ui_text::tab::kMain;
  int transect_row = 0;
  vadora::UnitsTable units;
  bool save_all = true;
  bool save_stylesheet = false;
  bool rating_prompt = false;
  bool xs_export = true;
  std::string color_map = "viridis";
  bool run_oursin = false;
  bool use_weighted = false;
  bool use_measurement_thresholds = false;
  bool allow_observed_no_moving_bed = false;
  std::map<std::string, bool> manual_computational_settings;
  std::map<std::string, std::string> tab_settings;
  QString x_axis_type = graph::axis::kEnsemble;
  bool show_below_sl = false;
  QList<MplCanvas*> canvases;

  Vadora_gui ui;

  // The tabs, each a class of its own over the context the window gives them.
  struct Tabs {
    MainTab* main = nullptr;
    SysTestTab* systest = nullptr;
    CompassTab* compass = nullptr;
    TempSalTab* tempsal = nullptr;
    MovBedTstTab* mbt = nullptr;
    DepthTab* depth = nullptr;
    EdgesTab* edges = nullptr;
    BTTab* bt = nullptr;
    GPSTab* gps = nullptr;
    WTTab* wt = nullptr;
    ExtrapTab* extrap = nullptr;
    UncertaintyTab* uncertainty = nullptr;
    EDITab* edi = nullptr;
    AdvGraphTab* adv = nullptr;
  };
  const Tabs& tabs() const { return tabs_; }
  // Every tab object, in the order of the tab bar.
  std::vector<Tab*> tab_objects() const;

  // The options store; its recovery note, if any, is shown once after start-up.
  vadora::StickySettings& sticky_settings() { return *sticky_settings_; }
  vadora::UserOptions& options() { return *options_; }

  // Window-wide shortcuts currently present, by key sequence in portable text ("Ctrl+F").
  QStringList shortcut_keys() const;
  // Captions of the main tab bar in order.
  QStringList tab_captions() const;

  // The current options as the Options dialog shows them.
  OptionsChoice options_choice() const;
  // Commits the choices made in the Options dialog (stores them, adds or removes the Uncertainty
  // tab, marks the Main tab for rebuilding) and refreshes the tab on display.
  void apply_options(const OptionsChoice& choice);
  // The status icon and caption colour of "good", "caution", "warning"; else a grey caption
  // without icon.
  void set_tab_icon(QWidget* tab, const QString& status);
  // The tab's icon from its resource name (empty: none), set only when it changes.
  void show_tab_icon(int idx, const QString& icon);
  // Adds the Uncertainty tab at the end of the bar, or removes it.
  void show_uncertainty_tab(bool show);

  // A measurement file given on the command line, opened once the window is shown.
  // The files the command line names (one measurement: a file, a folder, or transect files).
  void set_startup_files(const QStringList& paths) { startup_files_ = paths; }

  // Every dialog and message box goes through the provider (tests install a scripted one).
  void set_dialog_provider(std::unique_ptr<DialogProvider> provider) {
    dialogs_ = std::move(provider);
  }
  DialogProvider& dialogs() override { return *dialogs_; }

  using Measurement = vadora::Measurement;
  // Opens files as the open dialog does (kind recognised, questions asked); false when nothing
  // was opened, the previous measurement then stays.
  // `interactive` false (a file on the command line): no questions, the answers' defaults (all
  // transects; a saved measurement viewed as saved).
  bool open_paths(const QStringList& paths, bool interactive = true);
  // Writes the MAT file, the XML summary beside it and, when chosen, the style sheet; adds the
  // "File Saved" comment only when all were written. False (and a message) on failure.
  bool save_to(const QString& path);
  // Time the last rebuild of the Main tab took, ms: its paint included, unless the paint waits
  // for the event loop (a rebuild when the tab is chosen, after a change, or on Up and Down).
  qint64 last_main_update_ms = 0;

  // Rebuilds the Main tab after a change (and the toolbar indicators with it).
  void update_main();
  void update_toolbar_trans_select();
  void update_toolbar_nav_ref();
  void update_toolbar_composite_tracks();
  void update_tab_icons() override;
  // The tab on display is rebuilt (chosen, changed, refilled): the tabs are painted once, when
  // the window is back in its event loop, rather than table by table and graph by graph and
  // again as the layouts settle.
  void paint_tabs_once();
  void set_tab_color();
  void config_gui();
  void change_selected_transect();

  // --- Review tabs ---
  // The discharges the "Previous" columns show: those before the last change made on the tab.
  const std::vector<vadora::QComp>& previous_discharge() const override { return old_discharge_; }
  // How many times a review tab applied processing settings to the measurement.
  int settings_applications = 0;

 public slots:
  void select_measurement();
  void save_measurement();
  void add_comment() override;
  void select_q_transects();
  void set_ref_bt();
  void set_ref_gga();
  void set_ref_vtg();
  void comp_tracks_on();
  void comp_tracks_off();
  void set_use_weighted();
  void vadora_options();
  void plot_google_earth();
  void help();
  void home();
  void zoom();
  void pan();
  void data_cursor();
  void clear_zphd() override;
  void x_axis_time();
  void x_axis_ensemble();
  void x_axis_length();
  void change_x_axis();
  void set_show_below_sl();
  void tab_manager(int tab_idx = -1);
  void refocus() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void read_options();
  void add_shortcut(const QKeySequence& keys, void (Vadora::*slot)());
  void open_help_document(const QString& file_name);
  void set_nav_reference(const char* reference);
  void step_transect(int step);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Applies one change of the processing settings to the whole measurement and refreshes.
  template <class F>
  void change_settings(F&& modify);
  std::unique_ptr<vadora::Measurement> load_with_progress(
      const std::function<vadora::Measurement()>& load, const QString& what);
  void restore_tab_bar();
  void add_recent_file(const QString& path);
  void update_recent_menu();
  void setup_save_menu();
  // Writes the per-ensemble CSV of the checked transects where the user chooses.
  void export_ensembles();
  void export_netcdf();
  void export_geojson();
  void export_ensembles_as(const QString& suffix);
  void save_report();

  // Applies a change to the measurement under the busy cursor, keeping the discharges before it
  // for the "Previous" columns, and marks the measurement changed.
  void apply_change(const std::function<void()>& change_measurement) override;
  // Applies a change of the processing settings to the whole measurement (see apply_change).
  void apply_processing(const std::function<void(vadora::ProcessingSettings&)>& modify) override;
  void split_processing(const std::vector<std::size_t>& group);
  void hand_back();
  std::vector<std::vector<std::size_t>> groupings_;
  std::size_t group_idx_ = 0;
  EmbeddingHost* caller_ = nullptr;
  std::vector<GroupRecord> processed_data_;
  std::vector<TransectRecord> processed_transects_;
  bool handed_back_ = false;

  // TabContext: what the tabs see of the window.
  const std::unique_ptr<vadora::Measurement>& measurement() const override { return meas; }
  const vadora::UnitsTable& display_units() const override { return units; }
  const std::vector<std::size_t>& checked_transects() const override {
    return checked_transects_idx;
  }
  int& selected_row() override { return transect_row; }
  const QString& axis_type() const override { return x_axis_type; }
  bool below_side_lobe() const override { return show_below_sl; }
  const std::string& colour_map() const override { return color_map; }
  QList<MplCanvas*>& tab_canvases() override { return canvases; }
  QWidget* dialog_parent() override { return this; }
  void mark_changed() override;
  bool changed() const override { return change; }
  void set_axis_type(const QString& type) override;
  QString working_folder() const override;
  void restore_measurement(const vadora::Measurement& saved, bool changed) override;
  Tabs tabs_;

  std::unique_ptr<DialogProvider> dialogs_;
  HelpViewer* help_viewer_ = nullptr;  // created on first use, owned by the window
  QMenu* recent_menu_ = nullptr;
  std::vector<vadora::QComp> old_discharge_;
  QFont font_bold_, font_normal_;
  QIcon icon_warning_, icon_all_checked_, icon_some_checked_;

  std::unique_ptr<vadora::StickySettings> sticky_settings_;
  std::unique_ptr<vadora::UserOptions> options_;
  QHash<QString, QShortcut*> shortcuts_;
  QStringList startup_files_;
  bool shown_once_ = false;
};
