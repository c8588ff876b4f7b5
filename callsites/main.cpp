/*
 * Hands the command line to callsites_main and returns its exit status.
 */
#include "callsites/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::Console console("callsites");
  return callsites::callsites_main(argc, argv, console);
}
