/*
 * Draws a stack of graphs of one transect on a shared canvas: colour contours of the water track
 * and series over the ensembles, one axis rect per chosen key. A static table ties each key to its
 * caption, a data test and a drawing method, and create() walks that table, stores its inputs in
 * members and calls the method. Contour methods build a cells by ensembles array and pass it to
 * contour(), while series methods fill a temporary Row that series() sets up and finishes. Both
 * get their axes from new_row(), which also links the horizontal ranges, so the members must be
 * set before the first row is made. hit_test() later reads the rows, contours and axis left by the
 * last create().
 */
#include "graphs/WTAdvanced.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "discharge/discharge_series.h"
#include "graphs/main_graphs.h"
#include "numeric/percentile.h"
#include "settings/vocabulary.h"
#include "transect/cell_fields.h"

using vadora::kNaN;
namespace bl = vadora::boat_layer;
namespace wl = vadora::water_layer;

namespace {

// The position in the list is the height at which a source is plotted, so the order is the order
// on the axis. "INV" has to stay first in both lists, because source_codes() sends unknown names
// to 0.
const QStringList kBoatSources{"INV", "INT", "BT", "GGA", "VTG"};
const QStringList kDepthSources{"INV", "INT", "BT", "VB", "DS"};

// A value for every cell and ensemble of the water track.
template <class F>
vadora::ArrayD cell_values(const vadora::WaterData& w, F fn) {
  // The result has the cell as its first index and the ensemble as its second, the layout
  // contour() reads. `fn` is called for each pair and returns NaN for a cell that is to stay
  // blank.
  const std::size_t cells = w.n_cells(), n = w.n_ensembles();
  vadora::ArrayD out({cells, n}, kNaN);
  for (std::size_t c = 0; c < cells; ++c)
    for (std::size_t e = 0; e < n; ++e) out(c, e) = fn(c, e);
  return out;
}

// The beams' mean, on the water track's grid (an array of another shape gives no values).
vadora::ArrayD beam_mean_of(const vadora::WaterData& w, const vadora::ArrayD& a) {
  // The shape is compared before use because below_side_lobe() indexes the result over the whole
  // water-track grid. An array that does not fit is replaced by a NaN grid of the right size,
  // which draws as a blank contour instead of reading out of bounds.
  vadora::ArrayD m = vadora::beam_mean(a);
  return m.dim(0) == w.n_cells() && m.dim(1) == w.n_ensembles()
             ? m
             : vadora::ArrayD({w.n_cells(), w.n_ensembles()}, kNaN);
}

// What the echo intensity is called by the instrument's maker.
QString intensity_caption(const std::string& maker, bool beam) {
  // The beam form starts with a line break because beam_contours() appends it to "Beam 1" and so
  // on; the other form is a complete title by itself.
  if (beam)
    return maker == vadora::source::kTRDI     ? "\n RSSI (counts)"
           : maker == vadora::source::kSonTek ? "\n SNR (dB)"
                                              : "\n Intensity";
  return maker == vadora::source::kTRDI     ? "Intensity \n (counts)"
         : maker == vadora::source::kSonTek ? "SNR (dB)"
                                            : "Intensity";
}

// False for an absent array, an empty one and one holding only NaN, so a sensor field that exists
// without a single reading does not count as data.
bool any_value(const std::optional<vadora::ArrayD>& a) {
  return a && std::any_of(a->begin(), a->end(), [](double v) { return !std::isnan(v); });
}

// Which graphs the transect has data for.
bool always(const vadora::TransectData&) { return true; }
bool has_mag_error(const vadora::TransectData& t) {
  const auto& h = t.sensors.heading_deg;
  return h.internal && any_value(h.internal->mag_error);
}
bool has_external_heading(const vadora::TransectData& t) {
  return t.sensors.heading_deg.external.has_value();
}
// Both parts are required because the GGA graphs read from two places: speed and source from the
// boat velocity, and quality, HDOP, altitude and satellites from the GPS data.
bool has_gga(const vadora::TransectData& t) {
  return t.boat_vel.gga_vel.has_value() && t.gps.has_value();
}
bool has_vtg(const vadora::TransectData& t) { return t.boat_vel.vtg_vel.has_value(); }
bool has_bt_correlation(const vadora::TransectData& t) {
  return t.boat_vel.bt_vel && t.boat_vel.bt_vel->corr.size() > 0;
}
bool has_bt_intensity(const vadora::TransectData& t) {
  return t.boat_vel.bt_vel && t.boat_vel.bt_vel->rssi.size() > 0;
}
bool has_wt_correlation(const vadora::TransectData& t) { return t.w_vel.corr.size() > 0; }
bool has_wt_intensity(const vadora::TransectData& t) { return t.w_vel.rssi.size() > 0; }

}  // namespace

