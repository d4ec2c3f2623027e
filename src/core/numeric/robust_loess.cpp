#include "numeric/robust_loess.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "numeric/common_functions.h"

namespace vadora {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();  // 2^-52

struct IndexRange {
  std::size_t lo = 0, hi = 0;  // inclusive bounds into the data
};

// Indices (ascending) of the nearest neighbours of x0 among `cand` (ascending indices, hence
// ascending x): all of them when there are no more than `span`, otherwise every candidate within
// the span-th smallest distance, ties at that distance included. Because x is sorted, those
// neighbours form one contiguous run of `cand`, found by growing a window outwards from x0.
void nearest_neighbours(std::span<const double> x, const std::vector<std::size_t>& cand, double x0,
                        std::size_t span, std::vector<std::size_t>& out) {
  out.clear();
  if (cand.size() <= span) {
    out = cand;
    return;
  }
  auto pos = std::lower_bound(cand.begin(), cand.end(), x0,
                              [&](std::size_t j, double v) { return x[j] < v; }) -
             cand.begin();
  std::ptrdiff_t left = pos - 1, right = pos;
  const auto n = static_cast<std::ptrdiff_t>(cand.size());
  double limit = 0.0;
  for (std::size_t picked = 0; picked < span; ++picked) {
    double dl = left >= 0 ? x0 - x[cand[left]] : std::numeric_limits<double>::infinity();
    double dr = right < n ? x[cand[right]] - x0 : std::numeric_limits<double>::infinity();
    if (dl <= dr) {
      limit = std::max(limit, dl);
      --left;
    } else {
      limit = std::max(limit, dr);
      ++right;
    }
  }
  while (left >= 0 && x0 - x[cand[left]] <= limit) --left;
  while (right < n && x[cand[right]] - x0 <= limit) ++right;
  if (left + 1 >= right) return;  // no finite distances (callers pass finite, sorted x)
  out.assign(cand.begin() + (left + 1), cand.begin() + right);
}

// Weighted local quadratic fit at x0 over the neighbours `nbr`; returns the fitted value at x0.
// Rows with NaN are left out; a rank-deficient system takes the minimum-norm solution.
double local_fit(std::span<const double> x, std::span<const double> y, double x0,
                 const std::vector<std::size_t>& nbr, const std::vector<double>* robust) {
  if (nbr.empty()) return kNaN;
  double max_d = 0.0;
  for (std::size_t j : nbr) max_d = std::max(max_d, std::abs(x[j] - x0));
  thread_local std::vector<double> w;
  w.resize(nbr.size());
  bool all_tiny = true;
  const double tiny = std::sqrt(kEps);
  for (std::size_t k = 0; k < nbr.size(); ++k) {
    double u = std::abs(x[nbr[k]] - x0);
    if (max_d > 0.0) u /= max_d;
    double t = 1.0 - u * u * u;
    w[k] = t > 0.0 ? t * std::sqrt(t) : 0.0;  // t^1.5, without the general power function
    if (w[k] >= tiny) all_tiny = false;
  }
  if (all_tiny) std::fill(w.begin(), w.end(), 1.0);

  // The weighted normal equations in the distance scaled to [-1, 1] (the value at x0, the
  // constant term, does not depend on the scale) are solved directly when well conditioned; a
  // rank-deficient system takes the minimum-norm least-squares solution of the rows as they are.
  // The values are taken relative to one of them, so a flat stretch fits back exactly instead
  // of picking up rounding noise that a filter on the residuals would read as scatter.
  const double scale = max_d > 0.0 ? max_d : 1.0;
  double y_ref = 0.0;
  for (std::size_t j : nbr)
    if (!std::isnan(y[j])) {
      y_ref = y[j];
      break;
    }
  // The six distinct sums of the symmetric normal matrix, each accumulated in row order.
  double n00 = 0, n01 = 0, n02 = 0, n11 = 0, n12 = 0, n22 = 0, r0 = 0, r1 = 0, r2 = 0;
  std::size_t rows = 0;
  for (std::size_t k = 0; k < nbr.size(); ++k) {
    const std::size_t j = nbr[k];
    const double wk = robust ? w[k] * (*robust)[j] : w[k];
    const double d = (x[j] - x0) / scale;
    if (std::isnan(y[j]) || std::isnan(d) || std::isnan(wk)) continue;
    const double a0 = wk, a1 = wk * d, a2 = wk * d * d, t = wk * (y[j] - y_ref);
    n00 += a0 * a0, n01 += a0 * a1, n02 += a0 * a2;
    n11 += a1 * a1, n12 += a1 * a2, n22 += a2 * a2;
    r0 += a0 * t, r1 += a1 * t, r2 += a2 * t;
    ++rows;
  }
  if (rows == 0) return kNaN;
  Eigen::Matrix3d normal;
  normal << n00, n01, n02, n01, n11, n12, n02, n12, n22;
  const Eigen::Vector3d rhs(r0, r1, r2);
  // The normal matrix is symmetric and positive semi-definite: its singular values are its
  // eigenvalues, which the closed form for 3 x 3 gives without an iterative decomposition.
  if (rows >= 3) {
    // For eigenvalues l1 <= l2 <= l3, l1 / l3 = det / (l2 l3 l3) >= det / trace^3: a matrix that
    // passes this bound passes the exact test, and only the others need their eigenvalues.
    const double trace = normal.trace();
    if (normal.determinant() > 1e-14 * trace * trace * trace)
      return y_ref + normal.ldlt().solve(rhs)(0);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig;
    eig.computeDirect(normal, Eigen::EigenvaluesOnly);
    const Eigen::Vector3d ev = eig.eigenvalues();  // ascending
    if (ev(0) > 1e-14 * ev(2)) return y_ref + normal.ldlt().solve(rhs)(0);
  }
  Eigen::Matrix<double, Eigen::Dynamic, 3> a(nbr.size(), 3);
  Eigen::VectorXd b(nbr.size());
  Eigen::Index r = 0;
  for (std::size_t k = 0; k < nbr.size(); ++k) {
    const std::size_t j = nbr[k];
    const double wk = robust ? w[k] * (*robust)[j] : w[k];
    const double d = x[j] - x0;
    if (std::isnan(y[j]) || std::isnan(d) || std::isnan(wk)) continue;
    a.row(r) << wk, wk * d, wk * d * d;
    b(r) = wk * y[j];
    ++r;
  }
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(a.topRows(r), Eigen::ComputeThinU | Eigen::ComputeThinV);
  return svd.solve(b.head(r))(0);
}

// The smoother proper, for x in ascending order.
std::vector<double> rloess_sorted(std::span<const double> x, std::span<const double> y,
                                  int span_in) {
  const std::size_t n = y.size();
  std::vector<double> smooth(y.begin(), y.end());
  if (span_in <= 1 || n == 0) return smooth;
  const auto span = static_cast<std::size_t>(span_in);

  std::vector<std::size_t> valid;
  valid.reserve(n);
  for (std::size_t j = 0; j < n; ++j)
    if (!std::isnan(y[j])) valid.push_back(j);

  // First pass: plain local fits, remembering each point's neighbour index range.
  std::vector<IndexRange> range(n);
  std::vector<std::size_t> nbr;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && x[i] == x[i - 1]) {
      smooth[i] = smooth[i - 1];
      range[i] = range[i - 1];
      continue;
    }
    nearest_neighbours(x, valid, x[i], span, nbr);
    if (!nbr.empty()) range[i] = {nbr.front(), nbr.back()};
    smooth[i] = local_fit(x, y, x[i], nbr, nullptr);
  }

  // Scale floor: a tiny fraction of the data's magnitude, so an exact fit (zero median residual)
  // keeps every point at full weight. The magnitude is taken over valid values only: a NaN in y
  // must not remove the floor, or an exact fit with a gap would weight every point zero.
  double max_abs_y = 0.0;
  for (std::size_t j : valid) max_abs_y = std::max(max_abs_y, std::abs(y[j]));

  std::vector<double> r(n), resid(n);
  std::vector<std::size_t> positive;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::size_t j = 0; j < n; ++j) resid[j] = std::abs(y[j] - smooth[j]);
    const double s = std::max(1e8 * kEps * max_abs_y, nanmedian(resid));
    positive.clear();
    for (std::size_t j = 0; j < n; ++j) {
      if (std::isnan(resid[j])) {
        r[j] = 0.0;
      } else if (s > 0.0) {
        double q = resid[j] / (6.0 * s);
        r[j] = q < 1.0 ? 1.0 - q * q : 0.0;  // bisquare weight
      } else {
        r[j] = 1.0;  // every residual is zero: nothing to down-weight
      }
      if (r[j] > 0.0) positive.push_back(j);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && x[i] == x[i - 1]) {
        smooth[i] = smooth[i - 1];
        continue;
      }
      if (std::isnan(smooth[i])) continue;
      nbr.clear();
      bool any_zero = false;
      for (std::size_t j = range[i].lo; j <= range[i].hi; ++j) {
        if (std::isnan(y[j])) continue;
        nbr.push_back(j);
        if (r[j] <= 0.0) any_zero = true;
      }
      if (any_zero) nearest_neighbours(x, positive, x[i], span, nbr);
      smooth[i] = local_fit(x, y, x[i], nbr, &r);
    }
  }
  return smooth;
}

}  // namespace

std::vector<double> rloess(std::span<const double> x, std::span<const double> y, int span_in) {
  if (x.size() != y.size()) throw std::invalid_argument("rloess: x and y differ in length");
  const std::size_t n = x.size();
  bool sorted = true;
  for (std::size_t i = 0; i < n && sorted; ++i)
    sorted = std::isfinite(x[i]) && (i == 0 || x[i] >= x[i - 1]);
  if (sorted) return rloess_sorted(x, y, span_in);
  // Positions out of order (a clock that stepped back) or missing: the points are smoothed in the
  // order of their positions; a point without a position gets no smoothed value.
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::isfinite(x[i])) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  std::vector<double> xs(order.size()), ys(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) xs[k] = x[order[k]], ys[k] = y[order[k]];
  const std::vector<double> fit = rloess_sorted(xs, ys, span_in);
  std::vector<double> out(n, kNaN);
  for (std::size_t k = 0; k < order.size(); ++k) out[order[k]] = fit[k];
  return out;
}

}  // namespace vadora
