#pragma once

// The arithmetic of the graphs, apart from any widget: x-axis values and limits of transect
// graphs, the column and cell geometry of speed contours and what a click hits, colour limits,
// colour maps and where a data-cursor box goes. Pure functions, tested on their own.

#include <QColor>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "numeric/common_functions.h"
#include "transect/TransectData.h"

namespace graph {

// The x axis of transect graphs, as the toolbar and the options file name it.
namespace axis {
inline constexpr const char* kEnsemble = "E";  // ensemble numbers
inline constexpr const char* kTime = "T";      // time of day
inline constexpr const char* kLength = "L";    // distance along the boat track
}  // namespace axis

// Instrument files fill cells without data with large negative markers (-999, -32768); a value
// at or below this one is such a marker and is neither coloured nor shown.
inline constexpr double kNoDataMarker = -900.0;

// x values of the ensembles of a transect graph and the axis around them.
struct XAxis {
  std::vector<double> x;  // one per requested ensemble; NaN where unknown
  QString label;
  double lo = 0.0, hi = 1.0;  // limits, lo < hi (the axis is drawn reversed when `reversed`)
  bool reversed = false;      // a transect started at the right bank runs right to left
  bool time = false;          // x are seconds since 1970 (UTC), shown as hours:minutes:seconds
};

// "E": ensemble numbers (1-based, of the whole transect); "T": start time plus the cumulative
// ensemble durations (NaN ignored), the time at each ensemble's end; "L": distance along the
// boat track in display units. `ensembles` are the indices to place (usually the in-transect
// ones).
XAxis transect_x_axis(const vadora::TransectData& transect, const std::string& type,
                      const vadora::UnitsTable& units, const std::vector<std::size_t>& ensembles);

// The horizontal axis of the attitude graphs, which run every transect from the left bank:
// "E" ensemble numbers 1..n of the in-transect ensembles, "T" their cumulative durations (NaN
// ignored), s, "L" the distance along the bottom-track boat track in display units. A transect
// started at the right bank has its ensembles in reverse order and x replaced by (last x - x).
struct LeftToRight {
  std::vector<std::size_t> ensembles;  // in drawing order
  std::vector<double> x;               // one per drawn ensemble
  QString title;
};
LeftToRight left_to_right(const vadora::TransectData& transect, const std::string& type,
                          const vadora::UnitsTable& units);

// Columns of a contour: each ensemble reaches half-way to its neighbours; the first and last as
// far outward as inward; a single ensemble 0.5 on each side. Edges in increasing x.
std::vector<double> column_edges(const std::vector<double>& x);

// The column whose span holds `x` (edges as from column_edges, increasing), or none outside.
std::optional<std::size_t> hit_column(const std::vector<double>& edges, double x);
// The cell of a column whose depth band holds `depth` (tops and bottoms per cell), or none.
std::optional<std::size_t> hit_cell(const std::vector<double>& tops,
                                    const std::vector<double>& bottoms, double depth);

// Colour limits of a speed contour: 0 to the 99th percentile of the finite speeds (1 without).
std::pair<double, double> speed_color_limits(const std::vector<double>& speeds);

// Colour of a value in [0, 1] on "viridis" or "jet"; the stops the colour bar uses.
QColor colormap(const std::string& name, double t);
std::vector<std::pair<double, QColor>> colormap_stops(const std::string& name);

// Offset in points of a data-cursor box from its anchor, keeping the box inside the axes:
// x -20 left of the middle, else -80 (opposite on a reversed axis); y -40 above the middle,
// else 20 (opposite on a reversed axis). `x_range`/`y_range` as visible, lo to hi.
std::pair<double, double> annotation_offset(double x, double y, double x_lo, double x_hi,
                                            double y_lo, double y_hi);

// Axis limits that show the box [x_lo, x_hi] x [y_lo, y_hi] whole in an axis rect of
// `width_px` x `height_px` with one unit as long on both axes: the span that needs fewer pixels
// per unit is widened about its middle. A box of zero size on an axis gets 1 unit there.
struct EqualRanges {
  double x_lo, x_hi, y_lo, y_hi;
};
EqualRanges equal_scale_ranges(double x_lo, double x_hi, double y_lo, double y_hi, double width_px,
                               double height_px);

// Extremes of the finite values; NaN when there is none.
double nan_min(const std::vector<double>& v);
double nan_max(const std::vector<double>& v);

// "%H:%M:%S.%f" cut after the hundredths, UTC; and "%H:%M:%S".
QString time_hundredths(double seconds_since_1970);
QString time_hms(double seconds_since_1970);

}  // namespace graph
