/*
 * Draws the review plots. Each create method starts with begin_create, labels the axes, adds lines
 * whose values pair up one by one with the x values, sets the ranges and ends with set_home and
 * replot, so later range changes would miss both. The attitude, boat speed and depth graphs also
 * fill a map from each data line to its table row or label. Their hit_test looks the clicked line
 * up there, so a line left out of the map is not reported. Missing values become NaN, which leaves
 * a gap in a line instead of shifting the points after it.
 */
#include "graphs/review_graphs.h"

#include <algorithm>
#include <cmath>

#include "settings/vocabulary.h"

using graph::box_axes;
using graph::nan_max;
using graph::nan_min;
using vadora::kNaN;

namespace {

// Gives exactly one value per entry of `ensembles`, in that order, so the result pairs up with x
// values built from the same list. An index past the end gives NaN: three data values and
// ensembles {1, 2, 3} yield data[1], data[2], NaN.
QVector<double> values_at(const vadora::ArrayD& data, const std::vector<std::size_t>& ensembles) {
  QVector<double> v;
  v.reserve(static_cast<int>(ensembles.size()));
  for (std::size_t e : ensembles) v << (e < data.size() ? data[e] : kNaN);
  return v;
}

// The x range of the attitude graphs: -2 % to 102 % of the largest x.
void left_to_right_range(QCPAxis* axis, double largest) {
  // With no finite x above zero the range would be empty or inverted, so 1 stands in and the axis
  // runs from -0.02 to 1.02. A largest x of 200 gives -4 to 204.
  if (!std::isfinite(largest) || largest <= 0) largest = 1.0;
  axis->setRange(-0.02 * largest, 1.02 * largest);
}

// Adds a graph that the plot owns. The `true` given to setData says that x is already ascending,
// so QCustomPlot does not sort it; callers must pass x in that order. Without a value axis the
// line belongs to the left one.
QCPGraph* line(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
               const QPen& pen, QCPAxis* value_axis = nullptr) {
  QCPGraph* g = plot->addGraph(plot->xAxis, value_axis ? value_axis : plot->yAxis);
  g->setPen(pen);
  g->setData(x, y, true);
  return g;
}

QString two(double v) { return QString::number(v, 'f', 2); }

}  // namespace

// --- Heading ---------------------------------------------------------------------------------

void HeadingTS::create(const std::vector<PlottedTransect>& rows, const std::string& x_axis_type,
                       const vadora::UnitsTable& units, const Show& show) {
  begin_create();
  // The map is keyed by plottable pointers, so entries of the previous drawing must go before new
  // lines are added.
  row_of_.clear();
  box_axes(canvas, "", "Heading (deg)");
  // A fixed step puts the ticks at quarter turns: 0, 90, 180, 270 and 360.
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(90);
  canvas->yAxis->setTicker(ticker);
  canvas->yAxis->setRange(0, 360);
  // The magnetic change has its own scale on the right.
  QObject::disconnect(canvas->yAxis, SIGNAL(rangeChanged(QCPRange)), canvas->yAxis2,
                      SLOT(setRange(QCPRange)));
  canvas->yAxis2->setTickLabels(show.mag_field);
  canvas->yAxis2->setLabel(show.mag_field ? "Magnetic Change (%)" : "");
  // A ticker of its own lets the percent scale choose its steps independently of the 90 degree
  // ones on the left.
  canvas->yAxis2->setTicker(QSharedPointer<QCPAxisTicker>::create());
  // `mag_max` starts at the limit of 2, so the dashed line stays in view even when all changes are
  // small: the axis then ends at ceil(2.2) = 3.
  double largest = kNaN, mag_max = 2.0;
  QString title;
  for (const PlottedTransect& r : rows) {
    const vadora::TransectData& t = *r.transect;
    const graph::LeftToRight lr = graph::left_to_right(t, x_axis_type, units);
    title = lr.title;
    // The NaN test is needed for the first row: std::max with NaN as its first argument returns
    // NaN, so the maximum would never leave its start value. Later rows without a finite x leave
    // it as it is.
    largest = std::isnan(largest) ? nan_max(lr.x) : std::max(largest, nan_max(lr.x));
    const QVector<double> x(lr.x.begin(), lr.x.end());
    const auto& h = t.sensors.heading_deg;
    if (show.adcp) {
      // The user heading is taken only when it is both selected and present; otherwise the
      // internal compass is drawn, and nothing when that is absent too.
      const auto& variant =
          h.selected == vadora::sensor_source::kUser && h.user ? h.user : h.internal;
      if (variant)
        row_of_[line(canvas, x, values_at(variant->data, lr.ensembles), QPen(Qt::red, 1.2))] =
            r.row;
    }
    if (show.external && h.external)
      row_of_[line(canvas, x, values_at(h.external->data, lr.ensembles), QPen(Qt::blue, 1.2))] =
          r.row;
    if (show.mag_field && h.internal && h.internal->mag_error) {
      const QVector<double> m = values_at(*h.internal->mag_error, lr.ensembles);
      // Only finite changes may raise the top of the right axis; the NaN gaps are skipped.
      for (double v : m)
        if (std::isfinite(v)) mag_max = std::max(mag_max, v);
      row_of_[line(canvas, x, m, QPen(Qt::black, 1.0), canvas->yAxis2)] = r.row;
      // The limit is a two-point line at 2 % across this row's x values. It is not put in
      // `row_of_`, so the data cursor does not report it.
      QPen dashed(Qt::black, 1.0, Qt::DashLine);
      line(canvas, {x.isEmpty() ? 0.0 : nan_min(lr.x), nan_max(lr.x)}, {2.0, 2.0}, dashed,
           canvas->yAxis2);
    }
  }
  canvas->xAxis->setLabel(title);
  left_to_right_range(canvas->xAxis, largest);
  // A largest change of 7.3 % gives 8.03, rounded up to 9.
  canvas->yAxis2->setRange(0, std::ceil(1.1 * mag_max));
  canvas->set_home();
  canvas->replot();
}

