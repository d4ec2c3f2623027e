// The arithmetic of the graphs: x axes of transect graphs, contour columns and what a click hits,
// colour limits and maps, and where a data-cursor box goes.

#include <QtTest>
#include <cmath>

#include "graphs/graph_logic.h"
#include "synthetic_river.h"

class TestGraphLogic : public QObject {
  Q_OBJECT
 private slots:
  void x_axes() {
    vadora::test::River r;
    r.n = 10;
    r.dt_sec = 2.0;
    vadora::TransectData t = vadora::test::make_transect(r);
    t.date_time.start_serial_time = 1000.0;
    const vadora::UnitsTable si = vadora::units_conversion("SI");
    std::vector<std::size_t> idx;
    for (std::size_t e = 0; e < 10; ++e) idx.push_back(e);

    const graph::XAxis e = graph::transect_x_axis(t, "E", si, idx);
    QCOMPARE(e.label, QString("Ensembles"));
    QCOMPARE(e.x.front(), 1.0);
    QCOMPARE(e.x.back(), 10.0);
    QCOMPARE(e.lo, 0.0);
    QCOMPARE(e.hi, 11.0);
    QVERIFY(!e.reversed);

    // Time at each ensemble's end: 1002 ... 1020; limits widened by 2 % of the 18 s span.
    const graph::XAxis tm = graph::transect_x_axis(t, "T", si, idx);
    QVERIFY(tm.time);
    QCOMPARE(tm.x.front(), 1002.0);
    QCOMPARE(tm.x.back(), 1020.0);
    QCOMPARE(tm.lo, 1002.0 - 0.36);
    QCOMPARE(tm.hi, 1020.0 + 0.36);

    // Length along the track at 1 m/s and 2 s: 2 ... 20 m; in feet with English units.
    const graph::XAxis l = graph::transect_x_axis(t, "L", si, idx);
    QCOMPARE(l.label, QString("Length (m)"));
    QCOMPARE(l.x.back(), 20.0);
    QCOMPARE(l.lo, -0.4);
    QCOMPARE(l.hi, 20.4);
    const graph::XAxis lf =
        graph::transect_x_axis(t, "L", vadora::units_conversion("English"), idx);
    QVERIFY(std::abs(lf.x.back() - 20.0 / 0.3048) < 1e-9);

    // A transect started at the right bank runs right to left.
    t.start_edge = "Right";
    QVERIFY(graph::transect_x_axis(t, "E", si, idx).reversed);
  }

  // A map of a 170 m crossing that drifts 2 m north, in 300 x 150 pixels: 170/300 m per pixel
  // on both axes, so the north span widens to 150 x 170/300 = 85 m about its middle; a tall box
  // widens east instead; a point gets 1 unit.
  void equal_scale_ranges() {
    const graph::EqualRanges wide = graph::equal_scale_ranges(0, 170, -1, 1, 300, 150);
    QCOMPARE(wide.x_lo, 0.0);
    QCOMPARE(wide.x_hi, 170.0);
    QCOMPARE(wide.y_lo, -42.5);
    QCOMPARE(wide.y_hi, 42.5);
    const graph::EqualRanges tall = graph::equal_scale_ranges(0, 10, 0, 100, 300, 150);
    QCOMPARE(tall.y_lo, 0.0);
    QCOMPARE(tall.y_hi, 100.0);
    QCOMPARE(tall.x_lo, 5.0 - 100.0);
    QCOMPARE(tall.x_hi, 5.0 + 100.0);
    const graph::EqualRanges point = graph::equal_scale_ranges(3, 3, 7, 7, 200, 200);
    QCOMPARE(point.x_hi - point.x_lo, 1.0);
    QCOMPARE(point.y_hi - point.y_lo, 1.0);
  }

  void contour_columns_and_hits() {
    const std::vector<double> edges = graph::column_edges({1, 2, 4});
    QCOMPARE(edges, (std::vector<double>{0.5, 1.5, 3.0, 5.0}));
    QCOMPARE(graph::column_edges({7}), (std::vector<double>{6.5, 7.5}));
    // First and last columns, including their outer edges; outside none.
    QCOMPARE(*graph::hit_column(edges, 0.5), std::size_t{0});
    QCOMPARE(*graph::hit_column(edges, 1.0), std::size_t{0});
    QCOMPARE(*graph::hit_column(edges, 1.5), std::size_t{1});
    QCOMPARE(*graph::hit_column(edges, 4.9), std::size_t{2});
    QCOMPARE(*graph::hit_column(edges, 5.0), std::size_t{2});
    QVERIFY(!graph::hit_column(edges, 0.49));
    QVERIFY(!graph::hit_column(edges, 5.01));
    QCOMPARE(*graph::hit_cell({0.5, 1.0}, {1.0, 1.5}, 1.2), std::size_t{1});
    QVERIFY(!graph::hit_cell({0.5, 1.0}, {1.0, 1.5}, 1.6));
  }

  void colour_limits_and_maps() {
    std::vector<double> speeds;
    for (int i = 0; i <= 100; ++i) speeds.push_back(i / 100.0);  // 0 ... 1
    speeds.push_back(std::nan(""));
    const auto [lo, hi] = graph::speed_color_limits(speeds);
    QCOMPARE(lo, 0.0);
    QVERIFY(std::abs(hi - 0.99) < 1e-12);  // the 99th percentile, NaN ignored
    QCOMPARE(graph::speed_color_limits({}).second, 1.0);
    QCOMPARE(graph::speed_color_limits({std::nan("")}).second, 1.0);
    QCOMPARE(graph::colormap("viridis", 0.0), QColor(0x44, 0x01, 0x54));
    QCOMPARE(graph::colormap("viridis", 1.0), QColor(0xfd, 0xe7, 0x25));
    QCOMPARE(graph::colormap("jet", 0.5).rgb(), QColor(128, 255, 128).rgb());
    QCOMPARE(graph::colormap("jet", 0.0), QColor(0, 0, 128));
    QCOMPARE(graph::colormap("viridis", std::nan("")), QColor(Qt::white));
  }

  void annotation_boxes_stay_inside() {
    // Right half of a normal x axis: box to the left (-80); left half: -20.
    QCOMPARE(graph::annotation_offset(8, 1, 0, 10, 0, 10).first, -80.0);
    QCOMPARE(graph::annotation_offset(2, 1, 0, 10, 0, 10).first, -20.0);
    // Reversed: the opposite.
    QCOMPARE(graph::annotation_offset(8, 1, 10, 0, 0, 10).first, -20.0);
    // Upper half: below (-40); lower half: above (20); reversed depth axis: the opposite.
    QCOMPARE(graph::annotation_offset(1, 8, 0, 10, 0, 10).second, -40.0);
    QCOMPARE(graph::annotation_offset(1, 2, 0, 10, 0, 10).second, 20.0);
    QCOMPARE(graph::annotation_offset(1, 2, 0, 10, 10, 0).second, -40.0);
    QCOMPARE(graph::time_hundredths(45005.256), QString("12:30:05.25"));
    QCOMPARE(graph::time_hms(45005.9), QString("12:30:05"));
  }
};

QTEST_MAIN(TestGraphLogic)
#include "test_graph_logic.moc"
