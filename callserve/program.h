// The callserve program: its command line, and the loop that reads
// messages from a descriptor and answers them.
#pragma once

#include "callserve/server.h"
#include "callserve/transport.h"
#include "common/option_table.h"
#include "common/output.h"

namespace callserve {

// Serves the messages of a reader until exit or the end of the input;
// replies go to out, log lines to console's standard error. Returns the
// exit status: 0 after shutdown and exit, 1 otherwise.
int serve(MessageReader& reader, const ServerOptions& options, common::Output& out, common::Console& console);

// The options, as --help, the reading of the command line and the
// completion take them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main; returns the exit status.
int callserve_main(int argc, char** argv, common::Console& console);

}  // namespace callserve
