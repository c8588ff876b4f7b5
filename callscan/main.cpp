/*
 * Runs callscan_main on one console and returns its result as exit status.
 */
#include "callscan/program.h"

int main(int argc, char** argv) {
  common::Console console("callscan");
  return callscan::callscan_main(argc, argv, console);
}
