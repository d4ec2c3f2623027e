/*
 * Draws what the bottom-track, GPS or water-track filters looked at in one transect and rings the
 * values they rejected. A create() call runs begin_filter() first, which builds axis_, then adds
 * graphs to the canvas and finishes through end_filter(), which sets labels, ranges and legend and
 * replots. Position k of the in-transect list pairs axis_.x[k] with ensemble e = idx[k] of the
 * data arrays, so k and e must not be swapped. Velocities and altitudes are scaled by the
 * UnitsTable factors as they are drawn. Afterwards hit_test() still reads axis_ and categories_ to
 * word the text for a point.
 */
#include "graphs/filter_graphs.h"

#include <algorithm>
#include <cmath>

#include "settings/vocabulary.h"

using graph::nan_max;
using graph::nan_min;
using vadora::kNaN;
namespace bl = vadora::boat_layer;
namespace wl = vadora::water_layer;

// The key is rounded to whole kHz, so 599.7 still finds "600 kHz". A value outside the table is
// printed unrounded, for example 614.4 as "614.4 kHz".
QString frequency_label(double khz) {
  static const std::map<int, QString> labels{{600, "600 kHz"}, {1200, "1200 kHz"}, {1000, "1 MHz"},
                                             {2000, "2 MHz"},  {2400, "2.4 MHz"},  {3000, "3 MHz"},
                                             {0, "N/U"}};
  const auto it = labels.find(static_cast<int>(std::lround(khz)));
  return it == labels.end() ? QString("%1 kHz").arg(khz) : it->second;
}

// points() gives a series without legend text an empty name, and such series are left out here.
// Names come back in the order the graphs were added.
QStringList FilterGraph::series_labels() const {
  QStringList out;
  for (int i = 0; i < canvas->graphCount(); ++i)
    if (!canvas->graph(i)->name().isEmpty()) out << canvas->graph(i)->name();
  return out;
}

// Has to run before x() or end_filter() is used, since it fills axis_. Clearing named_ matters for
// the legend, which end_filter() shows as soon as that set holds a graph; clearing categories_
// stops hit_test() from naming values after an earlier source graph.
void FilterGraph::begin_filter(const vadora::TransectData& t, const vadora::UnitsTable& units,
                               const std::string& x_axis_type) {
  begin_create();
  categories_.clear();
  named_.clear();
  axis_ = graph::transect_x_axis(t, x_axis_type, units, t.in_transect_idx);
  graph::box_axes(canvas, axis_.label, "");
  if (axis_.time) graph::time_ticker(canvas->xAxis, true);
}

// Adds a scatter series without a connecting line. setData() is called without the sorted flag, so
// QCustomPlot sorts by x and callers may pass points in any order. A non-empty legend text
// registers the graph in named_, which is what keeps its legend entry in end_filter().
QCPGraph* FilterGraph::points(const QVector<double>& x, const QVector<double>& y,
                              const QColor& colour, QCPScatterStyle::ScatterShape shape,
                              double size, const QString& legend) {
  QCPGraph* g = canvas->addGraph();
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(QCPScatterStyle(shape, colour, colour, size));
  g->setData(x, y);
  g->setName(legend);
  if (!legend.isEmpty()) named_.insert(g);
  return g;
}

// Called after points() so that the rings lie over the smaller markers. The graph is not put in
// named_, so end_filter() takes it out of the legend. Empty vectors draw nothing.
void FilterGraph::circles(const QVector<double>& x, const QVector<double>& y) {
  QCPGraph* g = canvas->addGraph();
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, 8));
  g->setData(x, y);
}

// The `true` promises QCustomPlot that x already ascends, so it skips sorting; callers must keep
// that promise. A NaN in y leaves a gap in the line.
QCPGraph* FilterGraph::line(const QVector<double>& x, const QVector<double>& y, const QPen& pen) {
  QCPGraph* g = canvas->addGraph();
  g->setPen(pen);
  g->setData(x, y, true);
  return g;
}

