#include "calldot/driver.h"

int main(int argc, char** argv) {
  common::Console console("calldot");
  return calldot::calldot_main(argc, argv, console);
}
