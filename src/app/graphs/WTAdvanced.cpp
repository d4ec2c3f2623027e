#include "graphs/WTAdvanced.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "discharge/discharge_series.h"
#include "graphs/adv_graph_kinds.h"
#include "graphs/main_graphs.h"
#include "numeric/percentile.h"
#include "transect/cell_fields.h"

using vadora::kNaN;
namespace bl = vadora::boat_layer;
namespace wl = vadora::water_layer;

namespace {

bool is_contour(const std::string& key) {
  return std::any_of(kAdvGraphKinds.begin(), kAdvGraphKinds.end(),
                     [&](const AdvGraphKind& k) { return k.contour && key == k.key; });
}

const QStringList kBoatSources{"INV", "INT", "BT", "GGA", "VTG"};
const QStringList kDepthSources{"INV", "INT", "BT", "VB", "DS"};

}  // namespace

const QStringList& WTAdvanced::keys() {
  static const QStringList k = [] {
    QStringList keys;
    for (const AdvGraphKind& kind : kAdvGraphKinds) keys << kind.key;
    return keys;
  }();
  return k;
}

bool WTAdvanced::available(const std::string& key, const vadora::TransectData& t) {
  const auto& h = t.sensors.heading_deg;
  if (key == "cb_mag_error_ts") {
    if (!h.internal || !h.internal->mag_error) return false;
    return std::any_of(h.internal->mag_error->begin(), h.internal->mag_error->end(),
                       [](double v) { return !std::isnan(v); });
  }
  if (key == "cb_ext_heading_ts") return h.external.has_value();
  if (key.rfind("cb_gga_", 0) == 0) return t.boat_vel.gga_vel.has_value() && t.gps.has_value();
  if (key.rfind("cb_vtg_", 0) == 0) return t.boat_vel.vtg_vel.has_value();
  if (key == "cb_bt_corr_ts") return t.boat_vel.bt_vel && t.boat_vel.bt_vel->corr.size() > 0;
  if (key == "cb_bt_rssi_ts") return t.boat_vel.bt_vel && t.boat_vel.bt_vel->rssi.size() > 0;
  if (key == "cb_avg_corr_cc" || key == "cb_corr_beam_cc") return t.w_vel.corr.size() > 0;
  if (key == "cb_avg_rssi_cc" || key == "cb_rssi_beam_cc") return t.w_vel.rssi.size() > 0;
  return true;
}

QCPAxisRect* WTAdvanced::new_row() {
  QCPAxisRect* rect = rects_.empty() ? canvas->axisRect(0) : new QCPAxisRect(canvas);
  if (!rects_.empty()) canvas->plotLayout()->addElement(static_cast<int>(rects_.size()), 0, rect);
  graph::box_axes(canvas, "", "", rect);
  rect->axis(QCPAxis::atLeft)->setTicker(QSharedPointer<QCPAxisTicker>::create());
  rect->axis(QCPAxis::atLeft)->ticker()->setTickCount(3);
  QFont f = canvas->font();
  f.setPointSize(8);
  for (QCPAxis* a : rect->axes()) {
    a->setTickLabelFont(f);
    a->setLabelFont(f);
  }
  if (!rects_.empty()) {
    // One horizontal axis for all rows.
    QCPAxis* first = rects_.front()->axis(QCPAxis::atBottom);
    QCPAxis* mine = rect->axis(QCPAxis::atBottom);
    connect(first, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), mine,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(mine, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), first,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
  }
  rects_.push_back(rect);
  return rect;
}

