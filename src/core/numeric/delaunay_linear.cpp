/*
 * Triangulates scattered points once with Qhull, then interpolates any number of value sets over
 * the stored triangles. The constructor keeps the coordinates and the vertex indices, and
 * interpolation only reads them. When no triangulation comes about, the triangle list stays empty
 * and every query yields NaN. Interpolation walks the triangles, not the queries, and finds each
 * triangle's candidates by binary search in the sorted query x.
 */
#include "numeric/delaunay_linear.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "numeric/Array.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

namespace vadora {

DelaunayLinear::DelaunayLinear(const std::vector<double>& x, const std::vector<double>& y)
    : x_(x), y_(y) {
  const std::size_t n = x.size();
  if (n < 3 || y.size() != n) return;
  std::vector<coordT> points(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Qhull takes the coordinates interleaved, point by point, so its point ids equal the input
    // indices.
    points[2 * i] = x[i];
    points[2 * i + 1] = y[i];
  }
  qhT qh_struct;
  qhT* qh = &qh_struct;
  qh_zero(qh, stderr);
  // "d Qbb Qt": Delaunay, scaled paraboloid, triangulated output; Qz adds a point at infinity
  // for cocircular input. Errors (collinear points) are silent: no triangles.
  char options[] = "qhull d Qbb Qt Qz";
  FILE* devnull = std::fopen("/dev/null", "w");
  const int status =
      qh_new_qhull(qh, 2, static_cast<int>(n), points.data(), False, options, nullptr, devnull);
  if (status == 0) {
    facetT* facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
      if (facet->upperdelaunay) continue;
      std::array<int, 3> tri{};
      int k = 0;
      FOREACHvertex_(facet->vertices) {
        // An id outside 0 .. n - 1 is not an input point, such as the one added by Qz, and its
        // facet is dropped below.
        if (k < 3) tri[static_cast<std::size_t>(k)] = qh_pointid(qh, vertex->point);
        ++k;
      }
      if (k == 3 && tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0 && tri[0] < static_cast<int>(n) &&
          tri[1] < static_cast<int>(n) && tri[2] < static_cast<int>(n))
        triangles_.push_back(tri);
    }
  }
  int curlong, totlong;
  // Qhull's memory is released after a failed run too, and only once the facets have been copied
  // into triangles_. The long blocks go first, then the short ones.
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  if (devnull) std::fclose(devnull);
}

std::vector<double> DelaunayLinear::interpolate(const std::vector<double>& values,
                                                const std::vector<double>& qx,
                                                const std::vector<double>& qy) const {
  const std::size_t m = qx.size();
  std::vector<double> out(m, kNaN);
  if (triangles_.empty() || m == 0) return out;
  // Queries sorted by x so each triangle visits only the queries within its x range.
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  // A NaN would break the ordering that the sort and binary searches rely on; such queries keep
  // their NaN result.
  std::erase_if(order, [&](std::size_t i) { return std::isnan(qx[i]) || std::isnan(qy[i]); });
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return qx[a] < qx[b]; });
  std::vector<double> sorted_x(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted_x[i] = qx[order[i]];
  for (const auto& t : triangles_) {
    const double x0 = x_[t[0]], y0 = y_[t[0]], x1 = x_[t[1]], y1 = y_[t[1]], x2 = x_[t[2]],
                 y2 = y_[t[2]];
    const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    // A triangle without area has no barycentric weights, and det is their divisor.
    if (det == 0.0) continue;
    const double xmin = std::min({x0, x1, x2}), xmax = std::max({x0, x1, x2});
    const double ymin = std::min({y0, y1, y2}), ymax = std::max({y0, y1, y2});
    auto lo = std::lower_bound(sorted_x.begin(), sorted_x.end(), xmin);
    auto hi = std::upper_bound(sorted_x.begin(), sorted_x.end(), xmax);
    const double tol = 1e-12;
    for (auto it = lo; it != hi; ++it) {
      const std::size_t q = order[static_cast<std::size_t>(it - sorted_x.begin())];
      // A query on a shared edge keeps the value of the first triangle that gives it one.
      if (!std::isnan(out[q]) || qy[q] < ymin || qy[q] > ymax) continue;
      const double l0 = ((y1 - y2) * (qx[q] - x2) + (x2 - x1) * (qy[q] - y2)) / det;
      const double l1 = ((y2 - y0) * (qx[q] - x2) + (x0 - x2) * (qy[q] - y2)) / det;
      // The weights sum to 1: for corners (0,0), (1,0), (0,1) and query (0.25, 0.25) they are 0.5,
      // 0.25 and 0.25.
      const double l2 = 1.0 - l0 - l1;
      // The small tolerance keeps a query on an edge from being lost to rounding in both
      // neighbours.
      if (l0 < -tol || l1 < -tol || l2 < -tol) continue;
      out[q] = l0 * values[t[0]] + l1 * values[t[1]] + l2 * values[t[2]];
    }
  }
  return out;
}

}  // namespace vadora
