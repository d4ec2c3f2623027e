// Entry of the window benchmarks: an application on the offscreen platform, then the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "numeric/memory_reuse.h"

int main(int argc, char** argv) {
  vadora::keep_freed_memory_for_reuse();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
