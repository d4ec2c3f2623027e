/*
 * Fits a model to data by damped least-squares steps inside a box of parameter bounds, then
 * derives the parameter covariance from the Jacobian at the solution. The two power-law fits only
 * supply a model, its derivatives and bounds to the general solver. The quantile function is
 * independent of them and turns a probability and degrees of freedom into a Student's t value.
 */
#include "numeric/curve_fit.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

namespace vadora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills r with data minus model and returns its squared norm. r must already have x.size() rows,
// since it is written by index and not resized.
double residuals(const ModelFn& f, const std::vector<double>& x, const std::vector<double>& y,
                 const Eigen::VectorXd& p, Eigen::VectorXd& r) {
  for (std::size_t i = 0; i < x.size(); ++i) r(static_cast<Eigen::Index>(i)) = y[i] - f(x[i], p);
  return r.squaredNorm();
}

}  // namespace

LeastSquaresFit least_squares(const ModelFn& f, const JacobianFn& jac, const std::vector<double>& x,
                              const std::vector<double>& y, Eigen::VectorXd p,
                              const Eigen::VectorXd& lower, const Eigen::VectorXd& upper) {
  const auto n = static_cast<Eigen::Index>(x.size()), m = p.size();
  // Starting inside the box, and clamping every trial likewise, lets the bound tests below treat
  // p(k) <= lower(k) as lying on the face.
  p = p.cwiseMax(lower).cwiseMin(upper);
  Eigen::VectorXd r(n), r_try(n);
  Eigen::MatrixXd J(n, m);
  std::vector<double> d(static_cast<std::size_t>(m));
  auto jacobian = [&](const Eigen::VectorXd& at) {
    for (Eigen::Index i = 0; i < n; ++i) {
      jac(x[static_cast<std::size_t>(i)], at, d.data());
      for (Eigen::Index k = 0; k < m; ++k) J(i, k) = d[static_cast<std::size_t>(k)];
    }
  };
  double cost = residuals(f, x, y, p, r);
  double lambda = 1e-3;
  LeastSquaresFit out;
  bool converged = false;
  for (int it = 0; it < 500 && !converged; ++it) {
    out.iterations = it + 1;
    jacobian(p);
    const Eigen::MatrixXd jtj = J.transpose() * J;
    // Because r is data minus model, J'r points downhill and the solved step is added to p, not
    // subtracted.
    const Eigen::VectorXd g = J.transpose() * r;
    bool improved = false;
    for (int tries = 0; tries < 60 && !improved; ++tries) {
      Eigen::MatrixXd a = jtj;
      // The damping is proportional to each diagonal entry, so parameters of very different size
      // are damped alike. The floor keeps a parameter with no influence on the model from leaving
      // a zero pivot.
      a.diagonal() += lambda * jtj.diagonal().cwiseMax(1e-12);
      Eigen::VectorXd step = a.ldlt().solve(g);
      // A parameter on a bound that the step would push outside stays there; the others take the
      // step of the problem without it (the face of the box is searched, not left).
      std::vector<Eigen::Index> free;
      for (Eigen::Index k = 0; k < m; ++k)
        if (!((p(k) <= lower(k) && step(k) < 0) || (p(k) >= upper(k) && step(k) > 0)))
          free.push_back(k);
      // The pinned parameters drop out of the system and the rest is solved again, since the first
      // solution assumed they could move. With all of them pinned the step is zero, the trial
      // equals p and the loop ends as converged.
      if (static_cast<Eigen::Index>(free.size()) < m) {
        step.setZero();
        if (!free.empty()) {
          const auto nf = static_cast<Eigen::Index>(free.size());
          Eigen::MatrixXd af(nf, nf);
          Eigen::VectorXd gf(nf);
          for (Eigen::Index i = 0; i < nf; ++i) {
            gf(i) = g(free[static_cast<std::size_t>(i)]);
            for (Eigen::Index j = 0; j < nf; ++j)
              af(i, j) = a(free[static_cast<std::size_t>(i)], free[static_cast<std::size_t>(j)]);
          }
          const Eigen::VectorXd sf = af.ldlt().solve(gf);
          for (Eigen::Index i = 0; i < nf; ++i) step(free[static_cast<std::size_t>(i)]) = sf(i);
        }
      }
      const Eigen::VectorXd trial = (p + step).cwiseMax(lower).cwiseMin(upper);
      const double c = residuals(f, x, y, trial, r_try);
      // The negated test also rejects a NaN or infinite sum. Raising lambda shortens the next step
      // and turns it towards the scaled gradient, while p, r and cost stay as they were.
      if (!(std::isfinite(c) && c <= cost)) {
        lambda *= 10.0;
        continue;
      }
      const double change = cost - c, moved = (trial - p).norm();
      converged = change <= 1e-14 * cost || moved <= 1e-15 * (p.norm() + 1e-300);
      p = trial;
      r = r_try;
      cost = c;
      improved = true;
      // An accepted step relaxes the damping, moving back towards the fast Gauss-Newton step.
      lambda = std::max(lambda / 10.0, 1e-15);
    }
    if (!improved) break;  // no step lowers the sum: at the minimum
  }
  out.p = p;
  out.ssr = cost;
  // J still belongs to the point before the last accepted step, so it is evaluated again at the
  // final p.
  jacobian(p);
  const Eigen::MatrixXd jtj = J.transpose() * J;
  // The residual variance divides by n - m: ten points and two parameters leave 8. With n <= m
  // nothing is left to estimate it from.
  if (n > m) {
    Eigen::FullPivLU<Eigen::MatrixXd> lu(jtj);
    out.covariance = lu.isInvertible()
                         ? Eigen::MatrixXd(lu.inverse() * (cost / static_cast<double>(n - m)))
                         : Eigen::MatrixXd::Constant(m, m, kNaN);
  } else {
    out.covariance = Eigen::MatrixXd::Constant(m, m, kNaN);
  }
  return out;
}

