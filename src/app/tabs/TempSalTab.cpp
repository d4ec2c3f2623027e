/*
 * Shows the temperature, salinity and speed of sound of each checked transect, with the discharge
 * before and after a change, and lets the user alter them. Clicks on the source and salinity
 * columns open a dialog whose answer goes to change_sos within apply_change, after which the
 * table, box, graph and messages are redrawn. The two check temperatures follow a shorter path:
 * they are stored and the quality checks run again, without reprocessing. Stored temperatures are
 * in degrees C and speeds in m/s; conversion takes place only where values are shown or typed.
 */
#include "tabs/TempSalTab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/DialogProvider.h"
#include "dialogs/PropertyDialogs.h"
#include "graphs/MplCanvas.h"
#include "graphs/review_graphs.h"
#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;

namespace {

// Mean of a sensor's values over the transect's first n ensembles.
double mean_of(const vadora::ArrayD& v, std::size_t n) {
  // The count is capped at the array's size, so an array of 1 value with n = 100 is averaged over
  // that 1 value and not read past its end.
  return vadora::nan_mean_std({v.data(), std::min(n, v.size())}).first;
}

QString or_na(double v, const char* spec) { return ui_text::number_or(v, spec, "N/A"); }

}  // namespace

TempSalTab::TempSalTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_tempsal", "Data")) {
  // Transects, the temperature check box and the temperature series.
  QVBoxLayout* layout = data_layout(page_);
  QWidget* data = layout->parentWidget();
  table_tempsal = make_table(data, "table_tempsal");
  layout->addWidget(table_tempsal, 2);
  auto* box = new QGroupBox("Water Temperature", data);
  box->setObjectName("gb_temp");
  auto* grid = new QGridLayout(box);
  label_independent = new QLabel("Independent:", box);
  label_independent->setObjectName("label_independent");
  // Needed for the label to paint its Window colour, which set_temperature_box uses to flag a
  // missing independent temperature.
  label_independent->setAutoFillBackground(true);
  ed_user_temp = new QLineEdit(box);
  ed_user_temp->setObjectName("ed_user_temp");
  pb_user_temp_apply = new QPushButton("Apply", box);
  pb_user_temp_apply->setObjectName("pb_user_temp_apply");
  ed_adcp_temp = new QLineEdit(box);
  ed_adcp_temp->setObjectName("ed_adcp_temp");
  pb_adcp_temp_apply = new QPushButton("Apply", box);
  pb_adcp_temp_apply->setObjectName("pb_adcp_temp_apply");
  txt_adcp_avg = new QLabel(box);
  txt_adcp_avg->setObjectName("txt_adcp_avg");
  rb_f = new QRadioButton("Fahrenheit", box);
  rb_f->setObjectName("rb_f");
  rb_c = new QRadioButton("Celsius", box);
  rb_c->setObjectName("rb_c");
  // Checked before the signals are connected, so choosing the default unit doesn't run
  // change_temp_units.
  rb_c->setChecked(true);
  // Digits, optionally a decimal point and more digits; no sign.
  for (QLineEdit* e : {ed_user_temp, ed_adcp_temp}) {
    // The pattern also accepts empty text and a lone "."; check_temperature takes both as no
    // value.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("^[0-9]*(\\.[0-9]*)?$"), e));
    e->setMaximumWidth(80);
  }
  grid->addWidget(label_independent, 0, 0);
  grid->addWidget(ed_user_temp, 0, 1);
  grid->addWidget(pb_user_temp_apply, 0, 2);
  grid->addWidget(new QLabel("ADCP:", box), 1, 0);
  grid->addWidget(ed_adcp_temp, 1, 1);
  grid->addWidget(pb_adcp_temp_apply, 1, 2);
  grid->addWidget(new QLabel("ADCP Average:", box), 2, 0);
  grid->addWidget(txt_adcp_avg, 2, 1);
  grid->addWidget(rb_f, 3, 0);
  grid->addWidget(rb_c, 3, 1);
  graph_temperature = graph_area(data, "graph_temperature");
  auto* lower = new QHBoxLayout();
  lower->addWidget(box);
  lower->addWidget(graph_temperature, 1);
  layout->addLayout(lower, 3);

  connect(table_tempsal, &QTableWidget::cellClicked, this, &TempSalTab::tempsal_table_clicked);
  // The two radio buttons share a parent and exclude each other, so listening to one is enough;
  // connecting both would redraw twice for each switch.
  connect(rb_f, &QRadioButton::toggled, this, &TempSalTab::change_temp_units);
  connect(pb_user_temp_apply, &QPushButton::clicked, this, &TempSalTab::apply_user_temp);
  connect(pb_adcp_temp_apply, &QPushButton::clicked, this, &TempSalTab::apply_adcp_temp);
  // `textEdited` is sent for typing but not for setText, so refilling the edits in
  // set_temperature_box leaves the Apply buttons off.
  connect(ed_user_temp, &QLineEdit::textEdited, this, &TempSalTab::user_temp_changed);
  connect(ed_adcp_temp, &QLineEdit::textEdited, this, &TempSalTab::adcp_temp_changed);
}

