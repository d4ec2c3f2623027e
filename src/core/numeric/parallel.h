#pragma once

// Independent pieces of work over the cores with plain threads. A measurement's transects and
// moving-bed tests are reprocessed independently of each other, and a batch's measurements too;
// each worker takes the next index in turn, so a long piece holds up no other.

#include <cstddef>
#include <functional>

namespace vadora {

// Calls fn(0) ... fn(n - 1), each once, on up to `jobs` threads (0: one per core), the calling
// thread being one of them. The first exception of `fn` is raised again after every call has
// ended. Every piece's own results are the same whichever thread runs it.
void parallel_for_each_index(std::size_t n, unsigned jobs,
                             const std::function<void(std::size_t)>& fn);

// The transects of one measurement: on every core, unless the calling thread is already one of
// several workers (a batch's, or this function's own), which keep the cores busy between them.
void for_each_transect(std::size_t n, const std::function<void(std::size_t)>& fn);

// While it lives, for_each_transect on this thread runs its pieces one after the other: a batch
// worker processes its measurement on its own core.
class OneCoreScope {
 public:
  OneCoreScope();
  ~OneCoreScope();
  OneCoreScope(const OneCoreScope&) = delete;
  OneCoreScope& operator=(const OneCoreScope&) = delete;

 private:
  bool previous_;
};

}  // namespace vadora
