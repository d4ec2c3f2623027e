/*
 * Draws four graphs of a discharge measurement (discharge against time, boat tracks, a water speed
 * contour and the extrapolation profile) and answers clicks on them. Each create() starts with
 * begin_create(), converts the model's values to display units where they have one, adds
 * plottables to the shared canvas, sets the axis ranges and replots. A complete drawing calls
 * set_home() after its ranges are set; the early exits for missing data only replot. The hit tests
 * work from what the last create() left behind: points are read back from the plottables, the ship
 * track adds speeds kept per track, and the contour looks up its own columns and cells.
 */
#include "graphs/main_graphs.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "settings/vocabulary.h"

using vadora::kNaN;

using graph::box_axes;
using graph::nan_max;
using graph::nan_min;
using graph::time_ticker;

// --- Discharge time series -------------------------------------------------------------------

void DischargeTS::create(const vadora::Measurement& meas, const vadora::UnitsTable& units) {
  begin_create();
  box_axes(canvas, "Time ", "Discharge " + QString::fromStdString(units.label_Q));
  time_ticker(canvas->xAxis, true);
  // Both lists are gathered only to find the axis limits after the loop; the lines themselves
  // carry their own data.
  std::vector<double> times, qs;
  for (std::size_t i : meas.checked_transect_idx) {
    // Transects and discharges share the index i, so a checked transect with no discharge entry is
    // left out before either list is read.
    if (i >= meas.discharge.size()) continue;
    const vadora::TransectData& t = meas.transects[i];
    const double q = meas.discharge[i].total * units.Q;
    QCPGraph* g = canvas->addGraph();
    g->setPen(QPen(Qt::black, 1.5));
    // Two points with the same q make a flat line from the transect's start to its end, so its
    // length shows the duration.
    g->setData({t.date_time.start_serial_time, t.date_time.end_serial_time}, {q, q});
    times.insert(times.end(), {t.date_time.start_serial_time, t.date_time.end_serial_time});
    qs.push_back(q);
  }
  const double t0 = nan_min(times), t1 = nan_max(times), q0 = nan_min(qs), q1 = nan_max(qs);
  // Without a drawn transect the minimum is NaN, and the ranges are left alone rather than set
  // from NaN.
  if (!std::isnan(t0)) {
    // At least one second on each side, so that a very short time span still gives a range with a
    // width.
    const double pad_t = std::max(1.0, 0.05 * (t1 - t0));
    canvas->xAxis->setRange(t0 - pad_t, t1 + pad_t);
    // The second term keeps the range open when all discharges are equal: with q0 = q1 = 10 the
    // first term is 0, the second 0.5, and the axis runs from 9.5 to 10.5.
    const double pad_q =
        std::max(0.05 * std::abs(q1 - q0), 0.05 * std::max(std::abs(q0), std::abs(q1)));
    canvas->yAxis->setRange(q0 - pad_q, q1 + pad_q);
  }
  canvas->set_home();
  canvas->replot();
}

// Relies on graph_point() to turn the hit into coordinates; an empty result means no hit. The x
// value is in seconds since 1970, hence the clock format in the text.
std::optional<Graph::Hit> DischargeTS::hit_test(const QPointF& pixel) const {
  const auto p = graph_point(hit_line(pixel));
  if (!p) return {};
  const auto [x, y] = *p;
  return Hit{x, y, QString("x: %1, y: %2").arg(graph::time_hms(x)).arg(y, 0, 'f', 2)};
}

// --- Ship track ------------------------------------------------------------------------------