QString TempSalTab::temp_units() const { return rb_f->isChecked() ? "F" : "C"; }

void TempSalTab::tempsal_tab() {
  QTableWidget* t = table_tempsal;
  const QString q = QString::fromStdString(units.label_Q);
  start_table(
      t,
      {"Transect", "Temperature \n Source", "Average \n Temperature", "Average \n Salinity (ppt)",
       "Speed of \n Sound Source", "Speed of \n Sound" + QString::fromStdString(units.label_V),
       "Discharge \n Previous \n" + q, "Discharge \n Now \n" + q, "Discharge \n % Change"},
      static_cast<int>(checked_transects_idx.size()));
  // start_table must come first, because update_tempsal_tab fills the rows that exist and adds
  // none.
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
  // Without a quality check the list is empty, but the call is still made so that the comments are
  // shown.
  review_messages(meas->qa ? std::vector<const vadora::QACategory*>{&meas->qa->temperature}
                           : std::vector<const vadora::QACategory*>{});
}

void TempSalTab::update_tempsal_tab() {
  QTableWidget* t = table_tempsal;
  const std::string unit = temp_units().toStdString();
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t idx = row_transect(r);
    const vadora::Sensors& s = meas->transects[idx].sensors;
    const std::size_t ens = meas->transects[idx].w_vel.n_ensembles();
    t->setItem(r, 0, cell(stem(meas->transects[idx].file_name), false, true));
    t->setItem(
        r, 1,
        cell(s.temperature_deg_c.selected == vadora::sensor_source::kUser ? "User"
                                                                          : "Internal (ADCP)"));
    const vadora::SensorData* temp = s.temperature_deg_c.selected_variant();
    double mean_t = temp ? mean_of(temp->data, ens) : kNaN;
    // Converting the mean gives the same result as converting every sample, since the formula is
    // linear: 20 C becomes 68 F.
    if (unit == "F" && !std::isnan(mean_t)) mean_t = mean_t * 9.0 / 5.0 + 32.0;
    t->setItem(r, 2, cell(or_na(mean_t, "{:3.1f}")));
    const vadora::SensorData* sal = s.salinity_ppt.selected_variant();
    t->setItem(r, 3, cell(or_na(sal ? mean_of(sal->data, ens) : kNaN, "{:3.1f}")));
    const vadora::SensorData* sos = s.speed_of_sound_mps.selected_variant();
    // Any selection other than internal stays "User". For an internal one the source text of the
    // data decides, and absent data falls to "Computed".
    QString source = "User";
    if (s.speed_of_sound_mps.selected == vadora::sensor_source::kInternal)
      source = sos && QString::fromStdString(sos->source).trimmed() == "Calculated"
                   ? "Internal (ADCP)"
                   : "Computed";
    t->setItem(r, 4, cell(source));
    t->setItem(r, 5, cell(or_na(sos ? mean_of(sos->data, ens) * units.V : kNaN, "{:3.1f}")));
    // Fills columns 6, 7 and 8.
    discharge_cells(t, r, 6, idx);
  }
  compact_columns(t, 340);
}

