/*
 * Provides what the graphs on a shared canvas have in common: clearing it for a new drawing, the
 * data cursor, and helpers for axes and markers. A derived graph calls begin_create first, then
 * adds its plottables and answers hit_test. While the cursor is on, a mouse press goes to hover(),
 * which asks hit_test for the point and places the box and arrow. The canvas remembers which graph
 * was drawn last, so the cursor can move from one graph to the next. The box and arrow belong to
 * the canvas and vanish when another graph clears it.
 */
#include "graphs/Graph.h"

#include <QTimeZone>
#include <cmath>

#include "graphs/graph_logic.h"

Graph::Graph(MplCanvas* c) : QObject(c), canvas(c) {}

void Graph::begin_create() {
  // The canvas's data cursor passes to this graph: the one drawn before it on the canvas stops
  // answering clicks (its items go below).
  bool cursor = hover_on();
  if (auto* previous = qobject_cast<Graph*>(canvas->drawn_graph.data());
      previous && previous != this) {
    // The previous graph's state is read before its connection is dropped; otherwise a cursor that
    // was on would be lost when the graph changes.
    cursor = cursor || previous->hover_on();
    if (previous->hover_connection_) disconnect(previous->hover_connection_);
    previous->hover_connection_ = {};
  }
  canvas->drawn_graph = this;
  canvas->clear_equal_scales();
  // Another graph drawn on this canvas may have added axis rects or a colour scale.
  QCPLayoutGrid* layout = canvas->plotLayout();
  QCPAxisRect* main_rect = canvas->axisRect(0);
  // The legend belongs to the canvas: back inside the axes, where it starts, before the layout
  // elements that may hold it go.
  if (main_rect && canvas->legend->layout() != main_rect->insetLayout()) {
    // take() detaches the legend without deleting it. A layout deletes the elements it holds, so a
    // legend left in a removed element would go with it.
    if (QCPLayout* holder = canvas->legend->layout()) holder->take(canvas->legend);
    main_rect->insetLayout()->addElement(canvas->legend, Qt::AlignRight | Qt::AlignTop);
  }
  // Cells of the grid can be empty, hence the null check. Removed elements leave empty cells
  // behind, which simplify() then collapses.
  for (int i = layout->elementCount() - 1; i >= 0; --i)
    if (layout->elementAt(i) && layout->elementAt(i) != main_rect) layout->removeAt(i);
  layout->simplify();
  if (main_rect) main_rect->insetLayout()->setVisible(true);
  canvas->legend->setVisible(false);
  canvas->clearPlottables();
  // Deletes the box and arrow of whichever graph drew last, so the new ones must be created after
  // this. The QPointer members of that graph become null, which its methods test for.
  canvas->clearItems();
  canvas->clearGraphs();
  annot_ = new QCPItemText(canvas);
  annot_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
  annot_->setPadding(QMargins(4, 3, 4, 3));
  annot_->setBrush(QBrush(Qt::white));
  annot_->setPen(QPen(Qt::black));
  annot_->setText("");
  annot_->setVisible(false);
  annot_->setLayer("overlay");
  // The box may reach past the axes when the point lies near their border.
  annot_->setClipToAxisRect(false);
  arrow_ = new QCPItemLine(canvas);
  arrow_->setHead(QCPLineEnding::esSpikeArrow);
  arrow_->setVisible(false);
  arrow_->setLayer("overlay");
  arrow_->setClipToAxisRect(false);
  if (cursor) set_hover_connection(true);
}

void Graph::set_hover_connection(bool on) {
  if (on) {
    // Turning the cursor on twice must not connect twice, or each press would be handled twice.
    if (!hover_connection_)
      hover_connection_ = connect(canvas, &QCustomPlot::mousePress, this,
                                  [this](QMouseEvent* e) { hover(e->position()); });
    return;
  }
  if (hover_connection_) disconnect(hover_connection_);
  // hover_on() reads this handle, so it is reset along with the connection.
  hover_connection_ = {};
  if (annot_ && arrow_ && annot_->visible()) {
    annot_->setVisible(false);
    arrow_->setVisible(false);
    canvas->replot(QCustomPlot::rpQueuedReplot);
  }
}