// Extremes of -0.2 and 0.3 give the limits -0.22 and 0.33. Without any finite value the range
// falls back to -1 to 1, so the axis never receives NaN.
std::pair<double, double> FilterGraph::wide_limits(const std::vector<double>& v) {
  const double lo = nan_min(v), hi = nan_max(v);
  if (std::isnan(lo)) return {-1.0, 1.0};
  double a = 1.1 * lo, b = 1.1 * hi;
  if (a > b) std::swap(a, b);
  // Equal limits would leave the axis without height: when the finite values are all 0, the range
  // opens to -0.1 to 0.1.
  if (!(b > a)) a -= 0.1, b += 0.1;
  return {a, b};
}

// Takes the horizontal range and direction from axis_, so begin_filter() must have run. It ends
// with a replot, so whatever a caller changes on the canvas afterwards needs another one to show.
void FilterGraph::end_filter(const QString& y_label, double y_lo, double y_hi,
                             const QStringList& categories) {
  canvas->yAxis->setLabel(y_label);
  canvas->xAxis->setRange(axis_.lo, axis_.hi);
  for (QCPAxis* a : {canvas->xAxis, canvas->xAxis2}) a->setRangeReversed(axis_.reversed);
  canvas->yAxis->setRange(y_lo, y_hi);
  categories_ = categories;
  if (!categories.isEmpty()) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Category i sits at y = i, which is the code source_codes() produces: in INV, INT, BT, GGA,
    // VTG the value 2 is labelled "BT".
    for (int i = 0; i < categories.size(); ++i) ticker->addTick(i, categories[i]);
    canvas->yAxis->setTicker(ticker);
  }
  // A legend only when series are named (frequencies, ping types).
  for (int i = 0; i < canvas->graphCount(); ++i)
    if (QCPGraph* g = canvas->graph(i); !named_.contains(g)) g->removeFromLegend();
  canvas->legend->setVisible(!named_.isEmpty());
  canvas->set_home();
  canvas->replot();
}

std::optional<Graph::Hit> FilterGraph::hit_test(const QPointF& pixel) const {
  const auto p = graph_point(hit_line(pixel));
  if (!p) return {};
  const auto [key, value] = *p;
  const QString x = axis_.time ? graph::time_hundredths(key) : QString::number(key, 'f', 2);
  // Rounding turns a plotted value back into its category, so 3 reads "GGA". Outside the list, or
  // when the graph has no categories, the number itself is shown.
  const int cat = static_cast<int>(std::lround(value));
  const QString y = !categories_.isEmpty() && cat >= 0 && cat < categories_.size()
                        ? categories_[cat]
                        : QString::number(value, 'f', 2);
  return Hit{key, value, QString("x: %1, y: %2").arg(x, y)};
}

