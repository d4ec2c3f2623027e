#pragma once

#include <qcustomplot.h>

#include <QPointer>
#include <optional>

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

  // Equal scales on `rect` (bottom and left axes), as a map is drawn: the box x by y stays whole
  // in view and one unit is as long on both axes, the smaller span widened. Kept on every replot:
  // at a new size from the box again, after a zoom or pan from the ranges shown.
  void set_equal_scales(QCPAxisRect* rect, const QCPRange& x, const QCPRange& y);
  // Drawings without equal scales (every new graph starts so).
  void clear_equal_scales();

  // The graph drawn last on this canvas (a canvas is shared by several graphs); its data cursor
  // is the one the window's Data Cursor button turns on.
  QPointer<QObject> drawn_graph;

 private:
  void keep_equal_scales();
  QSize size_hint_;
  Mode mode_ = Mode::None;
  QList<QPair<QCPAxis*, QCPRange>> home_ranges_;
  struct EqualBox {
    QPointer<QCPAxisRect> rect;
    QCPRange x, y;
    QSize size;  // of the axis rect when the ranges were last set from the box
  };
  std::optional<EqualBox> equal_;
};

// The canvas of a graph area, created once (a `width` x `height` inch figure at `dpi`) and reused.
MplCanvas* canvas_in(QWidget* area, double width, double height, int dpi);
