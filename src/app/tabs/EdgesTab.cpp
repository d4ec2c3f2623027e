/*
 * Shows how the flow near each bank was estimated and lets the user change it. edge_counts feeds
 * both the table and the graphs, so the ensembles counted for an edge and those drawn for it
 * follow the same rule. A click on the table goes through edges_table_clicked, which selects a
 * transect for the graphs or opens a dialog for the start edge, the edge type or an edge value. An
 * accepted dialog changes the transects inside apply_change and applies the current settings again
 * there, before the table is refilled.
 */
#include "tabs/EdgesTab.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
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
using ui_text::kCaution;
using ui_text::kWarning;
using ui_text::kWhite;
using ui_text::listed;
using ui_text::number_or;

namespace {

// n_ens spans everything from the bank to the farthest ensemble used, gaps included, while n_valid
// counts only ensembles that were used and hold a valid cell. The two can therefore differ without
// anything being invalid.
struct EdgeCounts {
  double n_ens = 0;
  std::size_t n_valid = 0;
  std::vector<std::size_t> shown;  // in-transect ensembles drawn for the edge
};

// What the edge columns show: the ensembles between the bank and the farthest edge ensemble used
// and how many of those used hold a valid water cell.
EdgeCounts edge_counts(const vadora::TransectData& t, const vadora::QComp& q, bool left) {
  EdgeCounts c;
  const std::vector<std::size_t>& used = left ? q.left_idx : q.right_idx;
  const vadora::EdgeData& e = left ? t.edges.left : t.edges.right;
  // True when this edge lies at the beginning of the data: the left edge of a transect started on
  // the left bank, or the right edge of one that was not.
  const bool at_start = (t.start_edge == vadora::bank::kLeft) == left;
  const std::size_t n = t.in_transect_idx.size();
  // With no ensembles used, the number set for the edge is shown instead.
  if (used.empty()) {
    c.n_ens = e.number_ensembles;
  } else if (at_start) {
    // Positions count from 0 within the transect, so used positions 2 and 5 at the start span 6
    // ensembles.
    c.n_ens = static_cast<double>(*std::max_element(used.begin(), used.end()) + 1);
  } else {
    // At the far end the span runs from the smallest position used to the last ensemble: with 100
    // ensembles and positions 90 and 97 used, it is 10.
    c.n_ens =
        static_cast<double>(n) - static_cast<double>(*std::min_element(used.begin(), used.end()));
  }
  for (std::size_t p : used) {
    // The lists of used ensembles hold positions within the transect, while valid_data is indexed
    // by ensemble, so each position is translated first.
    const std::size_t ens = vadora::QComp::edge_ensemble(p, t);
    for (std::size_t cell = 0; cell < t.w_vel.n_cells(); ++cell)
      if (ens < t.w_vel.valid_data.dim(2) &&
          t.w_vel.valid_data(vadora::water_layer::composite, cell, ens)) {
        // One valid cell is enough, and leaving the loop keeps the ensemble from being counted
        // once per cell.
        ++c.n_valid;
        break;
      }
  }
  // The number set for an edge can exceed the ensembles present, and the clamp keeps the iterators
  // below in range: 50 set in a transect of 30 draws 30.
  const auto k = static_cast<std::size_t>(std::clamp(c.n_ens, 0.0, static_cast<double>(n)));
  if (at_start)
    c.shown.assign(t.in_transect_idx.begin(),
                   t.in_transect_idx.begin() + static_cast<std::ptrdiff_t>(k));
  else
    c.shown.assign(t.in_transect_idx.end() - static_cast<std::ptrdiff_t>(k),
                   t.in_transect_idx.end());
  return c;
}

}  // namespace

EdgesTab::EdgesTab(TabContext& ctx, QWidget* parent)
    : Tab(ctx, make_review_tab(parent, "tab_edges", "Data")) {
  // Transects, then each edge's contour and ship track.
  QVBoxLayout* layout = data_layout(page_);
  QWidget* data = layout->parentWidget();
  table_edges = make_table(data, "table_edges");
  layout->addWidget(table_edges, 2);
  graph_left_contour = graph_area(data, "graph_left_contour");
  graph_right_contour = graph_area(data, "graph_right_contour");
  graph_left_shiptrack = graph_area(data, "graph_left_shiptrack");
  graph_right_shiptrack = graph_area(data, "graph_right_shiptrack");
  auto* grid = new QGridLayout();
  grid->addWidget(graph_left_contour, 0, 0);
  grid->addWidget(graph_left_shiptrack, 0, 1);
  grid->addWidget(graph_right_contour, 1, 0);
  grid->addWidget(graph_right_shiptrack, 1, 1);
  // The contours get three quarters of the spare width and the ship tracks one quarter.
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid, 4);

  connect(table_edges, &QTableWidget::cellClicked, this, &EdgesTab::edges_table_clicked);
}

