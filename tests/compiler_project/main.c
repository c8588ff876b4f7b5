/*
 * Pushes 1 and 2, sums them through a callback held in a table, and prints the list.
 */
#include <stdio.h>

#include "list.h"

static int sum;

static void add(int value, void *data) { *(int *)data += value; }

static int twice(int x) { return 2 * x; }

static int apply(int (*op)(int), int x) { return op(x); }

static const struct {
  visit_fn visit;
} table = {.visit = add};

int main(void) {
  struct list l = {0};
  list_push(&l, 1);
  list_push(&l, 2);
  list_each(&l, table.visit, &sum);
  list_print(&l);
  /* sum is 3 by now, so this prints 6. */
  printf("%d\n", apply(twice, sum));
  return 0;
}
