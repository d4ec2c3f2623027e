// Decoding throughput of the PD0 reader on a large synthetic file: 100 000 ensembles of a
// typical moving-boat configuration (4 beams x 30 cells, all profile blocks, bottom track, one
// GGA and one VTG sentence). Reported as bytes per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../tests/support/Pd0Writer.h"
#include "io/Pd0TRDI.h"

namespace {

using namespace vadora::test;

Bytes make_file(std::size_t n_ensembles) {
  FixedLeader fl;
  fl.n_cells = 30;
  std::vector<int> vel(120), bytes(120);
  for (int i = 0; i < 120; ++i) {
    vel[i] = (i * 37) % 2000 - 1000;
    bytes[i] = (i * 13) % 250;
  }
  Pd0Block bt(0x0600, 81);
  for (unsigned b = 0; b < 4; ++b) bt.u16(16 + 2 * b, 1200 + b).i16(24 + 2 * b, 300 - b);
  Bytes file;
  for (std::size_t e = 0; e < n_ensembles; ++e) {
    VariableLeader vl;
    vl.number = (e + 1) & 0xFFFF;
    vl.number_high = static_cast<unsigned>((e + 1) >> 16);
    Bytes ens = ensemble(
        {fl.block(), vl.block(), profile(0x0100, vel, 2), profile(0x0200, bytes, 1),
         profile(0x0300, bytes, 1), profile(0x0400, bytes, 1), bt,
         sentence(204, 0.2,
                  "$GPGGA,222817.20,6433.654203,N,14904.007018,W,9,9,0.9,108.5,M,,,5.0,0135"),
         sentence(205, 0.1, "$GPVTG,115.501,T,95.179,M,0.069,N,0.128,K,D*2A")});
    file.insert(file.end(), ens.begin(), ens.end());
  }
  return file;
}

void BM_Pd0Decode(benchmark::State& state) {
  const Bytes file = make_file(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vadora::Pd0TRDI pd0(file);
    benchmark::DoNotOptimize(pd0.n_ensembles());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_Pd0Decode)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same from a file, as programs open one (read through the decoder's window). The file named
// by VADORA_BENCH_PD0, when set, is decoded instead of the generated one.
void BM_Pd0DecodeFile(benchmark::State& state) {
  std::filesystem::path path;
  if (const char* named = std::getenv("VADORA_BENCH_PD0")) {
    path = named;
  } else {
    path = std::filesystem::temp_directory_path() / "vadora_bench_decode.pd0";
    const Bytes file = make_file(static_cast<std::size_t>(state.range(0)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    vadora::Pd0TRDI pd0(path);
    bytes = pd0.file_bytes();
    benchmark::DoNotOptimize(pd0.n_ensembles());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  if (!std::getenv("VADORA_BENCH_PD0")) std::filesystem::remove(path);
}
BENCHMARK(BM_Pd0DecodeFile)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
