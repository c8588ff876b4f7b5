/*
 * Keeps a linked list of ints that grows at the head and is walked with a callback; #if branches
 * pick the logging stream and whether TRACE does anything.
 */
#include <stdio.h>

#include "config.h"
#include "list.h"

static struct node *make_node(int value) {
  struct node *n = NEW0(struct node);
  n->value = value;
  return n;
}

void list_push(struct list *l, int value) {
  struct node *n = make_node(value);
  CHECK(l != NULL);
  /* The old head is linked before head moves, so pushing 1 and then 2 gives 2, 1. */
  n->next = l->head;
  l->head = n;
}

void list_each(struct list *l, visit_fn visit, void *data) {
  for (struct node *n = l->head; n; n = n->next) visit(n->value, data);
}

#if WITH_LOG
static void log_value(int value) { printf("%d\n", value); }
#else
static void log_value(int value) { fprintf(stderr, "%d\n", value); }
#endif

#ifdef WITH_TRACE
static void trace(const char *s) { puts(s); }
#define TRACE(s) trace(s)
#else
#define TRACE(s) ((void)0)
#endif

static void print_one(int value, void *data) {
  (void)data;
  TRACE("print_one");
  log_value(value);
}

void list_print(struct list *l) { list_each(l, print_one, NULL); }