void Graph::hover(const QPointF& pixel) {
  if (!annot_ || !arrow_) return;
  QCPAxisRect* rect = canvas->axisRectAt(pixel);
  if (!rect) rect = canvas->axisRect();
  // Only presses inside the axes are tested; one on the tick labels or outside the plot hides the
  // box. A hit also implies that rect is not null, which the lines below depend on.
  const std::optional<Hit> h =
      rect && rect->rect().contains(pixel.toPoint()) ? hit_test(pixel) : std::nullopt;
  if (!h) {
    if (annot_->visible()) {
      annot_->setVisible(false);
      arrow_->setVisible(false);
      canvas->replot(QCustomPlot::rpQueuedReplot);
    }
    return;
  }
  QCPAxis* xa = h->x_axis ? h->x_axis : rect->axis(QCPAxis::atBottom);
  QCPAxis* ya = h->y_axis ? h->y_axis : rect->axis(QCPAxis::atLeft);
  // Visible ranges as drawn (a reversed axis runs from its upper to its lower value).
  const double x_lo = xa->rangeReversed() ? xa->range().upper : xa->range().lower;
  const double x_hi = xa->rangeReversed() ? xa->range().lower : xa->range().upper;
  const double y_lo = ya->rangeReversed() ? ya->range().upper : ya->range().lower;
  const double y_hi = ya->rangeReversed() ? ya->range().lower : ya->range().upper;
  // The offset depends on where the point lies in the visible range, so the axis ends are passed
  // in drawing order.
  const auto [dx, dy] = graph::annotation_offset(h->x, h->y, x_lo, x_hi, y_lo, y_hi);
  const QPointF anchor(xa->coordToPixel(h->x), ya->coordToPixel(h->y));
  // Points to pixels at the screen's resolution; y offsets point up.
  const double ppt = canvas->logicalDpiX() / 72.0;
  // At 96 dpi the factor is 96 / 72 = 1.33, so 12 points become 16 pixels. dy is subtracted
  // because pixel rows count downwards.
  const QPointF text_pos(anchor.x() + dx * ppt, anchor.y() - dy * ppt);
  // Absolute pixels keep the box where it was placed: it does not follow the point when the axes
  // are panned or zoomed.
  annot_->position->setType(QCPItemPosition::ptAbsolute);
  annot_->position->setCoords(text_pos);
  annot_->setText(h->text);
  arrow_->start->setType(QCPItemPosition::ptAbsolute);
  arrow_->start->setCoords(text_pos);
  arrow_->end->setType(QCPItemPosition::ptAbsolute);
  arrow_->end->setCoords(anchor);
  annot_->setVisible(true);
  arrow_->setVisible(true);
  canvas->replot(QCustomPlot::rpQueuedReplot);
}

QString Graph::annotation_text() const {
  return annot_ && annot_->visible() ? annot_->text() : QString();
}
bool Graph::annotation_visible() const { return annot_ && annot_->visible(); }

// Takes the first match in the order the plottables were added, not the closest one. Where lines
// overlap, the one added earlier wins.
Graph::LineHit Graph::hit_line(const QPointF& pixel) const {
  const double tolerance = canvas->selectionTolerance();
  for (int i = 0; i < canvas->plottableCount(); ++i) {
    QCPAbstractPlottable* p = canvas->plottable(i);
    if (!p->visible()) continue;
    QVariant details;
    const double d = p->selectTest(pixel, false, &details);
    // A negative distance means no hit; ContourPlottable always answers -1 and is therefore passed
    // over.
    if (d < 0 || d > tolerance) continue;
    const QCPDataSelection sel = details.value<QCPDataSelection>();
    if (sel.isEmpty()) continue;
    return {p, sel.dataRange(0).begin()};
  }
  return {};
}

std::optional<std::pair<double, double>> Graph::graph_point(const LineHit& h) {
  // The cast gives null for a missing plottable too, so the result of a failed hit_line can be
  // passed in directly.
  auto* g = qobject_cast<QCPGraph*>(h.plottable);
  if (!g || h.index < 0 || h.index >= g->dataCount()) return {};
  const auto it = g->data()->at(h.index);
  return std::make_pair(it->key, it->value);
}

namespace graph {

void box_axes(QCustomPlot* plot, const QString& x_label, const QString& y_label,
              QCPAxisRect* rect) {
  if (!rect) rect = plot->axisRect();
  // Creates the top and right axes, so it has to run before the loop for them to be reset as well.
  rect->setupFullAxesBox(true);
  QFont f = plot->font();
  f.setPointSize(10);
  for (QCPAxis* a : rect->axes()) {
    // A canvas is shared by several graphs: no reversed axis, category or time ticks, or slanted
    // labels of the previous one carry over.
    a->setRangeReversed(false);
    a->setTicker(QSharedPointer<QCPAxisTicker>::create());
    a->setTickLabelRotation(0);
    a->setTickLengthIn(4);
    a->setTickLengthOut(0);
    a->setSubTickLengthIn(2);
    a->setSubTickLengthOut(0);
    a->setLabelFont(f);
  }
  rect->axis(QCPAxis::atBottom)->setLabel(x_label);
  rect->axis(QCPAxis::atLeft)->setLabel(y_label);
}

// Call after box_axes, which would replace this ticker and set the rotation back to 0. Without
// slanted the rotation is left as it is.
void time_ticker(QCPAxis* axis, bool slanted) {
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat("HH:mm:ss");
  ticker->setTimeZone(QTimeZone::utc());
  axis->setTicker(ticker);
  if (slanted) axis->setTickLabelRotation(30);
}

void invalid_letters(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis, const QVector<double>& x,
                     const QVector<double>& speed,
                     const std::vector<std::pair<std::size_t, QString>>& rows,
                     const std::function<bool(std::size_t, int)>& invalid, const QColor& colour) {
  for (const auto& [row, letter] : rows)
    for (int k = 0; k < x.size(); ++k) {
      if (std::isnan(x[k]) || !invalid(row, k)) continue;
      auto* text = new QCPItemText(plot);
      text->setClipAxisRect(x_axis->axisRect());
      text->position->setAxes(x_axis, y_axis);
      // A speed list shorter than x counts as missing speed, so those letters sit at 0.
      text->position->setCoords(x[k], k < speed.size() && !std::isnan(speed[k]) ? speed[k] : 0.0);
      text->setText(letter);
      text->setColor(colour);
    }
}

}  // namespace graph
