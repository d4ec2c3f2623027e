#pragma once

#include <array>
#include <vector>

namespace vadora {

// Piecewise-linear interpolation over the Delaunay triangulation of scattered 2-D points
// (Qhull): the value at a query point is the barycentric blend of the triangle that contains it;
// NaN outside the convex hull, or when the points do not span a plane (fewer than 3, collinear).
class DelaunayLinear {
 public:
  DelaunayLinear(const std::vector<double>& x, const std::vector<double>& y);

  bool ok() const { return !triangles_.empty(); }
  const std::vector<std::array<int, 3>>& triangles() const { return triangles_; }

  // Evaluates values (one per input point) at the query points.
  std::vector<double> interpolate(const std::vector<double>& values, const std::vector<double>& qx,
                                  const std::vector<double>& qy) const;

 private:
  std::vector<double> x_, y_;
  std::vector<std::array<int, 3>> triangles_;
};

}  // namespace vadora
