/*
 * Lists depth quality, draft and discharge for each checked transect, and plots the beam depths
 * and cross section of the row held in depth_row_. Edits go through apply_change or
 * apply_processing, after which update_depth_table and depth_plot read everything again from the
 * measurement. depth_plot also sets the combo boxes from the selected transect, so they show what
 * the data holds and not merely what was last clicked. depth_tab has to lay out the table first,
 * because update_depth_table only fills rows that exist.
 */
#include "tabs/DepthTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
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
#include "transect/filter_statistics.h"
#include "ui_text.h"

using vadora::kNaN;

using ui_text::f;
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::listed;
using ui_text::number_or;

namespace {

// The depth record and composite setting a reference entry names.
std::pair<std::string, std::string> depth_reference(const QString& entry) {
  // Matches on the entry texts that depth_plot puts in the list, so the two must change together.
  // "Comp DS Preferred" gives ds_depths with On, "Vertical" gives vb_depths with Off, and entries
  // naming neither source fall through to bt_depths.
  const std::string comp = entry.startsWith("Comp") ? "On" : "Off";
  if (entry.contains("Vertical")) return {"vb_depths", comp};
  if (entry.contains("DS") || entry.contains("Depth Sounder")) return {"ds_depths", comp};
  return {"bt_depths", comp};
}

}  // namespace

DepthTab::DepthTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_depth", "Data")) {
  // Transects, settings and the beam and cross-section graphs.
  QVBoxLayout* layout = data_layout(page_);
  // The widgets are parented to the page that holds this layout, which need not be page_ itself.
  QWidget* data = layout->parentWidget();
  table_depth = make_table(data, "table_depth");
  layout->addWidget(table_depth, 3);
  auto* settings = new QGroupBox("Settings", data);
  auto* form = new QGridLayout(settings);
  combo_depth_ref = new QComboBox(settings);
  combo_depth_ref->setObjectName("combo_depth_ref");
  combo_depth_avg = new QComboBox(settings);
  combo_depth_avg->setObjectName("combo_depth_avg");
  // These texts are more than captions: change_depth_avg and change_depth_filter store the chosen
  // text as the setting, so rewording an entry changes the value passed to processing.
  combo_depth_avg->addItems({"IDW", "Simple"});
  combo_depth_filter = new QComboBox(settings);
  combo_depth_filter->setObjectName("combo_depth_filter");
  combo_depth_filter->addItems({"Off", "Smooth", "TRDI"});
  for (QComboBox* c : {combo_depth_ref, combo_depth_avg, combo_depth_filter})
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The reference list is empty until depth_plot fills it, so a minimum length keeps the box from
  // starting out narrow.
  combo_depth_ref->setMinimumContentsLength(22);
  form->addWidget(new QLabel("Depth Reference", settings), 0, 0);
  form->addWidget(combo_depth_ref, 0, 1);
  form->addWidget(new QLabel("BT Averaging Method", settings), 1, 0);
  form->addWidget(combo_depth_avg, 1, 1);
  form->addWidget(new QLabel("Filter", settings), 2, 0);
  form->addWidget(combo_depth_filter, 2, 1);
  auto* beams = new QGroupBox("Individual Beams", data);
  auto* beams_layout = new QGridLayout(beams);
  for (int b = 0; b < 4; ++b) {
    // Names and captions count from 1 while the array counts from 0: b = 2 is "cb_depth_beam3",
    // captioned "Beam 3", in row 1, column 0.
    cb_depth_beam[b] = check_box(beams, ("cb_depth_beam" + std::to_string(b + 1)).c_str(),
                                 QString("Beam %1").arg(b + 1), true);
    beams_layout->addWidget(cb_depth_beam[b], b / 2, b % 2);
  }
  cb_depth_vert = check_box(beams, "cb_depth_vert", "Vertical", true);
  cb_depth_ds = check_box(beams, "cb_depth_ds", "Depth Sounder", true);
  beams_layout->addWidget(cb_depth_vert, 2, 0);
  beams_layout->addWidget(cb_depth_ds, 2, 1);
  auto* cs = new QGroupBox("Cross Section", data);
  auto* cs_layout = new QGridLayout(cs);
  cb_depth_4beam_cs = check_box(cs, "cb_depth_4beam_cs", "4 Beam Avg", false);
  cb_depth_vert_cs = check_box(cs, "cb_depth_vert_cs", "Vertical", false);
  cb_depth_ds_cs = check_box(cs, "cb_depth_ds_cs", "Depth Sounder", false);
  cb_depth_final_cs = check_box(cs, "cb_depth_final_cs", "Final", true);
  cs_layout->addWidget(cb_depth_4beam_cs, 0, 0);
  cs_layout->addWidget(cb_depth_vert_cs, 0, 1);
  cs_layout->addWidget(cb_depth_ds_cs, 1, 0);
  cs_layout->addWidget(cb_depth_final_cs, 1, 1);
  auto* controls = new QVBoxLayout();
  controls->addWidget(settings);
  controls->addWidget(beams);
  controls->addWidget(cs);
  controls->addStretch(1);
  graph_depth_beams = graph_area(data, "graph_depth_beams");
  graph_depth_cs = graph_area(data, "graph_depth_cs");
  auto* graphs = new QVBoxLayout();
  graphs->addWidget(graph_depth_beams, 1);
  graphs->addWidget(graph_depth_cs, 1);
  auto* lower = new QHBoxLayout();
  lower->addLayout(controls);
  lower->addLayout(graphs, 1);
  layout->addLayout(lower, 4);

  connect(table_depth, &QTableWidget::cellClicked, this, &DepthTab::depth_table_clicked);
  // The combo boxes report only choices by the user, whereas the check boxes below use toggled,
  // which setChecked in code also fires. That is why depth_plot blocks the boxes it changes
  // itself.
  connect(combo_depth_ref, &QComboBox::activated, this, &DepthTab::change_depth_reference);
  connect(combo_depth_avg, &QComboBox::activated, this, &DepthTab::change_depth_avg);
  connect(combo_depth_filter, &QComboBox::activated, this, &DepthTab::change_depth_filter);
  for (QCheckBox* cb :
       {cb_depth_beam[0], cb_depth_beam[1], cb_depth_beam[2], cb_depth_beam[3], cb_depth_vert,
        cb_depth_ds, cb_depth_4beam_cs, cb_depth_vert_cs, cb_depth_ds_cs, cb_depth_final_cs})
    connect(cb, &QCheckBox::toggled, this, &DepthTab::depth_plot);
}