// Every graph the tab can stack, in the order of its check boxes (two columns: contours, then
// time series): key, caption, whether the transect has data for it, and how it is drawn.
const std::vector<WTAdvanced::Kind>& WTAdvanced::kinds() {
  using W = WTAdvanced;
  // Each entry sets exactly one of the two method pointers, contour or series, and create() picks
  // the path by testing the series pointer. Several keys share a method that compares the key
  // again to choose its variant, often with the last variant as the plain else. A key renamed here
  // but not there would silently draw that last variant. The order of the entries is also the
  // order of the rows from top to bottom.
  static const std::vector<Kind> k{
      {"cb_speed_filtered_cc", "Filtered Speed", always, &W::speed_contour, nullptr},
      {"cb_speed_final_cc", "Interpolated Speed", always, &W::speed_contour, nullptr},
      {"cb_projected_cc", "Projected Speed", always, &W::speed_contour, nullptr},
      {"cb_vertical_cc", "Vertical Velocity", always, &W::velocity_contour, nullptr},
      {"cb_error_cc", "Error Velocity", always, &W::velocity_contour, nullptr},
      {"cb_direction_cc", "Water Direction", always, &W::direction_contour, nullptr},
      {"cb_avg_corr_cc", "Avg. Correlation", has_wt_correlation, &W::beam_mean_contour, nullptr},
      {"cb_corr_beam_cc", "Beam Correlation", has_wt_correlation, &W::beam_contours, nullptr},
      {"cb_avg_rssi_cc", "Avg. Intensity", has_wt_intensity, &W::beam_mean_contour, nullptr},
      {"cb_rssi_beam_cc", "Beam Intensity", has_wt_intensity, &W::beam_contours, nullptr},
      {"cb_discharge_ts", "Discharge", always, nullptr, &W::discharge_series},
      {"cb_discharge_percent_ts", "Discharge (%)", always, nullptr, &W::discharge_series},
      {"cb_avg_speed_ts", "Water Speed", always, nullptr, &W::water_speed_series},
      {"cb_projected_speed_ts", "Projected Speed", always, nullptr, &W::water_speed_series},
      {"cb_bt_boat_speed_ts", "BT Speed", always, nullptr, &W::boat_speed_series},
      {"cb_bt_3beam_ts", "BT Beams", always, nullptr, &W::bt_beams_series},
      {"cb_bt_error_ts", "BT Error Vel.", always, nullptr, &W::bt_velocity_series},
      {"cb_bt_vertical_ts", "BT Vertical Vel.", always, nullptr, &W::bt_velocity_series},
      {"cb_bt_source_ts", "BT Source", always, nullptr, &W::source_series},
      {"cb_bt_corr_ts", "BT Correlation", has_bt_correlation, nullptr, &W::bt_counts_series},
      {"cb_bt_rssi_ts", "BT Intensity", has_bt_intensity, nullptr, &W::bt_counts_series},
      {"cb_gga_boat_speed_ts", "GGA Speed", has_gga, nullptr, &W::boat_speed_series},
      {"cb_vtg_boat_speed_ts", "VTG Speed", has_vtg, nullptr, &W::boat_speed_series},
      {"cb_gga_quality_ts", "GGA Quality", has_gga, nullptr, &W::gga_series},
      {"cb_gga_hdop_ts", "GGA HDOP", has_gga, nullptr, &W::gga_series},
      {"cb_gga_altitude_ts", "GGA Altitude", has_gga, nullptr, &W::gga_series},
      {"cb_gga_sats_ts", "GGA Satellites", has_gga, nullptr, &W::gga_series},
      {"cb_gga_source_ts", "GGA Source", has_gga, nullptr, &W::source_series},
      {"cb_vtg_source_ts", "VTG Source", has_vtg, nullptr, &W::source_series},
      {"cb_adcp_heading_ts", "ADCP Heading", always, nullptr, &W::heading_series},
      {"cb_ext_heading_ts", "Ext. Heading", has_external_heading, nullptr, &W::heading_series},
      {"cb_mag_error_ts", "Mag Error", has_mag_error, nullptr, &W::heading_series},
      {"cb_pitch_ts", "Pitch", always, nullptr, &W::attitude_series},
      {"cb_roll_ts", "Roll", always, nullptr, &W::attitude_series},
      {"cb_beam_depths_ts", "Beam Depths", always, nullptr, &W::beam_depths_series},
      {"cb_final_depths_ts", "Final Depths", always, nullptr, &W::final_depths_series},
      {"cb_depths_source_ts", "Depth Source", always, nullptr, &W::depth_source_series},
  };
  return k;
}

// A linear search that gives null for an unknown key. The pointer refers into the static table and
// so stays valid for the life of the program.
const WTAdvanced::Kind* WTAdvanced::kind(const std::string& key) {
  for (const Kind& k : kinds())
    if (key == k.key) return &k;
  return nullptr;
}

// Built once from the table on the first call, so the list cannot drift from the order or the
// spelling of the entries.
const QStringList& WTAdvanced::keys() {
  static const QStringList k = [] {
    QStringList keys;
    for (const Kind& kind : kinds()) keys << kind.key;
    return keys;
  }();
  return k;
}

// A key outside the table counts as available, so false means a known graph whose data the
// transect lacks.
bool WTAdvanced::available(const std::string& key, const vadora::TransectData& t) {
  const Kind* k = kind(key);
  return !k || k->available(t);
}

QCPAxisRect* WTAdvanced::new_row() {
  // The first row reuses the axis rect the canvas already has. Later rows go into the layout at
  // the number of rows made so far: with two rows present, the third lands at layout row 2. The
  // rect is therefore appended to rects_ only at the end of this method.
  QCPAxisRect* rect = rects_.empty() ? canvas->axisRect(0) : new QCPAxisRect(canvas);
  if (!rects_.empty()) canvas->plotLayout()->addElement(static_cast<int>(rects_.size()), 0, rect);
  graph::box_axes(canvas, "", "", rect);
  // The row gets its own ticker, so the low tick count set next affects this axis alone. Three is
  // a target suited to a low row; the ticker still chooses round steps.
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
    // Each later row is linked with the first row in both directions, so a zoom or pan in one row
    // reaches the others by way of the first. The links do not run in circles, because
    // QCPAxis::setRange emits nothing when the range is unchanged.
    QCPAxis* mine = rect->axis(QCPAxis::atBottom);
    connect(first, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), mine,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(mine, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), first,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
  }
  // From here on rects_.size() - 1 is the layout row of this rect, which contour() relies on to
  // place its colour scale beside it.
  rects_.push_back(rect);
  return rect;
}

