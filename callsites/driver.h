// The callsites program: options, a name, the located call lists named on
// the command line (or standard input), and the jump list on standard
// output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/function_graph.h"
#include "common/option_table.h"
#include "common/output.h"

namespace callsites {

struct Options {
  bool definitions = false;  // -d: the definition lines of the name, not its call sites
  bool callees = false;      // -c: the calls that the name's functions make, not its call sites
  bool without_field_calls = false;  // -p
  std::string name;          // a name, or "name (file)"
  std::vector<std::string> files;
};

// Parses the arguments after the program's name. On a bad option or a
// missing name the result is false and reason holds the first line of the
// usage message.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason);

// Writes the jump list of a graph; false when the name picks nothing (told
// on the console).
bool write_jump_list(const function_graph::Graph& graph, const Options& options, common::Console& console);

// The options, as --help, the reading of the command line and the
// completion take them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main; returns the exit status.
int callsites_main(int argc, char** argv, common::Console& console);

}  // namespace callsites
