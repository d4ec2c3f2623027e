#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vadora::cli {

void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  // Each worker takes the next index in turn, so a slow measurement holds up no other; the first
  // exception is kept and raised again once every task has ended.
  std::mutex mutex;
  std::exception_ptr error;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(n, jobs ? jobs : cores));
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w)
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < n; i = next++) {
          try {
            fn(i);
          } catch (...) {
            const std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
          }
        }
      });
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace vadora::cli
