/*
 * Hands the command line and a new console to calledby_main.
 */
#include "calledby/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::Console console("calledby");
  return calledby::calledby_main(argc, argv, console);
}
