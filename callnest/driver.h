// The callnest program: options and notes files, then the call lists from
// the named files or standard input, then the link pass and the report.
#pragma once

#include "common/option_table.h"
#include "common/output.h"

namespace callnest {

// The options, as --help and the completion show them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main; returns the exit status.
int callnest_main(int argc, char** argv, common::Console& console);

}  // namespace callnest
