#include "calledby/driver.h"

#include <string>

#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/program_frame.h"

namespace calledby {

namespace {

constexpr std::string_view kHelp =
    "usage: calledby [LIST]...\n"
    "List every called name of call lists with the functions that call it.\n"
    "Every argument is a call list file; with none, standard input is read.\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

void read_list(common::TextStream& in, CalleeIndex& index) {
  call_list::read(in, {.piece_length = common::kPieceLength}, index);
}

int run(const std::vector<std::string_view>& args, common::TextStream& standard_input, common::Console& console) {
  CalleeIndex index;
  if (args.empty()) {
    read_list(standard_input, index);
  } else {
    common::TextStream file;
    file.report_read_errors(console);
    for (std::string_view arg : args) {
      if (!file.open_file(std::string(arg).c_str())) {
        console.message({"Cannot open ", arg, "\n"});
        continue;
      }
      read_list(file, index);
      file.close();
    }
  }
  index.print_callees(console.out());
  return 0;
}

int calledby_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"calledby: out of memory\n"});
  return common::run_program(argc, argv, "calledby", kHelp, out_of_memory, console, [&](const auto& args) {
    common::TextStream standard_input;
    standard_input.attach_fd(0);
    standard_input.report_read_errors(console);
    return run(args, standard_input, console);
  });
}

}  // namespace calledby
