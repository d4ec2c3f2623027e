/*
 * Draws how much each uncertainty component contributes, from the tables of an Oursin result.
 * cell_of looks a value up by row and column name, and the create methods scale it by 100 to
 * percent. UMeasQ and UMeasurement arrange the values as bars of segments and leave the drawing
 * and the data cursor to StackedBars, while ULollipopPlot draws its own sorted sticks. Both kinds
 * keep the drawn values in members, and hit_test works from those and the axis coordinates instead
 * of from plottables. Components without a finite value are drawn as zero.
 */
#include "graphs/uncertainty_graphs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Component columns of the contribution tables, in drawing order, with their labels and colours.
struct Component {
  const char* column;
  const char* label;
  const char* colour;
};
// The order is shared by labels, colours and values in UMeasurement::create, and it is the
// stacking order from the bottom up. `column` must match a column name of the table exactly, or
// the component reads as NaN and is drawn as zero.
const Component kComponents[] = {
    {"u_syst", "System", "#696969"},       {"u_compass", "Compass", "#808080"},
    {"u_movbed", "Moving-bed", "#A9A9A9"}, {"u_ens", "# Ensembles", "#0000FF"},
    {"u_meas", "Meas. Q", "#00BFFF"},      {"u_cov", "COV", "#00FFFF"},
    {"u_top", "Top Q", "#FF00FF"},         {"u_bot", "Bottom Q", "#EE82EE"},
    {"u_left", "Left Q", "#20B2AA"},       {"u_right", "Right Q", "#008B8B"},
    {"u_boat", "Inv. Boat", "#FF6666"},    {"u_depth", "Inv. Depth", "#FF0000"},
    {"u_water", "Inv. Water", "#CC0000"}};

// Gives NaN for a missing row, an unknown column or a row shorter than the header, so callers can
// ask for any cell without checking the table first.
double cell_of(const vadora::OursinTable& t, std::size_t row, const char* column) {
  if (row >= t.rows.size()) return vadora::kNaN;
  const auto it = std::find(t.columns.begin(), t.columns.end(), column);
  if (it == t.columns.end()) return vadora::kNaN;
  const auto c = static_cast<std::size_t>(it - t.columns.begin());
  return c < t.rows[row].size() ? t.rows[row][c] : vadora::kNaN;
}

}  // namespace

// Draws `values[b][s]` as segment s of bar b, with bar b centred at x = b + 1. `colours` needs an
// entry for each segment label; a bar with fewer values gets zeros for the rest.
void StackedBars::draw(const QStringList& bar_labels, const QStringList& segment_labels,
                       const std::vector<QColor>& colours,
                       const std::vector<std::vector<double>>& values, const QString& y_label) {
  begin_create();
  segments_ = segment_labels;
  values_ = values;
  graph::box_axes(canvas, "Transects", y_label);
  QFont font = canvas->font();
  font.setPointSize(10);
  canvas->xAxis->setLabelFont(font);
  canvas->yAxis->setLabelFont(font);
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  for (int b = 0; b < bar_labels.size(); ++b) ticker->addTick(b + 1, bar_labels[b]);
  canvas->xAxis->setTicker(ticker);
  QCPBars* below = nullptr;
  std::vector<QCPBars*> bars;
  // One QCPBars per segment holds that segment's value for all bars. The stack is built by placing
  // each one above the previous, so the loop order decides the order on screen.
  for (int s = 0; s < segment_labels.size(); ++s) {
    auto* bar = new QCPBars(canvas->xAxis, canvas->yAxis);
    bar->setName(segment_labels[s]);
    bar->setPen(Qt::NoPen);
    bar->setBrush(colours[s]);
    bar->setWidth(0.6);
    QVector<double> keys, v;
    for (std::size_t b = 0; b < values.size(); ++b) {
      keys << static_cast<double>(b + 1);
      const double x = s < static_cast<int>(values[b].size()) ? values[b][s] : 0.0;
      // A NaN height is replaced by zero, so the segments above it still have a base to stand on.
      v << (std::isfinite(x) ? x : 0.0);
    }
    bar->setData(keys, v);
    if (below) bar->moveAbove(below);
    below = bar;
    bars.push_back(bar);
  }
  // Legend at the right, centred, top segment first; small type, so thirteen entries fit the
  // height the tab leaves at 768 pixels.
  QFont legend_font = canvas->font();
  legend_font.setPointSize(8);
  canvas->legend->setFont(legend_font);
  canvas->legend->setIconSize(14, 9);
  canvas->legend->setRowSpacing(0);
  // QCustomPlot adds plottables to the legend as they are created, bottom segment first, so the
  // list is emptied and rebuilt in reverse to match the stack.
  canvas->legend->clearItems();
  for (auto it = bars.rbegin(); it != bars.rend(); ++it)
    canvas->legend->addItem(new QCPPlottableLegendItem(canvas->legend, *it));
  canvas->legend->setVisible(true);
  // Beside the axes, centred vertically.
  if (canvas->axisRect()->insetLayout()->take(canvas->legend)) {
    // Runs only while the legend is still inside the axis rect; on a later drawing it already sits
    // in this grid and take fails. The empty elements above and below share the spare height and
    // so centre the legend, and the tiny stretch factors leave the remaining space to them and to
    // the axes.
    auto* side = new QCPLayoutGrid;
    canvas->plotLayout()->addElement(0, 1, side);
    side->addElement(0, 0, new QCPLayoutElement(canvas));
    side->addElement(1, 0, canvas->legend);
    side->addElement(2, 0, new QCPLayoutElement(canvas));
    side->setRowStretchFactor(1, 0.001);
    side->setMargins(QMargins(0, 0, 8, 0));
    canvas->plotLayout()->setColumnStretchFactor(1, 0.001);
  }
  // Bars are 0.6 wide, so the first begins at 0.7 and the last ends 0.3 past its centre; this
  // leaves 0.3 free at both ends.
  canvas->xAxis->setRange(0.4, static_cast<double>(values.size()) + 0.6);
  canvas->yAxis->setRange(0, 100);
  canvas->set_home();
  canvas->replot();
}