void EdgesTab::step_transect(int step) {
  const int n = static_cast<int>(checked_transects_idx.size());
  // Goes through the click handler as column 0, so stepping and clicking a file name select a
  // transect in the same way.
  edges_table_clicked(step_row(edges_row_, step, n), 0);
}

void EdgesTab::edges_tab() {
  // Must come before the fill and the drawing, which both read edges_row_.
  edges_row_ = clamped_row();
  QTableWidget* t = table_edges;
  const QString l = QString::fromStdString(units.label_L),
                q = QString::fromStdString(units.label_Q);
  start_table(t,
              {"Filename", "Start \n Edge", "Left \n Type", "Left \n Coef.", "Left \n Dist. \n" + l,
               "Left \n # Ens.", "Left \n # Valid", "Left \n Discharge \n" + q, "Left \n % Q",
               "Right \n Type", "Right \n Coef.", "Right \n Dist. \n" + l, "Right \n # Ens.",
               "Right \n # Valid", "Right \n Discharge \n" + q, "Right \n % Q"},
              static_cast<int>(checked_transects_idx.size()));
  update_edges_table();
  edges_graphs();
}

void EdgesTab::update_edges_table() {
  QTableWidget* t = table_edges;
  const vadora::QAData::Edges* qa = meas->qa ? &meas->qa->edges : nullptr;
  for (int r = 0; r < t->rowCount(); ++r) {
    const std::size_t idx = row_transect(r);
    const vadora::TransectData& tr = meas->transects[idx];
    const vadora::QComp& q = meas->discharge[idx];
    t->setItem(r, 0, cell(stem(tr.file_name), r == edges_row_, true));
    t->setItem(r, 1, cell(QString::fromStdString(tr.start_edge)));
    for (const bool left : {true, false}) {
      // Each edge has seven columns in the same order, the left from 2 and the right from 9, so
      // the offsets below serve both. edges_table_clicked has these column numbers written out and
      // must follow any change here.
      const int c0 = left ? 2 : 9;
      const vadora::EdgeData& e = left ? tr.edges.left : tr.edges.right;
      QTableWidgetItem* type = cell(QString::fromStdString(e.type));
      // The type check gives one result per bank for the whole measurement, so a 2 marks that
      // bank's type in each row. The marks below are looked up per transect.
      if (qa && (left ? qa->left_type : qa->right_type) == 2)
        mark(type, kWarning, "Type is not consistent.");
      t->setItem(r, c0, type);
      // The coefficient shown follows from the type. A custom type without a stored coefficient
      // shows 0.0000, and a type that is none of the three, such as "User Q", leaves the cell
      // blank.
      const QString coef = e.type == vadora::edge_type::kTriangular    ? "0.3535"
                           : e.type == vadora::edge_type::kRectangular ? "0.91"
                           : e.type == vadora::edge_type::kCustom
                               ? f("{:.4f}", e.cust_coef.value_or(0.0))
                               : QString();
      t->setItem(r, c0 + 1, cell(coef));
      QTableWidgetItem* dist = cell(f("{:.2f}", e.distance_m * units.L));
      if (qa && listed(left ? qa->left_dist_moved_idx : qa->right_dist_moved_idx, idx))
        mark(dist, kCaution, "Excessive boat movement.");
      t->setItem(r, c0 + 2, dist);
      const EdgeCounts counts = edge_counts(tr, q, left);
      t->setItem(r, c0 + 3, cell(f("{:.0f}", counts.n_ens)));
      QTableWidgetItem* valid = cell(f("{}", counts.n_valid));
      if (qa && listed(left ? qa->invalid_transect_left_idx : qa->invalid_transect_right_idx, idx))
        mark(valid, kCaution, "The percent of invalid ensembles exceeds 25%.");
      t->setItem(r, c0 + 4, valid);
      const double edge_q = left ? q.left : q.right;
      QTableWidgetItem* dq = cell(f("{:.3f}", edge_q * units.Q));
      if (qa && listed(left ? qa->left_zero_idx : qa->right_zero_idx, idx))
        mark(dq, kWarning, "Edge has zero Q.");
      t->setItem(r, c0 + 5, dq);
      // The share is taken of this transect's own total, so an edge of 2 in a total of 50 shows
      // 4.00. The mark comes from the list of the quality check, so the number shown does not
      // decide it.
      QTableWidgetItem* pq = cell(f("{:.2f}", edge_q / q.total * 100.0));
      if (qa && listed(left ? qa->left_q_idx : qa->right_q_idx, idx))
        mark(pq, kCaution, "Edge Q is greater than 5% of the mean discharge.");
      t->setItem(r, c0 + 6, pq);
    }
  }
  compact_columns(t, 340);
  if (meas->qa) review_messages({&meas->qa->edges});
}

