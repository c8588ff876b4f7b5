/*
 * Answers help or version requests first, else reads the command line once and hands it to the
 * parallel or the sequential runner.
 */
#include "callscan/program.h"

#include <span>
#include <string_view>

#include "callscan/driver.h"
#include "callscan/jobs.h"
#include "callscan/parallel_scan.h"
#include "common/command_line.h"
#include "common/thread_count.h"

namespace callscan {

int callscan_main(int argc, char** argv, common::Console& console) {
  // Built before the work starts, so it needn't be constructed once storage has run out.
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  return common::run_guarded(console, out_of_memory, [&] {
    if (auto status = common::answer_help_or_version(argc, argv, option_table(), console)) return *status;
    // Drops the program name; with argc 0, subspan(1) would overrun the empty span.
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
