/*
 * Sets up storage and console first, then exits with callnest_main's status.
 */
#include "callnest/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::Console console("callnest");
  return callnest::callnest_main(argc, argv, console);
}
