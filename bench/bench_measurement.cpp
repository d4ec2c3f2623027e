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

void BM_OpenWithDefaultProcessing(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) {
    state.SkipWithError("shared data absent");
    return;
  }
  for (auto _ : state) {
    vadora::Measurement meas(kStJoseph, "TRDI", "Vadora");
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}
BENCHMARK(BM_OpenWithDefaultProcessing)->Unit(benchmark::kMillisecond);

void BM_ReprocessAfterOneChange(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) {
    state.SkipWithError("shared data absent");
    return;
  }
  vadora::Measurement meas(kStJoseph, "TRDI", "Vadora");
  bool off = false;
  for (auto _ : state) {
    vadora::ProcessingSettings s = meas.current_settings();
    s.BTdFilter = off ? "Auto" : "Off";
    off = !off;
    meas.apply_settings(s);
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}
BENCHMARK(BM_ReprocessAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_OpenRiverSurveyorFolder(benchmark::State& state) {
  if (!std::filesystem::exists(kHouston)) {
    state.SkipWithError("shared data absent");
    return;
  }
  for (auto _ : state) {
    vadora::Measurement meas(vadora::Measurement::sontek_transect_files(kHouston), "SonTek", "Vadora");
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}
BENCHMARK(BM_OpenRiverSurveyorFolder)->Unit(benchmark::kMillisecond);

void BM_ReprocessRiverSurveyor(benchmark::State& state) {
  if (!std::filesystem::exists(kHouston)) {
    state.SkipWithError("shared data absent");
    return;
  }
  vadora::Measurement meas(vadora::Measurement::sontek_transect_files(kHouston), "SonTek", "Vadora");
  bool off = false;
  for (auto _ : state) {
    vadora::ProcessingSettings s = meas.current_settings();
    s.BTdFilter = off ? "Auto" : "Off";
    off = !off;
    meas.apply_settings(s);
    benchmark::DoNotOptimize(meas.discharge.data());
  }
}
BENCHMARK(BM_ReprocessRiverSurveyor)->Unit(benchmark::kMillisecond);

}  // namespace
