#include "numeric/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "numeric/cpu_state.h"
#include "numeric/memory_reuse.h"

namespace vadora {

namespace {

thread_local bool one_core = false;
thread_local bool holding_helpers = false;  // this thread is running work on the helpers

// Threads kept for the pieces of work, so a reprocess that divides its work five times does not
// start and join ten threads (about 75 us each time). One caller at a time uses them; a second
// caller meanwhile (the window's loading thread beside its main thread, say) starts its own.
class Helpers {
 public:
  static Helpers& instance() {
    static Helpers helpers(std::max(1u, std::thread::hardware_concurrency()) - 1);
    return helpers;
  }

  std::size_t size() const { return threads_.size(); }

  // Runs `work` on up to `wanted` helpers and on the calling thread; returns when every helper
  // that took part has finished. False (nothing run) when another caller has the helpers.
  bool run(std::size_t wanted, const std::function<void()>& work) {
    if (holding_helpers) return false;  // work that divides itself again starts its own threads
    std::unique_lock claim(claim_, std::try_to_lock);
    if (!claim.owns_lock()) return false;
    holding_helpers = true;
    {
      const std::lock_guard lock(mutex_);
      job_ = &work;
      ++generation_;
      open_ = std::min(wanted, threads_.size());
    }
    wake_.notify_all();
    {
      const OneCoreScope nested;
      work();
    }
    std::unique_lock lock(mutex_);
    open_ = 0;  // helpers not yet started stay out: the work is done
    finished_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
    holding_helpers = false;
    return true;
  }

  ~Helpers() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  explicit Helpers(unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        prepare_thread_heap();
        loop();
      });
  }

  void loop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (generation_ != seen && open_ > 0); });
      if (stop_) return;
      seen = generation_;
      --open_;
      ++busy_;
      const std::function<void()>* work = job_;
      lock.unlock();
      {
        clear_upper_vector_state();
        const OneCoreScope nested;  // a piece that divides its own work keeps to this thread
        (*work)();
      }
      lock.lock();
      if (--busy_ == 0) finished_.notify_all();
    }
  }

  std::mutex claim_, mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t open_ = 0, busy_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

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
  const std::function<void()> work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      try {
        fn(i);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
    }
  };
  Helpers& helpers = Helpers::instance();
  if (workers - 1 > helpers.size() || !helpers.run(workers - 1, work)) {
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w)
      pool.emplace_back([&] {
        prepare_thread_heap();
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
