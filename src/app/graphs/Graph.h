#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "graphs/MplCanvas.h"

namespace graph {
// Ticks inward on all four sides, labels on the bottom and left only, 10-pt titles; the axes start
// afresh (not reversed, plain ticks, level tick labels) whatever the canvas drew before.
void box_axes(QCustomPlot* plot, const QString& x_label, const QString& y_label,
              QCPAxisRect* rect = nullptr);
// Hours:minutes:seconds (UTC) tick labels on an axis of seconds since 1970.
void time_ticker(QCPAxis* axis, bool slanted);
// Letters at the ensembles a boat-velocity filter rejected, one letter per validity row, drawn in
// `colour` at `speed` (the unprocessed speed; 0 where it is missing). `invalid(row, k)` tells
// whether the k-th drawn ensemble is invalid in that row. Points without an x (a ship track
// without a position there) get no letter.
void invalid_letters(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis, const QVector<double>& x,
                     const QVector<double>& speed,
                     const std::vector<std::pair<std::size_t, QString>>& rows,
                     const std::function<bool(std::size_t row, int k)>& invalid,
                     const QColor& colour);
}  // namespace graph

// The shared pattern of every graph: drawn on one canvas by `create(...)`, with a data cursor
// that, while on, annotates the point the user clicks in a rounded white box with an arrow.
class Graph : public QObject {
  Q_OBJECT
 public:
  explicit Graph(MplCanvas* canvas);

  MplCanvas* canvas = nullptr;

  // On: clicks annotate the data under them. Off: forget the connection, hide the box.
  void set_hover_connection(bool on);
  bool hover_on() const { return static_cast<bool>(hover_connection_); }
  // Handles a press at a pixel position (what a click does while the cursor is on).
  void hover(const QPointF& pixel);
  // The box as shown (empty when hidden), for tests.
  QString annotation_text() const;
  bool annotation_visible() const;

 protected:
  // What lies under a pixel: the anchor in plot coordinates and the text to show.
  struct Hit {
    double x = 0.0, y = 0.0;
    QString text;
    // The axes of the anchor when not the bottom and left axes of the clicked axis rect.
    QCPAxis* x_axis = nullptr;
    QCPAxis* y_axis = nullptr;
  };
  virtual std::optional<Hit> hit_test(const QPointF& pixel) const = 0;
  // Clears the canvas for a new drawing and creates the hidden annotation.
  void begin_create();
  // The first line plottable (graph or curve) within the pick tolerance of `pixel`, with the
  // index of its nearest data point.
  struct LineHit {
    QCPAbstractPlottable* plottable = nullptr;
    int index = -1;
  };
  LineHit hit_line(const QPointF& pixel) const;
  // The data point (key, value) of a hit on a graph line; none for other plottables or an index
  // outside the data.
  static std::optional<std::pair<double, double>> graph_point(const LineHit& h);

 private:
  QMetaObject::Connection hover_connection_;
  // Items of the canvas: gone when another graph draws on it.
  QPointer<QCPItemText> annot_;
  QPointer<QCPItemLine> arrow_;
};