// Refills the edits from the stored check values, so text typed but not applied is lost. NaN
// becomes empty text, and 20 C shows as "20.0" or "68.0".
void TempSalTab::set_temperature_box() {
  const std::string unit = temp_units().toStdString();
  auto shown = [&](double c) {
    if (std::isnan(c)) return QString();
    return f("{:3.1f}", unit == "F" ? c * 9.0 / 5.0 + 32.0 : c);
  };
  ed_user_temp->setText(shown(meas->ext_temp_chk.user));
  ed_adcp_temp->setText(shown(meas->ext_temp_chk.adcp));
  pb_user_temp_apply->setEnabled(false);
  pb_adcp_temp_apply->setEnabled(false);
  txt_adcp_avg->setText(shown(vadora::Sensors::avg_temperature(meas->transects)));
  QPalette p = label_independent->palette();
  if (std::isnan(meas->ext_temp_chk.user)) {
    p.setColor(QPalette::Window, QColor("#ffcc00"));
    label_independent->setToolTip("No user supplied temperature.");
  } else {
    p.setColor(QPalette::Window, Qt::white);
    label_independent->setToolTip("");
  }
  label_independent->setPalette(p);
}

void TempSalTab::plot_temperature() {
  // The graph and its canvas are made on the first call and reused afterwards; later calls only
  // draw into them again.
  if (!temperature_graph_)
    temperature_graph_ = new TemperatureTS(canvas_in(graph_temperature, 8, 3, 80));
  temperature_graph_->create(*meas, temp_units().toStdString());
  canvases = {temperature_graph_->canvas};
}

void TempSalTab::change_temp_units() {
  // The unit can be switched before a measurement is open. The switch affects display alone:
  // nothing stored changes and nothing is reprocessed.
  if (!meas) return;
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
}

// Columns 1, 3 and 4 each open their own dialog. A cancelled dialog, a rejected or empty number,
// or another column returns early, so the redraw at the end runs only after a change was applied.
void TempSalTab::tempsal_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= table_tempsal->rowCount()) return;
  // Table rows count checked transects only, so the row has to be translated into an index of the
  // measurement's transects.
  const std::size_t idx = row_transect(row);
  const vadora::Sensors& s = meas->transects[idx].sensors;
  const bool fahrenheit = temp_units() == "F";
  // An empty optional stands for all transects; otherwise the change is limited to the one
  // clicked.
  auto which = [&](const PropertyDialog& d) {
    return d.all_transects() ? std::nullopt : std::optional(idx);
  };
  if (column == 1) {
    // The first user value is offered as the dialog's starting text, or NaN if the transect has
    // none.
    double user = s.temperature_deg_c.user && !s.temperature_deg_c.user->data.empty()
                      ? s.temperature_deg_c.user->data[0]
                      : kNaN;
    if (fahrenheit && !std::isnan(user)) user = user * 9.0 / 5.0 + 32.0;
    TempSource dialog(s.temperature_deg_c.selected == vadora::sensor_source::kUser, user,
                      temp_units(), dialog_parent());
    if (!dialogs().run(dialog)) return;
    if (dialog.rb_internal->isChecked()) {
      apply_change([&] {
        meas->change_sos(which(dialog), "temperatureSrc", std::nullopt, std::nullopt, "internal");
      });
    } else {
      std::optional<double> v;
      // The same range in both units: -5 C is 23 F and 50 C is 122 F.
      const double lo = fahrenheit ? 23 : -5, hi = fahrenheit ? 122 : 50;
      if (!read_number(dialog.ed_user_temp, v, lo, hi, "Temperature") || !v) return;
      // The limits were checked in the unit typed; only now is the value turned into degrees C, so
      // 68 F is passed on as 20.
      const double c = fahrenheit ? (*v - 32.0) * 5.0 / 9.0 : *v;
      apply_change(
          [&] { meas->change_sos(which(dialog), "temperatureSrc", std::nullopt, c, "user"); });
    }
  } else if (column == 3) {
    Salinity dialog(dialog_parent());
    if (!dialogs().run(dialog)) return;
    std::optional<double> v;
    // Salinity is in ppt whatever the display units, so neither the limits nor the value is
    // converted.
    if (!read_number(dialog.ed_salinity, v, 0, 69.99, "Salinity") || !v) return;
    apply_change([&] { meas->change_sos(which(dialog), "salinity", *v); });
  } else if (column == 4) {
    const vadora::SensorData* user =
        s.speed_of_sound_mps.user ? &*s.speed_of_sound_mps.user : nullptr;
    const double speed = user && !user->data.empty() ? user->data[0] * units.V : kNaN;
    SOSSource dialog(s.speed_of_sound_mps.selected == vadora::sensor_source::kInternal, speed,
                     QString::fromStdString(units.label_V), dialog_parent());
    if (!dialogs().run(dialog)) return;
    if (dialog.rb_internal->isChecked()) {
      apply_change([&] {
        meas->change_sos(which(dialog), "sosSrc", std::nullopt, std::nullopt, "internal");
      });
    } else {
      std::optional<double> v;
      // The limits of 1400 and 1600 m/s are scaled to the display unit, as the typed number is:
      // with a factor of 3.28 they become 4592 and 5248.
      if (!read_number(dialog.ed_sos_user, v, 1400 * units.V, 1600 * units.V, "Speed of sound") ||
          !v)
        return;
      // Back to m/s for storage; with that factor 4920 gives 1500.
      const double mps = *v / units.V;
      apply_change([&] {
        meas->change_sos(which(dialog), "sosSrc", std::nullopt, std::nullopt, "user", mps);
      });
    }
  } else {
    return;
  }
  // The table comes first among the redraws and picks up both the new sensor values and the
  // discharges before and after the change.
  update_tempsal_tab();
  set_temperature_box();
  plot_temperature();
  review_messages({&meas->qa->temperature});
}

