/*
 * Turns a command line into one printed report. run hands read_inputs both a plain index and a
 * located builder, and the kind of input it gets back decides which of the two is printed.
 * calledby_main sets up the out-of-memory message and standard input, then leaves the arguments to
 * run through run_program.
 */
#include "calledby/driver.h"

#include <string>

#include "calledby/caller_report.h"
#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"

namespace calledby {

namespace {

// No options of its own: every argument is a file.
constexpr common::ProgramOptions kOptions{
    .program = "calledby",
    .operands = "[CALL-LIST]...",
    .about = "List every called name of call lists with the functions that call it.\n"
             "Every argument is a call list file; with none, standard input is read.\n",
};

}  // namespace

const common::ProgramOptions& option_table() { return kOptions; }

void read_list(common::TextStream& in, CalleeIndex& index) {
  call_list::read(in, {.piece_length = common::kPieceLength}, index);
}

int run(const std::vector<std::string_view>& args, common::TextStream& standard_input, common::Console& console) {
  CalleeIndex index;
  // Both collectors stand ready before reading, since the kind of input is known only from the
  // result.
  function_graph::Builder located;
  const std::vector<std::string> files(args.begin(), args.end());
  common::InputsResult inputs =
      common::read_inputs(files, standard_input, console, {.program = "calledby"},
                          [&](common::TextStream& in) { read_list(in, index); }, located);
  switch (inputs.read) {
    case common::InputsRead::kPlain:
      index.print_callees(console.out());
      return 0;
    case common::InputsRead::kLocated:
      print_callers(located.build(), console.out());
      return 0;
    // Refused input ends with status 1 and prints no report, whatever the collectors hold by then.
    case common::InputsRead::kRefused:
      return 1;
    case common::InputsRead::kStopped:  // never: the reading goes on past a file that cannot be opened
      break;
  }
  return 0;
}

int calledby_main(int argc, char** argv, common::Console& console) {
  // Built before run_program starts, so its text is already at hand when memory runs out.
  common::Fatal out_of_memory(1, {"calledby: out of memory\n"});
  return common::run_program(argc, argv, kOptions, out_of_memory, console, [&](const auto& args) {
    common::TextStream standard_input;
    standard_input.attach_fd(0);
    standard_input.report_read_errors(console);
    return run(args, standard_input, console);
  });
}

}  // namespace calledby