void WTAdvanced::create(const vadora::TransectData& t, const vadora::QComp& discharge,
                        const vadora::UnitsTable& units, const QStringList& selected,
                        const std::string& color_map, const std::string& x_axis_type,
                        double flow_dir_deg, bool show_below_sl) {
  // The canvas is cleared first, and the lists are emptied with it, since their pointers refer to
  // rects and plottables of the previous drawing that hit_test() would otherwise still look at.
  begin_create();
  rects_.clear();
  contours_.clear();
  limits_.clear();
  // Only the addresses of the transect and the discharge are kept, so both must live while the
  // rows are drawn. The units, the colour map name and the x axis are held by value.
  t_ = &t;
  q_ = &discharge;
  units_ = units;
  color_map_ = color_map;
  flow_dir_ = flow_dir_deg;
  show_below_sl_ = show_below_sl;
  // Must come before the first row: series() copies its positions from this axis, and contour()
  // builds its grid with it. Both use the same in-transect ensembles.
  axis_ = graph::transect_x_axis(t, x_axis_type, units, t.in_transect_idx);
  QStringList chosen;
  // Walking the table's keys instead of the selection gives the table order, drops unknown keys
  // and draws a repeated key once. A selection of roll then pitch, for example, still puts pitch
  // above roll.
  for (const QString& k : keys())
    if (selected.contains(k)) chosen << k;
  // Without a row, rects_ stays empty and the calls to rects_.back() below would be undefined. The
  // one axis rect left on the canvas is hidden, so the area is blank and not an empty box.
  if (chosen.isEmpty()) {
    canvas->axisRect(0)->setVisible(false);
    canvas->replot();
    return;
  }
  // Undoes the hiding done by an earlier drawing with nothing selected, as the same canvas is
  // reused.
  canvas->axisRect(0)->setVisible(true);
  for (const QString& key : chosen) {
    const std::string k = key.toStdString();
    // The pointer can be dereferenced without a test because `chosen` holds only keys taken from
    // the table.
    const Kind& g = *kind(k);
    if (g.series)
      series(k, g.series);
    else
      (this->*g.contour)(k);
  }
  // The shared horizontal axis: title and limits on the last row.
  for (QCPAxisRect* r : rects_) {
    QCPAxis* x = r->axis(QCPAxis::atBottom);
    x->setRange(axis_.lo, axis_.hi);
    // The links between the rows carry the range but not the direction, so the reversal is set on
    // each row. The top axis follows the bottom one to keep its tick marks in line.
    x->setRangeReversed(axis_.reversed);
    r->axis(QCPAxis::atTop)->setRangeReversed(axis_.reversed);
    // Only the lowest row shows tick labels, as the rows above share its axis.
    x->setTickLabels(r == rects_.back());
    if (axis_.time) graph::time_ticker(x, false);
  }
  rects_.back()->axis(QCPAxis::atBottom)->setLabel(axis_.label);
  // One group for the left and right margins gives all rows the same plot width whatever the
  // length of their vertical tick labels, so that one ensemble stands at the same pixel column in
  // each row.
  auto* group = new QCPMarginGroup(canvas);
  for (QCPAxisRect* r : rects_) r->setMarginGroup(QCP::msLeft | QCP::msRight, group);
  // Taken after all ranges are final; otherwise the home button would return to a range from the
  // middle of the construction.
  canvas->set_home();
  canvas->replot();
}

// --- Contours of the water track --------------------------------------------------------------

vadora::ArrayD WTAdvanced::below_side_lobe(const vadora::ArrayD& a) const {
  const vadora::WaterData& w = t_->w_vel;
  // A cell is blanked only if the option to show below the side lobe is off and the cell lies
  // below it. `a` must already have the water track's shape, as it is read without a bounds check.
  return cell_values(w, [&](std::size_t c, std::size_t e) {
    return !show_below_sl_ && !w.cells_above_sl(c, e) ? kNaN : a(c, e);
  });
}

void WTAdvanced::speed_contour(const std::string& k) {
  const vadora::WaterData& w = t_->w_vel;
  const double v = units_.V;
  const QString v_lab = QString::fromStdString(units_.label_V);
  if (k == "cb_speed_filtered_cc") {
    contour(
        new_row(),
        cell_values(w,
                    [&](std::size_t c, std::size_t e) {
                      // The processed velocities may also hold filled-in values, so the composite
                      // validity layer decides what is shown here. The interpolated variant below
                      // leaves this test out and shows the processed value of each cell.
                      return w.valid_data(wl::composite, c, e)
                                 ? std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)) * v
                                 : kNaN;
                    }),
        "Filtered \n Speed " + v_lab);
  } else if (k == "cb_speed_final_cc") {
    contour(new_row(),
            cell_values(w,
                        [&](std::size_t c, std::size_t e) {
                          return std::hypot(w.u_processed_mps(c, e), w.v_processed_mps(c, e)) * v;
                        }),
            "Interpolated \n Speed " + v_lab);
  } else {
    // The direction is an azimuth, so the sine goes with u and the cosine with v. At 0 degrees the
    // result is v alone, at 90 degrees u alone; with u = 1, v = 1 and 30 degrees it is 0.5 + 0.87
    // = 1.37 before the unit factor. Flow against the direction comes out negative.
    const double rad = flow_dir_ * std::numbers::pi / 180.0;
    contour(new_row(),
            cell_values(w,
                        [&](std::size_t c, std::size_t e) {
                          return (w.u_processed_mps(c, e) * std::sin(rad) +
                                  w.v_processed_mps(c, e) * std::cos(rad)) *
                                 v;
                        }),
            "Projected \n Speed" + v_lab);
  }
}

