// Smoothing cost per transect-length series: the boat-speed and depth filters run these once per
// filter application over every ensemble of a transect.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/cross_correlation.h"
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

// The GPS lag of a transect: the peak of the cross-correlation of bottom-track and GPS speeds,
// over every lag (13 000 and 53 000 ensembles are long GPS transects).
void BM_gps_lag(benchmark::State& state) {
  std::vector<double> x, a, b;
  make_series(static_cast<std::size_t>(state.range(0)), x, a);
  for (double& v : a) v = std::isnan(v) ? 1.0 : 1.5 + v;
  b.assign(a.begin(), a.end());
  std::rotate(b.begin(), b.begin() + 3, b.end());
  for (auto _ : state) benchmark::DoNotOptimize(vadora::cross_correlation_peak(a, b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_gps_lag)->Arg(1000)->Arg(13000)->Arg(53000)->Unit(benchmark::kMillisecond);

}  // namespace