// A click counts only when its line is in `row_of_` and graph_point finds a point on it. The hit
// carries the line's own axes because a magnetic change line is measured on the right axis, not
// the left.
std::optional<Graph::Hit> RowGraph::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  const auto it = row_of_.find(h.plottable);
  const auto p = graph_point(h);
  if (it == row_of_.end() || !p) return {};
  return Hit{
      p->first, p->second,
      QString("row: %1, x: %2, y: %3").arg(it->second).arg(two(p->first)).arg(two(p->second)),
      h.plottable->keyAxis(), h.plottable->valueAxis()};
}

// --- Pitch and roll --------------------------------------------------------------------------

void PRTS::create(const std::vector<PlottedTransect>& rows, const std::string& x_axis_type,
                  const vadora::UnitsTable& units, bool pitch, bool roll) {
  begin_create();
  row_of_.clear();
  box_axes(canvas, "", "Pitch or Roll (deg)");
  double largest = kNaN;
  // Collects the values of every drawn series of all rows, so one y range can hold them all.
  std::vector<double> all;
  QString title;
  for (const PlottedTransect& r : rows) {
    const vadora::TransectData& t = *r.transect;
    const graph::LeftToRight lr = graph::left_to_right(t, x_axis_type, units);
    title = lr.title;
    largest = std::isnan(largest) ? nan_max(lr.x) : std::max(largest, nan_max(lr.x));
    const QVector<double> x(lr.x.begin(), lr.x.end());
    // The table points at the optionals of the transect instead of copying the sensor data, so it
    // is valid only while `t` is.
    const struct {
      const std::optional<vadora::SensorData>* data;
      QColor colour;
      bool shown;
    } series[] = {{&t.sensors.pitch_deg.internal, Qt::red, pitch},
                  {&t.sensors.roll_deg.internal, Qt::blue, roll}};
    for (const auto& [data, colour, shown] : series) {
      // Tests the user's choice and then the presence of the sensor, since the next line reads
      // through the optional.
      if (!shown || !*data) continue;
      const QVector<double> y = values_at((*data)->data, lr.ensembles);
      all.insert(all.end(), y.begin(), y.end());
      row_of_[line(canvas, x, y, QPen(colour, 1.2))] = r.row;
    }
  }
  canvas->xAxis->setLabel(title);
  left_to_right_range(canvas->xAxis, largest);
  const double lo = nan_min(all), hi = nan_max(all);
  // Whole degrees with one more on each side: values from -1.3 to 2.4 give -3 to 4. Without a
  // finite value the range is left alone, as floor of NaN would give no usable axis.
  if (std::isfinite(lo)) canvas->yAxis->setRange(std::floor(lo) - 1, std::ceil(hi) + 1);
  canvas->set_home();
  canvas->replot();
}

// --- Temperature -----------------------------------------------------------------------------

