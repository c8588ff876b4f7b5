// The calledby program: reads call lists from the files named on the command
// line, or from standard input when none is named, and prints the index.
#pragma once

#include <string_view>
#include <vector>

#include "calledby/callee_index.h"
#include "common/option_table.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace calledby {

// Reads one call list to its end into the index.
void read_list(common::TextStream& in, CalleeIndex& index);

// Runs the whole command line (without the program's name) with the given
// standard input; returns the exit status.
int run(const std::vector<std::string_view>& args, common::TextStream& standard_input, common::Console& console);

// The options, as --help and the completion show them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main.
int calledby_main(int argc, char** argv, common::Console& console);

}  // namespace calledby
