// The callview program: notes files (-e), the call lists named on the
// command line (or standard input), and the page on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/option_table.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callview {

struct Options {
  std::vector<std::string> notes_files;  // -e, in command-line order
  std::optional<std::string> link_template;  // -L, the last one given
  std::optional<std::string> source_folder;  // -S, the last one given
  std::vector<std::string> files;
};

// Parses the arguments after the program's name. On a bad option or a
// missing value the result is false and reason holds the message.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason);

// Reads one call list that is already open (and notes given as text) and
// writes its page; the program without its command line, for fuzzers.
void view_stream(common::TextStream& in, std::string_view notes, common::Console& console);

// The options, as --help, the reading of the command line and the
// completion take them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main; returns the exit status.
int callview_main(int argc, char** argv, common::Console& console);

}  // namespace callview
