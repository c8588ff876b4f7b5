#include "callview/driver.h"

int main(int argc, char** argv) {
  common::Console console("callview");
  return callview::callview_main(argc, argv, console);
}