void boat_invalid_letters(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                          const vadora::BoatData& b, const std::vector<std::size_t>& idx,
                          const std::string& label) {
  namespace bl = vadora::boat_layer;
  using Rows = std::vector<std::pair<std::size_t, QString>>;
  // Each row pairs a layer of valid_data with the letter that marks an ensemble failing that
  // check. The three tables differ because the bottom track and the two GPS references are
  // filtered by different checks.
  static const Rows bt_rows{{bl::original, "O"},
                            {bl::error_velocity, "E"},
                            {bl::vertical_velocity, "V"},
                            {bl::smooth, "S"},
                            {bl::beam, "B"}};
  static const Rows gga_rows{{bl::original, "O"},
                             {bl::differential_quality, "Q"},
                             {bl::altitude, "A"},
                             {bl::hdop, "H"},
                             {bl::smooth, "S"}};
  static const Rows vtg_rows{{bl::original, "O"}, {bl::hdop, "H"}, {bl::smooth, "S"}};
  // An ensemble beyond the width of valid_data counts as not invalid, which also keeps the lookup
  // inside the array.
  auto invalid = [&](std::size_t row, std::size_t e) {
    return e < b.valid_data.dim(1) && !b.valid_data(row, e);
  };
  const bool gps = label != vadora::nav_ref::kBT;
  // For a GPS reference the composite layer decides whether letters are drawn at all: none when no
  // ensemble is invalid, and none when all are. With 3 of 200 invalid the letters appear; with 200
  // of 200 they don't.
  if (gps) {
    std::size_t n = 0;
    for (std::size_t e : idx) n += invalid(bl::composite, e);
    if (n == 0 || n == idx.size()) return;
  }
  const Rows& rows = !gps ? bt_rows : label == vadora::nav_ref::kGGA ? gga_rows : vtg_rows;
  // The callback gets k, a position in x and y, and maps it through idx to the ensemble number
  // that valid_data uses. x, y and idx must therefore run in parallel.
  graph::invalid_letters(
      plot, plot->xAxis, plot->yAxis, x, y, rows,
      [&](std::size_t row, int k) { return invalid(row, idx[static_cast<std::size_t>(k)]); },
      Qt::black);
}

