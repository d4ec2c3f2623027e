// Extrapolation analysis (normalised profiles, fits and automatic selection of every transect and
// of the composite) with the discharge sensitivity, on the St. Joseph RiverRay measurement: it is
// part of every reprocess, so it must take a small share of the time a reprocess may take.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "discharge/ComputeExtrap.h"
#include "measurement/Measurement.h"

namespace {

const std::filesystem::path kStJoseph =
    std::filesystem::path(VADORA_SHARED_DATA) / "trdi/st-joseph-riverray/04180500_235.mmt";

void BM_ExtrapolationWithSensitivity(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) {
    state.SkipWithError("shared data absent");
    return;
  }
  const vadora::Measurement meas(kStJoseph, "TRDI", "Original");
  for (auto _ : state) {
    vadora::ComputeExtrap x;
    x.populate_data(meas.transects, state.range(0) != 0);
    benchmark::DoNotOptimize(x.sel_fit.back().exponent);
  }
}
BENCHMARK(BM_ExtrapolationWithSensitivity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
