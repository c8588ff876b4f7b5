/*
 * Calls the storage setup first, then returns callview_main's status as its own.
 */
#include "callview/driver.h"
#include "common/storage.h"

int main(int argc, char** argv) {
  common::give_back_large_blocks();
  common::share_one_heap();
  common::Console console("callview");
  return callview::callview_main(argc, argv, console);
}