// Draws one curve per navigation reference and keeps it in tracks_ for hit_test(). Positions,
// water velocities and speeds all run parallel to idx, so entry k means ensemble idx[k]
// throughout; leaving an entry out of one list would shift the others.
void Shiptrack::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                       const Options& options) {
  begin_create();
  // The entries point to curves of the previous drawing, so they must not outlive it.
  tracks_.clear();
  const QString lab = QString::fromStdString(units.label_L);
  box_axes(canvas, "Distance East " + lab, "Distance North " + lab);
  const std::vector<std::size_t>& idx =
      options.ensembles.empty() ? t.in_transect_idx : options.ensembles;
  const vadora::ArrayD& dur = t.date_time.ens_duration_sec;

  // Depth-averaged processed water velocity of each in-transect ensemble, display units.
  std::vector<double> wu, wv;
  const vadora::WaterData& w = t.w_vel;
  for (std::size_t e : idx) {
    const auto [u, v] = w.mean_processed_velocity(e);
    wu.push_back(u * units.V);
    wv.push_back(v * units.V);
  }

  // The optional records are held by reference, so the table copies no boat data; it is valid only
  // while t is.
  const struct {
    const char* ref;
    const char* label;
    QColor colour;
    const std::optional<vadora::BoatData>& data;
    bool present;
  } refs[] = {{"bt_vel", "BT", Qt::red, t.boat_vel.bt_vel,
               t.boat_vel.bt_vel.has_value() && options.refs.bt},
              {"vtg_vel", "VTG", QColor(0, 160, 0), t.boat_vel.vtg_vel,
               t.boat_vel.vtg_vel.has_value() && options.refs.vtg},
              {"gga_vel", "GGA", Qt::blue, t.boat_vel.gga_vel,
               t.boat_vel.gga_vel.has_value() && options.refs.gga}};
  std::vector<double> all_x, all_y, ref_x, ref_y;
  for (const auto& r : refs) {
    // With only_reference the selected reference is drawn whatever the boxes say; otherwise a
    // reference needs both its data and its box.
    if (options.only_reference ? t.boat_vel.selected != r.ref : !r.present) continue;
    const auto track = t.boat_vel.compute_boat_track(dur, idx, r.ref);
    // A track of another length can't be matched to idx point by point, so it is skipped.
    if (track.track_x_m.size() != idx.size()) continue;
    auto* curve = new QCPCurve(canvas->xAxis, canvas->yAxis);
    curve->setPen(QPen(r.colour, 1.5));
    QVector<double> x, y;
    for (std::size_t k = 0; k < idx.size(); ++k) {
      x << track.track_x_m[k] * units.L;
      y << track.track_y_m[k] * units.L;
    }
    curve->setData(x, y);
    if (r.data) boat_invalid_letters(canvas, x, y, *r.data, idx, r.label);
    all_x.insert(all_x.end(), x.begin(), x.end());
    all_y.insert(all_y.end(), y.begin(), y.end());
    Track tr{r.label, curve, {}};
    // Speeds are stored only with the selected reference's track, which is also the one the
    // velocity vectors start from. The other tracks keep an empty speed list, and clicks on them
    // show a position only.
    if (t.boat_vel.selected == r.ref) {
      ref_x.assign(x.begin(), x.end());
      ref_y.assign(y.begin(), y.end());
      for (std::size_t k = 0; k < wu.size(); ++k) tr.speed.push_back(std::hypot(wu[k], wv[k]));
    }
    tracks_.push_back(tr);
  }
  // Either no track was drawn or none has a known position, so there is nothing to derive limits
  // from.
  if (all_x.empty() || std::isnan(nan_min(all_x))) {
    canvas->replot();
    return;
  }
  // Axes: the extreme values widened by 10 % of their range, outward to whole units.
  auto limits = [](const std::vector<double>& v) {
    // For values from 2.3 to 47.3 the pad is 4.5, giving -2.2 to 51.8 and, after rounding outward,
    // -3 to 52.
    const double lo = nan_min(v), hi = nan_max(v), pad = 0.1 * (hi - lo);
    return QCPRange(std::floor(lo - pad), std::ceil(hi + pad));
  };
  QCPRange xr = limits(all_x), yr = limits(all_y);
  // Vectors from the reference track, the largest a quarter of the axes width.
  if (!ref_x.empty() && options.refs.vectors) {
    double max_speed = 0;
    for (std::size_t k = 0; k < wu.size(); ++k)
      if (std::isfinite(wu[k]) && std::isfinite(wv[k]))
        max_speed = std::max(max_speed, std::hypot(wu[k], wv[k]));
    // Guards the division below: with no finite speed, or only zero speeds, no vectors are drawn.
    if (max_speed > 0) {
      // Turns speed into axis length. On an x range 40 wide with a top speed of 2, the scale is 5
      // and the fastest vector is 10 units long. The same factor serves x and y, so directions
      // stay true.
      const double scale = 0.25 * xr.size() / max_speed;
      auto* vectors = new QCPCurve(canvas->xAxis, canvas->yAxis);
      vectors->setPen(QPen(QColor(60, 60, 60), 0.8));
      QVector<double> vx, vy;
      for (std::size_t k = 0; k < ref_x.size() && k < wu.size(); ++k) {
        if (!std::isfinite(ref_x[k]) || !std::isfinite(wu[k]) || !std::isfinite(wv[k])) continue;
        // Each vector is three points: its foot on the track, its tip and a NaN. The NaN breaks
        // the curve, so one plottable can hold all vectors without joining a tip to the next foot.
        vx << ref_x[k] << ref_x[k] + wu[k] * scale << kNaN;
        vy << ref_y[k] << ref_y[k] + wv[k] * scale << kNaN;
      }
      vectors->setData(vx, vy);
      // The background layer is painted before the main one, so the vectors lie beneath the
      // tracks.
      vectors->setLayer("background");
      // The vectors' tips are part of the picture.
      xr.expand(QCPRange(graph::nan_min(std::vector<double>(vx.begin(), vx.end())),
                         graph::nan_max(std::vector<double>(vx.begin(), vx.end()))));
      yr.expand(QCPRange(graph::nan_min(std::vector<double>(vy.begin(), vy.end())),
                         graph::nan_max(std::vector<double>(vy.begin(), vy.end()))));
    }
  }
  // A map: one unit as long east as north, the smaller span widened to fit the window.
  canvas->set_equal_scales(canvas->axisRect(), xr, yr);
  canvas->set_home();
  canvas->replot();
}