// Finds the bar from x and the segment from y. The limit of 0.3 is half the bar width set in draw,
// and the two must change together: x = 2.2 is in the second bar, x = 2.4 is in the gap after it.
std::optional<Graph::Hit> StackedBars::hit_test(const QPointF& pixel) const {
  const double x = canvas->xAxis->pixelToCoord(pixel.x()),
               y = canvas->yAxis->pixelToCoord(pixel.y());
  const long b = std::lround(x) - 1;
  if (b < 0 || b >= static_cast<long>(values_.size()) || std::abs(x - std::round(x)) > 0.3)
    return {};
  // Adds heights from the bottom until the sum passes y. With segments 20, 30 and 50, y = 35 is
  // not below 20 but is below 50, so the second is named. Non-finite values count as zero, as in
  // draw.
  double top = 0;
  for (int s = 0; s < segments_.size() && s < static_cast<int>(values_[b].size()); ++s) {
    const double v = std::isfinite(values_[b][s]) ? values_[b][s] : 0.0;
    top += v;
    if (top > y) return Hit{x, y, QString("%1: %2").arg(segments_[s]).arg(v, 0, 'f', 2)};
  }
  return {};
}

void UMeasQ::create(const vadora::Oursin& o) {
  QStringList bars;
  std::vector<std::vector<double>> values;
  // One bar per table row, numbered from 1. The order of the three values must match the labels
  // and colours passed to draw.
  for (std::size_t r = 0; r < o.u_contribution_meas.rows.size(); ++r) {
    bars << QString::number(r + 1);
    values.push_back({100 * cell_of(o.u_contribution_meas, r, "boat"),
                      100 * cell_of(o.u_contribution_meas, r, "water"),
                      100 * cell_of(o.u_contribution_meas, r, "dzi")});
  }
  draw(bars, {"Boat", "Water", "Cell Size"},
       {QColor("#FF6666"), QColor("#0000FF"), QColor("#20B2AA")}, values,
       "Percent of Measured Q Uncertainty");
}

void UMeasurement::create(const vadora::Oursin& o) {
  QStringList bars{"All"}, labels;
  std::vector<QColor> colours;
  for (const Component& c : kComponents) {
    labels << c.label;
    colours.emplace_back(c.colour);
  }
  auto row_of = [&](const vadora::OursinTable& t, std::size_t r) {
    std::vector<double> v;
    for (const Component& c : kComponents) v.push_back(100 * cell_of(t, r, c.column));
    return v;
  };
  // The first bar, "All", is row 0 of the measurement table; the rows of the other table follow,
  // so the bar labelled "1" stands at x = 2.
  std::vector<std::vector<double>> values{row_of(o.u_contribution_measurement_user, 0)};
  for (std::size_t r = 0; r < o.u_contribution_user.rows.size(); ++r) {
    bars << QString::number(r + 1);
    values.push_back(row_of(o.u_contribution_user, r));
  }
  draw(bars, labels, colours, values, "Percent of Total Uncertainty");
}