void WTAdvanced::create(const vadora::TransectData& t, const vadora::QComp& discharge,
                        const vadora::UnitsTable& units, const QStringList& selected,
                        const std::string& color_map, const std::string& x_axis_type,
                        double flow_dir_deg, bool show_below_sl) {
  begin_create();
  rects_.clear();
  contours_.clear();
  limits_.clear();
  t_ = &t;
  q_ = &discharge;
  units_ = units;
  color_map_ = color_map;
  flow_dir_ = flow_dir_deg;
  show_below_sl_ = show_below_sl;
  axis_ = graph::transect_x_axis(t, x_axis_type, units, t.in_transect_idx);
  QStringList chosen;
  for (const QString& k : keys())
    if (selected.contains(k)) chosen << k;
  if (chosen.isEmpty()) {
    canvas->axisRect(0)->setVisible(false);
    canvas->replot();
    return;
  }
  canvas->axisRect(0)->setVisible(true);
  const vadora::WaterData& w = t.w_vel;
  const std::size_t cells = w.n_cells(), n = w.n_ensembles();
  auto derived = [&](auto fn) {
    vadora::ArrayD out({cells, n}, kNaN);
    for (std::size_t c = 0; c < cells; ++c)
      for (std::size_t e = 0; e < n; ++e) out(c, e) = fn(c, e);
    return out;
  };
  const double rad = flow_dir_deg * std::numbers::pi / 180.0;
  const std::string maker = t.adcp.manufacturer;
  const QString rssi_label = maker == "TRDI"     ? "Intensity \n (counts)"
                             : maker == "SonTek" ? "SNR (dB)"
                                                 : "Intensity";
  const QString rssi_beam = maker == "TRDI"     ? "\n RSSI (counts)"
                            : maker == "SonTek" ? "\n SNR (dB)"
                                                : "\n Intensity";
  const QString v_lab = QString::fromStdString(units.label_V);
  // The beams' mean, on the water track's grid (an array of another shape gives no values).
  auto beam_mean = [&](const vadora::ArrayD& a) {
    vadora::ArrayD m = vadora::beam_mean(a);
    return m.dim(0) == cells && m.dim(1) == n ? m : vadora::ArrayD({cells, n}, kNaN);
  };
  auto below_sl = [&](const vadora::ArrayD& a, bool always) {
    return derived([&](std::size_t c, std::size_t e) {
      return (always || !show_below_sl_) && !w.cells_above_sl(c, e) ? kNaN : a(c, e);
    });
  };
  for (const QString& key : chosen) {
    const std::string k = key.toStdString();
    if (!is_contour(k)) {
      series(new_row(), k);
      continue;
    }
    if (k == "cb_speed_filtered_cc") {
      contour(new_row(), derived([&](std::size_t c, std::size_t e) {
                return w.valid_data(wl::composite, c, e)
                           ? std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)) * units.V
                           : kNaN;
              }),
              "Filtered \n Speed " + v_lab);
    } else if (k == "cb_speed_final_cc") {
      contour(new_row(), derived([&](std::size_t c, std::size_t e) {
                return std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)) * units.V;
              }),
              "Interpolated \n Speed " + v_lab);
    } else if (k == "cb_projected_cc") {
      contour(new_row(), derived([&](std::size_t c, std::size_t e) {
                return (w.u_processed_mps(c, e) * std::sin(rad) +
                        w.v_processed_mps(c, e) * std::cos(rad)) *
                       units.V;
              }),
              "Projected \n Speed" + v_lab);
    } else if (k == "cb_vertical_cc" || k == "cb_error_cc") {
      const vadora::ArrayD& src = k == "cb_vertical_cc" ? w.w_mps : w.d_mps;
      contour(new_row(), derived([&](std::size_t c, std::size_t e) {
                return w.cells_above_sl(c, e) ? src(c, e) * units.V : kNaN;
              }),
              (k == "cb_vertical_cc" ? "Vertical \n Velocity" : "Error Velocity \n") + v_lab);
    } else if (k == "cb_direction_cc") {
      contour(new_row(), derived([&](std::size_t c, std::size_t e) {
                return vadora::flow_azimuth_deg(w.u_processed_mps(c, e), w.v_processed_mps(c, e));
              }),
              "Water Direction \n (deg)");
    } else if (k == "cb_avg_corr_cc") {
      contour(new_row(), below_sl(beam_mean(w.corr), false), "Correlation \n (counts)");
    } else if (k == "cb_avg_rssi_cc") {
      contour(new_row(), below_sl(beam_mean(w.rssi), false), rssi_label);
    } else {
      // One row per beam, one colour scale for the four.
      const vadora::ArrayD& a = k == "cb_corr_beam_cc" ? w.corr : w.rssi;
      std::vector<vadora::ArrayD> beams;
      std::vector<double> all;
      for (std::size_t b = 0; b < 4; ++b) {
        beams.push_back(below_sl(
            derived([&](std::size_t c, std::size_t e) { return b < a.dim(0) ? a(b, c, e) : kNaN; }),
            false));
        for (std::size_t e : t.in_transect_idx)
          for (std::size_t c = 0; c < cells; ++c)
            if (std::isfinite(beams.back()(c, e))) all.push_back(beams.back()(c, e));
      }
      std::optional<std::pair<double, double>> lim;
      if (!all.empty())
        lim = std::make_pair(*std::min_element(all.begin(), all.end()),
                             *std::max_element(all.begin(), all.end()));
      for (std::size_t b = 0; b < 4; ++b)
        contour(new_row(), beams[b],
                k == "cb_corr_beam_cc" ? QString("Beam %1 Corr. \n (counts)").arg(b + 1)
                                       : QString("Beam %1").arg(b + 1) + rssi_beam,
                lim);
    }
  }
  // The shared horizontal axis: title and limits on the last row.
  for (QCPAxisRect* r : rects_) {
    QCPAxis* x = r->axis(QCPAxis::atBottom);
    x->setRange(axis_.lo, axis_.hi);
    x->setRangeReversed(axis_.reversed);
    r->axis(QCPAxis::atTop)->setRangeReversed(axis_.reversed);
    x->setTickLabels(r == rects_.back());
    if (axis_.time) graph::time_ticker(x, false);
  }
  rects_.back()->axis(QCPAxis::atBottom)->setLabel(axis_.label);
  auto* group = new QCPMarginGroup(canvas);
  for (QCPAxisRect* r : rects_) r->setMarginGroup(QCP::msLeft | QCP::msRight, group);
  canvas->set_home();
  canvas->replot();
}

