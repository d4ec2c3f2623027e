// The batch scheduler module: oneTBB's work stealing over the cores, one task per index, limited
// to the requested number of threads. Loaded by the command-line tool when a batch starts.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstddef>

extern "C" __attribute__((visibility("default"))) void vadora_parallel_for(
    std::size_t n, int jobs, void (*fn)(std::size_t, void*), void* context) {
  tbb::task_arena arena(jobs > 0 ? jobs : tbb::task_arena::automatic);
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i, context);
                      });
  });
}
