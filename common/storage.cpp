#include "common/storage.h"

#include <cstdlib>  // which names the C library, when it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

void give_back_large_blocks() {
#if defined(__GLIBC__)
  // Left to itself, glibc raises the size from which it maps a block each
  // time a mapped block is freed, up to 32 MiB; later blocks then come
  // from the heap, where a freed block stays with the process. A fixed
  // threshold keeps every large block mapped.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void share_one_heap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace common
