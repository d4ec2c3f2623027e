/*
 * Estimates invalid cells as inverse-distance weighted means of valid ones. Tables over all
 * ensembles are built once: cell tops and bottoms, the nearest ensemble with data on either side,
 * and range minima of the depths. Each target then gathers its neighbours into one shared list,
 * which serves every data array, so the search does not grow with the number of arrays. Results
 * are returned and not written back, so an estimate never feeds another one.
 */
#include "numeric/abba_2d_interpolation.h"

#include <cmath>
#include <limits>

namespace vadora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Range minimum of ensemble depths in O(1) per query (sparse table); NaN depths never stop a
// search.
class RangeMin {
 public:
  explicit RangeMin(const ArrayD& depth) {
    const std::size_t n = depth.size();
    log_.assign(n + 1, 0);
    for (std::size_t i = 2; i <= n; ++i) log_[i] = log_[i / 2] + 1;
    table_.emplace_back(n);
    for (std::size_t i = 0; i < n; ++i) table_[0][i] = std::isnan(depth[i]) ? kInf : depth[i];
    // Level k holds the minimum of the 2^k depths starting at i, built from two halves of level k
    // - 1, so the levels must be filled in ascending order.
    for (std::size_t k = 1; (std::size_t{1} << k) <= n; ++k) {
      table_.emplace_back(n - (std::size_t{1} << k) + 1);
      for (std::size_t i = 0; i + (std::size_t{1} << k) <= n; ++i)
        table_[k][i] = std::min(table_[k - 1][i], table_[k - 1][i + (std::size_t{1} << (k - 1))]);
    }
  }
  // Minimum over [lo, hi]; +inf for an empty range.
  double min(std::ptrdiff_t lo, std::ptrdiff_t hi) const {
    if (lo > hi) return kInf;
    const auto a = static_cast<std::size_t>(lo), b = static_cast<std::size_t>(hi);
    // Two windows of 2^k cover the range and may overlap, which a minimum allows. For [3, 8] the
    // length is 6 and k = 2, so the windows are 3..6 and 5..8.
    const std::size_t k = log_[b - a + 1];
    return std::min(table_[k][a], table_[k][b - (std::size_t{1} << k) + 1]);
  }

 private:
  std::vector<std::size_t> log_;
  std::vector<std::vector<double>> table_;
};

}  // namespace

