#include "parallel.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vadora::cli {

namespace {

using ParallelFor = void (*)(std::size_t, int, void (*)(std::size_t, void*), void*);

// The scheduler module beside the program, loaded once.
ParallelFor scheduler() {
  static const ParallelFor loaded = []() -> ParallelFor {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return nullptr;
    void* module =
        dlopen((exe.parent_path() / "libvadora_parallel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    return reinterpret_cast<ParallelFor>(dlsym(module, "vadora_parallel_for"));
  }();
  return loaded;
}

// What the module calls for each index: no exception may cross into it, so the first one is kept
// and raised again once every task has ended.
struct Context {
  const std::function<void(std::size_t)>* fn;
  std::mutex mutex;
  std::exception_ptr error;
};

void call(std::size_t i, void* context) {
  auto* c = static_cast<Context*>(context);
  try {
    (*c->fn)(i);
  } catch (...) {
    const std::lock_guard lock(c->mutex);
    if (!c->error) c->error = std::current_exception();
  }
}

}  // namespace

void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  Context context{&fn, {}, {}};
  if (ParallelFor run = scheduler()) {
    run(n, static_cast<int>(jobs), &call, &context);
  } else {
    // Plain threads taking the next index in turn.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers =
        std::max(1u, std::min<unsigned>(jobs ? jobs : cores, static_cast<unsigned>(n)));
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w)
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < n; i = next++) call(i, &context);
      });
  }
  if (context.error) std::rethrow_exception(context.error);
}

}  // namespace vadora::cli
