/*
 * Builds a filter page with a table, filter combos with optional threshold boxes, a graph choice,
 * ship track options and three graph areas, and keeps the controls in maps by key so that callers
 * can reach them. Filter settings and boat references are written to the controls with signals
 * blocked where a redraw or edit could follow, while redraw_on_choice links the user's choices to
 * the caller's redraw. The free functions turn settings into combo entries and colour table cells
 * by their quality results.
 */
#include "tabs/FilterPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "settings/vocabulary.h"
#include "table_tools.h"
#include "tabs/tab_widgets.h"
#include "transect/TransectData.h"
#include "ui_text.h"

// At least one graph must be given, since the first one is checked at the end. The prefix goes
// into the object names, so it has to differ between panels if widgets are to be found by name.
FilterPanel::FilterPanel(QWidget* tab, const QString& prefix, const std::vector<Row>& rows,
                         const std::vector<std::pair<const char*, QString>>& graphs,
                         QWidget* extra_box) {
  QVBoxLayout* page = data_layout(tab);
  QWidget* parent = page->parentWidget();
  table = make_table(parent, ("table_" + prefix).toUtf8().constData());
  page->addWidget(table, 2);
  auto* filters = new QGroupBox("Filters", parent);
  filters->setObjectName("gb_" + prefix + "_filters");
  auto* grid = new QGridLayout(filters);
  int r = 0;
  // With an extra box, the box takes row 0, the threshold heading row 1 and the filters start at
  // row 2; without it they all move up by one.
  if (extra_box) grid->addWidget(extra_box, r++, 0, 1, 3);
  grid->addWidget(new QLabel("Threshold (+/-):", filters), r++, 2);
  for (const Row& row : rows) {
    grid->addWidget(new QLabel(row.label, filters), r, 0);
    // The leading :: is needed because the member map combo hides the helper function of that
    // name.
    QComboBox* c = ::combo(filters, "combo_" + prefix + "_" + row.key, row.items);
    combo[row.key] = c;
    grid->addWidget(c, r, 1);
    if (row.threshold) {
      auto* ed = new QLineEdit(filters);
      ed->setObjectName("ed_" + prefix + "_" + row.key);
      ed->setMaximumWidth(90);
      // Stays disabled until show_velocity_filter finds a manual setting. Rows without a threshold
      // get no entry in the map.
      ed->setEnabled(false);
      threshold[row.key] = ed;
      grid->addWidget(ed, r, 2);
    }
    ++r;
  }
  auto* choice = new QGroupBox("Filter Graph", parent);
  auto* choice_layout = new QGridLayout(choice);
  int k = 0;
  for (const auto& [key, caption] : graphs) {
    QRadioButton* rb = radio(choice, "rb_" + prefix + "_" + key, caption);
    graph[key] = rb;
    // Fills two columns row by row: the third button, k = 2, lands in row 1, column 0.
    choice_layout->addWidget(rb, k / 2, k % 2);
    ++k;
  }
  graph[graphs.front().first]->setChecked(true);
  auto* refs = new QGroupBox("Ship Track", parent);
  auto* refs_layout = new QGridLayout(refs);
  cb_bt = check_box(refs, ("cb_" + prefix + "_bt").toUtf8().constData(), "BT", true);
  cb_gga = check_box(refs, ("cb_" + prefix + "_gga").toUtf8().constData(), "GGA", false);
  cb_vtg = check_box(refs, ("cb_" + prefix + "_vtg").toUtf8().constData(), "VTG", false);
  cb_vectors = check_box(refs, ("cb_" + prefix + "_vectors").toUtf8().constData(), "Vectors", true);
  refs_layout->addWidget(cb_bt, 0, 0);
  refs_layout->addWidget(cb_gga, 0, 1);
  refs_layout->addWidget(cb_vtg, 0, 2);
  refs_layout->addWidget(cb_vectors, 0, 3);
  auto* controls = new QVBoxLayout();
  controls->addWidget(filters);
  controls->addWidget(choice);
  controls->addWidget(refs);
  controls->addStretch(1);
  graph_filter = graph_area(parent, ("graph_" + prefix + "_filter").toUtf8().constData());
  graph_track = graph_area(parent, ("graph_" + prefix + "_track").toUtf8().constData());
  graph_second = graph_area(parent, ("graph_" + prefix + "_second").toUtf8().constData());
  auto* graphs_layout = new QGridLayout();
  graphs_layout->addWidget(graph_filter, 0, 0);
  graphs_layout->addWidget(graph_second, 1, 0);
  graphs_layout->addWidget(graph_track, 0, 1, 2, 1);
  graphs_layout->setColumnStretch(0, 3);
  graphs_layout->setColumnStretch(1, 2);
  auto* lower = new QHBoxLayout();
  lower->addLayout(controls);
  lower->addLayout(graphs_layout, 1);
  page->addLayout(lower, 5);
}

