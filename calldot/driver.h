// The calldot program: options, the call lists named on the command line
// (or standard input), and the graph on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calldot/selection.h"
#include "common/option_table.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace calldot {

struct Options {
  SelectionRules rules;
  bool clusters = false;  // -f
  bool without_field_calls = false;  // -p
  std::optional<std::string> link_template;  // -L: links of the nodes of a located run
  std::vector<std::string> files;
};

// Parses the arguments after the program's name. On a bad option or a
// missing value the result is false and reason holds the first line of the
// usage message.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason);

// Reads one call list that is already open, plain or located, and writes
// its graph; the program without its command line, for tests and fuzzers.
void draw_stream(common::TextStream& in, const Options& options, common::Console& console);

// The options, as --help, the reading of the command line and the
// completion take them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main; returns the exit status.
int calldot_main(int argc, char** argv, common::Console& console);

}  // namespace calldot