void EdgesTab::edges_graphs() {
  if (!meas || checked_transects_idx.empty()) return;
  const std::size_t idx = row_transect(edges_row_);
  const vadora::TransectData& t = meas->transects[idx];
  // The four graphs are created together on the first draw, so one pointer tells whether they
  // exist.
  if (!left_contour_) {
    left_contour_ = new WTContour(canvas_in(graph_left_contour, 8, 2, 80));
    right_contour_ = new WTContour(canvas_in(graph_right_contour, 8, 2, 80));
    left_shiptrack_ = new Shiptrack(canvas_in(graph_left_shiptrack, 3, 2, 80));
    right_shiptrack_ = new Shiptrack(canvas_in(graph_right_shiptrack, 3, 2, 80));
  }
  // The list is rebuilt on each draw and ends up holding only the canvases that show an edge.
  canvases.clear();
  for (const bool left : {true, false}) {
    const EdgeCounts counts = edge_counts(t, meas->discharge[idx], left);
    WTContour* contour = left ? left_contour_ : right_contour_;
    Shiptrack* track = left ? left_shiptrack_ : right_shiptrack_;
    // An edge without ensembles is wiped and redrawn empty; otherwise the graphs of the transect
    // chosen before would stay on screen.
    if (counts.shown.empty()) {
      for (MplCanvas* c : {contour->canvas, track->canvas}) {
        c->clearPlottables();
        c->replot();
      }
      continue;
    }
    contour->create(t, units, x_axis_type.toStdString(), color_map, counts.shown, true);
    Shiptrack::Options options;
    options.only_reference = true;
    options.ensembles = counts.shown;
    track->create(t, units, options);
    canvases << contour->canvas << track->canvas;
  }
}

void EdgesTab::edges_table_clicked(int row, int column) {
  if (!meas || row < 0 || row >= table_edges->rowCount()) return;
  const std::size_t idx = row_transect(row);
  switch (column) {
    case 0:
      // Only a click on the file name moves the selection. Editing another row leaves the graphs
      // on the transect already chosen.
      edges_row_ = row;
      for (int r = 0; r < table_edges->rowCount(); ++r) set_bold(table_edges->item(r, 0), r == row);
      edges_graphs();
      return;
    case 1: {
      StartEdge dialog(QString::fromStdString(meas->transects[idx].start_edge), dialog_parent());
      if (!dialogs().run(dialog)) return;
      const std::string edge = dialog.rb_right->isChecked() ? "Right" : "Left";
      apply_change([&] {
        meas->transects[idx].start_edge = edge;
        // The settings are not changed. Applying them again inside the same change lets the
        // results follow the new start edge.
        vadora::ProcessingSettings s = meas->current_settings();
        meas->apply_settings(s);
      });
      // Both are refreshed because the start edge decides which end of the data edge_counts takes
      // for each bank.
      update_edges_table();
      edges_graphs();
      dialogs().information(
          dialog_parent(), "Start Edge Change",
          "You changed the start edge, verify that the left and right distances and edge types are "
          "correct.");
      return;
    }
    // Type, coefficient and discharge share one dialog, since the type decides whether a
    // coefficient or a discharge is entered. The right bank's columns are these plus seven.
    case 2:
    case 3:
    case 7:
      edge_type_dialog(row, true);
      return;
    case 9:
    case 10:
    case 14:
      edge_type_dialog(row, false);
      return;
    case 4:
    // The handler needs to know the bank, and the column tells it: 4 is the left distance, 11 the
    // right one.
    case 11:
      edge_value_dialog(row, column == 4, true);
      return;
    case 5:
    case 12:
      edge_value_dialog(row, column == 5, false);
      return;
    // The remaining columns, the valid count and the percent of discharge, are results and cannot
    // be edited.
    default:
      return;
  }
}