void WTAdvanced::contour(QCPAxisRect* rect, const vadora::ArrayD& values, const QString& label,
                         std::optional<std::pair<double, double>> limits) {
  const vadora::TransectData& t = *t_;
  const ContourGrid g = contour_grid(t, units_, axis_, t.in_transect_idx,
                                     [&](std::size_t c, std::size_t e) { return values(c, e); });
  std::vector<double> valid;
  for (double v : g.values)
    if (std::isfinite(v) && v > -900) valid.push_back(v);
  // Colour limits: given, else the 1st and 99th percentiles; 0 to 1 when every value is zero.
  std::pair<double, double> lim;
  if (limits) {
    lim = *limits;
  } else if (valid.empty() ||
             std::all_of(valid.begin(), valid.end(), [](double v) { return v == 0.0; })) {
    lim = {0.0, 1.0};
  } else {
    lim = {vadora::percentile_linear(valid, 1), vadora::percentile_linear(valid, 99)};
  }
  if (!(lim.second > lim.first)) lim.second = lim.first + 1;
  limits_.push_back(lim);
  QCPAxis* x = rect->axis(QCPAxis::atBottom);
  QCPAxis* y = rect->axis(QCPAxis::atLeft);
  auto* plot = new ContourPlottable(x, y);
  plot->set_data(g.edges, g.cells, g.tops, g.bottoms, g.values);
  plot->set_color_map(color_map_, lim.first, lim.second);
  contours_.push_back(plot);
  auto add_line = [&](const QVector<double>& yv, const QPen& pen) {
    QCPGraph* line = canvas->addGraph(x, y);
    line->setPen(pen);
    line->setData(g.line_x, yv, true);
  };
  add_line(g.depth, QPen(Qt::black, 1.2));
  add_line(g.side_lobe, QPen(Qt::red, 0.6));
  add_line(g.top, QPen(Qt::red, 0.6));
  y->setRange(0, std::max(1.0, 1.05 * g.max_depth));
  y->setRangeReversed(true);
  rect->axis(QCPAxis::atRight)->setRangeReversed(true);
  y->setLabel("Depth " + QString::fromStdString(units_.label_L));
  auto* scale = new QCPColorScale(canvas);
  canvas->plotLayout()->addElement(static_cast<int>(rects_.size()) - 1, 1, scale);
  scale->setLabel(label);
  QCPColorGradient gradient;
  gradient.clearColorStops();
  for (const auto& [pos, colour] : graph::colormap_stops(color_map_))
    gradient.setColorStopAt(pos, colour);
  scale->setGradient(gradient);
  scale->setDataRange(QCPRange(lim.first, lim.second));
  scale->setBarWidth(8);
  QFont small = canvas->font();
  small.setPointSize(8);
  scale->axis()->setLabelFont(small);
  scale->axis()->setTickLabelFont(small);
  auto* group = new QCPMarginGroup(canvas);
  rect->setMarginGroup(QCP::msBottom | QCP::msTop, group);
  scale->setMarginGroup(QCP::msBottom | QCP::msTop, group);
}

