/*
 * Declares a singly linked list of ints; a null head is the empty list.
 */
#ifndef LIST_H
#define LIST_H

#include "util.h"

struct node {
  int value;
  struct node *next;
};

struct list {
  struct node *head;
};

void list_push(struct list *l, int value);
void list_each(struct list *l, visit_fn visit, void *data);
void list_print(struct list *l);

#endif
