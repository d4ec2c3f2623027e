#include "graphs/MplCanvas.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSvgGenerator>

#include "graphs/graph_logic.h"

MplCanvas::MplCanvas(QWidget* parent, double width, double height, int dpi)
    : QCustomPlot(parent),
      size_hint_(static_cast<int>(width * dpi), static_cast<int>(height * dpi)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A replot draws into the plot's own buffer and asks for a paint, which the window does once
  // for everything changed together. An immediate repaint here would also paint whatever else
  // is pending in the window (tables being refilled, the graphs still to come), once per graph.
  setPlottingHint(QCP::phImmediateRefresh, false);
  // The plot's own layout reports every change of its elements' size limits (the axes' margins
  // follow the tick labels, so nearly every replot) to the widget layouts as a new geometry. Each
  // report runs every layout from the graph up to the window again, and every tab widget on the
  // way repaints whole: a new transect on the WT tab painted the tab twice over. The canvas's
  // size hint is fixed and it takes the room its layout gives it, so the plot layout no longer
  // reports (it reports to its parent object, if that is a widget; the plot still deletes it).
  // Its minimum size is read again whenever the widget layouts run for their own reasons.
  plotLayout()->setParent(nullptr);
  // Solid lines are drawn segment by segment on screen. Drawn as one polyline, a ragged series
  // (pitch and roll, heading, ship tracks) is stroked and filled as one self-crossing outline:
  // 10 ms for two 220-point lines of pitch and roll, 0.5 ms by segments. Only the joins differ,
  // by a pixel at sharp turns; saved figures (vector or not) keep the polyline.
  setPlottingHint(QCP::phFastPolylines, true);
  // Right click: save the figure.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    QAction* save = menu.addAction("Save figure as PNG, SVG or PDF...");
    if (menu.exec(mapToGlobal(pos)) != save) return;
    const QString path = QFileDialog::getSaveFileName(
        this, "Save Figure", QString(),
        "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)");
    if (!path.isEmpty() && !save_figure(path))
      QMessageBox::critical(this, "Error", "The figure could not be written to " + path + ".");
  });
  // Before the ticks are made, at the size of the last layout; after the layout, again when the
  // size changed (then the ticks are made anew in one more replot).
  connect(this, &QCustomPlot::beforeReplot, this, &MplCanvas::keep_equal_scales);
  connect(this, &QCustomPlot::afterLayout, this, [this] {
    if (!equal_ || !equal_->rect) return;
    const QCPRange x = equal_->rect->axis(QCPAxis::atBottom)->range();
    const QCPRange y = equal_->rect->axis(QCPAxis::atLeft)->range();
    keep_equal_scales();
    if (x != equal_->rect->axis(QCPAxis::atBottom)->range() ||
        y != equal_->rect->axis(QCPAxis::atLeft)->range())
      replot(rpQueuedReplot);
  });
}

void MplCanvas::set_equal_scales(QCPAxisRect* rect, const QCPRange& x, const QCPRange& y) {
  // The empty size matches no laid-out one, so the next adjustment starts from the whole box.
  equal_ = EqualBox{rect, x, y, QSize()};
  keep_equal_scales();
}

void MplCanvas::clear_equal_scales() { equal_.reset(); }

void MplCanvas::keep_equal_scales() {
  if (!equal_ || !equal_->rect) return;
  QCPAxisRect* rect = equal_->rect;
  const QSize size = rect->rect().size();
  if (size.width() <= 1 || size.height() <= 1) {
    // Not laid out yet: show the box as it is until the first layout.
    rect->axis(QCPAxis::atBottom)->setRange(equal_->x);
    rect->axis(QCPAxis::atLeft)->setRange(equal_->y);
    return;
  }
  QCPAxis* xa = rect->axis(QCPAxis::atBottom);
  QCPAxis* ya = rect->axis(QCPAxis::atLeft);
  QCPRange x = xa->range(), y = ya->range();
  // At an unchanged size the current ranges are kept as the starting point, so panning and zooming
  // survive a replot. A resize discards them.
  if (size != equal_->size) {
    // A new size (first draw, resize): the whole box again.
    x = equal_->x;
    y = equal_->y;
    equal_->size = size;
  }
  const graph::EqualRanges r =
      graph::equal_scale_ranges(x.lower, x.upper, y.lower, y.upper, size.width(), size.height());
  xa->setRange(r.x_lo, r.x_hi);
  ya->setRange(r.y_lo, r.y_hi);
  // About one labelled tick per 80 pixels, so the labels of a narrow map do not run together.
  xa->ticker()->setTickCount(std::max(2, size.width() / 80));
  // Labels stacked vertically need less room: a height of 300 asks for 6 ticks, and one of 80 for
  // the minimum of 2.
  ya->ticker()->setTickCount(std::max(2, size.height() / 50));
}

// The extension picks the format, in either case. Anything other than pdf and svg is written as
// PNG with ".png" added if absent: "fig.jpg" becomes "fig.jpg.png".
bool MplCanvas::save_figure(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "pdf") return savePdf(path);
  if (ext == "svg") {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size());
    svg.setViewBox(rect());
    svg.setTitle("Vadora figure");
    QCPPainter painter;
    // begin() fails when the file cannot be opened, and the false result lets the caller report
    // it.
    if (!painter.begin(&svg)) return false;
    toPainter(&painter, width(), height());
    return painter.end();
  }
  return savePng(path.endsWith(".png", Qt::CaseInsensitive) ? path : path + ".png");
}

// Records the axes that exist now. Take it again after a drawing that adds or removes axis rects,
// since home() sets the ranges on exactly these axes.
void MplCanvas::set_home() {
  home_ranges_.clear();
  for (QCPAxisRect* rect : axisRects())
    for (QCPAxis* axis : rect->axes()) home_ranges_.append({axis, axis->range()});
}

void MplCanvas::home() {
  for (const auto& [axis, range] : home_ranges_) axis->setRange(range);
  replot();
}

void MplCanvas::set_mode(Mode mode) {
  mode_ = mode;
  // Dragging and wheel zoom work only in Pan, the selection rectangle only in Zoom, so the two
  // never compete for a drag.
  setInteraction(QCP::iRangeDrag, mode == Mode::Pan);
  setInteraction(QCP::iRangeZoom, mode == Mode::Pan);
  setSelectionRectMode(mode == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
}

MplCanvas* canvas_in(QWidget* area, double width, double height, int dpi) {
  // An existing canvas is returned as it is, and the size arguments are ignored. A new one needs
  // the area to have a layout already.
  if (auto* existing = area->findChild<MplCanvas*>()) return existing;
  auto* c = new MplCanvas(area, width, height, dpi);
  area->layout()->addWidget(c);
  return c;
}
