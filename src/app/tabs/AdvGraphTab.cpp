/*
 * Builds the controls for a stack of diagnostic graphs of one transect and redraws that stack when
 * the user changes a choice. The transect comes from transect_row, a position in
 * checked_transects_idx, while the graph types, flow direction and axis are read at the moment of
 * drawing. Changing the transect runs adv_graph_availability before adv_graph_draw, because the
 * first unchecks types the transect lacks and the second draws whatever is still checked. The flow
 * direction is estimated on first showing and afterwards only when Auto is pressed.
 */
#include "tabs/AdvGraphTab.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "graphs/MplCanvas.h"
#include "graphs/WTAdvanced.h"
#include "gui_helpers.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"

AdvGraphTab::AdvGraphTab(TabContext& ctx, QWidget* tab_bar)
    : Tab(ctx, make_page(tab_bar, "tab_adv_graph")) {
  // The controls beside one tall figure.
  QWidget* page = page_;
  adv_controls = new QWidget(page);
  adv_controls->setObjectName("adv_controls");
  auto* controls = new QVBoxLayout(adv_controls);
  combo_adv_transect = combo(adv_controls, "combo_adv_transect", {});
  controls->addWidget(combo_adv_transect);
  auto* axis = new QGroupBox("Horizontal Axis", adv_controls);
  auto* axis_l = new QHBoxLayout(axis);
  rb_adv_e = radio(axis, "rb_adv_e", "Ensembles");
  rb_adv_l = radio(axis, "rb_adv_l", "Length");
  rb_adv_t = radio(axis, "rb_adv_t", "Time");
  for (QRadioButton* r : {rb_adv_e, rb_adv_l, rb_adv_t}) axis_l->addWidget(r);
  // Checked before toggled is connected further down, so building the page does not call
  // set_axis_type.
  rb_adv_e->setChecked(true);
  controls->addWidget(axis);
  auto* flow = new QHBoxLayout();
  flow->addWidget(new QLabel("Flow Direction (deg):", adv_controls));
  ed_adv_flow_dir = new QLineEdit(adv_controls);
  ed_adv_flow_dir->setObjectName("ed_adv_flow_dir");
  ed_adv_flow_dir->setMaximumWidth(70);
  flow->addWidget(ed_adv_flow_dir);
  pb_adv_flow_auto = new QPushButton("Auto", adv_controls);
  pb_adv_flow_auto->setObjectName("pb_adv_flow_auto");
  flow->addWidget(pb_adv_flow_auto);
  controls->addLayout(flow);
  // The graph types in two columns: contours, then time series.
  auto* grid = new QGridLayout();
  int k = 0;
  for (const WTAdvanced::Kind& kind : WTAdvanced::kinds()) {
    QCheckBox* cb = check_box(adv_controls, kind.key, kind.caption, false);
    adv_types[kind.key] = cb;
    // Thirteen rows to a column: entry 12 lands in row 12 of column 0, entry 13 in row 0 of column
    // 1. The order of WTAdvanced::kinds() therefore decides the layout.
    grid->addWidget(cb, k % 13, k / 13);
    ++k;
  }
  controls->addLayout(grid);
  pb_adv_draw = new QPushButton("Draw", adv_controls);
  pb_adv_draw->setObjectName("pb_adv_draw");
  controls->addWidget(pb_adv_draw);
  controls->addStretch(1);
  pb_adv_hide = new QPushButton("Hide Plot Controls", page);
  pb_adv_hide->setObjectName("pb_adv_hide");
  // Many stacked graphs scroll inside the tab rather than grow the window.
  adv_scroll = new QScrollArea(page);
  adv_scroll->setObjectName("adv_scroll");
  // Lets graph_adv fill the viewport, while the minimum height set in adv_graph_draw still forces
  // scrolling once the stack is taller.
  adv_scroll->setWidgetResizable(true);
  adv_scroll->setFrameShape(QFrame::NoFrame);
  adv_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  graph_adv = graph_area(adv_scroll, "graph_adv");
  adv_scroll->setWidget(graph_adv);
  auto* row = new QHBoxLayout();
  row->addWidget(adv_scroll, 7);
  row->addWidget(adv_controls, 3);
  // The cast is unchecked, so make_page must give the page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addLayout(row, 1);
  layout->addWidget(pb_adv_hide, 0, Qt::AlignRight);

  // activated fires only for a choice by the user, so filling the list from code does not come
  // through here.
  connect(combo_adv_transect, &QComboBox::activated, this, [this](int row) {
    if (!meas) return;
    transect_row = row;
    adv_graph_availability();
    adv_graph_draw();
  });
  // The horizontal axis is the window's, shared by every tab.
  const std::pair<QRadioButton*, const char*> axes[] = {
      {rb_adv_e, "E"}, {rb_adv_l, "L"}, {rb_adv_t, "T"}};
  // The init-capture copies the pointer, as a structured binding cannot be captured directly in
  // C++17; the string literals outlive the constructor.
  for (const auto& [rb, type] : axes)
    connect(rb, &QRadioButton::toggled, this, [this, type = type](bool on) {
      // A switch toggles two buttons, one off and one on; reacting to the latter alone gives one
      // axis change.
      if (on) ctx_.set_axis_type(type);
    });
  connect(pb_adv_flow_auto, &QPushButton::clicked, this, [this] {
    // adv_graph_auto_flow dereferences meas without a check, so the guard stands here.
    if (!meas || checked_transects_idx.empty()) return;
    adv_graph_auto_flow();
    adv_graph_draw();
  });
  connect(pb_adv_draw, &QPushButton::clicked, this, &AdvGraphTab::adv_graph_draw);
  connect(pb_adv_hide, &QPushButton::clicked, this, [this] {
    const bool hide = adv_controls->isVisible();
    adv_controls->setVisible(!hide);
    pb_adv_hide->setText(hide ? "Show Plot Controls" : "Hide Plot Controls");
  });
}

