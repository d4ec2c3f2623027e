// Smoothing cost per transect-length series: the boat-speed and depth filters run these once per
// filter application over every ensemble of a transect.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numeric/non_uniform_savgol.h"
#include "numeric/robust_loess.h"

namespace {

void make_series(std::size_t n, std::vector<double>& x, std::vector<double>& y) {
  x.resize(n);
  y.resize(n);
  double t = 0;
  for (std::size_t i = 0; i < n; ++i) {
    t += 0.5 + 0.4 * std::abs(std::sin(0.37 * static_cast<double>(i)));
    x[i] = t;
    y[i] = std::sin(0.01 * t) + 0.1 * std::sin(7.3 * static_cast<double>(i));
    if (i % 97 == 0) y[i] = NAN;
  }
}

void BM_rloess(benchmark::State& state) {
  std::vector<double> x, y;
  make_series(static_cast<std::size_t>(state.range(0)), x, y);
  for (auto _ : state) benchmark::DoNotOptimize(vadora::rloess(x, y, 20));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_rloess)->Arg(1000)->Arg(10000);

void BM_savgol(benchmark::State& state) {
  std::vector<double> x, y;
  make_series(static_cast<std::size_t>(state.range(0)), x, y);
  for (auto _ : state) benchmark::DoNotOptimize(vadora::non_uniform_savgol(x, y, 15, 3));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_savgol)->Arg(1000)->Arg(10000);

}  // namespace
