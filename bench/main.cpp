// Benchmark entry: the programs' memory setting, then every registered benchmark.
#include <benchmark/benchmark.h>

#include "numeric/memory_reuse.h"

int main(int argc, char** argv) {
  vadora::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