LeastSquaresFit fit_power_coefficient(const std::vector<double>& z, const std::vector<double>& y,
                                      double b) {
  const ModelFn f = [b](double x, const Eigen::VectorXd& p) { return p(0) * std::pow(x, b); };
  // The model is linear in its one parameter, so the derivative ignores p.
  const JacobianFn jac = [b](double x, const Eigen::VectorXd&, double* d) {
    d[0] = std::pow(x, b);
  };
  const double inf = std::numeric_limits<double>::infinity();
  return least_squares(f, jac, z, y, Eigen::VectorXd::Constant(1, 1.0),
                       Eigen::VectorXd::Constant(1, -inf), Eigen::VectorXd::Constant(1, inf));
}

LeastSquaresFit fit_power_law(const std::vector<double>& z, const std::vector<double>& y, double a0,
                              double b0, double b_lower, double b_upper) {
  const ModelFn f = [](double x, const Eigen::VectorXd& p) { return p(0) * std::pow(x, p(1)); };
  const JacobianFn jac = [](double x, const Eigen::VectorXd& p, double* d) {
    const double xb = std::pow(x, p(1));
    d[0] = xb;
    // The derivative by the exponent is a x^b ln x, so x must be above zero for it to be finite.
    d[1] = p(0) * xb * std::log(x);
  };
  const double inf = std::numeric_limits<double>::infinity();
  Eigen::Vector2d lower(-inf, b_lower), upper(inf, b_upper), p0(a0, b0);
  return least_squares(f, jac, z, y, p0, lower, upper);
}

double student_t_quantile(double q, double dof) {
  // Written as a negation so that a NaN dof also returns NaN instead of reaching the Boost
  // distribution.
  if (!(dof >= 1.0)) return kNaN;
  return boost::math::quantile(boost::math::students_t_distribution<double>(dof), q);
}

}  // namespace vadora
