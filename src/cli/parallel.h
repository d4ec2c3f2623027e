#pragma once

// Runs independent tasks over the cores with plain threads: a batch's tasks are whole
// measurements, so a work-stealing scheduler gains nothing over workers taking the next index.

#include <cstddef>
#include <functional>

namespace vadora::cli {

// Calls fn(0) ... fn(n - 1), each once, on up to `jobs` threads (0: one per core). An exception
// of `fn` is raised again after every task has ended.
void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn);

}  // namespace vadora::cli
