// Embedded mode: the groups of a host's measurement processed, rated and saved one at a time.

#include <fmt/format.h>

#include <QDateTime>
#include <QDir>
#include <QTabBar>
#include <cmath>

#include "Vadora.h"
#include "Version.h"
#include "gui_helpers.h"
#include "tabs/MainTab.h"

using vadora::Option;

// Delegates to the normal constructor first, so the widgets that start_embedded switches off
// already exist when it runs.
Vadora::Vadora(QWidget* parent, std::vector<std::vector<std::size_t>> groupings,
               std::unique_ptr<vadora::Measurement> data, EmbeddingHost* caller,
               const std::filesystem::path& settings_folder)
    : Vadora(parent, settings_folder) {
  start_embedded(std::move(groupings), std::move(data), caller);
}

void Vadora::start_embedded(std::vector<std::vector<std::size_t>> groupings,
                            std::unique_ptr<vadora::Measurement> data, EmbeddingHost* caller) {
  // All checks come before the first member is changed, so a throw leaves the window as it was.
  // With 4 transects the indices 0 to 3 pass and 4 is refused.
  if (!data || groupings.empty())
    throw std::invalid_argument("embedded mode needs a measurement and groups");
  for (const auto& g : groupings) {
    if (g.empty()) throw std::invalid_argument("a group must list at least one transect");
    for (std::size_t i : g)
      if (i >= data->transects.size())
        throw std::invalid_argument("transect " + std::to_string(i) +
                                    " is not in the measurement (" +
                                    std::to_string(data->transects.size()) + " transects)");
  }
  groupings_ = std::move(groupings);
  caller_ = caller;
  processed_data_.clear();
  processed_transects_.clear();
  handed_back_ = false;
  // Only the group's transects are saved; the groups replace opening and choosing transects.
  save_all = false;
  ui.actionOpen->setEnabled(false);
  ui.actionCheck->setEnabled(false);
  if (QShortcut* open = shortcuts_.take("Ctrl+F")) delete open;
  meas = std::move(data);
  h_external_valid = Measurement::h_external_valid(*meas);
  transect_row = 0;
  group_idx_ = 0;
  // Must precede config_gui, which reads the checked_transects_idx filled here to decide on the
  // GPS buttons and the Compass tab.
  split_processing(groupings_[0]);
  config_gui();
  // config_gui has just enabled Check along with the other actions, so it is switched off a second
  // time.
  ui.actionCheck->setEnabled(false);
  change = true;
  tab_manager(0);
}

void Vadora::split_processing(const std::vector<std::size_t>& group) {
  wait_cursor busy;
  meas->selected_transects_changed(group);
  checked_transects_idx = Measurement::checked_transects(*meas);
  // Moving on from an earlier group resets the view to the first tab and row; for group 0
  // start_embedded does this itself.
  if (group_idx_ > 0) {
    ui.tab_all->setCurrentIndex(0);
    tabs_.main->show_first_pages();
    transect_row = 0;
    change = true;
  }
  update_main();
}

// Takes one group through rating, file name, saving and records, then starts the next. Cancelling
// the rating or the file dialog, or a failed save, returns before group_idx_ grows, so the same
// group can be saved again.
void Vadora::split_save() {
  if (!meas || group_idx_ >= groupings_.size()) return;
  const double u = meas->uncertainty ? meas->uncertainty->total_95_user : vadora::kNaN;
  // The bounds sit just above 5 and 8, so 5.0 still reads Good and 8.0 Fair. NaN fails every
  // comparison and gives Poor.
  const QString pre = u < 3 ? "Excellent" : u < 5.01 ? "Good" : u < 8.01 ? "Fair" : "Poor";
  const auto rating =
      dialogs().rating(this, QString::fromStdString(fmt::format("{:4.1f}", u)), pre);
  if (!rating) return;  // the group stays open
  meas->user_rating = rating->toStdString();
  tabs_.main->set_user_rating();
  const QString g = QString::number(group_idx_ + 1);
  QString folder = QString::fromStdString(options_->text(Option::Folder));
  if (folder.isEmpty()) folder = QDir::currentPath();
  // Rounds rather than truncates: a number part of 1.15 times 100 is a hair under 115 in floating
  // point and would be cut to 114.
  const int v = static_cast<int>(
      std::lround(QString(vadora::Vadora_version).section(' ', 1).toDouble() * 100));
  const QString name = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss_") + g + "_" +
                       QString::number(v) + "_Vadora.mat";
  QString path = dialogs().save_file(this, QDir(folder).filePath(name));
  if (path.isEmpty()) return;
  if (!path.endsWith(".mat")) path += ".mat";
  if (!save_to(path)) return;
  dialogs().information(this, "Save",
                        "Group " + g + " of " + QString::number(groupings_.size()) +
                            "\n Files (*_Vadora.mat and *_Vadora.xml) have been saved.");
  // The records of the group and of its transects.
  const std::vector<std::size_t>& group = groupings_[group_idx_];
  GroupRecord rec;
  rec.group = group;
  // Start and end come from the first and last index as listed, so the order within the group
  // matters.
  rec.start_serial_time = meas->transects[group.front()].date_time.start_serial_time;
  rec.end_serial_time = meas->transects[group.back()].date_time.end_serial_time;
  rec.processed_discharge = Measurement::mean_discharges(*meas).at("total_mean");
  rec.rating = meas->user_rating;
  // path ends in .mat by now, so dropping four characters leaves the stem: a.mat becomes a.xml.
  rec.xml_file = (path.left(path.size() - 4) + ".xml").toStdString();
  processed_data_.push_back(rec);
  for (std::size_t i : group) {
    const vadora::TransectData& t = meas->transects[i];
    TransectRecord tr;
    tr.transect_id = i;
    tr.transect_file =
        t.file_name.size() > 4 ? t.file_name.substr(0, t.file_name.size() - 4) : t.file_name;
    tr.start_serial_time = t.date_time.start_serial_time;
    tr.end_serial_time = t.date_time.end_serial_time;
    tr.duration = t.date_time.transect_duration_sec;
    tr.processed_discharge = meas->discharge[i].total;
    processed_transects_.push_back(tr);
  }
  ++group_idx_;
  if (group_idx_ >= groupings_.size()) {
    hand_back();
    close();
    return;
  }
  split_processing(groupings_[group_idx_]);
}

void Vadora::hand_back() {
  if (!caller_ || handed_back_) return;
  // Set before show_again, so a call arriving while the host reappears, or later, does nothing. If
  // show_again throws, the records have already been copied to the host.
  handed_back_ = true;
  caller_->processed_meas = processed_data_;
  caller_->processed_transects = processed_transects_;
  try {
    caller_->show_again();
  } catch (const std::exception& e) {
    dialogs().error(this,
                    "The results could not be handed back: " + QString::fromStdString(e.what()));
  }
}
