// The filexref program: command line, reading of call lists, and the report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/option_table.h"
#include "common/output.h"
#include "common/text_stream.h"
#include "filexref/name_index.h"

namespace filexref {

struct Options {
  bool def_only = false;           // -d: call lines are ignored
  std::vector<std::string> files;  // empty: standard input is read
};

// The arguments after the program's name. Only a first argument that begins
// with "-" holds options; it is consumed whatever it holds.
Options parse_arguments(const std::vector<std::string_view>& args);

// Feeds every line of the stream to the index, told by its first byte.
void read_list(common::TextStream& in, NameIndex& index);

// One run over the named files, or over standard_input when none is named.
// Returns the exit status.
int run(const Options& options, common::TextStream& standard_input, common::Console& console);

// The options, as --help and the completion show them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main.
int filexref_main(int argc, char** argv, common::Console& console);

}  // namespace filexref
