// A hint that memory is needed soon, for loops that go through large tables
// in an order of their own. It changes no result.
#pragma once

namespace common {

inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
  // GCC deletes a loop whose only work is prefetching, as if it did
  // nothing; this empty statement counts as work and keeps such loops.
  asm volatile("" : : "r"(address));
#else
  (void)address;
#endif
}

}  // namespace common