void TemperatureTS::create(const vadora::Measurement& meas, const std::string& unit) {
  begin_create();
  box_axes(canvas, "Time ", unit == "F" ? "Degrees F" : "Degrees C");
  graph::time_ticker(canvas->xAxis, true);
  auto [temps, times] = vadora::Measurement::compute_time_series(meas, "Temperature");
  // Converts before the limits are taken below, so the y range is in the unit shown: 20 C becomes
  // 68 F.
  if (unit == "F")
    for (double& v : temps) v = v * 9.0 / 5.0 + 32.0;
  QCPGraph* g = canvas->addGraph();
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::blue, Qt::blue, 3));
  // Unlike `line`, this lets QCustomPlot sort the points by time, so the series need not arrive in
  // clock order.
  g->setData(QVector<double>(times.begin(), times.end()),
             QVector<double>(temps.begin(), temps.end()));
  const double t0 = nan_min(times), t1 = nan_max(times), lo = nan_min(temps), hi = nan_max(temps);
  // The margin is 2 % of the span plus 1 on each side. Times from 1000 to 1100 give 997 to 1103,
  // and a single time still gets a range 2 wide.
  if (std::isfinite(t0))
    canvas->xAxis->setRange(t0 - 0.02 * (t1 - t0) - 1, t1 + 0.02 * (t1 - t0) + 1);
  if (std::isfinite(lo)) canvas->yAxis->setRange(lo - 2, hi + 2);
  canvas->set_home();
  canvas->replot();
}

// The graph has a single series, so no map of plottables is needed; a click without a graph point
// gives no hit.
std::optional<Graph::Hit> TemperatureTS::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  const auto p = graph_point(h);
  if (!p) return {};
  return Hit{p->first, p->second,
             QString("x: %1, y: %2").arg(graph::time_hms(p->first)).arg(two(p->second))};
}

// --- Stationary moving-bed test --------------------------------------------------------------

