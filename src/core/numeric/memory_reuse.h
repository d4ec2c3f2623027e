#pragma once

namespace vadora {

// Every change of a setting reprocesses the measurement, allocating and freeing the same arrays
// of a few hundred kilobytes to a few megabytes each time. By default the C library hands such
// blocks back to the system when they are freed and takes fresh, unmapped pages the next time,
// paying a page fault per 4 KB on first touch (a third of the time of an extrapolation
// analysis). This keeps freed memory in the process for reuse: blocks up to 64 MB come from the
// heap, the heap grows 64 MB at a time, backed by 2 MB pages where the system allows it, and is
// trimmed only above 512 MB of free space. Programs call it once at start.
void keep_freed_memory_for_reuse();

// The same for the heap of the calling thread, when it has one of its own: worker threads call it
// when they start.
void prepare_thread_heap();

}  // namespace vadora
