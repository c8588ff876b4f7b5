#include "callnest/driver.h"

int main(int argc, char** argv) {
  common::Console console("callnest");
  return callnest::callnest_main(argc, argv, console);
}
