#include "callscan/program.h"

#include <span>
#include <string_view>

#include "callscan/jobs.h"
#include "callscan/parallel_scan.h"
#include "common/command_line.h"
#include "common/thread_count.h"

namespace callscan {

namespace {

constexpr std::string_view kHelp =
    "usage: callscan [-d] [-m] [-n] [-R] [-j THREADS] [-i IGNOREFILE] FILE...\n"
    "Write the call list of C source files: the functions each defines and calls.\n"
    "Options apply to the files named after them.\n"
    "  -m             read today's C (// comments, preprocessor lines, #if branches)\n"
    "  -d             skip #define lines (classic mode)\n"
    "  -n             add the line number of each name (a located call list)\n"
    "  -i IGNOREFILE  give no lines for the names listed in IGNOREFILE\n"
    "  -R             scan the .c and .h files below each directory named\n"
    "  -j THREADS     scan on THREADS threads (default: one per processor)\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n";

}  // namespace

int callscan_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  return common::run_guarded(console, out_of_memory, [&] {
    if (auto status = common::answer_help_or_version(argc, argv, "callscan", kHelp, console)) return *status;
    auto args = std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0);
    const CommandLine line = read_command_line(args);
    const unsigned threads = common::thread_count(line.threads);
    if (threads > 1) {
      run_parallel(line, threads, console);
    } else {
      run_one_by_one(line, console);
    }
    return 0;
  });
}

}  // namespace callscan