// Acts as a click in column 0, so stepping selects and draws but never opens the draft dialog.
void DepthTab::step_transect(int step) {
  const int n = static_cast<int>(checked_transects_idx.size());
  depth_table_clicked(step_row(depth_row_, step, n), 0);
}

void DepthTab::depth_tab() {
  // Set before the table is filled, because update_depth_table uses it to choose the bold name.
  depth_row_ = clamped_row();
  QTableWidget* t = table_depth;
  const QString l = QString::fromStdString(units.label_L),
                q = QString::fromStdString(units.label_Q);
  // The order of the headings fixes the column numbers used elsewhere: 1 is the draft that can be
  // clicked, 3 to 6 are the beams, and the discharge columns start at 9.
  start_table(t,
              {"Filename", "Draft \n" + l, "Number or \n Ensembles", "Beam 1 \n % Invalid",
               "Beam 2 \n % Invalid", "Beam 3 \n % Invalid", "Beam 4 \n % Invalid",
               "Vertical \n % Invalid", "Depth Sounder \n % Invalid",
               "Discharge \n Previous \n" + q, "Discharge \n Now \n" + q, "Discharge \n % Change"},
              static_cast<int>(checked_transects_idx.size()));
  update_depth_table();
  depth_plot();
}

void DepthTab::update_depth_table() {
  if (!meas || checked_transects_idx.empty()) return;
  QTableWidget* t = table_depth;
  // Without QA results the pointer is null: the table is still filled, but no cell gets a QA
  // colour or tip.
  const vadora::QAData::Depths* qa = meas->qa ? &meas->qa->depths : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    // A row counts checked transects, while meas->transects and the QA lists count all of them.
    // With transects 0, 2 and 3 checked, row 1 is transect 2, so the row must not index those
    // lists.
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const std::vector<std::size_t>& ens = tr.in_transect_idx;
    QTableWidgetItem* name = cell(stem(tr.file_name), r == depth_row_, true);
    // The size test covers transects the QA has no entry for. It looks at q_total_warning alone,
    // so the other warning and caution lists must be as long; all_invalid is tested separately.
    if (qa && idx < qa->q_total_warning.size()) {
      const bool all_bad = idx < qa->all_invalid.size() && qa->all_invalid[idx];
      const QString tip = QString::fromStdString(meas->qa->q_qa_message(*qa, -1, idx)).trimmed();
      // The order matters: a transect with both a warning and a caution shows the warning, and one
      // whose depths are all invalid counts as a warning too.
      if (qa->q_total_warning[idx] || qa->q_max_run_warning[idx] || all_bad)
        mark(name, kWarning, tip);
      else if (qa->q_total_caution[idx] || qa->q_max_run_caution[idx])
        mark(name, kCaution, tip);
      else
        mark(name, kWhite);
    }
    t->setItem(r, 0, name);
    const vadora::DepthData* bt = tr.depths.bt_depths ? &*tr.depths.bt_depths : nullptr;
    // Drafts are stored in metres and multiplied by units.L for display; with a factor of 3.28,
    // 0.5 m appears as 1.64.
    QTableWidgetItem* draft = cell(bt ? f("{:5.2f}", bt->draft_use_m * units.L) : QString("N/A"));
    // The draft check is one result for the whole measurement, so every row gets the same mark.
    if (qa && qa->draft == 2)
      mark(draft, kWarning, "Transducer depth is too shallow, likely 0.");
    else if (qa && qa->draft == 1)
      mark(draft, kCaution, "Transducer depth is not consistent among transects.");
    t->setItem(r, 1, draft);
    t->setItem(r, 2, cell(f("{:5d}", ens.size())));
    // A transect with fewer than four beams, or without bottom-track depths, shows N/A in the
    // columns it cannot fill; beam 4 (b = 3) goes to column 6.
    for (std::size_t b = 0; b < 4; ++b)
      t->setItem(r, 3 + static_cast<int>(b),
                 cell(bt && b < bt->valid_beams.dim(0)
                          ? f("{:3.2f}", vadora::depth_invalid_percent(*bt, b, ens))
                          : QString("N/A")));
    // The vertical beam and the depth sounder are records of their own with a single beam, hence
    // index 0.
    t->setItem(r, 7,
               cell(tr.depths.vb_depths
                        ? f("{:3.2f}", vadora::depth_invalid_percent(*tr.depths.vb_depths, 0, ens))
                        : QString("N/A")));
    t->setItem(r, 8,
               cell(tr.depths.ds_depths
                        ? f("{:3.2f}", vadora::depth_invalid_percent(*tr.depths.ds_depths, 0, ens))
                        : QString("N/A")));
    discharge_cells(t, r, 9, idx);
  }
  compact_columns(t, 340);
  if (meas->qa) review_messages({&meas->qa->depths});
}