void TempSalTab::user_temp_changed() { pb_user_temp_apply->setEnabled(true); }
void TempSalTab::adcp_temp_changed() { pb_adcp_temp_apply->setEnabled(true); }

namespace {

// The check temperature typed in an edit, degrees C; NaN when empty.
std::optional<double> check_temperature(QLineEdit* edit, bool fahrenheit) {
  const QString text = edit->text().trimmed();
  // Clearing the edit is a valid entry: NaN removes the check value, while an empty optional
  // reports text that is not a number.
  if (text.isEmpty() || text == ".") return kNaN;
  const auto v = vadora::parse_number(text.toStdString());
  if (!v) return std::nullopt;
  return fahrenheit ? (*v - 32.0) * 5.0 / 9.0 : *v;
}

}  // namespace

void TempSalTab::apply_user_temp() {
  // The address points into the open measurement and is used at once, not kept; null tells
  // apply_check_temperature that there is nothing to store into.
  apply_check_temperature(ed_user_temp, meas ? &meas->ext_temp_chk.user : nullptr);
}

void TempSalTab::apply_adcp_temp() {
  apply_check_temperature(ed_adcp_temp, meas ? &meas->ext_temp_chk.adcp : nullptr);
}

// A check temperature (the independent or the ADCP reading) stored in degrees C; the temperature
// checks are run again. No discharge changes.
void TempSalTab::apply_check_temperature(QLineEdit* edit, double* stored) {
  if (!stored) return;
  const auto c = check_temperature(edit, temp_units() == "F");
  // On bad text the stored value is left as it was and only the edit is emptied.
  if (!c) {
    edit->clear();
    dialogs().error(dialog_parent(), ui_text::kNonNumeric);
    return;
  }
  *stored = *c;
  // The order matters: the value is stored before the checks that read it, and the icons are
  // refreshed by mark_changed after those checks.
  meas->update_qa();
  ctx_.mark_changed();
  // Rewrites both edits from the stored values, switches the Apply buttons off and updates the
  // label's colour. A typed 68 in Fahrenheit is stored as 20 and comes back as "68.0".
  set_temperature_box();
  review_messages({&meas->qa->temperature});
}
