// Opening a measurement with the default processing, and one reprocess after a change of a
// single setting, on the St. Joseph RiverRay measurement (4 transects of about 230 ensembles and a
// stationary moving-bed test) and on the Houston Creek M9 measurement (4 RiverSurveyor transects
// of 160 to 210 ensembles of 85 cells, a loop and a stationary test). Every change in the window
// is one such reprocess.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "measurement/Measurement.h"

namespace {

const std::filesystem::path kStJoseph =
    std::filesystem::path(VADORA_SHARED_DATA) / "trdi/st-joseph-riverray/04180500_235.mmt";
const std::filesystem::path kHouston =
    std::filesystem::path(VADORA_SHARED_DATA) / "sontek/houston-creek-m9";

// Opening (and processing) a measurement, `load` making it.
template <typename Load>
void open_measurement(benchmark::State& state, const std::filesystem::path& data, Load load) {
  if (!std::filesystem::exists(data)) {
    state.SkipWithError("shared data absent");
    return;
  }
  for (auto _ : state) {
    vadora::Measurement meas = load();
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}

// One reprocess after switching the bottom-track error-velocity filter on or off.
template <typename Load>
void reprocess_measurement(benchmark::State& state, const std::filesystem::path& data, Load load) {
  if (!std::filesystem::exists(data)) {
    state.SkipWithError("shared data absent");
    return;
  }
  vadora::Measurement meas = load();
  bool off = false;
  for (auto _ : state) {
    vadora::ProcessingSettings s = meas.current_settings();
    s.BTdFilter = off ? "Auto" : "Off";
    off = !off;
    meas.apply_settings(s);
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}

vadora::Measurement st_joseph() { return vadora::Measurement(kStJoseph, "TRDI", "Vadora"); }
vadora::Measurement houston() {
  return vadora::Measurement(vadora::Measurement::sontek_transect_files(kHouston), "SonTek",
                             "Vadora");
}

void BM_OpenWithDefaultProcessing(benchmark::State& state) {
  open_measurement(state, kStJoseph, st_joseph);
}
BENCHMARK(BM_OpenWithDefaultProcessing)->Unit(benchmark::kMillisecond);

void BM_ReprocessAfterOneChange(benchmark::State& state) {
  reprocess_measurement(state, kStJoseph, st_joseph);
}
BENCHMARK(BM_ReprocessAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_OpenRiverSurveyorFolder(benchmark::State& state) {
  open_measurement(state, kHouston, houston);
}
BENCHMARK(BM_OpenRiverSurveyorFolder)->Unit(benchmark::kMillisecond);

void BM_ReprocessRiverSurveyor(benchmark::State& state) {
  reprocess_measurement(state, kHouston, houston);
}
BENCHMARK(BM_ReprocessRiverSurveyor)->Unit(benchmark::kMillisecond);

}  // namespace
