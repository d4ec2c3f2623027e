/*
 * Turns beam velocities into instrument axes and builds the rotation from there to earth axes. NaN
 * marks a missing beam: both solvers count the NaNs first, work from the other three beams when
 * exactly one is absent, and then return NaN as the error velocity.
 */
#include "instrument/coordinate_transform.h"

#include <cmath>
#include <limits>

#include "numeric/common_functions.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {
constexpr Vec4 kAllNaN{kNaN, kNaN, kNaN, kNaN};

int missing_count(const Vec4& b, int& missing) {
  int n = 0;
  for (int j = 0; j < 4; ++j)
    if (std::isnan(b[j])) {
      ++n;
      missing = j;
    }
  return n;
}
}  // namespace

int coord_sys_rank(const std::string& c) {
  if (c == coord_sys::kBeam) return 1;
  if (c == coord_sys::kInstrument) return 2;
  if (c == coord_sys::kShip) return 3;
  if (c == coord_sys::kEarth) return 4;
  return 0;
}

Eigen::Matrix3d attitude_matrix(double h, double p, double r) {
  const double ch = cosd(h), sh = sind(h), cp = cosd(p), sp = sind(p), cr = cosd(r), sr = sind(r);
  Eigen::Matrix3d m;
  // Rows are east, north, up, filled row by row. Heading 90 with no tilt gives east = y and north
  // = -x.
  m << ch * cr + sh * sp * sr, sh * cp, ch * sr - sh * sp * cr, -sh * cr + ch * sp * sr, ch * cp,
      -sh * sr - ch * sp * cr, -cp * sr, sp, cp * cr;
  return m;
}

Vec4 beam_to_instrument(const Eigen::Matrix4d& t, const Vec4& b_in) {
  int missing = -1;
  const int n_missing = missing_count(b_in, missing);
  if (n_missing >= 2) return kAllNaN;
  Eigen::Vector4d b(b_in[0], b_in[1], b_in[2], b_in[3]);
  bool three_beam = false;
  if (n_missing == 1) {
    const double denom = t(3, missing);
    if (!(std::abs(denom) > 0.0)) return kAllNaN;  // zero or NaN: the error row cannot solve it
    double s = 0.0;
    for (int j = 0; j < 4; ++j)
      if (j != missing) s += t(3, j) * b(j);
    // With an error row of 1, 1, -1, -1 and beams 2 to 4 of 1, 2, 3, s is -4 and beam 1 becomes 4.
    b(missing) = -s / denom;
    three_beam = true;
  }
  const Eigen::Vector4d v = t * b;
  return {v(0), v(1), v(2), three_beam ? kNaN : v(3)};
}

Vec4 riverray_bt_3beam(const Eigen::Matrix4d& t_in, const Vec4& b) {
  int missing = -1;
  if (missing_count(b, missing) != 1) return beam_to_instrument(t_in, b);
  const double k = std::sqrt(3.0);
  Eigen::Matrix<double, 3, 4> t = t_in.topRows<3>();
  // The beam paired with the missing one carries the pair's horizontal component alone.
  const int partner = missing ^ 1;  // 0<->1, 2<->3
  t(0, partner) *= 2.0;
  t(1, partner) *= 2.0;
  if (missing < 2) {
    t(2, partner) = 0.0;
    t(2, 2) = t(2, 3) = 1.0 / k;
  } else {
    t(2, 0) = t(2, 1) = 1.0 / k;
    t(2, partner) = 0.0;
  }
  Eigen::Vector3d v = Eigen::Vector3d::Zero();
  for (int j = 0; j < 4; ++j)
    if (j != missing) v += t.col(j) * b[j];
  // Needs the finished v(2): times k it is the sum of the complete pair. With beam 1 missing and
  // the nominal matrix, x becomes beam 3 + beam 4 - 2 * beam 2.
  switch (missing) {
    case 0:
      v(0) += v(2) * k;
      break;
    case 1:
      v(0) -= v(2) * k;
      break;
    case 2:
      v(1) -= v(2) * k;
      break;
    default:
      v(1) += v(2) * k;
      break;
  }
  return {v(0), v(1), v(2), kNaN};
}

}  // namespace vadora