namespace {

// Boat speed of each in-transect ensemble from u, v (display units).
QVector<double> speeds(const vadora::ArrayD& u, const vadora::ArrayD& v,
                       const std::vector<std::size_t>& idx, double f) {
  QVector<double> s;
  // An index past the end of u yields NaN instead of being dropped, so the result keeps one entry
  // per index and stays aligned with x.
  for (std::size_t e : idx) s << (e < u.size() ? std::hypot(u[e], v[e]) * f : kNaN);
  return s;
}

// The smooth-filter picture: limits band, speed, smoothed speed and the rejected ensembles.
void smooth_picture(FilterGraph* g, QCustomPlot* canvas, const vadora::BoatData& b,
                    const QVector<double>& x, const std::vector<std::size_t>& idx, double f,
                    const QColor& colour, bool on, bool lines, std::vector<double>& all) {
  const QVector<double> speed = speeds(b.u_mps, b.v_mps, idx, f);
  // Collected for the y limits the caller computes, already in display units.
  all.insert(all.end(), speed.begin(), speed.end());
  // The band needs both limit arrays as well as the filter switched on; otherwise only the
  // measured speed is drawn.
  if (on && b.smooth_upper_limit.size() && b.smooth_lower_limit.size()) {
    QVector<double> lo, hi, mid, bad_x, bad_y;
    for (int k = 0; k < static_cast<int>(idx.size()); ++k) {
      const std::size_t e = idx[k];
      lo << b.smooth_lower_limit[e] * f;
      hi << b.smooth_upper_limit[e] * f;
      mid << (e < b.smooth_speed.size() ? b.smooth_speed[e] * f : kNaN);
      // A rejected ensemble is ringed at its measured speed, not at the smoothed one.
      if (!b.valid_data(bl::smooth, e)) bad_x << x[k], bad_y << speed[k];
    }
    // Graphs of one layer are painted in the order they are added, so the band goes first; added
    // later, its fill would cover the speed lines. The lower limit has no pen because it serves
    // only to bound the fill of the upper one.
    QCPGraph* lower = canvas->addGraph();
    lower->setPen(Qt::NoPen);
    lower->setData(x, lo, true);
    QCPGraph* upper = canvas->addGraph();
    upper->setPen(Qt::NoPen);
    upper->setBrush(QColor("#d5dce6"));
    upper->setChannelFillGraph(lower);
    upper->setData(x, hi, true);
    QCPGraph* s = canvas->addGraph();
    s->setPen(QPen(colour, 1.2));
    s->setData(x, speed, true);
    QCPGraph* m = canvas->addGraph();
    m->setPen(QPen(Qt::black, 1.0));
    m->setData(x, mid, true);
    QCPGraph* bad = canvas->addGraph();
    bad->setLineStyle(QCPGraph::lsNone);
    bad->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, 8));
    bad->setData(bad_x, bad_y);
    // Only the upper limit joins the extremes, since both callers start the speed axis at 0.
    all.insert(all.end(), hi.begin(), hi.end());
  } else {
    QCPGraph* s = canvas->addGraph();
    // With the filter off, BTFilters asks for a line and GPSFilters for separate dots.
    if (lines) {
      s->setPen(QPen(colour, 1.2));
    } else {
      s->setLineStyle(QCPGraph::lsNone);
      s->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 3));
    }
    s->setData(x, speed, true);
  }
  (void)g;
}

// The navigation reference's per-ensemble source on the categories INV, INT, BT, GGA, VTG.
QVector<double> source_codes(const vadora::TransectData& t, const std::vector<std::size_t>& idx) {
  // The position in this list is the plotted code, so it has to match the category lists passed to
  // end_filter().
  static const QStringList cats{"INV", "INT", "BT", "GGA", "VTG"};
  const vadora::BoatData* b = t.boat_vel.selected_data();
  QVector<double> y;
  for (std::size_t e : idx) {
    // A transect without a selected reference, or an ensemble past the end of the source list,
    // counts as "INV".
    const QString s = b && e < b->processed_source.size()
                          ? QString::fromStdString(b->processed_source[e])
                          : "INV";
    // indexOf() returns -1 for a source not in the list, and the maximum turns that into 0, the
    // code of "INV".
    y << std::max<qsizetype>(0, cats.indexOf(s));
  }
  return y;
}

}  // namespace