// Looks for the hit plottable among the stored tracks, so a click on the vectors, which are not in
// tracks_, gives no result. A curve keeps its points in the order given, which lets the point
// index also select the ensemble's speed.
std::optional<Graph::Hit> Shiptrack::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  for (const Track& tr : tracks_) {
    if (tr.curve != h.plottable || h.index < 0 || h.index >= tr.curve->dataCount()) continue;
    const auto it = tr.curve->data()->at(h.index);
    QString text =
        QString("%1 x: %2, y: %3").arg(tr.label).arg(it->key, 0, 'f', 2).arg(it->value, 0, 'f', 2);
    if (static_cast<std::size_t>(h.index) < tr.speed.size() && std::isfinite(tr.speed[h.index]))
      text += QString(", \n v: %1").arg(tr.speed[h.index], 0, 'f', 1);
    return Hit{it->key, it->value, text};
  }
  return {};
}

// --- Water speed contour ---------------------------------------------------------------------

ContourGrid contour_grid(const vadora::TransectData& t, const vadora::UnitsTable& units,
                         const graph::XAxis& axis, const std::vector<std::size_t>& idx,
                         const std::function<double(std::size_t, std::size_t)>& value) {
  // The cell arrays are filled column after column, with g.cells entries each: cell c of column j
  // sits at j * g.cells + c. Column j follows increasing x, not the order of idx, and the line
  // vectors have one entry per column in the same order.
  ContourGrid g;
  // Columns with a known x, in increasing x.
  std::vector<std::size_t> order;
  // An ensemble without a finite x has no place on the axis; dropping it here also keeps NaN out
  // of the sort, whose comparison needs a strict order.
  for (std::size_t k = 0; k < idx.size(); ++k)
    if (std::isfinite(axis.x[k])) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return axis.x[a] < axis.x[b]; });
  std::vector<double> xs;
  for (std::size_t k : order) xs.push_back(axis.x[k]);
  g.edges = graph::column_edges(xs);
  // Cell geometry from the bottom-track record (all records carry the same); depth line from
  // the selected record.
  const vadora::DepthData* d = t.depths.bt_depths ? &*t.depths.bt_depths : t.depths.selected_data();
  const vadora::DepthData* sel = t.depths.selected_data();
  const vadora::WaterData& w = t.w_vel;
  g.cells = w.n_cells();
  g.tops.reserve(order.size() * g.cells);
  g.bottoms.reserve(order.size() * g.cells);
  g.values.reserve(order.size() * g.cells);
  for (std::size_t k : order) {
    const std::size_t e = idx[k];
    // The value g.cells stands for "no cell above the side lobe", as valid cells end at g.cells -
    // 1.
    std::size_t last_above = g.cells;
    for (std::size_t c = 0; c < g.cells; ++c) {
      const double depth = d ? d->depth_cell_depth_m(c, e) : kNaN;
      const double size = d ? d->depth_cell_size_m(c, e) : kNaN;
      // Depths refer to cell centres: a cell at 1.0 m with a size of 0.5 m spans 0.75 to 1.25 m
      // before the unit conversion. Without a depth record the bounds are NaN.
      g.tops.push_back((depth - size / 2.0) * units.L);
      g.bottoms.push_back((depth + size / 2.0) * units.L);
      g.values.push_back(value(c, e));
      // The last flagged cell wins, so the side-lobe line follows the bottom of the deepest
      // flagged cell even if cells above it are unflagged.
      if (w.cells_above_sl(c, e)) last_above = c;
    }
    g.line_x << axis.x[k];
    const double depth = sel ? sel->depth_processed_m[e] * units.L : kNaN;
    g.depth << depth;
    // Unknown depths stay as NaN gaps in the line but must not reach the maximum that sets the
    // depth axis.
    if (std::isfinite(depth)) g.max_depth = std::max(g.max_depth, depth);
    g.side_lobe << (last_above < g.cells && d ? (d->depth_cell_depth_m(last_above, e) +
                                                 d->depth_cell_size_m(last_above, e) / 2.0) *
                                                    units.L
                                              : kNaN);
    g.top << (g.cells && d
                  ? (d->depth_cell_depth_m(0, e) - d->depth_cell_size_m(0, e) / 2.0) * units.L
                  : kNaN);
  }
  return g;
}

