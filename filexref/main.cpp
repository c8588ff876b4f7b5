/*
 * Runs filexref_main with a new console and returns its status.
 */
#include "filexref/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::Console console("filexref");
  return filexref::filexref_main(argc, argv, console);
}
