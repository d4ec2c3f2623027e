#include "graphs/MplCanvas.h"

MplCanvas::MplCanvas(QWidget* parent, double width, double height, int dpi)
    : QCustomPlot(parent),
      size_hint_(static_cast<int>(width * dpi), static_cast<int>(height * dpi)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