void StationaryGraphs::create(const vadora::MovingBedTests& test, const vadora::UnitsTable& units,
                              const std::string& x_axis_type) {
  begin_create();
  // Left: the running moving-bed speed; right: the track, in a second axis rect.
  while (canvas->plotLayout()->elementCount() > 1)
    canvas->plotLayout()->removeAt(canvas->plotLayout()->elementCount() - 1);
  canvas->plotLayout()->simplify();
  // A new QCPAxisRect comes with its own four axes, which the track uses further down. The layout
  // takes ownership when the rect is added in the column beside the main one.
  auto* right = new QCPAxisRect(canvas);
  canvas->plotLayout()->addElement(0, 1, right);
  const QString lab_v = QString::fromStdString(units.label_V),
                lab_l = QString::fromStdString(units.label_L);
  // Any type other than time falls back to counting ensembles.
  const bool time = x_axis_type == graph::axis::kTime;
  box_axes(canvas, time ? "Duration (seconds)" : "Ensembles", "BT Moving-bed speed " + lab_v);
  box_axes(canvas, "Distance cross stream " + lab_l, "Distance upstream " + lab_l, right);

  const vadora::TransectData& t = test.transect;
  const std::size_t n = test.stationary_mb_vel.size();
  QVector<double> x, y, bad_x, bad_y;
  double elapsed = 0.0;
  // Stays null without bottom track data, and then no ensemble is marked as invalid.
  const vadora::BoatData* bt = t.boat_vel.bt_vel ? &*t.boat_vel.bt_vel : nullptr;
  for (std::size_t k = 0; k < n; ++k) {
    // The k-th speed belongs to the k-th in-transect ensemble; `e` is that ensemble's index in the
    // full transect, which the durations and validity are indexed by. Past the end of the list k
    // itself is used.
    const std::size_t e = k < t.in_transect_idx.size() ? t.in_transect_idx[k] : k;
    const double d =
        e < t.date_time.ens_duration_sec.size() ? t.date_time.ens_duration_sec[e] : kNaN;
    // A missing duration adds nothing, because one NaN would spoil every later sum. Durations 0.5,
    // NaN and 0.7 give x values 0.5, 0.5 and 1.2.
    if (!std::isnan(d)) elapsed += d;
    const double xv = time ? elapsed : static_cast<double>(k + 1);
    x << xv;
    y << test.stationary_mb_vel[k] * units.V;
    // An ensemble marked false in row 0 keeps its place on the blue line and is repeated in the
    // second pair of vectors, which draws the red circle over it.
    if (bt && e < bt->valid_data.dim(1) && !bt->valid_data(0, e)) {
      bad_x << xv;
      bad_y << test.stationary_mb_vel[k] * units.V;
    }
  }
  QCPGraph* speed = canvas->addGraph(canvas->xAxis, canvas->yAxis);
  speed->setPen(QPen(Qt::blue, 1.2));
  speed->setData(x, y, true);
  QCPGraph* invalid = canvas->addGraph(canvas->xAxis, canvas->yAxis);
  invalid->setLineStyle(QCPGraph::lsNone);
  invalid->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, 7));
  invalid->setData(bad_x, bad_y, true);
  const double largest = x.isEmpty() ? 1.0 : *std::max_element(x.begin(), x.end());
  canvas->xAxis->setRange(-0.02 * largest, 1.02 * largest);
  const std::vector<double> ys(y.begin(), y.end());
  const double lo = nan_min(ys), hi = nan_max(ys);
  // The range reaches down to zero or the lowest speed, whichever is less: speeds from 0.02 to
  // 0.10 give -0.01 to 0.12. The absolute value keeps the upper margin above `hi` when all speeds
  // are negative.
  if (std::isfinite(lo))
    canvas->yAxis->setRange(std::min(0.0, lo) - 0.01, hi + 0.1 * std::abs(hi) + 0.01);

  // A curve keeps its points in the order given, so the track can turn back over the same x; a
  // QCPGraph would order them by x and lose the path.
  auto* track = new QCPCurve(right->axis(QCPAxis::atBottom), right->axis(QCPAxis::atLeft));
  track->setPen(QPen(Qt::red, 1.2));
  QVector<double> cs, us;
  // Stops at the shorter of the two tracks, so each point has both coordinates.
  for (std::size_t k = 0;
       k < test.stationary_us_track.size() && k < test.stationary_cs_track.size(); ++k) {
    cs << test.stationary_cs_track[k] * units.L;
    us << test.stationary_us_track[k] * units.L;
  }
  track->setData(cs, us);
  const std::vector<double> vcs(cs.begin(), cs.end()), vus(us.begin(), us.end());
  // The lower limit of 0.1 applies to the span, not the margin: spans of 10 and 4 give a margin of
  // 0.5, while a track that stays in one place still gets 0.005, which keeps the ranges from being
  // empty.
  if (std::isfinite(nan_min(vcs))) {
    // Equal scales about the track, with a margin of 5 % of its larger span (0.1 at least).
    const double pad =
        0.05 * std::max({nan_max(vcs) - nan_min(vcs), nan_max(vus) - nan_min(vus), 0.1});
    canvas->set_equal_scales(right, QCPRange(nan_min(vcs) - pad, nan_max(vcs) + pad),
                             QCPRange(nan_min(vus) - pad, nan_max(vus) + pad));
  }
  canvas->set_home();
  canvas->replot();
}

// Serves both axis rects. A point on the speed graph comes from graph_point; failing that, the
// plottable is tried as the track curve and the point is read by index. The hit returns the
// plottable's own axes, since the two rects have separate scales.
std::optional<Graph::Hit> StationaryGraphs::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  if (!h.plottable || h.index < 0) return {};
  double x = 0, y = 0;
  if (const auto p = graph_point(h)) {
    std::tie(x, y) = *p;
  } else if (auto* c = qobject_cast<QCPCurve*>(h.plottable); c && h.index < c->dataCount()) {
    x = c->data()->at(h.index)->key;
    y = c->data()->at(h.index)->value;
  } else {
    return {};
  }
  return Hit{x, y, QString("x: %1, y: %2").arg(two(x)).arg(two(y)), h.plottable->keyAxis(),
             h.plottable->valueAxis()};
}

// --- Boat speed ------------------------------------------------------------------------------

