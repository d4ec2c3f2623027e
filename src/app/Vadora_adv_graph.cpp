// The Adv. Graph tab: a diagnostic stack of graphs of one transect.

#include <fmt/format.h>

#include <QSignalBlocker>
#include <cmath>

#include "Vadora.h"
#include "graphs/MplCanvas.h"
#include "graphs/WTAdvanced.h"
#include "gui_helpers.h"
#include "table_tools.h"

// On the first visit the handlers are connected and the flow direction is filled in; later calls
// just refill the transect list, set the axis buttons and draw again. The adv_connected_ flag
// keeps the slots from being connected twice, and a direction typed by the user survives a return
// to the tab.
void Vadora::adv_graph_tab() {
  if (!adv_connected_) {
    adv_connected_ = true;
    connect(ui.combo_adv_transect, &QComboBox::activated, this, [this](int row) {
      transect_row = row;
      adv_graph_availability();
      adv_graph_draw();
    });
    const std::pair<QRadioButton*, void (Vadora::*)()> axes[] = {
        {ui.rb_adv_e, &Vadora::x_axis_ensemble},
        {ui.rb_adv_l, &Vadora::x_axis_length},
        {ui.rb_adv_t, &Vadora::x_axis_time}};
    for (const auto& [rb, slot] : axes)
      connect(rb, &QRadioButton::toggled, this, [this, slot = slot](bool on) {
        // toggled fires for the button going off as well as for the one coming on; acting on the
        // latter alone runs one axis slot per change.
        if (on) (this->*slot)();
      });
    connect(ui.pb_adv_flow_auto, &QPushButton::clicked, this, [this] {
      adv_graph_auto_flow();
      adv_graph_draw();
    });
    connect(ui.pb_adv_draw, &QPushButton::clicked, this, &Vadora::adv_graph_draw);
    connect(ui.pb_adv_hide, &QPushButton::clicked, this, [this] {
      const bool hide = ui.adv_controls->isVisible();
      ui.adv_controls->setVisible(!hide);
      ui.pb_adv_hide->setText(hide ? "Show Plot Controls" : "Hide Plot Controls");
    });
    transect_row = clamped_row();
    adv_graph_auto_flow();
  }
  {
    const QSignalBlocker block(ui.combo_adv_transect);
    ui.combo_adv_transect->clear();
    for (std::size_t i : checked_transects_idx)
      ui.combo_adv_transect->addItem(QString::fromStdString(meas->transects[i].file_name));
    transect_row = clamped_row();
    ui.combo_adv_transect->setCurrentIndex(transect_row);
  }
  {
    // setChecked would otherwise emit toggled and start an axis slot while the tab is still being
    // filled. An x_axis_type other than T or L falls to the ensemble button.
    const QSignalBlocker b1(ui.rb_adv_e), b2(ui.rb_adv_l), b3(ui.rb_adv_t);
    (x_axis_type == "T"   ? ui.rb_adv_t
     : x_axis_type == "L" ? ui.rb_adv_l
                          : ui.rb_adv_e)
        ->setChecked(true);
  }
  adv_graph_availability();
  adv_graph_draw();
}

void Vadora::adv_graph_auto_flow() {
  const auto props = Measurement::compute_measurement_properties(*meas);
  const auto it = props.find("avg_water_dir");
  const std::size_t i =
      row_transect(clamped_row());
  // A missing property, a list too short for the transect and NaN all end as 0.00. The width of
  // six pads 7.5 with two blanks, which adv_graph_draw trims before parsing.
  const double dir = it != props.end() && i < it->second.size() ? it->second[i] : 0.0;
  ui.ed_adv_flow_dir->setText(
      QString::fromStdString(fmt::format("{:6.2f}", std::isnan(dir) ? 0.0 : dir)));
}

void Vadora::adv_graph_availability() {
  const vadora::TransectData& t = meas->transects[row_transect(transect_row)];
  for (auto it = ui.adv_types.begin(); it != ui.adv_types.end(); ++it) {
    const bool ok = WTAdvanced::available(it.key().toStdString(), t);
    it.value()->setEnabled(ok);
    // Unchecked as well as disabled, because adv_graph_draw collects its keys from the checked
    // boxes alone.
    if (!ok) it.value()->setChecked(false);
  }
}

void Vadora::adv_graph_draw() {
  if (!meas || checked_transects_idx.empty()) return;
  QStringList keys;
  for (auto it = ui.adv_types.begin(); it != ui.adv_types.end(); ++it)
    if (it.value()->isChecked()) keys << it.key();
  // Text that does not parse as a number counts as direction 0.0 in the create call.
  const auto flow = vadora::parse_number(ui.ed_adv_flow_dir->text().trimmed().toStdString());
  // The graph object and its canvas are made on the first draw and reused by later ones.
  if (!adv_graph_) adv_graph_ = new WTAdvanced(canvas_in(ui.graph_adv, 10, 8, 80));
  const std::size_t i =
      row_transect(clamped_row());
  wait_cursor busy;
  adv_graph_->create(meas->transects[i], meas->discharge[i], units, keys, color_map,
                     x_axis_type.toStdString(), flow.value_or(0.0), show_below_sl);
  // Each graph keeps a readable height; more than fit the tab scroll inside it.
  adv_graph_->canvas->setMinimumHeight(std::max(1, adv_graph_->rows()) * 110);
  if (adv_graph_->hover_on()) adv_graph_->set_hover_connection(true);
  canvases = {adv_graph_->canvas};
}