// "source" is handled before the check for bottom-track data because it describes the selected
// reference, which may be another one. Without bottom-track data the other graphs end empty with a
// 0 to 1 axis. A selection that matches no branch draws the smooth-filter picture.
void BTFilters::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                       const std::string& x_axis_type, const std::string& selected) {
  begin_filter(t, units, x_axis_type);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const QVector<double> x(axis_.x.begin(), axis_.x.end());
  const QString lab_v = QString::fromStdString(units.label_V);
  if (selected == "source") {
    points(x, source_codes(t, idx), Qt::blue);
    end_filter("Boat Velocity Source", -0.5, 4.5, {"INV", "INT", "BT", "GGA", "VTG"});
    return;
  }
  if (!t.boat_vel.bt_vel) {
    end_filter("", 0, 1);
    return;
  }
  const vadora::BoatData& b = *t.boat_vel.bt_vel;
  if (selected == "beam") {
    QVector<double> y, bx, by;
    for (int k = 0; k < static_cast<int>(idx.size()); ++k) {
      const std::size_t e = idx[k];
      // The count is inferred from other data: 0 when the original data are invalid, 3 when the
      // error velocity is missing, since computing one takes four beams, and 4 otherwise.
      const double beams = !b.valid_data(bl::original, e) ? 0.0
                           : std::isnan(b.d_mps[e])       ? 3.0
                                                          : 4.0;
      y << beams;
      if (!b.valid_data(bl::beam, e)) bx << x[k], by << beams;
    }
    points(x, y, Qt::blue);
    circles(bx, by);
    end_filter("Number of Beams", -0.5, 4.5);
  } else if (selected == "error" || selected == "vert") {
    const bool error = selected == "error";
    const vadora::ArrayD& v = error ? b.d_mps : b.w_mps;
    const std::size_t row = error ? bl::error_velocity : bl::vertical_velocity;
    // Points are split by frequency only when thresholds exist for this velocity. Otherwise the
    // whole series shares the key -1 and gets no legend text.
    const bool by_frequency = !(error ? b.d_meas_thresholds : b.w_meas_thresholds).empty();
    std::map<double, std::pair<QVector<double>, QVector<double>>> series;
    QVector<double> bx, by;
    std::vector<double> all;
    for (int k = 0; k < static_cast<int>(idx.size()); ++k) {
      const std::size_t e = idx[k];
      const double y = v[e] * units.V;
      const double freq = by_frequency && e < b.frequency_khz.size() ? b.frequency_khz[e] : -1.0;
      series[freq].first << x[k];
      series[freq].second << y;
      all.push_back(y);
      // Only the row of the selected filter is tested, so an ensemble rejected by another filter
      // is not ringed here.
      if (!b.valid_data(row, e)) bx << x[k], by << y;
    }
    for (const auto& [freq, xy] : series) {
      const bool high = std::lround(freq) == 3000;
      points(xy.first, xy.second, high ? QColor("#009933") : Qt::blue,
             high ? QCPScatterStyle::ssPlus : QCPScatterStyle::ssDisc, high ? 6 : 3,
             by_frequency ? frequency_label(freq) : QString());
    }
    circles(bx, by);
    const auto [lo, hi] = wide_limits(all);
    end_filter((error ? "Error Velocity " : "Vert. Velocity ") + lab_v, lo, hi);
  } else {  // "other"
    std::vector<double> all;
    smooth_picture(this, canvas, b, x, idx, units.V, Qt::red,
                   b.smooth_filter == vadora::setting::kOn, true, all);
    // The argument order matters: with no finite speed nan_max() is NaN, the comparison inside
    // std::max fails and 1.0 is returned. A peak of 2.0 gives 2.2, while a peak of 0.5 still gives
    // 1.0.
    end_filter("Speed " + lab_v, 0, std::max(1.0, 1.1 * nan_max(all)));
  }
}