// Builds the grid, then uses one pair of colour limits for both the cells and the colour bar, so
// the two always agree. It also keeps the x-axis type, the axis and the contour as members,
// because hit_test() needs them to find a cell and word its text.
void WTContour::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                       const std::string& x_axis_type, const std::string& color_map,
                       const std::vector<std::size_t>& ensembles, bool mask_invalid) {
  begin_create();
  // The colour bar of the previous drawing goes with it.
  for (int i = canvas->plotLayout()->elementCount() - 1; i >= 0; --i)
    if (auto* scale = qobject_cast<QCPColorScale*>(canvas->plotLayout()->elementAt(i)))
      canvas->plotLayout()->remove(scale);
  // Removing the bar leaves an empty place in the layout grid; simplify() drops the emptied
  // column.
  canvas->plotLayout()->simplify();
  x_axis_type_ = x_axis_type;
  const std::vector<std::size_t>& idx = ensembles.empty() ? t.in_transect_idx : ensembles;
  axis_ = graph::transect_x_axis(t, x_axis_type, units, idx);
  box_axes(canvas, axis_.label, "Depth " + QString::fromStdString(units.label_L));
  if (axis_.time) time_ticker(canvas->xAxis, true);

  const vadora::WaterData& w = t.w_vel;
  ContourGrid grid = contour_grid(t, units, axis_, idx, [&](std::size_t c, std::size_t e) {
    // A masked cell becomes NaN, which takes it out of the colour limits too, since these use
    // finite speeds only.
    const bool masked = mask_invalid && !w.valid_data(vadora::water_layer::composite, c, e);
    return masked ? kNaN : std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)) * units.V;
  });
  const std::vector<double>& edges = grid.edges;
  const std::vector<double>& speeds = grid.values;
  const std::size_t cells = grid.cells;
  const QVector<double>&line_x = grid.line_x, &depth_y = grid.depth, &sl_y = grid.side_lobe,
        &top_y = grid.top;
  const double max_depth = grid.max_depth;
  const auto [lo, hi] = graph::speed_color_limits(speeds);
  contour_ = new ContourPlottable(canvas->xAxis, canvas->yAxis);
  contour_->set_data(edges, cells, grid.tops, grid.bottoms, speeds);
  contour_->set_color_map(color_map, lo, hi);

  auto add_line = [&](const QVector<double>& y, const QPen& pen) {
    QCPGraph* g = canvas->addGraph();
    g->setPen(pen);
    // The last argument promises keys already in ascending order, which holds because
    // contour_grid() sorted the columns by x.
    g->setData(line_x, y, true);
  };
  add_line(depth_y, QPen(Qt::black, 1.5));
  add_line(sl_y, QPen(Qt::red, 0.8));
  add_line(top_y, QPen(Qt::red, 0.8));

  // Colour bar.
  auto* scale = new QCPColorScale(canvas);
  canvas->plotLayout()->addElement(0, 1, scale);
  // Two lines: the bar of a low contour is shorter than the title on one line.
  scale->setLabel("Water Speed\n" + QString::fromStdString(units.label_V));
  QCPColorGradient gradient;
  gradient.clearColorStops();
  for (const auto& [pos, colour] : graph::colormap_stops(color_map))
    gradient.setColorStopAt(pos, colour);
  scale->setGradient(gradient);
  scale->setDataRange(QCPRange(lo, hi));
  auto* group = new QCPMarginGroup(canvas);
  // Sharing the top and bottom margins keeps the colour bar level with the plot area and of the
  // same height.
  canvas->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, group);
  scale->setMarginGroup(QCP::msBottom | QCP::msTop, group);

  // A part of the transect (the edges) spans only its own columns.
  if (!ensembles.empty() && !edges.empty())
    canvas->xAxis->setRange(edges.front(), edges.back());
  else
    canvas->xAxis->setRange(axis_.lo, axis_.hi);
  for (QCPAxis* a : {canvas->xAxis, canvas->xAxis2}) a->setRangeReversed(axis_.reversed);
  // Rounded up to a whole unit and at least 1: a depth of 4.2 gives an axis to 5, a depth of 0.3
  // one to 1.
  canvas->yAxis->setRange(0, std::max(1.0, std::ceil(max_depth)));
  // Reversed so that the surface is at the top and depth grows downward; the opposite axis is
  // turned as well, to match.
  for (QCPAxis* a : {canvas->yAxis, canvas->yAxis2}) a->setRangeReversed(true);
  canvas->set_home();
  canvas->replot();
}

