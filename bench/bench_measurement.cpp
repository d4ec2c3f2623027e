// Opening a measurement with the default processing, and one reprocess after a change of a
// single setting, on the St. Joseph RiverRay measurement (4 transects of about 230 ensembles and a
// stationary moving-bed test) and on the Houston Creek M9 measurement (4 RiverSurveyor transects
// of 160 to 210 ensembles of 85 cells, a loop and a stationary test). Every change in the window
// is one such reprocess. Then the cost per ensemble x cell of opening one transect of a generated
// channel, from 1 000 to 100 000 ensembles, with and without GPS: it must stay flat.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "measurement/Measurement.h"
#include "synth/SyntheticMeasurement.h"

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

// One transect of `ensembles` ensembles across a generated channel (one ensemble per second at
// 0.5 m/s: the channel is as wide as that takes), written once per size into a temporary folder.
std::filesystem::path generated(std::size_t ensembles, bool gps) {
  static std::map<std::pair<std::size_t, bool>, std::filesystem::path> made;
  auto& mmt = made[{ensembles, gps}];
  if (mmt.empty()) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vadora_bench_" + std::to_string(ensembles) + (gps ? "_gps" : ""));
    vadora::SyntheticChannel channel;
    channel.width_m = 0.5 * static_cast<double>(ensembles) + 9.0;
    channel.bank_m = std::min(12.0, channel.width_m / 4.0);
    mmt = vadora::write_synthetic_measurement(folder, {.transects = 1, .gps = gps}, channel).mmt;
  }
  return mmt;
}

void BM_OpenCostPerEnsembleCell(benchmark::State& state) {
  const auto ensembles = static_cast<std::size_t>(state.range(0));
  const bool gps = state.range(1) != 0;
  const std::filesystem::path mmt = generated(ensembles, gps);
  double values = 0.0;
  for (auto _ : state) {
    vadora::Measurement meas(mmt, "TRDI", "Vadora");
    const vadora::WaterData& w = meas.transects.front().w_vel;
    values = static_cast<double>(w.n_cells() * w.n_ensembles());
    benchmark::DoNotOptimize(meas.discharge.data());
  }
  state.counters["ens_x_cells"] = values;
  state.counters["us_per_ens_cell"] =
      benchmark::Counter(values * static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenCostPerEnsembleCell)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