// "source" and "other" come before the check for GPS data because they use boat velocities alone.
// The remaining selections are looked up in the `kinds` table and need both the GPS data and the
// GGA velocity, whose valid_data holds their filter rows.
void GPSFilters::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                        const std::string& x_axis_type, const std::string& selected) {
  begin_filter(t, units, x_axis_type);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const QVector<double> x(axis_.x.begin(), axis_.x.end());
  if (selected == "source") {
    points(x, source_codes(t, idx), Qt::blue);
    end_filter("Boat Velocity Source", -0.5, 4.5, {"INV", "INT", "BT", "GGA", "VTG"});
    return;
  }
  if (selected == "other") {
    const std::string ref = t.boat_vel.selected;
    // When the reference is neither GGA nor VTG, VTG is drawn if the transect has it and GGA if
    // not. A bottom-track reference with both present therefore shows VTG.
    const bool use_gga = ref == vadora::boat_ref::kGGA   ? true
                         : ref == vadora::boat_ref::kVTG ? false
                                                         : !t.boat_vel.vtg_vel;
    const auto& rec = use_gga ? t.boat_vel.gga_vel : t.boat_vel.vtg_vel;
    std::vector<double> all;
    // Without a record `all` stays empty and the axis runs from 0 to 1.
    if (rec)
      smooth_picture(this, canvas, *rec, x, idx, units.V, use_gga ? Qt::blue : QColor(0, 160, 0),
                     rec->smooth_filter == vadora::setting::kOn, false, all);
    end_filter("Speed " + QString::fromStdString(units.label_V), 0,
               std::max(1.0, 1.1 * nan_max(all)));
    return;
  }
  if (!t.gps || !t.boat_vel.gga_vel) {
    end_filter("", 0, 1);
    return;
  }
  const vadora::GPSData& g = *t.gps;
  const vadora::BoatData& b = *t.boat_vel.gga_vel;
  // Altitude is the one entry with a unit factor. Satellites have no filter row, so their points
  // are never ringed.
  const struct {
    const char* key;
    const vadora::ArrayD* data;
    double factor;
    std::optional<std::size_t> row;
    QString label;
  } kinds[] = {{"quality", &g.diff_qual_ens, 1.0, bl::differential_quality, "GPS Quality"},
               {"altitude", &g.altitude_ens_m, units.L, bl::altitude,
                "Altitude " + QString::fromStdString(units.label_L)},
               {"hdop", &g.hdop_ens, 1.0, bl::hdop, "HDOP"},
               {"sats", &g.num_sats_ens, 1.0, std::nullopt, "Number of Satellites"}};
  for (const auto& k : kinds) {
    if (selected != k.key) continue;
    QVector<double> y, bx, by;
    std::vector<double> all;
    for (int i = 0; i < static_cast<int>(idx.size()); ++i) {
      const std::size_t e = idx[i];
      const double v = e < k.data->size() ? (*k.data)[e] * k.factor : kNaN;
      y << v;
      all.push_back(v);
      // The tests run left to right, so valid_data is read only when the kind has a row and the
      // ensemble lies within its second dimension.
      if (k.row && e < b.valid_data.dim(1) && !b.valid_data(*k.row, e)) bx << x[i], by << v;
    }
    points(x, y, Qt::blue);
    circles(bx, by);
    const double lo = nan_min(all), hi = nan_max(all);
    if (std::isnan(lo)) {
      end_filter(k.label, 0, 1);
    } else if (selected == "quality") {
      // Half a step of margin keeps whole numbers off the frame: a highest quality of 2 gives -0.5
      // to 2.5.
      end_filter(k.label, -0.5, hi + 0.5);
      // end_filter() has already replotted with the default ticks, so whole-number ticks set here
      // need the second replot to appear.
      auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
      ticker->setTickStep(1);
      canvas->yAxis->setTicker(ticker);
      canvas->replot();
    } else if (selected == "altitude") {
      end_filter(k.label, lo - 1, hi + 1);
    } else {
      end_filter(k.label, lo - 0.5, hi + 0.5);
      if (selected == "sats") {
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1);
        canvas->yAxis->setTicker(ticker);
        canvas->replot();
      }
    }
    return;
  }
  // Reached when the selection matches no entry of the table.
  end_filter("", 0, 1);
}