// A row outside the checked transects leaves the selection and the graphs as they were.
void AdvGraphTab::select_transect(int row) {
  if (!meas || row < 0 || row >= static_cast<int>(checked_transects_idx.size())) return;
  transect_row = row;
  {
    const QSignalBlocker block(combo_adv_transect);
    combo_adv_transect->setCurrentIndex(row);
  }
  adv_graph_availability();
  adv_graph_draw();
}

// Requires a loaded measurement, since the steps below use meas unguarded.
void AdvGraphTab::adv_graph_tab() {
  // The flow direction is estimated when the tab is first shown.
  if (!flow_estimated_) {
    flow_estimated_ = true;
    transect_row = clamped_row();
    adv_graph_auto_flow();
  }
  {
    const QSignalBlocker block(combo_adv_transect);
    QStringList files;
    for (std::size_t i : checked_transects_idx)
      files << QString::fromStdString(meas->transects[i].file_name);
    set_entries(combo_adv_transect, files);
    // The list may have shrunk since the last visit, so the row is clamped again before it is
    // selected.
    transect_row = clamped_row();
    combo_adv_transect->setCurrentIndex(transect_row);
  }
  {
    // Without the blockers, showing the current axis would count as a change and call
    // set_axis_type. An axis that is neither time nor length shows as Ensembles.
    const QSignalBlocker b1(rb_adv_e), b2(rb_adv_l), b3(rb_adv_t);
    (x_axis_type == graph::axis::kTime     ? rb_adv_t
     : x_axis_type == graph::axis::kLength ? rb_adv_l
                                           : rb_adv_e)
        ->setChecked(true);
  }
  adv_graph_availability();
  adv_graph_draw();
}

void AdvGraphTab::adv_graph_auto_flow() {
  const auto props = vadora::Measurement::compute_measurement_properties(*meas);
  const auto it = props.find("avg_water_dir");
  const std::size_t i = row_transect(clamped_row());
  // A missing property, a list too short for this transect or a NaN all end as 0.00. A direction
  // of 87.456 is written as " 87.46"; adv_graph_draw trims the padding.
  const double dir = it != props.end() && i < it->second.size() ? it->second[i] : 0.0;
  ed_adv_flow_dir->setText(
      QString::fromStdString(fmt::format("{:6.2f}", std::isnan(dir) ? 0.0 : dir)));
}

// A type that becomes available again is enabled but stays unchecked, so the user has to choose it
// anew.
void AdvGraphTab::adv_graph_availability() {
  const vadora::TransectData& t = meas->transects[row_transect(transect_row)];
  for (auto it = adv_types.begin(); it != adv_types.end(); ++it) {
    const bool ok = WTAdvanced::available(it.key().toStdString(), t);
    it.value()->setEnabled(ok);
    if (!ok) it.value()->setChecked(false);
  }
}

void AdvGraphTab::adv_graph_draw() {
  if (!meas || checked_transects_idx.empty()) return;
  QStringList keys;
  // QMap iterates in key order, so the keys are passed on sorted by key and not in the order of
  // the check boxes.
  for (auto it = adv_types.begin(); it != adv_types.end(); ++it)
    if (it.value()->isChecked()) keys << it.key();
  const auto flow = vadora::parse_number(ed_adv_flow_dir->text().trimmed().toStdString());
  // Made on the first draw and reused later, so the canvas is placed in graph_adv only once.
  if (!adv_graph_) adv_graph_ = new WTAdvanced(canvas_in(graph_adv, 10, 8, 80));
  const std::size_t i = row_transect(clamped_row());
  wait_cursor busy;
  // Flow text that is not a number counts as 0 degrees. The height set next depends on the rows
  // made here: three rows need 330 pixels, and none still keeps 110.
  adv_graph_->create(meas->transects[i], meas->discharge[i], units, keys, color_map,
                     x_axis_type.toStdString(), flow.value_or(0.0), ctx_.below_side_lobe());
  // Each graph keeps a readable height; more than fit the tab scroll inside it.
  adv_graph_->canvas->setMinimumHeight(std::max(1, adv_graph_->rows()) * 110);
  if (adv_graph_->hover_on()) adv_graph_->set_hover_connection(true);
  canvases = {adv_graph_->canvas};
}