void WTAdvanced::velocity_contour(const std::string& k) {
  const vadora::WaterData& w = t_->w_vel;
  const vadora::ArrayD& src = k == "cb_vertical_cc" ? w.w_mps : w.d_mps;
  contour(new_row(),
          cell_values(w,
                      [&](std::size_t c, std::size_t e) {
                        // These two contours blank the cells below the side lobe directly, so the
                        // option held in show_below_sl_ has no effect on them.
                        return w.cells_above_sl(c, e) ? src(c, e) * units_.V : kNaN;
                      }),
          (k == "cb_vertical_cc" ? "Vertical \n Velocity" : "Error Velocity \n") +
              QString::fromStdString(units_.label_V));
}

void WTAdvanced::direction_contour(const std::string&) {
  const vadora::WaterData& w = t_->w_vel;
  contour(new_row(),
          cell_values(w,
                      [&](std::size_t c, std::size_t e) {
                        // Computed from the processed components without a validity test, so a
                        // cell with a filled-in velocity shows a direction too. The result is in
                        // degrees and takes no unit factor.
                        return vadora::flow_azimuth_deg(w.u_processed_mps(c, e),
                                                        w.v_processed_mps(c, e));
                      }),
          "Water Direction \n (deg)");
}

void WTAdvanced::beam_mean_contour(const std::string& k) {
  const vadora::WaterData& w = t_->w_vel;
  // The mean goes through below_side_lobe(), so the option for cells below the side lobe applies
  // here, as it does for the single beams.
  if (k == "cb_avg_corr_cc")
    contour(new_row(), below_side_lobe(beam_mean_of(w, w.corr)), "Correlation \n (counts)");
  else
    contour(new_row(), below_side_lobe(beam_mean_of(w, w.rssi)),
            intensity_caption(t_->adcp.manufacturer, false));
}

void WTAdvanced::beam_contours(const std::string& k) {
  // One row per beam, one colour scale for the four.
  const vadora::WaterData& w = t_->w_vel;
  const vadora::ArrayD& a = k == "cb_corr_beam_cc" ? w.corr : w.rssi;
  const std::size_t cells = w.n_cells();
  // The work takes two passes: the first prepares the four arrays and gathers their values, the
  // second draws. The common limits are known only after the last beam has been read.
  std::vector<vadora::ArrayD> beams;
  std::vector<double> all;
  for (std::size_t b = 0; b < 4; ++b) {
    // A beam the array does not have becomes a grid of NaN, so four rows are drawn even for fewer
    // beams, the extra ones blank.
    beams.push_back(below_side_lobe(cell_values(
        w, [&](std::size_t c, std::size_t e) { return b < a.dim(0) ? a(b, c, e) : kNaN; })));
    // Only ensembles within the transect count for the limits, so values recorded before or after
    // it cannot stretch the colour scale.
    for (std::size_t e : t_->in_transect_idx)
      for (std::size_t c = 0; c < cells; ++c)
        if (std::isfinite(beams.back()(c, e))) all.push_back(beams.back()(c, e));
  }
  std::optional<std::pair<double, double>> lim;
  // The limits are the full extremes of all beams, not percentiles. With no finite value they stay
  // unset, and contour() then falls back to 0 to 1.
  if (!all.empty())
    lim = std::make_pair(*std::min_element(all.begin(), all.end()),
                         *std::max_element(all.begin(), all.end()));
  for (std::size_t b = 0; b < 4; ++b)
    contour(new_row(), beams[b],
            k == "cb_corr_beam_cc"
                ? QString("Beam %1 Corr. \n (counts)").arg(b + 1)
                : QString("Beam %1").arg(b + 1) + intensity_caption(t_->adcp.manufacturer, true),
            lim);
}

void WTAdvanced::contour(QCPAxisRect* rect, const vadora::ArrayD& values, const QString& label,
                         std::optional<std::pair<double, double>> limits) {
  const vadora::TransectData& t = *t_;
  const ContourGrid g = contour_grid(t, units_, axis_, t.in_transect_idx,
                                     [&](std::size_t c, std::size_t e) { return values(c, e); });
  // Missing cells, whether not finite or at the no-data marker, must not take part, or the marker
  // would pull the lower colour limit down.
  std::vector<double> valid;
  for (double v : g.values)
    if (std::isfinite(v) && v > graph::kNoDataMarker) valid.push_back(v);
  // Colour limits: given, else the 1st and 99th percentiles; 0 to 1 when every value is zero.
  std::pair<double, double> lim;
  if (limits) {
    lim = *limits;
  } else if (valid.empty() ||
             std::all_of(valid.begin(), valid.end(), [](double v) { return v == 0.0; })) {
    lim = {0.0, 1.0};
  } else {
    // Percentiles keep a few outliers from using up the colour range; values beyond them do not
    // widen the scale.
    lim = {vadora::percentile_linear(valid, 1), vadora::percentile_linear(valid, 99)};
  }
  // Equal limits would leave no span to map colours over. If every value is 0.5, both percentiles
  // are 0.5 and the range becomes 0.5 to 1.5.
  if (!(lim.second > lim.first)) lim.second = lim.first + 1;
  // One pair is appended per contour, in the order drawn, so it shares its index with the
  // plottable added to contours_ below.
  limits_.push_back(lim);
  QCPAxis* x = rect->axis(QCPAxis::atBottom);
  QCPAxis* y = rect->axis(QCPAxis::atLeft);
  // The plottable registers itself with the plot of its axes, which owns and deletes it. contours_
  // holds a plain pointer that is good only until the canvas is cleared.
  auto* plot = new ContourPlottable(x, y);
  plot->set_data(g.edges, g.cells, g.tops, g.bottoms, g.values);
  plot->set_color_map(color_map_, lim.first, lim.second);
  contours_.push_back(plot);
  // The lines are added after the contour and so are drawn on top of it. The last argument of
  // setData states that the positions are already ascending, which skips the sort.
  auto add_line = [&](const QVector<double>& yv, const QPen& pen) {
    QCPGraph* line = canvas->addGraph(x, y);
    line->setPen(pen);
    line->setData(g.line_x, yv, true);
  };
  add_line(g.depth, QPen(Qt::black, 1.2));
  add_line(g.side_lobe, QPen(Qt::red, 0.6));
  add_line(g.top, QPen(Qt::red, 0.6));
  // Leaves 5 % below the deepest point and never shows less than one unit: a depth of 4 gives 0 to
  // 4.2, a depth of 0.5 gives 0 to 1.
  y->setRange(0, std::max(1.0, 1.05 * g.max_depth));
  // Depth grows downwards, so zero is put at the top; the right axis is turned as well to keep its
  // ticks matched to the left one.
  y->setRangeReversed(true);
  rect->axis(QCPAxis::atRight)->setRangeReversed(true);
  y->setLabel("Depth " + QString::fromStdString(units_.label_L));
  auto* scale = new QCPColorScale(canvas);
  // new_row() has already appended this rect, so the last index is its layout row: for the third
  // row, size 3 gives row 2. Column 1 places the scale to the right of the rect.
  canvas->plotLayout()->addElement(static_cast<int>(rects_.size()) - 1, 1, scale);
  scale->setLabel(label);
  QCPColorGradient gradient;
  gradient.clearColorStops();
  for (const auto& [pos, colour] : graph::colormap_stops(color_map_))
    gradient.setColorStopAt(pos, colour);
  scale->setGradient(gradient);
  // The same limits as given to the plottable above. The two are set separately, so they have to
  // be changed together or the bar would no longer explain the colours.
  scale->setDataRange(QCPRange(lim.first, lim.second));
  scale->setBarWidth(8);
  QFont small = canvas->font();
  small.setPointSize(8);
  scale->axis()->setLabelFont(small);
  scale->axis()->setTickLabelFont(small);
  // This group ties the top and bottom margins of the bar to those of its own rect, so both have
  // equal height. It is separate from the group in create(), which handles left and right for all
  // rows.
  auto* group = new QCPMarginGroup(canvas);
  rect->setMarginGroup(QCP::msBottom | QCP::msTop, group);
  scale->setMarginGroup(QCP::msBottom | QCP::msTop, group);
}

