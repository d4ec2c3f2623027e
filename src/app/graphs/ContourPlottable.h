#pragma once

#include <qcustomplot.h>

#include <string>
#include <vector>

// A colour contour on non-uniform columns and cells: each column spans [edges[j], edges[j+1])
// in x, each of its cells its own depth band [tops(c, j), bottoms(c, j)). Values map to colours
// through a colour map between the colour limits; missing values are left blank (white).
class ContourPlottable : public QCPAbstractPlottable {
  Q_OBJECT
 public:
  ContourPlottable(QCPAxis* key_axis, QCPAxis* value_axis);

  // values, tops and bottoms: cells x columns, column-major (cell fastest).
  void set_data(std::vector<double> edges, std::size_t cells, std::vector<double> tops,
                std::vector<double> bottoms, std::vector<double> values);
  void set_color_map(const std::string& name, double lo, double hi);

  std::size_t columns() const { return edges_.size() < 2 ? 0 : edges_.size() - 1; }
  std::size_t cells() const { return cells_; }
  const std::vector<double>& edges() const { return edges_; }
  double top(std::size_t c, std::size_t j) const { return tops_[j * cells_ + c]; }
  double bottom(std::size_t c, std::size_t j) const { return bottoms_[j * cells_ + c]; }
  double value(std::size_t c, std::size_t j) const { return values_[j * cells_ + c]; }

  double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
  QCPRange getKeyRange(bool& found, QCP::SignDomain domain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& found, QCP::SignDomain domain = QCP::sdBoth,
                         const QCPRange& key_range = QCPRange()) const override;

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

 private:
  std::vector<double> edges_, tops_, bottoms_, values_;
  std::size_t cells_ = 0;
  std::vector<QRgb> lut_;  // 256 colours of the map
  double lo_ = 0.0, hi_ = 1.0;
};