// The keys are those given to the constructor; the fallback covers the case that no button is
// checked.
QString FilterPanel::checked_key(const QString& fallback) const {
  for (auto it = graph.begin(); it != graph.end(); ++it)
    if (it.value()->isChecked()) return it.key();
  return fallback;
}

// The key must belong to a row built with a threshold, because its box is used without a null
// check. A value of 0.25 with a factor of 2 is shown as 0.50; any setting but Manual, or a manual
// one without a value, leaves the box empty.
void FilterPanel::show_velocity_filter(const char* key, const std::string& setting,
                                       const vadora::FilterThreshold& value, double to_display) {
  const QString entry = filter_entry(setting);
  combo[key]->setCurrentText(entry);
  QLineEdit* box = threshold[key];
  const QSignalBlocker block(box);
  box->setEnabled(entry == "Manual");
  box->setText(entry == "Manual" && value.value_mps
                   ? ui_text::f("{:.2f}", *value.value_mps * to_display)
                   : QString());
}

// A reference the transect lacks is disabled and unchecked; one it has is checked only if it is
// the selected one. Signals are blocked so that showing another transect does not trigger redraws
// through these boxes.
void FilterPanel::reference_boxes(const vadora::TransectData& t) {
  const QSignalBlocker b1(cb_gga), b2(cb_vtg);
  cb_gga->setEnabled(t.boat_vel.gga_vel.has_value());
  cb_vtg->setEnabled(t.boat_vel.vtg_vel.has_value());
  cb_gga->setChecked(t.boat_vel.gga_vel && t.boat_vel.selected == vadora::boat_ref::kGGA);
  cb_vtg->setChecked(t.boat_vel.vtg_vel && t.boat_vel.selected == vadora::boat_ref::kVTG);
}

void FilterPanel::redraw_on_choice(QObject* context, const std::function<void()>& redraw) const {
  for (QRadioButton* rb : graph)
    QObject::connect(rb, &QRadioButton::toggled, context, [redraw](bool on) {
      // Switching buttons emits toggled twice, once for the button going off; reacting to the one
      // going on gives a single redraw.
      if (on) redraw();
    });
  for (QCheckBox* cb : {cb_bt, cb_gga, cb_vtg, cb_vectors})
    QObject::connect(cb, &QCheckBox::toggled, context, [redraw] { redraw(); });
}

// Any setting other than manual and off is shown as Auto.
QString filter_entry(const std::string& setting) {
  return setting == vadora::setting::kManual ? "Manual"
         : setting == vadora::setting::kOff  ? "Off"
                                             : "Auto";
}

// A total is marked as all invalid by the all_invalid flag, other cells by reaching 100 percent,
// hence the negated argument below. Without quality results the cell is returned unmarked.
QTableWidgetItem* percent_cell(double percent, const vadora::QAData* qa,
                               const vadora::InterpolationQA* table, std::size_t i, std::size_t row,
                               bool total) {
  QTableWidgetItem* item = cell(ui_text::f("{:3.2f}", percent));
  if (!qa || !table) return item;
  if (total && i < table->all_invalid.size() && table->all_invalid[i])
    mark(item, ui_text::kWarning, "All data are invalid.");
  else
    mark_category(item, *qa, *table, i, row, percent, !total);
  return item;
}

void mark_category(QTableWidgetItem* item, const vadora::QAData& qa,
                   const vadora::InterpolationQA& table, std::size_t i, std::size_t cat,
                   double percent, bool red_at_100) {
  // Tests the unrounded value: 99.999 is printed as 100.00 but does not count as all invalid here.
  if (red_at_100 && percent >= 100.0) {
    mark(item, ui_text::kWarning, "All data are invalid.");
    return;
  }
  // Rows are indexed by i and columns by cat. Just this array's shape is tested, so the other
  // three must have the same dimensions.
  if (table.q_total_warning.ndim() != 2 || i >= table.q_total_warning.dim(0) ||
      cat >= table.q_total_warning.dim(1)) {
    mark(item, ui_text::kWhite);
    return;
  }
  const QString tip =
      QString::fromStdString(qa.q_qa_message(table, static_cast<int>(cat), i)).trimmed();
  // Warnings are tested before cautions, so a cell with both gets the warning colour. The tip is
  // attached in each case, also to a white cell.
  if (table.q_total_warning(i, cat) || table.q_max_run_warning(i, cat))
    mark(item, ui_text::kWarning, tip);
  else if (table.q_total_caution(i, cat) || table.q_max_run_caution(i, cat))
    mark(item, ui_text::kCaution, tip);
  else
    mark(item, ui_text::kWhite, tip);
}