// --- Series over the ensembles ----------------------------------------------------------------

// One series row while it is drawn: its axes, the horizontal positions of the in-transect
// ensembles, every value drawn (for the vertical limits), its title and whether the kind set the
// vertical limits itself.
struct WTAdvanced::Row {
  // A reference back to the graph, whose canvas, units and ensemble list the helpers use. The Row
  // is a local of series() and must not be kept after it.
  WTAdvanced& g;
  QCPAxis* xa;
  QCPAxis* ya;
  // Entry k belongs to the ensemble idx()[k]. Each y handed to add() or circles() has to follow
  // the same order and length.
  QVector<double> x;
  // Filled by add() alone; letters and circles leave it untouched and so do not move the vertical
  // limits.
  std::vector<double> all;
  QString label;
  // When true, series() leaves the vertical range alone. A method that sets its own range must set
  // this too, or its range is overwritten.
  bool fixed = false;

  const std::vector<std::size_t>& idx() const { return g.t_->in_transect_idx; }
  QCPGraph* add(const QVector<double>& y, const QColor& colour, bool points = false) {
    QCPGraph* graph = g.canvas->addGraph(xa, ya);
    if (points) {
      graph->setLineStyle(QCPGraph::lsNone);
      graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 3));
    } else {
      graph->setPen(QPen(colour, 1.0));
    }
    // Missing values are passed on as NaN, which QCPGraph draws as a gap in the line. The flag
    // states that x is already ascending.
    graph->setData(x, y, true);
    for (double v : y) all.push_back(v);
    return graph;
  }
  // Red circles at the ensembles marked bad.
  void circles(const QVector<double>& y, const std::vector<bool>& bad) {
    // `bad` needs an entry for each value of y. The circles form a graph of their own, larger than
    // the discs, so a marked point stays visible inside its ring.
    QVector<double> bx, by;
    for (int k = 0; k < y.size(); ++k)
      if (bad[static_cast<std::size_t>(k)]) bx << x[k], by << y[k];
    QCPGraph* graph = g.canvas->addGraph(xa, ya);
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, 7));
    graph->setData(bx, by);
  }
  QVector<double> per_ens(const vadora::ArrayD& a, double f = 1.0) const {
    QVector<double> y;
    // An ensemble beyond the end of the array gives NaN, so the result still has one value per
    // position: with 10 stored values, ensemble 12 becomes a gap.
    for (std::size_t e : idx()) y << (e < a.size() ? a[e] * f : kNaN);
    return y;
  }
  QVector<double> speed_of(const vadora::BoatData& b, bool processed) const {
    QVector<double> y;
    // Unlike per_ens(), this reads without a bounds check, so the velocity arrays must cover all
    // in-transect ensembles.
    for (std::size_t e : idx())
      y << std::hypot(processed ? b.u_processed_mps[e] : b.u_mps[e],
                      processed ? b.v_processed_mps[e] : b.v_mps[e]) *
               g.units_.V;
    return y;
  }
  // Letters at the invalid ensembles of each layer, drawn at the unprocessed speed.
  void letters(const vadora::BoatData& b,
               const std::vector<std::pair<std::size_t, QString>>& rows) {
    // The callback gets k, the position among the drawn ensembles, and turns it into the ensemble
    // number before looking up the validity. Using k directly would be wrong whenever the transect
    // does not start at ensemble 0.
    graph::invalid_letters(
        g.canvas, xa, ya, x, speed_of(b, false), rows,
        [&](std::size_t row, int k) {
          return !b.valid_data(row, idx()[static_cast<std::size_t>(k)]);
        },
        Qt::red);
  }
  void categories(const QStringList& cats) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Name i sits at height i, matching the codes from source_codes(). Half a unit of room at each
    // end keeps the outer points off the frame; five names give -0.5 to 4.5.
    for (int i = 0; i < cats.size(); ++i) ticker->addTick(i, cats[i]);
    ya->setTicker(ticker);
    ya->setRange(-0.5, cats.size() - 0.5);
  }
  QVector<double> source_codes(const std::vector<std::string>& src, const QStringList& cats) const {
    QVector<double> y;
    for (std::size_t e : idx()) {
      // A source list shorter than the transect counts as invalid for the rest. The spellings "IN"
      // and "NA" are then mapped to the names used on the axis.
      QString s = e < src.size() ? QString::fromStdString(src[e]) : "INV";
      if (s == "IN") s = "INT";
      if (s == "NA") s = "INV";
      // indexOf returns -1 for a name not in the list, which the maximum turns into 0, the invalid
      // row. Among the boat sources "GGA" gives 3, while "VB" gives 0.
      y << std::max<qsizetype>(0, cats.indexOf(s));
    }
    return y;
  }
};