namespace {

struct PingStyle {
  QColor colour;
  QCPScatterStyle::ScatterShape shape;
  QString legend;
};

// Codes missing from the table share the style of "U". The reference stays valid after the call
// because the map is static.
const PingStyle& ping_style(const std::string& code) {
  static const std::map<std::string, PingStyle> styles{
      {"I", {Qt::blue, QCPScatterStyle::ssDisc, "Incoherent"}},
      {"C", {QColor("#009933"), QCPScatterStyle::ssPlus, "Coherent"}},
      {"S", {QColor("#ffbf00"), QCPScatterStyle::ssCross, "Surface Cell"}},
      {"1I", {Qt::blue, QCPScatterStyle::ssDisc, "1MHz Incoherent"}},
      {"1C", {QColor("#009933"), QCPScatterStyle::ssStar, "1 MHz HD"}},
      {"3I", {QColor("#ffbf00"), QCPScatterStyle::ssPlus, "3 MHz Incoherent"}},
      {"3C", {QColor("#ff33cc"), QCPScatterStyle::ssCross, "3 MHz HD"}},
      {"BB", {Qt::blue, QCPScatterStyle::ssDisc, "BB"}},
      {"PC", {QColor("#009933"), QCPScatterStyle::ssPlus, "PC"}},
      {"PC/BB", {QColor("#ffbf00"), QCPScatterStyle::ssCross, "PC/BB"}},
      {"U", {Qt::blue, QCPScatterStyle::ssDisc, "N/U"}}};
  const auto it = styles.find(code);
  return it == styles.end() ? styles.at("U") : it->second;
}

std::string ping_of(const vadora::WaterData& w, std::size_t c, std::size_t e) {
  // Ping types may be held per cell (two dimensions) or per ensemble (one). An index outside
  // either shape gives "U".
  const auto& p = w.ping_type;
  if (p.ndim() == 2 && c < p.dim(0) && e < p.dim(1)) return p(c, e).str();
  if (p.ndim() == 1 && e < p.size()) return p[e].str();
  return "U";
}

}  // namespace

