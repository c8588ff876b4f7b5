/*
 * Wraps allocation, clearing and failure: running out of memory aborts, while fail exits with
 * status 1.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util.h"

static void out_of_memory(void) {
  fputs("out of memory\n", stderr);
  abort();
}

void *xmalloc(size_t n) {
  void *p = malloc(n);
  if (!p) out_of_memory();
  return p;
}

void *zero_fill(void *p, size_t n) { return memset(p, 0, n); }

void fail(const char *what) {
  fprintf(stderr, "failed: %s\n", what);
  exit(1);
}