// Works from the position under the pointer rather than the nearest point: first the column, then
// the cell within it. Outside all columns there is no hit; in a column but outside its cells, or
// on a cell without data, the position is returned without a speed.
std::optional<Graph::Hit> WTContour::hit_test(const QPointF& pixel) const {
  if (!contour_) return {};
  const double x = canvas->xAxis->pixelToCoord(pixel.x());
  const double y = canvas->yAxis->pixelToCoord(pixel.y());
  const auto j = graph::hit_column(contour_->edges(), x);
  if (!j) return {};
  std::vector<double> tops, bottoms;
  for (std::size_t c = 0; c < contour_->cells(); ++c) {
    tops.push_back(contour_->top(c, *j));
    bottoms.push_back(contour_->bottom(c, *j));
  }
  QString text;
  if (axis_.time)
    text = QString("x: %1, y: %2").arg(graph::time_hms(x)).arg(y, 0, 'f', 2);
  else if (x_axis_type_ == graph::axis::kEnsemble)
    text = QString("x: %1, y: %2").arg(std::round(x), 0, 'f', 2).arg(y, 0, 'f', 2);
  else
    text = QString("x: %1, y: %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
  if (const auto c = graph::hit_cell(tops, bottoms, y)) {
    const double v = contour_->value(*c, *j);
    if (std::isfinite(v) && v > graph::kNoDataMarker)
      text += QString(", \n v: %1").arg(v, 0, 'f', 1);
  }
  return Hit{x, y, text};
}

// --- Extrapolation ---------------------------------------------------------------------------

void ExtrapPlot::create(const vadora::Measurement& meas, const Options& o) {
  begin_create();
  if (!meas.extrap_fit || meas.extrap_fit->norm_data.empty()) {
    canvas->replot();
    return;
  }
  const vadora::ComputeExtrap& x = *meas.extrap_fit;
  // The last entry of norm_data is the composite of the measurement, and the entries before it
  // belong to single transects. The requested index is capped there: with five entries, a request
  // for 9 shows entry 4, as does no request.
  const std::size_t composite = x.norm_data.size() - 1;
  const std::size_t idx = std::min(o.idx.value_or(composite), composite);
  const vadora::NormData& comp = x.norm_data.back();
  const vadora::NormData& shown = x.norm_data[idx];
  const bool q = comp.data_type == "q";
  // A narrow graph: the title on two lines.
  box_axes(canvas, q ? "Normalized\nUnit Q" : "Normalized\nVelocity", "Normalized Z ");
  bool any = false;
  for (double v : comp.unit_normalized) any = any || std::isfinite(v);
  if (!any) {
    canvas->replot();
    return;
  }
  auto scatter = [&](const QVector<double>& xs, const QVector<double>& ys, QColor colour,
                     double size, QCPScatterStyle::ScatterShape shape = QCPScatterStyle::ssDisc) {
    QCPGraph* g = canvas->addGraph();
    g->setLineStyle(QCPGraph::lsNone);
    if (shape == QCPScatterStyle::ssDisc) {
      // The cloud runs to tens of thousands of points: each is a copy of one disc drawn once
      // (antialiased ellipses one by one took most of the Main tab's drawing time).
      const qreal ratio = canvas->devicePixelRatioF();
      const int side = static_cast<int>(std::ceil(size + 1));
      // The pixmap is sized in device pixels: a disc of size 4 gets a side of 5, so 10 x 10 pixels
      // at a ratio of 2. The extra unit leaves room for the outline and smoothed rim.
      QPixmap disc(QSize(side, side) * ratio);
      disc.setDevicePixelRatio(ratio);
      disc.fill(Qt::transparent);
      QPainter p(&disc);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(colour));
      p.setBrush(colour);
      p.drawEllipse(QPointF(side / 2.0, side / 2.0), size / 2.0, size / 2.0);
      p.end();
      g->setScatterStyle(QCPScatterStyle(disc));
    } else {
      g->setScatterStyle(QCPScatterStyle(shape, colour, colour, size));
    }
    // Sorted by key here: the points come ensemble by ensemble, and the plotting library's
    // visible-range search and point sampling take the keys as ascending (given unsorted keys as
    // sorted, it drew only a fraction of the cloud).
    g->setData(xs, ys);
    return g;
  };
  auto curve = [&](const std::vector<double>& u, const std::vector<double>& z, const QPen& pen) {
    // A curve rather than a graph, because a graph sorts its points by x, while a profile must be
    // joined in the order of its layers.
    auto* c = new QCPCurve(canvas->xAxis, canvas->yAxis);
    c->setPen(pen);
    c->setData(QVector<double>(u.begin(), u.end()), QVector<double>(z.begin(), z.end()));
  };
  // Medians with their 25-75 % bars, then the valid layers again in `colour`.
  auto medians = [&](const vadora::NormData& n, const QColor& colour) {
    QVector<double> mx, my, vx, vy;
    for (std::size_t l = 0; l < n.unit_normalized_med.size(); ++l) {
      const double z = n.unit_normalized_z[l];
      if (!std::isfinite(z) || !std::isfinite(n.unit_normalized_med[l])) continue;
      mx << n.unit_normalized_med[l];
      my << z;
      auto* bar = new QCPItemLine(canvas);
      bar->start->setCoords(n.unit_normalized_25[l], z);
      bar->end->setCoords(n.unit_normalized_75[l], z);
      bar->setPen(QPen(Qt::red, 1));
    }
    scatter(mx, my, Qt::red, 5, QCPScatterStyle::ssSquare);
    // valid_data lists layer indices, not flags. These squares cover the red ones drawn just
    // before, so a layer left red is one not used as valid.
    for (std::size_t l : n.valid_data) {
      if (l >= n.unit_normalized_med.size()) continue;
      vx << n.unit_normalized_med[l];
      vy << n.unit_normalized_z[l];
    }
    scatter(vx, vy, colour, 5, QCPScatterStyle::ssSquare);
  };
  // Matches by file name, since an entry's position in norm_data need not be that of its transect.
  // Gives null when no transect has the name, so callers must check.
  auto transect_of = [&](std::size_t k) -> const vadora::TransectData* {
    const auto it = std::find_if(
        meas.transects.begin(), meas.transects.end(),
        [&](const vadora::TransectData& t) { return t.file_name == x.norm_data[k].file_name; });
    return it == meas.transects.end() ? nullptr : &*it;
  };

  // Data of the entry shown, and the topmost point of each ensemble.
  const std::size_t cells = shown.unit_normalized.dim(0), n = shown.unit_normalized.dim(1);
  const bool weighted =
      shown.weights.size() == shown.unit_normalized.size() && shown.weights.size() > 0;
  QVector<double> dx, dy, sx, sy;
  std::vector<std::tuple<double, double, double>> by_weight;
  dx.reserve(static_cast<qsizetype>(cells * n));
  dy.reserve(static_cast<qsizetype>(cells * n));
  if (weighted) by_weight.reserve(cells * n);
  for (std::size_t e = 0; e < n; ++e) {
    bool top = true;
    for (std::size_t c = 0; c < cells; ++c) {
      // Depth is measured from the surface and z from the bed, so a normalized depth of 0.3 plots
      // at z = 0.7.
      const double u = shown.unit_normalized(c, e), z = 1.0 - shown.cell_depth_normalized(c, e);
      if (!std::isfinite(u) || !std::isfinite(z)) continue;
      // The flag falls only after a finite cell, so the surface point is the uppermost cell with
      // data, even when the first cells are empty.
      if (top) sx << u, sy << z;
      dx << u;
      dy << z;
      if (weighted) by_weight.emplace_back(shown.weights(c, e), u, z);
      top = false;
    }
  }
  if (o.data) {
    if (weighted) {
      // White to blue by weight, the heaviest drawn last.
      std::sort(by_weight.begin(), by_weight.end());
      double w_max = 0;
      for (const auto& [w, u, z] : by_weight)
        if (std::isfinite(w)) w_max = std::max(w_max, w);
      constexpr int kShades = 8;
      std::array<QVector<double>, kShades> bx, bz;
      for (const auto& [w, u, z] : by_weight) {
        // Sorts weights into eight shades: with w = 0.5 and w_max = 2 the bin is 2. The heaviest
        // weight would give 8, hence the cap at 7; non-finite weights, or a maximum of 0, go to
        // the palest bin.
        const int k = w_max > 0 && std::isfinite(w)
                          ? std::min(kShades - 1, static_cast<int>(w / w_max * kShades))
                          : 0;
        bx[k] << u;
        bz[k] << z;
      }
      for (int k = 0; k < kShades; ++k) {
        // Bin 0 gives 224, a pale blue, bin 2 gives 160 and bin 7 gives 0, pure blue. Going up
        // through the bins paints heavier points over lighter ones.
        const int shade = 255 - (255 * (k + 1)) / kShades;
        scatter(bx[k], bz[k], QColor(shade, shade, 255), 4);
      }
    } else {
      scatter(dx, dy, QColor("#cecece"), 2);
    }
  }
  if (o.surface) scatter(sx, sy, QColor("#00ffff"), 2);
  // Transects: every checked one for the composite, else the one shown.
  for (std::size_t k = 0; k < composite && k < x.sel_fit.size(); ++k) {
    if (idx != composite && k != idx) continue;
    const vadora::TransectData* t = transect_of(k);
    if (!t || !t->checked) continue;
    const QColor colour =
        t->start_edge == vadora::bank::kLeft ? QColor("#ff00ff") : QColor(Qt::blue);
    if (o.trans_fit) curve(x.sel_fit[k].u, x.sel_fit[k].z, QPen(colour, 2));
    if (o.trans_medians) medians(x.norm_data[k], colour);
  }
  if (o.meas_medians) medians(comp, Qt::black);
  if (o.meas_fit && !x.sel_fit.empty())
    curve(x.sel_fit.back().u, x.sel_fit.back().z, QPen(Qt::black, 2));
  if (!o.other_medians.empty()) {
    QVector<double> ox, oz;
    for (const auto& [u, z] : o.other_medians) ox << u, oz << z;
    scatter(ox, oz, QColor("#ff8000"), 6, QCPScatterStyle::ssSquare);
  }

  // x from 1.2 x the smallest 25 % to 1.2 x the largest 75 % of the valid layers shown.
  double lo25 = kNaN, hi75 = kNaN;
  for (std::size_t l : shown.valid_data) {
    if (l >= shown.unit_normalized_25.size()) continue;
    lo25 = std::isnan(lo25) ? shown.unit_normalized_25[l]
                            : std::min(lo25, shown.unit_normalized_25[l]);
    hi75 = std::isnan(hi75) ? shown.unit_normalized_75[l]
                            : std::max(hi75, shown.unit_normalized_75[l]);
  }
  double xlo = 1.2 * lo25, xhi = 1.2 * hi75;
  // Brings zero into view when both limits lie on one side of it: quartiles of 0.6 and 1.1 give
  // 0.72 and 1.32, so the axis runs from 0 to 1.32.
  if (xlo > 0 && xhi > 0) xlo = 0;
  if (xlo < 0 && xhi < 0) xhi = 0;
  if (std::isnan(xlo)) xlo = 0;
  if (std::isnan(xhi)) xhi = 0;
  // Catches what is left without width: with no valid layers both limits became 0, and the axis
  // runs from 0 to 1.
  if (!(xhi > xlo)) xhi = xlo + 1;
  canvas->xAxis->setRange(xlo, xhi);
  canvas->xAxis->ticker()->setTickCount(3);
  canvas->yAxis->setRange(0, 1);
  canvas->set_home();
  canvas->replot();
}

// Point clouds and medians are graphs while the fits are curves, two types with separate data
// containers, so each is tried in turn. The index is checked against the container before the
// point is read.
std::optional<Graph::Hit> ExtrapPlot::hit_test(const QPointF& pixel) const {
  const LineHit h = hit_line(pixel);
  if (auto* g = qobject_cast<QCPGraph*>(h.plottable);
      g && h.index >= 0 && h.index < g->dataCount()) {
    const auto it = g->data()->at(h.index);
    return Hit{it->key, it->value,
               QString("x: %1, y: %2").arg(it->key, 0, 'f', 2).arg(it->value, 0, 'f', 2)};
  }
  if (auto* c = qobject_cast<QCPCurve*>(h.plottable);
      c && h.index >= 0 && h.index < c->dataCount()) {
    const auto it = c->data()->at(h.index);
    return Hit{it->key, it->value,
               QString("x: %1, y: %2").arg(it->key, 0, 'f', 2).arg(it->value, 0, 'f', 2)};
  }
  return {};
}
