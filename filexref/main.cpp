#include "filexref/driver.h"

int main(int argc, char** argv) {
  common::Console console("filexref");
  return filexref::filexref_main(argc, argv, console);
}
