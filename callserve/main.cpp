/*
 * Runs the callserve program on a console of that name.
 */
#include "callserve/program.h"

int main(int argc, char** argv) {
  common::Console console("callserve");
  return callserve::callserve_main(argc, argv, console);
}
