// Water-track filtering and interpolation (ABBA included) per transect: the cost must grow
// linearly with ensembles x cells. A real RiverRay transect (when the shared data are present)
// and synthetic transects of 2 000 and 20 000 ensembles x 50 cells with 10 % invalid cells.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "../tests/support/transect_fixture.h"
#include "io/MMTtrdi.h"

namespace {

using vadora::TransectData;

// The values come from a fixed formula instead of a random source, so each run measures the same
// data.
TransectData synthetic(std::size_t n) {
  TransectData t = vadora::test::transect(50, n);
  t.w_vel.d_filter = "Auto";
  t.w_vel.w_filter = "Auto";
  t.w_vel.smooth_filter = "Auto";
  t.w_vel.beam_filter = 3;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < 50; ++c) {
      // 7919 shares no factor with 1000, so in each cell 1000 consecutive ensembles give every h
      // from 0 to 999 once, and a tenth of them fall below 100. Ensemble 1, cell 0 gives h = 919:
      // it stays valid, with d_mps = 0.001 * 31 - 0.018 = 0.013.
      const std::size_t h = (e * 7919 + c * 104729) % 1000;
      t.w_vel.d_mps(c, e) = 0.001 * static_cast<double>(h % 37) - 0.018;
      if (h < 100) t.w_vel.u_mps(c, e) = std::numeric_limits<double>::quiet_NaN();  // 10 % missing
    }
  return t;
}

void process(TransectData& t) {
  t.update_water();
  t.w_vel.apply_interpolation(t, "abba", "abba");
}

void BM_WaterProcessingSynthetic(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  TransectData t = synthetic(n);
  // The same transect is processed on each pass, so later passes start from the state the previous
  // one left.
  for (auto _ : state) {
    process(t);
    benchmark::DoNotOptimize(t.w_vel.u_processed_mps.data());
  }
  // The inverted rate is time / (n * iterations): 10 passes over 2000 ensembles in 0.4 s give 20
  // microseconds per ensemble. Similar figures for both sizes mean linear growth.
  state.counters["us_per_ensemble"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaterProcessingSynthetic)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_WaterProcessingRiverRay(benchmark::State& state) {
  const std::filesystem::path mmt_file =
      std::filesystem::path(VADORA_SHARED_DATA) / "trdi/st-joseph-riverray/04180500_235.mmt";
  if (!std::filesystem::exists(mmt_file)) {
    state.SkipWithError("shared data absent");
    return;
  }
  const vadora::MMTtrdi mmt(mmt_file);
  std::vector<TransectData> ts = vadora::allocate_transects(mmt).transects;
  // A reference into ts, which must therefore keep its size until the counters are set.
  TransectData& t = ts.front();
  t.w_vel.d_filter = t.w_vel.w_filter = "Auto";
  t.w_vel.smooth_filter = "Auto";
  t.w_vel.beam_filter = -1;
  for (auto _ : state) process(t);
  state.counters["us_per_ensemble"] = benchmark::Counter(
      static_cast<double>(t.w_vel.n_ensembles()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaterProcessingRiverRay)->Unit(benchmark::kMillisecond);

}  // namespace
