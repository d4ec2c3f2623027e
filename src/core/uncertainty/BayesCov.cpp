/*
 * Estimates a coefficient of variation by a random walk over pairs (q, c): bayes_cov picks the
 * start and step sizes, metropolis walks and records states, and log_post scores them. The
 * generator moves on with each walk, so a second call on one object draws other numbers than the
 * first. metropolis clears message_ at its start, and bayes_cov reads it afterwards to learn
 * whether the walk ran.
 */
#include "uncertainty/BayesCov.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace vadora {

bool BayesCov::is_feasible(double value) { return std::isfinite(value); }

double BayesCov::log_post(std::array<double, 2> theta, const std::vector<double>& obs, double prior,
                          double prior_u) {
  const double q = theta[0], c = theta[1];
  const double minus_inf = -std::numeric_limits<double>::infinity();
  // The negated tests catch NaN as well as zero and negative values; minus infinity is not
  // feasible, so the walk rejects such a candidate.
  if (!(q > 0.0) || !(c > 0.0)) return minus_inf;
  const double sigma = c * q;
  double ll = 0.0;
  for (double x : obs) {
    const double z = (x - q) / sigma;
    ll += -0.5 * z * z - std::log(sigma) - 0.5 * std::log(2.0 * std::numbers::pi);
  }
  // Log-normal prior of c around ln(prior) with spread prior_u.
  const double mu = std::log(prior), s = prior_u;
  const double d = std::log(c) - mu;
  const double lp = -d * d / (2.0 * s * s) - std::log(c * s * std::sqrt(2.0 * std::numbers::pi));
  const double total = ll + lp;
  return std::isnan(total) ? minus_inf : total;
}

BayesCov::Chain BayesCov::metropolis(std::array<double, 2> theta0, const std::vector<double>& obs,
                                     double prior, double prior_u, int iterations,
                                     std::array<double, 2> sd) {
  Chain chain;
  const std::size_t rows = static_cast<std::size_t>(std::max(iterations, 0)) + 1;
  // NaN steps, the default, become a tenth of the start values, for example 0.003 for c = 0.03.
  if (std::isnan(sd[0]) || std::isnan(sd[1]))
    sd = {0.1 * std::abs(theta0[0]), 0.1 * std::abs(theta0[1])};
  double f = log_post(theta0, obs, prior, prior_u);
  message_.clear();
  if (!is_feasible(f)) {
    message_ = "Metropolis:FATAL:unfeasible starting point";
    std::fprintf(stderr, "%s\n", message_.c_str());
    chain.samples.assign(rows, {0.0, 0.0});
    chain.log_post.assign(rows, 0.0);
    return chain;
  }
  chain.samples.reserve(rows);
  chain.log_post.reserve(rows);
  chain.samples.push_back(theta0);
  chain.log_post.push_back(f);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::array<double, 2> current = theta0;
  for (int i = 0; i < iterations; ++i) {
    const std::array<double, 2> candidate{current[0] + sd[0] * normal(rng_),
                                          current[1] + sd[1] * normal(rng_)};
    const double fc = log_post(candidate, obs, prior, prior_u);
    if (is_feasible(fc)) {
      const double u = uniform(rng_);
      // A better candidate gives exp(0) = 1 and is accepted; one that is worse by 1 in log density
      // passes with probability 0.37.
      if (u <= std::exp(std::min(std::max(-100.0, fc - f), 0.0))) {
        current = candidate;
        f = fc;
      }
    }
    // A rejected candidate records the current state again, and these repeats give the mean its
    // correct weights.
    chain.samples.push_back(current);
    chain.log_post.push_back(f);
  }
  return chain;
}

double BayesCov::bayes_cov(const std::vector<double>& totals, double prior, double prior_u,
                           int iterations) {
  if (totals.empty()) return 0.0;
  double mean = 0.0;
  for (double q : totals) mean += q;
  mean /= static_cast<double>(totals.size());
  const std::array<double, 2> theta0{mean, prior};
  const double k = prior_u / std::sqrt(static_cast<double>(totals.size()));
  const Chain chain = metropolis(theta0, totals, prior, prior_u, iterations,
                                 {std::abs(theta0[0]) * k, std::abs(theta0[1]) * k});
  if (!message_.empty()) return 0.0;
  // The first half is dropped because it still depends on the start: 20000 iterations average rows
  // 10000 to 19999.
  const std::size_t burn = static_cast<std::size_t>(iterations / 2);
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t r = burn; r < static_cast<std::size_t>(iterations); ++r)
    sum += chain.samples[r][1], ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

}  // namespace vadora
