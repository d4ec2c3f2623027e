#pragma once

#include <qcustomplot.h>

// A drawing surface for one figure: 5 x 4 inches at 100 dots per inch by default, expanding in
// both directions. Each graph lives on its own canvas; the main window's graph controls (home,
// zoom rectangle, pan) act on every canvas of the tab on display.
class MplCanvas : public QCustomPlot {
  Q_OBJECT
 public:
  enum class Mode { None, Zoom, Pan };

  explicit MplCanvas(QWidget* parent = nullptr, double width = 5, double height = 4, int dpi = 100);

  QSize sizeHint() const override { return size_hint_; }

  // Remembers the current axis ranges as the view `home()` returns to.
  void set_home();
  void home();
  void set_mode(Mode mode);
  Mode mode() const { return mode_; }

  // Writes the figure as PNG, SVG or PDF, chosen by the file's extension; false on failure.
  bool save_figure(const QString& path);

 private:
  QSize size_hint_;
  Mode mode_ = Mode::None;
  QList<QPair<QCPAxis*, QCPRange>> home_ranges_;
};

// The canvas of a graph area, created once (a `width` x `height` inch figure at `dpi`) and reused.
MplCanvas* canvas_in(QWidget* area, double width, double height, int dpi);