void WTFilters::create(const vadora::TransectData& t, const vadora::UnitsTable& units,
                       const std::string& x_axis_type, const std::string& selected) {
  begin_filter(t, units, x_axis_type);
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const vadora::WaterData& w = t.w_vel;
  const std::size_t cells = w.n_cells();
  const QString lab_v = QString::fromStdString(units.label_V);
  // Cells invalid in this layer are left out of the graph altogether, neither drawn nor ringed;
  // the mean speed below does not apply this test.
  auto usable = [&](std::size_t c, std::size_t e) {
    return w.valid_data(wl::excluded_distance, c, e);
  };
  if (selected == "beam") {
    QVector<double> xs, ys, bx, by;
    for (std::size_t k = 0; k < idx.size(); ++k)
      for (std::size_t c = 0; c < cells; ++c) {
        const std::size_t e = idx[k];
        if (!usable(c, e)) continue;
        // Cells the original data rejected are drawn below the scale.
        const double beams = !w.valid_data(wl::original, c, e) ? -9.0
                             : std::isnan(w.d_mps(c, e))       ? 3.0
                                                               : 4.0;
        xs << x()[k];
        ys << beams;
        // A ring takes the height of its point, so a cell placed at -9 has its ring off the scale
        // too.
        if (!w.valid_data(wl::beam, c, e)) bx << x()[k], by << beams;
      }
    points(xs, ys, Qt::blue);
    circles(bx, by);
    end_filter("Number of Beams", -0.5, 4.5);
  } else if (selected == "error" || selected == "vert") {
    const bool error = selected == "error";
    const std::size_t layer = error ? wl::error_velocity : wl::vertical_velocity;
    std::map<std::string, std::pair<QVector<double>, QVector<double>>> series;
    QVector<double> bx, by;
    std::vector<double> all;
    // Without ping types the cells share the key "U", and the legend text is withheld so that no
    // legend appears.
    const bool typed = w.ping_type.size() > 0;
    for (std::size_t k = 0; k < idx.size(); ++k)
      for (std::size_t c = 0; c < cells; ++c) {
        const std::size_t e = idx[k];
        if (!usable(c, e)) continue;
        const double v = (error ? w.d_mps(c, e) : w.w_mps(c, e)) * units.V;
        // One x value receives a point per usable cell, so an ensemble shows as a vertical spread.
        // The map orders the series by code, which also fixes their order in the legend.
        auto& s = series[typed ? ping_of(w, c, e) : "U"];
        s.first << x()[k];
        s.second << v;
        all.push_back(v);
        if (!w.valid_data(layer, c, e)) bx << x()[k], by << v;
      }
    for (const auto& [code, xy] : series) {
      const PingStyle& st = ping_style(code);
      points(xy.first, xy.second, st.colour, st.shape, st.shape == QCPScatterStyle::ssDisc ? 3 : 6,
             typed ? st.legend : QString());
    }
    circles(bx, by);
    const auto [lo, hi] = wide_limits(all);
    end_filter((error ? "Error Velocity " : "Vert. Velocity ") + lab_v, lo, hi);
  } else if (selected == "snr") {
    QVector<double> y, bx, by;
    std::vector<double> all;
    for (std::size_t k = 0; k < idx.size(); ++k) {
      const std::size_t e = idx[k];
      const double v = e < w.snr_rng.size() ? w.snr_rng[e] : kNaN;
      y << v;
      all.push_back(v);
      bool bad = false;
      // Marked when the filter rejected a usable cell, as the table counts them.
      for (std::size_t c = 0; c < cells && !bad; ++c)
        bad = usable(c, e) && !w.valid_data(wl::snr, c, e);
      if (bad) bx << x()[k], by << v;
    }
    points(QVector<double>(x().begin(), x().end()), y, Qt::blue);
    circles(bx, by);
    const double hi = nan_max(all);
    // The extra 1 keeps the axis from collapsing when the highest range is 0; a highest range of
    // 20 gives 23.
    end_filter("SNR Range (dB)", 0, std::isnan(hi) ? 1.0 : 1.1 * hi + 1);
  } else {  // "speed": mean water speed of each ensemble
    QVector<double> y;
    std::vector<double> all;
    for (std::size_t e : idx) {
      // Averages the cell speeds, not the velocity vectors, so opposing flows do not cancel. Cells
      // without a velocity are skipped: 1.0, NaN and 2.0 give 1.5. An ensemble with no velocity at
      // all becomes NaN and leaves a gap in the line.
      double s = 0;
      int n = 0;
      for (std::size_t c = 0; c < cells; ++c) {
        const double v = std::hypot(w.u_mps(c, e), w.v_mps(c, e));
        if (!std::isnan(v)) s += v, ++n;
      }
      y << (n ? s / n * units.V : kNaN);
      all.push_back(y.back());
    }
    const QVector<double> xs(x().begin(), x().end());
    line(xs, y, QPen(Qt::blue, 1.2));
    // A letter for each filter that rejected any usable cell of the ensemble.
    const std::vector<std::pair<std::size_t, QString>> rows{{wl::original, "O"},
                                                            {wl::error_velocity, "E"},
                                                            {wl::vertical_velocity, "V"},
                                                            {wl::beam, "B"},
                                                            {wl::snr, "R"}};
    graph::invalid_letters(
        canvas, canvas->xAxis, canvas->yAxis, xs, y, rows,
        [&](std::size_t row, int k) {
          // The callback receives the position k within the drawn series and has to turn it into
          // an ensemble before it looks at the cells.
          const std::size_t e = idx[static_cast<std::size_t>(k)];
          for (std::size_t c = 0; c < cells; ++c)
            if (usable(c, e) && !w.valid_data(row, c, e)) return true;
          return false;
        },
        Qt::black);
    end_filter("Speed " + lab_v, 0, std::max(1.0, 1.1 * nan_max(all)));
  }
}