void ULollipopPlot::create(const vadora::Oursin& o) {
  begin_create();
  // The two arrays run in parallel and must keep the same order and length, which the loop bound
  // of 13 and the y range below also rely on.
  static const char* order[] = {"u_syst",  "u_compass", "u_movbed", "u_ens",   "u_meas",
                                "u_top",   "u_bot",     "u_left",   "u_right", "u_boat",
                                "u_depth", "u_water",   "u_cov"};
  static const char* names[] = {
      "System", "Compass", "Moving-bed", "# Ensembles", "Meas. Q",    "Top Q", "Bottom Q",
      "Left Q", "Right Q", "Inv. Boat",  "Inv. Depth",  "Inv. Water", "COV"};
  std::vector<std::pair<double, QString>> items;
  for (std::size_t k = 0; k < 13; ++k) {
    const double v = 100 * cell_of(o.u_contribution_measurement_user, 0, order[k]);
    items.emplace_back(std::isfinite(v) ? v : 0.0, names[k]);
  }
  // Ascending order puts the largest component in the last row, at the top of the plot. The stable
  // sort keeps equal values, such as several zeros, in the order of the arrays.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  labels_.clear();
  values_.clear();
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  QVector<double> px, py;
  double largest = 0;
  for (std::size_t r = 0; r < items.size(); ++r) {
    labels_ << items[r].second;
    values_.push_back(items[r].first);
    ticker->addTick(static_cast<double>(r), items[r].second);
    // The canvas owns each item, so it needs no delete here. The stick runs from zero to the
    // value, and the dot added later marks its end.
    auto* stick = new QCPItemLine(canvas);
    stick->start->setCoords(0, static_cast<double>(r));
    stick->end->setCoords(items[r].first, static_cast<double>(r));
    stick->setPen(QPen(QColor("#1f77b4"), 1.5));
    px << items[r].first;
    py << static_cast<double>(r);
    largest = std::max(largest, items[r].first);
  }
  graph::box_axes(canvas, "Percent of Total", "");
  // Thirteen rows beside the tables of the Main tab: small type, so each label has its row.
  QFont font = canvas->font();
  font.setPointSize(9);
  canvas->xAxis->setLabelFont(font);
  canvas->yAxis->setTicker(ticker);
  QFont small = canvas->font();
  small.setPointSize(7);
  canvas->yAxis->setTickLabelFont(small);
  canvas->xAxis->setTickLabelFont(small);
  QCPGraph* dots = canvas->addGraph();
  dots->setLineStyle(QCPGraph::lsNone);
  dots->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssDisc, QColor("#1f77b4"), QColor("#1f77b4"), 8));
  dots->setData(px, py);
  canvas->xAxis->setRange(0, std::max(1.0, 1.1 * largest));
  // The rows lie at 0 to 12, so this leaves 0.7 free below the first and above the last.
  canvas->yAxis->setRange(-0.7, 12.7);
  title_ = QString("95% Total Uncertainty: %1")
               .arg(cell_of(o.u_measurement_user, 0, "total_95"), 0, 'f', 1);
  if (canvas->plotLayout()->rowCount() == 1 ||
      !qobject_cast<QCPTextElement*>(canvas->plotLayout()->element(0, 0))) {
    // The first drawing inserts a row above the axes for the title. Later ones find the text
    // element in that place and change only its text, so titles do not pile up.
    canvas->plotLayout()->insertRow(0);
    QFont bold = canvas->font();
    bold.setBold(true);
    canvas->plotLayout()->addElement(0, 0, new QCPTextElement(canvas, title_, bold));
  } else {
    qobject_cast<QCPTextElement*>(canvas->plotLayout()->element(0, 0))->setText(title_);
  }
  canvas->set_home();
  canvas->replot();
}

// Only the height of the click matters: it is rounded to the nearest row, so y = 11.6 names row 12
// at any x. Rows index `labels_` and `values_`, which create stores in sorted order.
std::optional<Graph::Hit> ULollipopPlot::hit_test(const QPointF& pixel) const {
  const long r = std::lround(canvas->yAxis->pixelToCoord(pixel.y()));
  if (r < 0 || r >= static_cast<long>(values_.size())) return {};
  return Hit{canvas->xAxis->pixelToCoord(pixel.x()), static_cast<double>(r),
             QString("%1: %2%").arg(labels_[r]).arg(values_[r], 0, 'f', 2)};
}
