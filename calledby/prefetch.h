// A hint that memory is needed soon, for loops that go through large tables
// in an order of their own. It changes no result.
#pragma once

namespace calledby {

inline void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace calledby
