#include "numeric/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "numeric/cpu_state.h"

namespace vadora {

namespace {

thread_local bool one_core = false;

}  // namespace

OneCoreScope::OneCoreScope() : previous_(one_core) { one_core = true; }
OneCoreScope::~OneCoreScope() { one_core = previous_; }

void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(n, jobs ? jobs : cores));
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::mutex mutex;
  std::exception_ptr error;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      try {
        fn(i);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w)
      pool.emplace_back([&] {
        clear_upper_vector_state();
        const OneCoreScope nested;  // a piece that divides its own work keeps to this thread
        work();
      });
    const OneCoreScope nested;
    work();
  }
  if (error) std::rethrow_exception(error);
}

void for_each_transect(std::size_t n, const std::function<void(std::size_t)>& fn) {
  parallel_for_each_index(n, one_core ? 1 : 0, fn);
}

}  // namespace vadora
