// The callscan program: its help, its command line read once and run on
// one thread or several.
#pragma once

#include "common/output.h"

namespace callscan {

// The program: arguments as given to main.
int callscan_main(int argc, char** argv, common::Console& console);

}  // namespace callscan
