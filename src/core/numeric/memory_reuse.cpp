#include "numeric/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

// Under a sanitizer the blocks come from its own allocator: no hints.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VADORA_NO_HEAP_HINTS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VADORA_NO_HEAP_HINTS
#endif
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

extern char end;  // the end of the program's data; the first heap (grown with sbrk) lies above
#endif

namespace vadora {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
#if defined(MADV_HUGEPAGE)
  // The heap's first extension (the pad above) is backed by 2 MB pages where the system allows
  // it: a decoded file fills a few megabytes of fresh arrays at once, and faulting them in 4 KB
  // at a time costs more than decoding them.
  // A large block extends the heap now (by the pad as well); freed, it stays for reuse.
  if (void* probe = std::malloc(std::size_t{32} << 20)) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(probe) + kHuge - 1) & ~(kHuge - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(probe);
  }
#endif
#endif
}

void prepare_thread_heap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(VADORA_NO_HEAP_HINTS)
  // A thread other than the first takes its blocks from a heap of its own, which the C library
  // reserves as one 64 MB region aligned to its size (on 64-bit systems) and opens as it grows.
  // That region is offered 2 MB pages as the first thread's heap is. A thread that shares the
  // first thread's heap (the one grown with sbrk, past the library's limit of heaps) is left
  // alone.
  constexpr std::uintptr_t kThreadHeap = std::uintptr_t{64} << 20;
  void* probe = std::malloc(64);
  if (!probe) return;
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  const auto program_end = reinterpret_cast<std::uintptr_t>(&::end);
  const auto first_heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (at < program_end || at >= first_heap_end)
    madvise(reinterpret_cast<void*>(at & ~(kThreadHeap - 1)), kThreadHeap, MADV_HUGEPAGE);
  std::free(probe);
#endif
}

}  // namespace vadora