void WTAdvanced::series(const std::string& key,
                        void (WTAdvanced::*fill)(Row&, const std::string&)) {
  QCPAxisRect* rect = new_row();
  Row r{*this,
        rect->axis(QCPAxis::atBottom),
        rect->axis(QCPAxis::atLeft),
        QVector<double>(axis_.x.begin(), axis_.x.end()),
        {},
        {},
        false};
  (this->*fill)(r, key);
  // The title is set after the fill method has run, since that method supplies it. A method that
  // returns early leaves it empty.
  r.ya->setLabel(r.label);
  if (!r.fixed) {
    // 10 % beyond the extremes.
    const double lo = graph::nan_min(r.all), hi = graph::nan_max(r.all);
    if (std::isfinite(lo)) {
      // The margin follows the larger magnitude, not the span: values from -0.2 to 0.5 get 0.05 on
      // each side, so -0.25 to 0.55. The small minimum keeps the range from collapsing when all
      // values are zero.
      const double pad = std::max(0.1 * std::max(std::abs(lo), std::abs(hi)), 1e-6);
      r.ya->setRange(lo - pad, hi + pad);
    } else {
      // Reached when there is nothing finite to draw, for example when a fill method returned
      // before adding data; the row then appears as an empty box.
      r.ya->setRange(0, 1);
    }
  }
}

void WTAdvanced::discharge_series(Row& r, const std::string& key) {
  // Running sum of the ensemble discharges with the start edge from the first ensemble and the
  // other edge at the last.
  const vadora::QComp& q = *q_;
  QVector<double> y;
  for (double v : vadora::cumulative_discharge(q, t_->start_edge, r.idx().size())) y << v;
  const bool percent = key == "cb_discharge_percent_ts";
  // The sum is either a share of the total discharge or a converted discharge, never both: 5 of a
  // total of 20 gives 25 %, for which the unit factor would cancel out.
  for (double& v : y) v = percent ? v / q.total * 100.0 : v * units_.Q;
  r.add(y, Qt::blue);
  r.label = percent ? "Discharge (%)" : "Discharge " + QString::fromStdString(units_.label_Q);
}

void WTAdvanced::water_speed_series(Row& r, const std::string& key) {
  const bool projected = key == "cb_projected_speed_ts";
  QVector<double> y;
  for (double v :
       vadora::depth_weighted_speed(t_->w_vel, t_->depths.selected_data(), r.idx(),
                                    projected ? std::optional<double>(flow_dir_) : std::nullopt))
    y << v * units_.V;
  r.add(y, Qt::blue);
  const QString v_lab = QString::fromStdString(units_.label_V);
  r.label = projected ? "Projected \n Speed " + v_lab : "Water speed \n" + v_lab;
}

void WTAdvanced::boat_speed_series(Row& r, const std::string& key) {
  const auto& ref = key == "cb_bt_boat_speed_ts"    ? t_->boat_vel.bt_vel
                    : key == "cb_gga_boat_speed_ts" ? t_->boat_vel.gga_vel
                                                    : t_->boat_vel.vtg_vel;
  // The bottom-track graph is offered for any transect, so the reference can be missing here. The
  // row is then kept but stays empty and untitled.
  if (!ref) return;
  const vadora::BoatData& b = *ref;
  const QString v_lab = QString::fromStdString(units_.label_V);
  if (key == "cb_bt_boat_speed_ts") {
    r.add(r.speed_of(b, true), Qt::red);
    // The line shows the processed speed, while the letters sit at the unprocessed one, so a
    // rejected ensemble is marked where its own measurement was. The layers listed differ by
    // reference, as each has its own filters.
    r.letters(b, {{bl::original, "O"},
                  {bl::error_velocity, "E"},
                  {bl::vertical_velocity, "V"},
                  {bl::smooth, "S"},
                  {bl::beam, "B"}});
    r.label = "BT Speed " + v_lab;
  } else if (key == "cb_gga_boat_speed_ts") {
    r.add(r.speed_of(b, true), Qt::blue);
    r.letters(b, {{bl::original, "O"},
                  {bl::differential_quality, "Q"},
                  {bl::altitude, "A"},
                  {bl::smooth, "S"},
                  {bl::hdop, "H"}});
    r.label = "GGA Speed " + v_lab;
  } else {
    r.add(r.speed_of(b, true), QColor(0, 160, 0));
    r.letters(b, {{bl::original, "O"}, {bl::smooth, "S"}, {bl::hdop, "H"}});
    r.label = "VTG Speed " + v_lab;
  }
}