void BoatSpeed::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                       const std::string& x_axis_type, const BoatRefs& refs) {
  begin_create();
  label_of_.clear();
  const graph::XAxis axis = graph::transect_x_axis(t, x_axis_type, units, t.in_transect_idx);
  // Kept for hit_test, which shows x as a clock time or as a plain number.
  time_ = axis.time;
  box_axes(canvas, axis.label, "Boat speed " + QString::fromStdString(units.label_V));
  if (axis.time) graph::time_ticker(canvas->xAxis, true);
  const QVector<double> x(axis.x.begin(), axis.x.end());
  // One row per boat reference, drawn in this order, so a later line lies over an earlier one. The
  // label goes to both the data cursor and the filter letters.
  const struct {
    const std::optional<vadora::BoatData>* data;
    const char* label;
    QColor colour;
    bool shown;
  } series[] = {{&t.boat_vel.bt_vel, "BT", Qt::red, refs.bt},
                {&t.boat_vel.vtg_vel, "VTG", QColor(0, 160, 0), refs.vtg},
                {&t.boat_vel.gga_vel, "GGA", Qt::blue, refs.gga}};
  double largest = 0.0;
  for (const auto& s : series) {
    if (!s.shown || !*s.data) continue;
    const vadora::BoatData& b = **s.data;
    QVector<double> y, raw;
    // Pushes one value per in-transect ensemble even when data is missing, so `y` and `raw` stay
    // aligned with `x` and with the index list handed to boat_invalid_letters.
    for (std::size_t e : t.in_transect_idx) {
      const double u = e < b.u_processed_mps.size() ? b.u_processed_mps[e] : kNaN;
      const double v = e < b.v_processed_mps.size() ? b.v_processed_mps[e] : kNaN;
      // The speed is the length of the velocity vector: components 0.3 and 0.4 give 0.5 before the
      // unit factor. NaN in either one gives NaN and so a gap.
      const double speed = std::hypot(u, v) * units.V;
      if (std::isfinite(speed)) largest = std::max(largest, speed);
      y << speed;
      raw << (e < b.u_mps.size() ? std::hypot(b.u_mps[e], b.v_mps[e]) * units.V : kNaN);
    }
    label_of_[line(canvas, x, y, QPen(s.colour, 1.2))] = s.label;
    // The letter of each filter row at the ensembles it rejected, at the unprocessed speed.
    boat_invalid_letters(canvas, x, raw, b, t.in_transect_idx, s.label);
  }
  canvas->xAxis->setRange(axis.lo, axis.hi);
  // The top axis is reversed with the bottom one, so their ticks keep matching.
  for (QCPAxis* a : {canvas->xAxis, canvas->xAxis2}) a->setRangeReversed(axis.reversed);
  // A largest processed speed of 2.3 gives 2.53, rounded up to 3; the top is never below 1. The
  // unprocessed speeds do not count here.
  canvas->yAxis->setRange(-0.5, std::max(1.0, std::ceil(1.1 * largest)));
  canvas->set_home();
  canvas->replot();
}

std::optional<Graph::Hit> BoatSpeed::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  const auto it = label_of_.find(h.plottable);
  const auto p = graph_point(h);
  if (it == label_of_.end() || !p) return {};
  const QString x = time_ ? graph::time_hms(p->first) : two(p->first);
  return Hit{p->first, p->second, QString("x: %1, %2: %3").arg(x, it->second, two(p->second))};
}

// --- Depths ----------------------------------------------------------------------------------

void DepthGraph::begin_depths(const vadora::TransectData& t, const vadora::UnitsTable& units,
                              const std::string& x_axis_type) {
  begin_create();
  label_of_.clear();
  // Starts again from zero, or a shallow transect would keep the scale of a deeper one drawn
  // before it.
  max_depth_ = 0.0;
  axis_ = graph::transect_x_axis(t, x_axis_type, units, t.in_transect_idx);
  box_axes(canvas, axis_.label, "Depth " + QString::fromStdString(units.label_L));
  if (axis_.time) graph::time_ticker(canvas->xAxis, true);
}

// Needs begin_depths first, since the x values come from `axis_`; `depth` must hold one value per
// in-transect ensemble in the same order. Finite depths raise `max_depth_`, which end_depths turns
// into the axis range, so a series added after end_depths would not be counted.
QCPGraph* DepthGraph::add_series(const std::vector<double>& depth, const QColor& colour,
                                 const QString& label) {
  QCPGraph* g = line(canvas, QVector<double>(axis_.x.begin(), axis_.x.end()),
                     QVector<double>(depth.begin(), depth.end()), QPen(colour, 1.0));
  g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, 3));
  for (double d : depth)
    if (std::isfinite(d)) max_depth_ = std::max(max_depth_, d);
  label_of_[g] = label;
  return g;
}

void DepthGraph::end_depths() {
  canvas->xAxis->setRange(axis_.lo, axis_.hi);
  for (QCPAxis* a : {canvas->xAxis, canvas->xAxis2}) a->setRangeReversed(axis_.reversed);
  // A largest depth of 4.2 gives 4.62, rounded up to 5; with no depths the axis still runs to 1.
  canvas->yAxis->setRange(0, std::max(1.0, std::ceil(1.1 * max_depth_)));
  // The range stays 0 to the maximum and only its direction flips, which puts the surface at the
  // top.
  for (QCPAxis* a : {canvas->yAxis, canvas->yAxis2}) a->setRangeReversed(true);
  canvas->set_home();
  canvas->replot();
}

