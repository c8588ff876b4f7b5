// A hint that memory is needed soon, for loops that go through large tables
// in an order of their own. It changes no result.
#pragma once

#include <cstddef>

namespace common {

// How many steps ahead such a loop asks for what it needs next. A fetch
// that waits for an earlier one (a name's text, found through its record)
// is asked for at half that distance, and the earlier one at this distance
// or twice it.
constexpr std::size_t kPrefetchAhead = 16;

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