void WTAdvanced::series(QCPAxisRect* rect, const std::string& key) {
  const vadora::TransectData& t = *t_;
  const vadora::UnitsTable& u = units_;
  const std::vector<std::size_t>& idx = t.in_transect_idx;
  const QVector<double> x(axis_.x.begin(), axis_.x.end());
  QCPAxis* xa = rect->axis(QCPAxis::atBottom);
  QCPAxis* ya = rect->axis(QCPAxis::atLeft);
  std::vector<double> all;
  auto add = [&](const QVector<double>& y, const QColor& colour, bool points = false) {
    QCPGraph* g = canvas->addGraph(xa, ya);
    if (points) {
      g->setLineStyle(QCPGraph::lsNone);
      g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 3));
    } else {
      g->setPen(QPen(colour, 1.0));
    }
    g->setData(x, y, true);
    for (double v : y) all.push_back(v);
    return g;
  };
  auto circles = [&](const QVector<double>& y, const std::vector<bool>& bad) {
    QVector<double> bx, by;
    for (int k = 0; k < y.size(); ++k)
      if (bad[static_cast<std::size_t>(k)]) bx << x[k], by << y[k];
    QCPGraph* g = canvas->addGraph(xa, ya);
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, 7));
    g->setData(bx, by);
  };
  auto per_ens = [&](const vadora::ArrayD& a, double f = 1.0) {
    QVector<double> y;
    for (std::size_t e : idx) y << (e < a.size() ? a[e] * f : kNaN);
    return y;
  };
  auto speed_of = [&](const vadora::BoatData& b, bool processed) {
    QVector<double> y;
    for (std::size_t e : idx)
      y << std::hypot(processed ? b.u_processed_mps[e] : b.u_mps[e],
                      processed ? b.v_processed_mps[e] : b.v_mps[e]) *
               u.V;
    return y;
  };
  // Letters at the invalid ensembles of each layer, drawn at the unprocessed speed.
  auto letters = [&](const vadora::BoatData& b,
                     const std::vector<std::pair<std::size_t, QString>>& rows) {
    graph::invalid_letters(
        canvas, xa, ya, x, speed_of(b, false), rows,
        [&](std::size_t row, int k) {
          return !b.valid_data(row, idx[static_cast<std::size_t>(k)]);
        },
        Qt::red);
  };
  auto categories = [&](const QStringList& cats) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int i = 0; i < cats.size(); ++i) ticker->addTick(i, cats[i]);
    ya->setTicker(ticker);
    ya->setRange(-0.5, cats.size() - 0.5);
  };
  auto source_codes = [&](const std::vector<std::string>& src, const QStringList& cats) {
    QVector<double> y;
    for (std::size_t e : idx) {
      QString s = e < src.size() ? QString::fromStdString(src[e]) : "INV";
      if (s == "IN") s = "INT";
      if (s == "NA") s = "INV";
      y << std::max<qsizetype>(0, cats.indexOf(s));
    }
    return y;
  };
  const QString v_lab = QString::fromStdString(u.label_V),
                l_lab = QString::fromStdString(u.label_L),
                q_lab = QString::fromStdString(u.label_Q);
  bool fixed = false;  // the branch set the limits itself
  QString label;
  const auto& bt = t.boat_vel.bt_vel;
  const auto& gga = t.boat_vel.gga_vel;
  const auto& vtg = t.boat_vel.vtg_vel;
  const vadora::WaterData& w = t.w_vel;
  if (key == "cb_discharge_ts" || key == "cb_discharge_percent_ts") {
    // Running sum of the ensemble discharges with the start edge from the first ensemble and the
    // other edge at the last.
    const vadora::QComp& q = *q_;
    QVector<double> y;
    for (double v : vadora::cumulative_discharge(q, t.start_edge, idx.size())) y << v;
    const bool percent = key == "cb_discharge_percent_ts";
    for (double& v : y) v = percent ? v / q.total * 100.0 : v * u.Q;
    add(y, Qt::blue);
    label = percent ? "Discharge (%)" : "Discharge " + q_lab;
  } else if (key == "cb_avg_speed_ts" || key == "cb_projected_speed_ts") {
    QVector<double> y;
    for (double v : vadora::depth_weighted_speed(
             w, t.depths.selected_data(), idx,
             key == "cb_avg_speed_ts" ? std::nullopt : std::optional<double>(flow_dir_)))
      y << v * u.V;
    add(y, Qt::blue);
    label = key == "cb_avg_speed_ts" ? "Water speed \n" + v_lab : "Projected \n Speed " + v_lab;
  } else if ((key == "cb_bt_boat_speed_ts" && bt) || (key == "cb_gga_boat_speed_ts" && gga) ||
             (key == "cb_vtg_boat_speed_ts" && vtg)) {
    const vadora::BoatData& b = key == "cb_bt_boat_speed_ts"    ? *bt
                                : key == "cb_gga_boat_speed_ts" ? *gga
                                                                : *vtg;
    add(speed_of(b, true), key == "cb_bt_boat_speed_ts"    ? Qt::red
                           : key == "cb_gga_boat_speed_ts" ? Qt::blue
                                                           : QColor(0, 160, 0));
    if (key == "cb_bt_boat_speed_ts")
      letters(b, {{bl::original, "O"},
                  {bl::error_velocity, "E"},
                  {bl::vertical_velocity, "V"},
                  {bl::smooth, "S"},
                  {bl::beam, "B"}});
    else if (key == "cb_gga_boat_speed_ts")
      letters(b, {{bl::original, "O"},
                  {bl::differential_quality, "Q"},
                  {bl::altitude, "A"},
                  {bl::smooth, "S"},
                  {bl::hdop, "H"}});
    else
      letters(b, {{bl::original, "O"}, {bl::smooth, "S"}, {bl::hdop, "H"}});
    label = key == "cb_bt_boat_speed_ts"    ? "BT Speed " + v_lab
            : key == "cb_gga_boat_speed_ts" ? "GGA Speed " + v_lab
                                            : "VTG Speed " + v_lab;
  } else if (key == "cb_bt_3beam_ts" && bt) {
    QVector<double> y;
    std::vector<bool> bad;
    for (std::size_t e : idx) {
      y << (!bt->valid_data(bl::original, e) ? 0.0 : std::isnan(bt->d_mps[e]) ? 3.0 : 4.0);
      bad.push_back(!bt->valid_data(bl::beam, e));
    }
    add(y, Qt::blue, true);
    circles(y, bad);
    ya->setRange(-0.5, 4.5);
    fixed = true;
    label = "Number of Beams ";
  } else if ((key == "cb_bt_error_ts" || key == "cb_bt_vertical_ts") && bt) {
    const bool error = key == "cb_bt_error_ts";
    const QVector<double> y = per_ens(error ? bt->d_mps : bt->w_mps, u.V);
    std::vector<bool> bad;
    for (std::size_t e : idx)
      bad.push_back(!bt->valid_data(error ? bl::error_velocity : bl::vertical_velocity, e));
    add(y, Qt::blue, true);
    circles(y, bad);
    label = (error ? "BT Error Vel " : "BT Vertical Vel ") + v_lab;
  } else if ((key == "cb_bt_source_ts" && bt) || (key == "cb_gga_source_ts" && gga) ||
             (key == "cb_vtg_source_ts" && vtg)) {
    const vadora::BoatData& b = key == "cb_bt_source_ts"    ? *bt
                                : key == "cb_gga_source_ts" ? *gga
                                                            : *vtg;
    add(source_codes(b.processed_source, kBoatSources), Qt::blue, true);
    categories(kBoatSources);
    fixed = true;
    label = key == "cb_bt_source_ts"    ? "BT Source"
            : key == "cb_gga_source_ts" ? "GGA Source"
                                        : "VTG Source";
  } else if ((key == "cb_bt_corr_ts" || key == "cb_bt_rssi_ts") && bt) {
    const vadora::ArrayD& a = key == "cb_bt_corr_ts" ? bt->corr : bt->rssi;
    const QColor colours[4] = {Qt::black, QColor("#005500"), Qt::blue, QColor("#aa5500")};
    for (std::size_t b = 0; b < 4 && b < a.dim(0); ++b) {
      QVector<double> y;
      for (std::size_t e : idx) y << a(b, e);
      add(y, colours[b])->setName(QString("B%1").arg(b + 1));
    }
    const double lo = graph::nan_min(all), hi = graph::nan_max(all);
    ya->setRange(std::isnan(lo) ? 0 : std::floor(1.1 * lo),
                 std::isnan(hi) ? 255 : std::ceil(1.1 * hi));
    fixed = true;
    label = key == "cb_bt_corr_ts" ? "Corr. (cnts)" : "RSSI (cnts)";
  } else if (t.gps && (key == "cb_gga_quality_ts" || key == "cb_gga_hdop_ts" ||
                       key == "cb_gga_altitude_ts" || key == "cb_gga_sats_ts")) {
    const vadora::GPSData& g = *t.gps;
    const vadora::ArrayD& a = key == "cb_gga_quality_ts" ? g.diff_qual_ens
                              : key == "cb_gga_hdop_ts"  ? g.hdop_ens
                              : key == "cb_gga_sats_ts"  ? g.num_sats_ens
                                                         : g.altitude_ens_m;
    const QVector<double> y = per_ens(a, key == "cb_gga_altitude_ts" ? u.L : 1.0);
    add(y, Qt::blue, true);
    const double lo = graph::nan_min(all), hi = graph::nan_max(all);
    if (key != "cb_gga_altitude_ts" && std::isfinite(lo)) {
      ya->setRange(lo - 0.5, hi + 0.5);
      if (key != "cb_gga_hdop_ts") {
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1);
        ya->setTicker(ticker);
      }
      fixed = true;
    }
    label = key == "cb_gga_quality_ts" ? "GGA Quality"
            : key == "cb_gga_hdop_ts"  ? "GGA HDOP"
            : key == "cb_gga_sats_ts"  ? "No. of Sats"
                                       : "GGA Altitude " + l_lab;
  } else if (key == "cb_adcp_heading_ts" || key == "cb_ext_heading_ts" ||
             key == "cb_mag_error_ts") {
    const auto& h = t.sensors.heading_deg;
    if (key == "cb_adcp_heading_ts" && h.internal) add(per_ens(h.internal->data), Qt::red);
    if (key == "cb_ext_heading_ts" && h.external) add(per_ens(h.external->data), Qt::blue);
    if (key == "cb_mag_error_ts" && h.internal && h.internal->mag_error)
      add(per_ens(*h.internal->mag_error), Qt::black);
    label = key == "cb_adcp_heading_ts"  ? "ADCP Heading (deg)"
            : key == "cb_ext_heading_ts" ? "Ext. Heading (deg)"
                                         : "Mag Error";
  } else if (key == "cb_pitch_ts" || key == "cb_roll_ts") {
    const auto& s =
        key == "cb_pitch_ts" ? t.sensors.pitch_deg.internal : t.sensors.roll_deg.internal;
    if (s) add(per_ens(s->data), key == "cb_pitch_ts" ? Qt::red : Qt::blue);
    label = key == "cb_pitch_ts" ? "Pitch (deg)" : "Roll (deg)";
  } else if (key == "cb_beam_depths_ts") {
    const QColor colours[4] = {Qt::black, QColor("#005500"), Qt::blue, QColor("#aa5500")};
    auto beam = [&](const vadora::DepthData& d, std::size_t b, const QColor& colour,
                    const QString& name) {
      QVector<double> y;
      std::vector<bool> bad;
      for (std::size_t e : idx) {
        y << d.depth_beams_m(b, e) * u.L;
        bad.push_back(!d.valid_beams(b, e));
      }
      add(y, colour)->setName(name);
      circles(y, bad);
    };
    if (const auto& d = t.depths.bt_depths)
      for (std::size_t b = 0; b < 4 && b < d->depth_beams_m.dim(0); ++b)
        beam(*d, b, colours[b], QString("B%1").arg(b + 1));
    if (const auto& d = t.depths.vb_depths) beam(*d, 0, QColor("#aa00ff"), "VB");
    if (const auto& d = t.depths.ds_depths) beam(*d, 0, QColor("#00aaff"), "DS");
    ya->setRange(0, std::max(1.0, std::ceil(1.1 * graph::nan_max(all))));
    ya->setRangeReversed(true);
    fixed = true;
    label = "Depth " + l_lab;
  } else if (key == "cb_final_depths_ts") {
    if (const vadora::DepthData* d = t.depths.selected_data())
      add(per_ens(d->depth_processed_m, u.L), Qt::black);
    ya->setRange(0, std::max(1.0, std::ceil(1.1 * graph::nan_max(all))));
    ya->setRangeReversed(true);
    fixed = true;
    label = "Depth " + l_lab;
  } else if (key == "cb_depths_source_ts") {
    if (const vadora::DepthData* d = t.depths.selected_data())
      add(source_codes(d->depth_source_ens, kDepthSources), Qt::blue, true);
    categories(kDepthSources);
    fixed = true;
    label = "Depth Source";
  }
  ya->setLabel(label);
  if (!fixed) {
    // 10 % beyond the extremes.
    const double lo = graph::nan_min(all), hi = graph::nan_max(all);
    if (std::isfinite(lo)) {
      const double pad = std::max(0.1 * std::max(std::abs(lo), std::abs(hi)), 1e-6);
      ya->setRange(lo - pad, hi + pad);
    } else {
      ya->setRange(0, 1);
    }
  }
}

