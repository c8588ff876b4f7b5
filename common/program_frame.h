// What every report program's main and driver share: the frame of a run
// (--help and --version first, running out of memory told), the refusal
// of a bad command line, and the reading of the named call lists or of
// standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace common {

// Answers --help and --version, or else gives run the arguments after
// the program's name; running out of memory anywhere ends the run with
// out_of_memory's message and status.
template <typename Run>
int run_program(int argc, char** argv, const ProgramOptions& options, const Fatal& out_of_memory, Console& console,
                Run run) {
  return run_guarded(console, out_of_memory, [&] {
    if (auto status = answer_help_or_version(argc, argv, options, console)) return *status;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(args);
  });
}

// A command line that cannot be run: the reason, then the usage (the help
// text's first line); the status is 2.
inline int refuse_command_line(Console& console, std::string_view reason, const ProgramOptions& options) {
  console.message({reason, usage_line(options)});
  return 2;
}

// run_program for a program whose command line is read into options
// first: parse(args, options, reason) false refuses the line, with the
// reason and the usage (status 2); otherwise run(options) gives the status.
template <typename Options, typename Parse, typename Run>
int run_parsed_program(int argc, char** argv, const ProgramOptions& table, const Fatal& out_of_memory,
                       Console& console, Parse parse, Run run) {
  return run_program(argc, argv, table, out_of_memory, console, [&](const std::vector<std::string_view>& args) {
    Options options;
    std::string reason;
    if (!parse(args, options, reason)) return refuse_command_line(console, reason, table);
    return run(options);
  });
}

// Reads every named file with read(stream), or standard input when none is
// named. A file that cannot be opened is told ("Cannot open NAME") and
// passed over; the result is false when that happened.
template <typename Read>
bool read_files_or_standard_input(const std::vector<std::string>& files, Console& console, Read read) {
  TextStream stream;
  stream.report_read_errors(console);
  if (files.empty()) {
    stream.attach_fd(0);
    read(stream);
    return true;
  }
  bool all_opened = true;
  for (const std::string& file : files) {
    if (!stream.open_file(file.c_str())) {
      console.message({"Cannot open ", file, "\n"});
      all_opened = false;
      continue;
    }
    read(stream);
    stream.close();
  }
  return all_opened;
}

}  // namespace common
