#include "graphs/MplCanvas.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSvgGenerator>

MplCanvas::MplCanvas(QWidget* parent, double width, double height, int dpi)
    : QCustomPlot(parent),
      size_hint_(static_cast<int>(width * dpi), static_cast<int>(height * dpi)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Right click: save the figure.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    QAction* save = menu.addAction("Save figure as PNG, SVG or PDF...");
    if (menu.exec(mapToGlobal(pos)) != save) return;
    const QString path = QFileDialog::getSaveFileName(
        this, "Save Figure", QString(), "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)");
    if (!path.isEmpty() && !save_figure(path))
      QMessageBox::critical(this, "Error", "The figure could not be written to " + path + ".");
  });
}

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
    if (!painter.begin(&svg)) return false;
    toPainter(&painter, width(), height());
    return painter.end();
  }
  return savePng(path.endsWith(".png", Qt::CaseInsensitive) ? path : path + ".png");
}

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
  setInteraction(QCP::iRangeDrag, mode == Mode::Pan);
  setInteraction(QCP::iRangeZoom, mode == Mode::Pan);
  setSelectionRectMode(mode == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
}

MplCanvas* canvas_in(QWidget* area, double width, double height, int dpi) {
  if (auto* existing = area->findChild<MplCanvas*>()) return existing;
  auto* c = new MplCanvas(area, width, height, dpi);
  area->layout()->addWidget(c);
  return c;
}