void EdgesTab::edge_type_dialog(int row, bool left) {
  const std::size_t idx = row_transect(row);
  const vadora::EdgeData& e =
      left ? meas->transects[idx].edges.left : meas->transects[idx].edges.right;
  std::optional<double> user_q;
  // The stored discharge is in cubic metres per second and the dialog works in display units; it
  // is converted back when read. Without a stored value the dialog is given none.
  if (e.user_discharge_cms) user_q = *e.user_discharge_cms * units.Q;
  EdgeType dialog(QString::fromStdString(e.type), e.cust_coef, user_q, dialog_parent());
  if (!dialogs().run(dialog)) return;
  std::string type;
  // Both stay empty unless their own type is chosen, and both are written to the edge below.
  // Changing from a custom to a triangular edge thus removes the old coefficient as well.
  std::optional<double> coef, q;
  if (dialog.rb_triangular->isChecked()) {
    type = "Triangular";
  } else if (dialog.rb_rectangular->isChecked()) {
    type = "Rectangular";
  } else if (dialog.rb_custom->isChecked()) {
    type = "Custom";
    std::optional<double> v;
    if (!read_number(dialog.ed_custom, v, 0, 1, "The edge coefficient")) return;
    // An entry without a number counts as 0 here, whereas edge_value_dialog leaves the edge as it
    // was.
    coef = v.value_or(0.0);
  } else if (dialog.rb_user->isChecked()) {
    type = "User Q";
    std::optional<double> v;
    if (!read_number(dialog.ed_q_user, v)) return;
    q = v.value_or(0.0) / units.Q;
  } else {
    // With no type chosen nothing is changed.
    return;
  }
  const bool all = dialog.all_transects();
  apply_change([&] {
    for (std::size_t i : checked_transects_idx) {
      // "All" covers the checked transects only; unchecked ones keep their edges.
      if (!all && i != idx) continue;
      vadora::EdgeData& edge =
          left ? meas->transects[i].edges.left : meas->transects[i].edges.right;
      edge.type = type;
      edge.cust_coef = coef;
      edge.user_discharge_cms = q;
    }
    vadora::ProcessingSettings s = meas->current_settings();
    meas->apply_settings(s);
  });
  // The graphs are left alone, because a new type, coefficient or discharge is not part of what
  // they are given to draw.
  update_edges_table();
}

// Edits the distance or the number of ensembles, which differ in dialog, limits and unit but share
// the rest. The flag distance picks between them at each such point.
void EdgesTab::edge_value_dialog(int row, bool left, bool distance) {
  const std::size_t idx = row_transect(row);
  const vadora::EdgeData& e =
      left ? meas->transects[idx].edges.left : meas->transects[idx].edges.right;
  // Owns whichever dialog is made. edit points at a field inside it and is valid only as long as
  // the dialog lives.
  std::unique_ptr<PropertyDialog> dialog;
  QLineEdit* edit = nullptr;
  if (distance) {
    auto d = std::make_unique<EdgeDist>(e.distance_m * units.L, dialog_parent());
    // The field is fetched before the move, since d is empty afterwards and the base class pointer
    // does not give access to it.
    edit = d->ed_edge_dist;
    dialog = std::move(d);
  } else {
    auto d = std::make_unique<EdgeEns>(e.number_ensembles, dialog_parent());
    edit = d->ed_edge_ens;
    dialog = std::move(d);
  }
  if (!dialogs().run(*dialog)) return;
  std::optional<double> v;
  // The limits are 10,000 m, converted to display units like the entry, or 100,000 ensembles.
  if (!read_number(edit, v, 0, distance ? 1e4 * units.L : 1e5,
                   distance ? "The edge distance" : "The number of edge ensembles") ||
      !v)
    return;
  // The count is read as a floating-point number, so 10.5 passes the range check and has to be
  // caught here.
  if (!distance && *v != std::floor(*v)) {
    dialogs().error(dialog_parent(), "The number of edge ensembles must be a whole number.");
    return;
  }
  // Only the distance has a unit to convert back to metres; the count is stored as entered.
  const double value = distance ? *v / units.L : *v;
  const bool all = dialog->all_transects();
  apply_change([&] {
    for (std::size_t i : checked_transects_idx) {
      if (!all && i != idx) continue;
      vadora::EdgeData& edge =
          left ? meas->transects[i].edges.left : meas->transects[i].edges.right;
      (distance ? edge.distance_m : edge.number_ensembles) = value;
    }
    vadora::ProcessingSettings s = meas->current_settings();
    meas->apply_settings(s);
  });
  update_edges_table();
  // The graphs draw ensembles, so a new count can change them while a new distance does not.
  if (!distance) edges_graphs();
}