// Finds the series by its plottable, so the cursor can name the beam or depth source; the marks of
// invalid depths are not in the map.
std::optional<Graph::Hit> DepthGraph::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  const auto it = label_of_.find(h.plottable);
  const auto p = graph_point(h);
  if (it == label_of_.end() || !p) return {};
  const QString x = axis_.time ? graph::time_hms(p->first) : two(p->first);
  return Hit{p->first, p->second, QString("x: %1, %2: %3").arg(x, it->second, two(p->second))};
}

void BeamDepths::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                        const std::string& x_axis_type, const Show& show) {
  begin_depths(t, units, x_axis_type);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  // Returns two vectors of equal length: every depth of the beam, and the same with NaN wherever
  // the depth is valid. Depths 2.0, 2.1 and 5.0 with only the last invalid give a second vector of
  // NaN, NaN, 5.0, so just that one gets a mark.
  auto beam = [&](const vadora::DepthData& d, std::size_t b) {
    std::vector<double> depth, bad;
    for (std::size_t e : idx) {
      const double v = d.depth_beams_m(b, e) * units.L;
      depth.push_back(v);
      bad.push_back(d.valid_beams(b, e) ? kNaN : v);
    }
    return std::make_pair(depth, bad);
  };
  // Draws the marks through `line` instead of add_series, so they get no label. The depth range
  // needs nothing from them, because add_series has already counted the same invalid depths.
  auto circles = [&](const std::vector<double>& bad, QCPScatterStyle::ScatterShape shape) {
    QCPGraph* g = line(canvas, QVector<double>(axis_.x.begin(), axis_.x.end()),
                       QVector<double>(bad.begin(), bad.end()), QPen(Qt::red));
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(shape, Qt::red, 8));
  };
  static const QColor beam_colours[4] = {Qt::black, QColor("#005500"), Qt::blue, QColor("#aa5500")};
  if (const auto& bt = t.depths.bt_depths) {
    // Stops at four, the size of the colour and option arrays, or earlier when the data has fewer
    // beams.
    for (std::size_t b = 0; b < 4 && b < bt->depth_beams_m.dim(0); ++b) {
      if (!show.beam[b]) continue;
      const auto [depth, bad] = beam(*bt, b);
      add_series(depth, beam_colours[b], QString("Beam %1").arg(b + 1));
      circles(bad, QCPScatterStyle::ssCircle);
    }
  }
  if (const auto& vb = t.depths.vb_depths; vb && show.vertical) {
    // Vertical beam and depth sounder records are read from row 0 only.
    const auto [depth, bad] = beam(*vb, 0);
    add_series(depth, QColor("#aa00ff"), "Vertical");
    circles(bad, QCPScatterStyle::ssCircle);
  }
  if (const auto& ds = t.depths.ds_depths; ds && show.sounder) {
    const auto [depth, bad] = beam(*ds, 0);
    add_series(depth, QColor("#00aaff"), "Depth Sounder");
    // Crosses tell invalid sounder depths from the circled ones of the beams.
    circles(bad, QCPScatterStyle::ssCross);
  }
  end_depths();
}

void CrossSection::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                          const std::string& x_axis_type, const Show& show) {
  begin_depths(t, units, x_axis_type);
  // Reads the processed depth directly by ensemble index, so every in-transect index must lie
  // inside that array.
  auto processed = [&](const vadora::DepthData& d) {
    std::vector<double> v;
    for (std::size_t e : t.in_transect_idx) v.push_back(d.depth_processed_m[e] * units.L);
    return v;
  };
  if (t.depths.bt_depths && show.beam_avg)
    add_series(processed(*t.depths.bt_depths), Qt::red, "4 Beam Avg");
  if (t.depths.vb_depths && show.vertical)
    add_series(processed(*t.depths.vb_depths), QColor("#aa00ff"), "Vertical");
  if (t.depths.ds_depths && show.sounder)
    add_series(processed(*t.depths.ds_depths), QColor("#00aaff"), "Depth Sounder");
  // Drawn last so that the black line lies over the line of the source it was selected from. The
  // pointer is null when there is no selected record.
  if (const vadora::DepthData* sel = t.depths.selected_data(); sel && show.final)
    add_series(processed(*sel), Qt::black, "Final");
  end_depths();
}
