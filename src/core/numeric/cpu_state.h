#pragma once

// The processor state a worker thread starts its numerical work with.

namespace vadora {

// Clears the upper halves of the AVX registers. A thread started by a program whose own code
// (the GUI toolkit's drawing, say) left them in use inherits that state, and then every
// SSE-encoded math call (pow, sin, cos of the C library, the core's own arithmetic) pays the
// processor's transition penalty: the window's loading thread ran the same processing two to
// three times slower than the command line. Call it first thing in such a thread; it changes
// no value the thread's code holds. Does nothing on a processor without AVX.
inline void clear_upper_vector_state() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("avx")) asm volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace vadora
