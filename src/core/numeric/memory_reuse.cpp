#include "numeric/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

}  // namespace vadora
