/*
 * Sets up storage and the console, then returns calldot_main's exit status.
 */
#include "calldot/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::Console console("calldot");
  return calldot::calldot_main(argc, argv, console);
}
