#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vadora {

// The coefficient of variation of a few transect discharges by Bayesian inference: the totals
// are normal with an unknown true discharge Q and coefficient of variation c (sd = c Q); Q has a
// flat prior, c a log-normal one around the expected value. The posterior mean of c comes from a
// Metropolis random walk whose draws come from a generator the caller seeds, so the same
// measurement always reports the same value.
class BayesCov {
 public:
  static constexpr std::uint64_t kDefaultSeed = 20150606;

  explicit BayesCov(std::uint64_t seed = kDefaultSeed) : rng_(seed) {}

  // Posterior mean of c; 0 (with the sampler's message) when the start is not feasible.
  double bayes_cov(const std::vector<double>& totals, double prior = 0.03, double prior_u = 0.2,
                   int iterations = 20000);

  struct Chain {
    std::vector<std::array<double, 2>> samples;  // iterations + 1 rows of (Q, c)
    std::vector<double> log_post;
  };
  Chain metropolis(std::array<double, 2> theta0, const std::vector<double>& obs, double prior,
                   double prior_u, int iterations = 1000,
                   std::array<double, 2> proposal_sd = {kNaN2, kNaN2});

  static double log_post(std::array<double, 2> theta, const std::vector<double>& obs, double prior,
                         double prior_u);
  static bool is_feasible(double value);

  // What the sampler reported last ("Metropolis:FATAL:unfeasible starting point" or empty).
  const std::string& message() const { return message_; }

 private:
  static constexpr double kNaN2 = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 rng_;
  std::string message_;
};

}  // namespace vadora