void WTAdvanced::bt_beams_series(Row& r, const std::string&) {
  const auto& bt = t_->boat_vel.bt_vel;
  if (!bt) return;
  QVector<double> y;
  std::vector<bool> bad;
  for (std::size_t e : r.idx()) {
    // The count is inferred, not read: 0 if the original data is invalid, 3 if there is no error
    // velocity, since that needs all four beams, and otherwise 4.
    y << (!bt->valid_data(bl::original, e) ? 0.0 : std::isnan(bt->d_mps[e]) ? 3.0 : 4.0);
    // The circle shows the verdict of the beam filter, which is separate from the count: a
    // three-beam ensemble is circled only if that filter rejected it.
    bad.push_back(!bt->valid_data(bl::beam, e));
  }
  r.add(y, Qt::blue, true);
  r.circles(y, bad);
  // A fixed range shows all counts from 0 to 4, so a row with only four-beam ensembles looks the
  // same from transect to transect.
  r.ya->setRange(-0.5, 4.5);
  r.fixed = true;
  r.label = "Number of Beams ";
}

void WTAdvanced::bt_velocity_series(Row& r, const std::string& key) {
  const auto& bt = t_->boat_vel.bt_vel;
  if (!bt) return;
  const bool error = key == "cb_bt_error_ts";
  const QVector<double> y = r.per_ens(error ? bt->d_mps : bt->w_mps, units_.V);
  std::vector<bool> bad;
  // Each velocity is checked against its own filter layer, so a point rejected for its error
  // velocity is not circled in the vertical velocity graph for that reason.
  for (std::size_t e : r.idx())
    bad.push_back(!bt->valid_data(error ? bl::error_velocity : bl::vertical_velocity, e));
  r.add(y, Qt::blue, true);
  r.circles(y, bad);
  r.label = (error ? "BT Error Vel " : "BT Vertical Vel ") + QString::fromStdString(units_.label_V);
}

void WTAdvanced::source_series(Row& r, const std::string& key) {
  const auto& ref = key == "cb_bt_source_ts"    ? t_->boat_vel.bt_vel
                    : key == "cb_gga_source_ts" ? t_->boat_vel.gga_vel
                                                : t_->boat_vel.vtg_vel;
  if (!ref) return;
  r.add(r.source_codes(ref->processed_source, kBoatSources), Qt::blue, true);
  r.categories(kBoatSources);
  // categories() has set the range that fits the names, and the automatic margin would spoil it.
  r.fixed = true;
  r.label = key == "cb_bt_source_ts"    ? "BT Source"
            : key == "cb_gga_source_ts" ? "GGA Source"
                                        : "VTG Source";
}

void WTAdvanced::bt_counts_series(Row& r, const std::string& key) {
  const auto& bt = t_->boat_vel.bt_vel;
  if (!bt) return;
  const vadora::ArrayD& a = key == "cb_bt_corr_ts" ? bt->corr : bt->rssi;
  // The colours go by beam index and match those in beam_depths_series(), so a beam looks the same
  // in both graphs. The two tables have to be changed together.
  const QColor colours[4] = {Qt::black, QColor("#005500"), Qt::blue, QColor("#aa5500")};
  for (std::size_t b = 0; b < 4 && b < a.dim(0); ++b) {
    QVector<double> y;
    for (std::size_t e : r.idx()) y << a(b, e);
    r.add(y, colours[b])->setName(QString("B%1").arg(b + 1));
  }
  const double lo = graph::nan_min(r.all), hi = graph::nan_max(r.all);
  r.ya->setRange(std::isnan(lo) ? 0 : std::floor(1.1 * lo),
                 std::isnan(hi) ? 255 : std::ceil(1.1 * hi));
  r.fixed = true;
  r.label = key == "cb_bt_corr_ts" ? "Corr. (cnts)" : "RSSI (cnts)";
}

void WTAdvanced::gga_series(Row& r, const std::string& key) {
  if (!t_->gps) return;
  const vadora::GPSData& g = *t_->gps;
  const vadora::ArrayD& a = key == "cb_gga_quality_ts" ? g.diff_qual_ens
                            : key == "cb_gga_hdop_ts"  ? g.hdop_ens
                            : key == "cb_gga_sats_ts"  ? g.num_sats_ens
                                                       : g.altitude_ens_m;
  // Only the altitude is a length and is converted; quality, HDOP and satellite count have no unit
  // and keep the factor 1.
  const QVector<double> y = r.per_ens(a, key == "cb_gga_altitude_ts" ? units_.L : 1.0);
  r.add(y, Qt::blue, true);
  const double lo = graph::nan_min(r.all), hi = graph::nan_max(r.all);
  // The altitude keeps the automatic margin from series(). The others get half a unit on each
  // side, so a constant value still has a visible range: 7 to 9 satellites give 6.5 to 9.5.
  if (key != "cb_gga_altitude_ts" && std::isfinite(lo)) {
    r.ya->setRange(lo - 0.5, hi + 0.5);
    // Quality and satellite count are whole numbers, so the ticks step by 1. HDOP has fractions
    // and keeps the ordinary ticker.
    if (key != "cb_gga_hdop_ts") {
      auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
      ticker->setTickStep(1);
      r.ya->setTicker(ticker);
    }
    r.fixed = true;
  }
  r.label = key == "cb_gga_quality_ts" ? "GGA Quality"
            : key == "cb_gga_hdop_ts"  ? "GGA HDOP"
            : key == "cb_gga_sats_ts"  ? "No. of Sats"
                                       : "GGA Altitude " + QString::fromStdString(units_.label_L);
}