// Runs after each selection, edit or check box change, and first brings the settings into line
// with the transect, then draws.
void DepthTab::depth_plot() {
  if (!meas || checked_transects_idx.empty()) return;
  const vadora::TransectData& t = meas->transects[row_transect(depth_row_)];
  // Settings of the selected transect.
  {
    // The blockers last to the end of this block, so setting the boxes from the data is not taken
    // for a user's change.
    const QSignalBlocker b1(combo_depth_ref), b2(combo_depth_avg), b3(combo_depth_filter);
    const bool vb = t.depths.vb_depths.has_value(), ds = t.depths.ds_depths.has_value();
    // The list depends on the sources of this transect. With a vertical beam but no sounder it has
    // four entries: the 4-beam average and the vertical, each with its composite form.
    QStringList refs{"4-Beam Avg"};
    if (vb || ds) refs.append("Comp 4-Beam Preferred");
    if (vb) refs.append({"Vertical", "Comp Vertical Preferred"});
    if (ds) refs.append({"Depth Sounder", "Comp DS Preferred"});
    set_entries(combo_depth_ref, refs);
    const bool comp = t.depths.composite == vadora::setting::kOn;
    const QString shown = t.depths.selected == vadora::depth_ref::kVB
                              ? (comp ? "Comp Vertical Preferred" : "Vertical")
                          : t.depths.selected == vadora::depth_ref::kDS
                              ? (comp ? "Comp DS Preferred" : "Depth Sounder")
                              : (comp ? "Comp 4-Beam Preferred" : "4-Beam Avg");
    // findText gives -1 for an entry that is not listed, for example a composite setting on a
    // transect with only the four beams; the first entry, "4-Beam Avg", is shown then.
    combo_depth_ref->setCurrentIndex(std::max(0, combo_depth_ref->findText(shown)));
    // No data for the selected reference gives a null pointer, which shows as "Simple" and "Off".
    const vadora::DepthData* sel = t.depths.selected_data();
    combo_depth_avg->setCurrentText(sel && sel->avg_method == "IDW" ? "IDW" : "Simple");
    const std::string filter = sel ? sel->filter_type : "";
    combo_depth_filter->setCurrentText(filter == vadora::interp::kSmooth ? "Smooth"
                                       : filter == vadora::interp::kTRDI ? "TRDI"
                                                                         : "Off");
    // A source the transect lacks can be neither shown nor chosen.
    const QSignalBlocker b4(cb_depth_vert), b5(cb_depth_ds), b6(cb_depth_vert_cs),
        b7(cb_depth_ds_cs);
    for (QCheckBox* c : {cb_depth_vert, cb_depth_vert_cs}) c->setEnabled(vb);
    for (QCheckBox* c : {cb_depth_ds, cb_depth_ds_cs}) c->setEnabled(ds);
    // These boxes are connected to this very method, so unchecking them without b4 to b7 would
    // start a second draw inside this one. They stay unchecked when a later transect does have the
    // source.
    if (!vb) cb_depth_vert->setChecked(false), cb_depth_vert_cs->setChecked(false);
    if (!ds) cb_depth_ds->setChecked(false), cb_depth_ds_cs->setChecked(false);
  }
  // Both graphs are created together and kept, so testing one pointer is enough for the pair.
  if (!beam_depths_) {
    beam_depths_ = new BeamDepths(canvas_in(graph_depth_beams, 10, 3, 80));
    cross_section_ = new CrossSection(canvas_in(graph_depth_cs, 10, 3, 80));
  }
  BeamDepths::Show beams;
  for (int b = 0; b < 4; ++b) beams.beam[b] = cb_depth_beam[b]->isChecked();
  beams.vertical = cb_depth_vert->isChecked() && cb_depth_vert->isEnabled();
  beams.sounder = cb_depth_ds->isChecked() && cb_depth_ds->isEnabled();
  beam_depths_->create(t, units, x_axis_type.toStdString(), beams);
  CrossSection::Show cs{cb_depth_4beam_cs->isChecked(),
                        cb_depth_vert_cs->isChecked() && cb_depth_vert_cs->isEnabled(),
                        cb_depth_ds_cs->isChecked() && cb_depth_ds_cs->isEnabled(),
                        cb_depth_final_cs->isChecked()};
  cross_section_->create(t, units, x_axis_type.toStdString(), cs);
  canvases = {beam_depths_->canvas, cross_section_->canvas};
}

