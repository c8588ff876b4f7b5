#include "calledby/driver.h"

int main(int argc, char** argv) {
  common::Console console("calledby");
  return calledby::calledby_main(argc, argv, console);
}
