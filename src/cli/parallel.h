#pragma once

// Runs independent tasks over the cores. The scheduler (oneTBB) lives in a module loaded on first
// use, so the commands that do not need it start without it; without the module, plain threads
// take its place.

#include <cstddef>
#include <functional>

namespace vadora::cli {

// Calls fn(0) ... fn(n - 1), each once, on up to `jobs` threads (0: one per core). An exception
// of `fn` is raised again after every task has ended.
void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn);

}  // namespace vadora::cli