// Column 0 selects a transect, column 1 edits its draft, and clicks in other columns do nothing.
// Rows outside the table are ignored.
void DepthTab::depth_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= table_depth->rowCount()) return;
  if (column == 0) {
    depth_row_ = row;
    // Only the bold name moves; the figures do not depend on the selection, so the table is not
    // filled again.
    for (int r = 0; r < table_depth->rowCount(); ++r) set_bold(table_depth->item(r, 0), r == row);
    depth_plot();
    return;
  }
  if (column != 1) return;
  Draft dialog(QString::fromStdString(units.label_L), dialog_parent());
  // Cancelling leaves the measurement untouched. Editing a draft does not select its row either,
  // so the graphs stay with depth_row_.
  if (!dialogs().run(dialog)) return;
  std::optional<double> v;
  // The limit is 10 m expressed in display units, 32.8 for a factor of 3.28. Testing v as well
  // covers a read that succeeds without giving a value.
  if (!read_number(dialog.ed_draft, v, 0, 10 * units.L, "Draft") || !v) return;
  // Back to metres, the unit of draft_use_m: 1.64 entered with a factor of 3.28 becomes 0.5.
  const double draft_m = *v / units.L;
  const std::size_t idx = row_transect(row);
  // An empty optional stands for all transects, a filled one for the clicked transect. The lambda
  // refers to local variables, so it has to run before this handler returns.
  apply_change([&] {
    meas->change_draft(draft_m, dialog.all_transects() ? std::nullopt : std::optional(idx));
  });
  update_depth_table();
  depth_plot();
}

void DepthTab::change_depth_reference() {
  // A pair, not a structured binding: clang 14 (the fuzz build) cannot capture bindings.
  const std::pair<std::string, std::string> ref = depth_reference(combo_depth_ref->currentText());
  // Reference and composite are set in one step, since a single list entry stands for both. No
  // transect is named here: the choice goes into the processing settings, not to the selected row
  // alone.
  apply_processing([&](vadora::ProcessingSettings& s) {
    s.depthReference = ref.first;
    s.depthComposite = ref.second;
  });
  // Invalid percentages and discharges can both change with the reference, so the table is read
  // again. depth_plot then resets the list to the reference the transect really holds.
  update_depth_table();
  depth_plot();
}

// Passes the entry text, "IDW" or "Simple", straight on as the averaging method.
void DepthTab::change_depth_avg() {
  const std::string method = combo_depth_avg->currentText().toStdString();
  apply_processing([&](vadora::ProcessingSettings& s) { s.depthAvgMethod = method; });
  update_depth_table();
  depth_plot();
}

// Same path as the averaging method, with "Off", "Smooth" or "TRDI" as the stored value.
// depth_plot shows any filter type other than the smooth and TRDI ones as "Off".
void DepthTab::change_depth_filter() {
  const std::string filter = combo_depth_filter->currentText().toStdString();
  apply_processing([&](vadora::ProcessingSettings& s) { s.depthFilterType = filter; });
  update_depth_table();
  depth_plot();
}
