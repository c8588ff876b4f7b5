#include "filexref/driver.h"

#include <unistd.h>

#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"
#include "filexref/report.h"

namespace filexref {

namespace {

// The options as --help and the completion show them; parse_arguments
// reads them in the program's own way.
constexpr common::OptionRow kRows[] = {
    {.words = "-d", .help = "list defined names only"},
};

constexpr common::ProgramOptions kOptions{
    .program = "filexref",
    .operands = "[CALL-LIST]...",
    .about = "List every name of call lists, in byte order, with the files that define it.\n",
    .rows = kRows,
};

}  // namespace

const common::ProgramOptions& option_table() { return kOptions; }

Options parse_arguments(const std::vector<std::string_view>& args) {
  Options options;
  std::size_t first_file = 0;
  if (!args.empty() && args[0].starts_with('-')) {
    // Every byte counts, the "-" too; any number of "d" is the same as one.
    options.def_only = args[0].find('d') != std::string_view::npos;
    first_file = 1;
  }
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(first_file), args.end());
  return options;
}

void read_list(common::TextStream& in, NameIndex& index) {
  call_list::read(in, {.piece_length = common::kPieceLength}, index);
}

int run(const Options& options, common::TextStream& standard_input, common::Console& console) {
  NameIndex index(options.def_only);
  function_graph::Builder located(options.def_only ? function_graph::Builder::Content::kDefinitions
                                                   : function_graph::Builder::Content::kNames);
  // A file that cannot be opened stops the whole run: the report of the
  // files before it is dropped, and the status stays 0, which callers of
  // this program rely on.
  const common::InputRules rules{.program = "filexref", .stop_at_unopenable = true};
  common::InputsResult inputs = common::read_inputs(
      options.files, standard_input, console, rules, [&](common::TextStream& in) { read_list(in, index); }, located);
  switch (inputs.read) {
    case common::InputsRead::kPlain:
      if (!index.empty()) print_names(index, console.out());
      return 0;
    case common::InputsRead::kLocated:
      print_places(located.build(), options.def_only, console.out());
      return 0;
    case common::InputsRead::kStopped:
      return 0;
    case common::InputsRead::kRefused:
      return 1;
  }
  return 0;
}

int filexref_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"filexref: out of memory\n"});
  return common::run_program(argc, argv, kOptions, out_of_memory, console, [&](const auto& args) {
    common::TextStream standard_input;
    standard_input.attach_fd(STDIN_FILENO);
    standard_input.report_read_errors(console);
    return run(parse_arguments(args), standard_input, console);
  });
}

}  // namespace filexref
