/*
 * Draws a grid of coloured cells whose columns and depth bands may each have their own size.
 * set_data takes over the geometry and values, set_color_map prepares a table of 256 colours, and
 * draw() combines both through the current axis ranges. The range functions report the extent of
 * the data so the plot can scale its axes to it. Neither setter replots; the caller does that.
 */
#include "graphs/ContourPlottable.h"

#include <algorithm>
#include <cmath>

#include "graphs/graph_logic.h"

ContourPlottable::ContourPlottable(QCPAxis* key_axis, QCPAxis* value_axis)
    : QCPAbstractPlottable(key_axis, value_axis) {
  set_color_map("viridis", 0.0, 1.0);
}

void ContourPlottable::set_data(std::vector<double> edges, std::size_t cells,
                                std::vector<double> tops, std::vector<double> bottoms,
                                std::vector<double> values) {
  edges_ = std::move(edges);
  cells_ = cells;
  tops_ = std::move(tops);
  bottoms_ = std::move(bottoms);
  values_ = std::move(values);
  // columns() already counts from the new edges, so edges_ must be assigned first. Four edges and
  // 10 cells need 30 entries in each array; any other size leaves a plot without columns.
  const std::size_t n = columns() * cells_;
  if (tops_.size() != n || bottoms_.size() != n || values_.size() != n) {
    edges_.clear();
    cells_ = 0;
  }
}

void ContourPlottable::set_color_map(const std::string& name, double lo, double hi) {
  lut_.resize(256);
  for (int i = 0; i < 256; ++i) lut_[i] = graph::colormap(name, i / 255.0).rgb();
  lo_ = lo;
  // Keeps hi_ above lo_, since draw() divides by their difference: limits 2 and 2 become 2 and 3.
  hi_ = hi > lo ? hi : lo + 1.0;
}

QCPRange ContourPlottable::getKeyRange(bool& found, QCP::SignDomain) const {
  found = columns() > 0;
  return found ? QCPRange(edges_.front(), edges_.back()) : QCPRange();
}

QCPRange ContourPlottable::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const {
  double lo = INFINITY, hi = -INFINITY;
  for (double v : tops_)
    if (std::isfinite(v)) lo = std::min(lo, v);
  for (double v : bottoms_)
    if (std::isfinite(v)) hi = std::max(hi, v);
  // With no finite top or bottom, lo stays at +infinity and hi at -infinity, so nothing is
  // reported as found.
  found = lo <= hi;
  return found ? QCPRange(lo, hi) : QCPRange();
}

// Cells are painted into an image of the plot area, one pixel rectangle per cell, then the image
// is drawn once: a 1 000 x 100 transect is 100 000 rectangle fills of plain memory.
void ContourPlottable::draw(QCPPainter* painter) {
  if (columns() == 0 || !mKeyAxis || !mValueAxis) return;
  const QRect area = clipRect();
  if (area.isEmpty()) return;
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const int w = image.width(), h = image.height();
  // The axes give pixels of the whole widget, while the image starts at the corner of the plot
  // area.
  auto px = [&](double key) { return mKeyAxis->coordToPixel(key) - area.left(); };
  auto py = [&](double value) { return mValueAxis->coordToPixel(value) - area.top(); };
  for (std::size_t j = 0; j < columns(); ++j) {
    double x0 = px(edges_[j]), x1 = px(edges_[j + 1]);
    // On a reversed axis the higher coordinate has the lower pixel.
    if (x0 > x1) std::swap(x0, x1);
    const int ix0 = std::max(0, static_cast<int>(std::lround(x0)));
    // A column thinner than a pixel still gets one: 10.2 to 10.4 rounds to 10 and 10, and the end
    // becomes 11. Neighbours share an edge and its rounding, so no gap opens between them.
    const int ix1 = std::min(w, std::max(static_cast<int>(std::lround(x1)), ix0 + 1));
    if (ix0 >= w || ix1 <= 0) continue;
    for (std::size_t c = 0; c < cells_; ++c) {
      const double v = value(c, j), t = top(c, j), b = bottom(c, j);
      // A NaN would pass through the clamp below and give no valid colour index.
      if (!std::isfinite(v) || !std::isfinite(t) || !std::isfinite(b)) continue;
      double y0 = py(t), y1 = py(b);
      if (y0 > y1) std::swap(y0, y1);
      const int iy0 = std::max(0, static_cast<int>(std::lround(y0)));
      const int iy1 = std::min(h, std::max(static_cast<int>(std::lround(y1)), iy0 + 1));
      if (iy0 >= h || iy1 <= 0) continue;
      // Values outside the limits take the end colours. With limits 0 and 2, a value of 0.5 gives
      // 0.25, then 63.75, and so entry 64.
      const double f = std::clamp((v - lo_) / (hi_ - lo_), 0.0, 1.0);
      const QRgb colour = lut_[static_cast<std::size_t>(std::lround(f * 255.0))];
      for (int y = iy0; y < iy1; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + ix0, line + ix1, colour);
      }
    }
  }
  painter->drawImage(area.topLeft(), image);
}