void WTAdvanced::heading_series(Row& r, const std::string& key) {
  const auto& h = t_->sensors.heading_deg;
  // At most one of these three tests succeeds, because each names a different key. If the sensor
  // has no data, the row stays empty but still gets its title below.
  if (key == "cb_adcp_heading_ts" && h.internal) r.add(r.per_ens(h.internal->data), Qt::red);
  if (key == "cb_ext_heading_ts" && h.external) r.add(r.per_ens(h.external->data), Qt::blue);
  if (key == "cb_mag_error_ts" && h.internal && h.internal->mag_error)
    r.add(r.per_ens(*h.internal->mag_error), Qt::black);
  r.label = key == "cb_adcp_heading_ts"  ? "ADCP Heading (deg)"
            : key == "cb_ext_heading_ts" ? "Ext. Heading (deg)"
                                         : "Mag Error";
}

void WTAdvanced::attitude_series(Row& r, const std::string& key) {
  const bool pitch = key == "cb_pitch_ts";
  const auto& s = pitch ? t_->sensors.pitch_deg.internal : t_->sensors.roll_deg.internal;
  // Without an internal sensor no line is added, and series() falls back to the range 0 to 1.
  if (s) r.add(r.per_ens(s->data), pitch ? Qt::red : Qt::blue);
  r.label = pitch ? "Pitch (deg)" : "Roll (deg)";
}

void WTAdvanced::beam_depths_series(Row& r, const std::string&) {
  const QColor colours[4] = {Qt::black, QColor("#005500"), Qt::blue, QColor("#aa5500")};
  auto beam = [&](const vadora::DepthData& d, std::size_t b, const QColor& colour,
                  const QString& name) {
    QVector<double> y;
    std::vector<bool> bad;
    for (std::size_t e : r.idx()) {
      // The depth is drawn even where the beam is invalid; the circle added afterwards marks it,
      // so rejected depths stay visible.
      y << d.depth_beams_m(b, e) * units_.L;
      bad.push_back(!d.valid_beams(b, e));
    }
    r.add(y, colour)->setName(name);
    r.circles(y, bad);
  };
  const vadora::DepthStructure& depths = t_->depths;
  if (const auto& d = depths.bt_depths)
    for (std::size_t b = 0; b < 4 && b < d->depth_beams_m.dim(0); ++b)
      beam(*d, b, colours[b], QString("B%1").arg(b + 1));
  // The vertical beam and the depth sounder each have a single beam, read at index 0. Each source
  // is drawn only if the transect has it.
  if (const auto& d = depths.vb_depths) beam(*d, 0, QColor("#aa00ff"), "VB");
  if (const auto& d = depths.ds_depths) beam(*d, 0, QColor("#00aaff"), "DS");
  // Leaves about 10 % below the deepest value, rounded up: 7.3 gives 8.03 and so 9. The order of
  // the arguments matters, since std::max returns its first one when the second is NaN, and the
  // range is then 0 to 1.
  r.ya->setRange(0, std::max(1.0, std::ceil(1.1 * graph::nan_max(r.all))));
  r.ya->setRangeReversed(true);
  r.fixed = true;
  r.label = "Depth " + QString::fromStdString(units_.label_L);
}

void WTAdvanced::final_depths_series(Row& r, const std::string&) {
  // With no selected depth source there is no line, and the range below falls back to 0 to 1 in
  // the same way as for the beam depths.
  if (const vadora::DepthData* d = t_->depths.selected_data())
    r.add(r.per_ens(d->depth_processed_m, units_.L), Qt::black);
  r.ya->setRange(0, std::max(1.0, std::ceil(1.1 * graph::nan_max(r.all))));
  r.ya->setRangeReversed(true);
  r.fixed = true;
  r.label = "Depth " + QString::fromStdString(units_.label_L);
}

void WTAdvanced::depth_source_series(Row& r, const std::string&) {
  if (const vadora::DepthData* d = t_->depths.selected_data())
    r.add(r.source_codes(d->depth_source_ens, kDepthSources), Qt::blue, true);
  // Set outside the test above, so the source names appear on the axis even when the transect has
  // no selected depth data.
  r.categories(kDepthSources);
  r.fixed = true;
  r.label = "Depth Source";
}

std::optional<Graph::Hit> WTAdvanced::hit_test(const QPointF& pixel) const {
  for (std::size_t r = 0; r < rects_.size(); ++r) {
    QCPAxisRect* rect = rects_[r];
    // Tests the inner plot area, so a press on the tick labels, the margins or a colour scale
    // finds no row and gives no annotation.
    if (!rect->rect().contains(pixel.toPoint())) continue;
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    const double x = xa->pixelToCoord(pixel.x()), y = ya->pixelToCoord(pixel.y());
    const QString xs = axis_.time ? graph::time_hms(x) : QString::number(x, 'f', 2);
    // A contour of this row: the cell under the press.
    for (const ContourPlottable* c : contours_) {
      // A contour belongs to this row if it uses the row's bottom axis; series rows match none and
      // go on to the line search below.
      if (c->keyAxis() != xa) continue;
      QString text = QString("x: %1, y: %2").arg(xs).arg(y, 0, 'f', 2);
      // The column is found first, then the cell within that column, because each column has its
      // own cell depths. A press outside the cells still reports x and y.
      if (const auto j = graph::hit_column(c->edges(), x)) {
        std::vector<double> tops, bottoms;
        for (std::size_t k = 0; k < c->cells(); ++k) {
          tops.push_back(c->top(k, *j));
          bottoms.push_back(c->bottom(k, *j));
        }
        if (const auto cell = graph::hit_cell(tops, bottoms, y)) {
          const double v = c->value(*cell, *j);
          // A blank cell is left without a value in the text, by the same test contour() uses for
          // its colour limits.
          if (std::isfinite(v) && v > graph::kNoDataMarker)
            text += QString(", \n v: %1").arg(v, 0, 'f', 1);
        }
      }
      return Hit{x, y, text, xa, ya};
    }
    // In a series row the annotation snaps to the nearest data point, so the text shows the stored
    // value and not the position of the press. If no line is near enough, there is no hit.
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