std::vector<std::vector<AbbaValue>> abba_idw_interpolation(
    const std::vector<const ArrayD*>& data_list, const ArrayB& valid, const ArrayB& allowed,
    const ArrayD& y_centers, const ArrayD& y_size, const ArrayD& y_depth,
    const std::vector<double>& x, bool normalize, AbbaSearch search) {
  const std::size_t cells = valid.dim(0), n = valid.dim(1);
  std::vector<std::vector<AbbaValue>> out(data_list.size());
  if (cells == 0 || n == 0) return out;

  // Normalised tops and bottoms for the overlap test.
  ArrayD top({cells, n}, kNaN), bottom({cells, n}, kNaN);
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      double t = y_centers(c, e) - y_size(c, e) / 2.0, b = y_centers(c, e) + y_size(c, e) / 2.0;
      if (normalize) {
        // Three decimals let edges that differ by less than the rounding touch: a top at 0.3004
        // and a bottom at 0.2996 both become 0.300 and count as overlapping.
        t = round3(t / y_depth[e]);
        b = round3(b / y_depth[e]);
      }
      top(c, e) = t;
      bottom(c, e) = b;
    }
  // Nearest ensembles with any valid cell, so runs of empty ensembles are skipped in one step.
  std::vector<std::ptrdiff_t> prev_any(n, -1), next_any(n, -1);
  std::ptrdiff_t last = -1;
  for (std::size_t e = 0; e < n; ++e) {
    bool any = false;
    for (std::size_t c = 0; c < cells && !any; ++c) any = valid(c, e);
    if (any) last = static_cast<std::ptrdiff_t>(e);
    // An ensemble with data is its own nearest one; -1 means there is none on that side.
    prev_any[e] = last;
  }
  last = -1;
  for (std::size_t e = n; e-- > 0;) {
    bool any = false;
    for (std::size_t c = 0; c < cells && !any; ++c) any = valid(c, e);
    if (any) last = static_cast<std::ptrdiff_t>(e);
    next_any[e] = last;
  }
  const RangeMin bed(y_depth);

  std::vector<std::pair<std::size_t, std::size_t>> neighbours;
  auto overlapping = [&](std::size_t r, std::size_t e, std::size_t k, bool collect) {
    bool found = false;
    for (std::size_t c = 0; c < cells; ++c)
      if (valid(c, k) && top(r, e) <= bottom(c, k) && bottom(r, e) >= top(c, k)) {
        found = true;
        if (collect) neighbours.emplace_back(c, k);
      }
    return found;
  };
  // Search one direction along the track; `step` -1 before, +1 after.
  auto search_side = [&](std::size_t r, std::size_t e, int step) {
    const double target_bottom = y_centers(r, e) + y_size(r, e) / 2.0;  // m, not normalised
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(e) + step;
    while (k >= 0 && k < static_cast<std::ptrdiff_t>(n)) {
      const std::ptrdiff_t p =
          step < 0 ? prev_any[static_cast<std::size_t>(k)] : next_any[static_cast<std::size_t>(k)];
      // Ensembles skipped on the way have no valid cell: only their bed can stop the search.
      const double bed_min = step < 0
                                 ? bed.min(p + 1, k)
                                 : bed.min(k, p < 0 ? static_cast<std::ptrdiff_t>(n) - 1 : p - 1);
      // When p equals k nothing was skipped, the range is empty and its minimum is +inf, so this
      // test cannot stop the search; the bed of p itself is tested below.
      if (target_bottom > bed_min) return;
      if (p < 0) return;
      const auto pk = static_cast<std::size_t>(p);
      // All overlapping cells of the first matching ensemble are taken, and none from farther on.
      // An ensemble of NaN depth fails both this test and the one below, so it is passed over
      // without ending the search.
      if (target_bottom < y_depth[pk] && overlapping(r, e, pk, false)) {
        overlapping(r, e, pk, true);
        return;
      }
      if (target_bottom > y_depth[pk]) return;
      k = p + step;
    }
  };

  for (std::size_t e = 0; e < n; ++e) {
    for (std::size_t r = 0; r < cells; ++r) {
      if (valid(r, e) || !allowed(r, e)) continue;
      neighbours.clear();
      if (search.above)
        for (std::size_t c = r; c-- > 0;)
          if (valid(c, e)) {
            neighbours.emplace_back(c, e);
            break;
          }
      if (search.below)
        for (std::size_t c = r + 1; c < cells; ++c)
          if (valid(c, e)) {
            neighbours.emplace_back(c, e);
            break;
          }
      if (search.before) search_side(r, e, -1);
      if (search.after) search_side(r, e, +1);
      for (std::size_t d = 0; d < data_list.size(); ++d) {
        double num = 0.0, den = 0.0;
        bool ok = !neighbours.empty();
        for (const auto& [c, k] : neighbours) {
          const double dist = std::hypot(y_centers(c, k) - y_centers(r, e), x[k] - x[e]);
          // The distance is NaN for every neighbour when the target's own track distance is NaN,
          // even for those above and below it.
          if (!(dist > 0.0)) {  // zero or NaN distance: no estimate
            ok = false;
            break;
          }
          num += (*data_list[d])(c, k) / dist;
          den += 1.0 / dist;
        }
        // Every target gets an entry in each array, NaN when it has no estimate, so entry i names
        // the same cell in all lists. Neighbours of 10 at 1 m and 40 at 2 m give (10 + 20) / 1.5 =
        // 20.
        out[d].push_back({r, e, ok ? num / den : kNaN});
      }
    }
  }
  return out;
}

}  // namespace vadora
