// The Oursin model on St. Joseph (four checked transects): every component, the Bayesian
// coefficient of variation and about 17 discharge recomputations per transect; with the
// independent simulation families on their own threads and one after another.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "measurement/Measurement.h"

namespace {

const std::string kStJoseph =
    std::string(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";

void run(benchmark::State& state, bool parallel) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  const vadora::Measurement meas(kStJoseph, "TRDI", "Vadora");
  const vadora::Oursin::Input in = meas.oursin_input();
  for (auto _ : state) {
    vadora::Oursin o;
    o.parallel = parallel;
    o.compute_oursin(in);
    benchmark::DoNotOptimize(o.u_measurement.rows);
  }
}
void BM_OursinParallel(benchmark::State& state) { run(state, true); }
void BM_OursinSequential(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_OursinParallel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursinSequential)->Unit(benchmark::kMillisecond);

}  // namespace