std::optional<Graph::Hit> WTAdvanced::hit_test(const QPointF& pixel) const {
  for (std::size_t r = 0; r < rects_.size(); ++r) {
    QCPAxisRect* rect = rects_[r];
    if (!rect->rect().contains(pixel.toPoint())) continue;
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    const double x = xa->pixelToCoord(pixel.x()), y = ya->pixelToCoord(pixel.y());
    const QString xs = axis_.time ? graph::time_hms(x) : QString::number(x, 'f', 2);
    // A contour of this row: the cell under the press.
    for (const ContourPlottable* c : contours_) {
      if (c->keyAxis() != xa) continue;
      QString text = QString("x: %1, y: %2").arg(xs).arg(y, 0, 'f', 2);
      if (const auto j = graph::hit_column(c->edges(), x)) {
        std::vector<double> tops, bottoms;
        for (std::size_t k = 0; k < c->cells(); ++k) {
          tops.push_back(c->top(k, *j));
          bottoms.push_back(c->bottom(k, *j));
        }
        if (const auto cell = graph::hit_cell(tops, bottoms, y)) {
          const double v = c->value(*cell, *j);
          if (std::isfinite(v) && v > -999) text += QString(", \n v: %1").arg(v, 0, 'f', 1);
        }
      }
      return Hit{x, y, text, xa, ya};
    }
    const LineHit h = hit_line(pixel);
    const auto p = graph_point(h);
    if (!p) return {};
    const auto [key, value] = *p;
    return Hit{key, value,
               QString("x: %1, y: %2")
                   .arg(axis_.time ? graph::time_hms(key) : QString::number(key, 'f', 2))
                   .arg(value, 0, 'f', 2),
               h.plottable->keyAxis(), h.plottable->valueAxis()};
  }
  return {};
}
