#ifndef UTIL_H
#define UTIL_H

#include <stddef.h>

void *xmalloc(size_t n);
void *zero_fill(void *p, size_t n);
void fail(const char *what);

/* A zeroed object of a type, and a check that ends the program. */
#define NEW0(type) ((type *)zero_fill(xmalloc(sizeof(type)), sizeof(type)))
#define CHECK(x) do { if (!(x)) fail(#x); } while (0)

typedef void (*visit_fn)(int value, void *data);

#endif
