// callscan's command line read once, from left to right, into the jobs it
// asks for; the sequential and the parallel scanner both run them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/driver.h"
#include "common/output.h"

namespace callscan {

// One step of a run, in the order of the command line.
struct Job {
  enum class Kind {
    kMessage,     // text is told on standard error
    kIgnoreFile,  // text names an ignore file to load
    kConfiguration,  // text names the configuration header of -c to load
    kSource,      // text names a source file, or under walk a directory
  };
  Kind kind;
  std::string text;
  // For a source: the options before it.
  bool define_switch = false;
  bool todays_c = false;
  bool references = false;  // -r
  bool walk = false;  // -R: a directory is walked
  bool fields = false;  // -f
  std::vector<std::string> excludes{};  // -X: the patterns that its walk leaves out
  bool includes = false;                // -l
};

struct CommandLine {
  std::vector<Job> jobs;
  // What counts for the whole run, wherever it stands: the last good -j (0
  // without one) and -n.
  unsigned threads = 0;
  bool located = false;
};

// Reads the arguments (without the program's name). A per-file option of
// this program's own (-m, -r, -f, -R, -c) after the last file draws a message
// where it stands.
CommandLine read_command_line(std::span<char* const> args);

// Runs the jobs: writes the header of a located list, tells the messages,
// loads the ignore files and configurations, and hands every source file, a directory's files
// under -R, to scan with the settings it gets. A path that no file line can
// hold is told instead, and the run ends with status 1.
// When storage runs out while an ignore file is loaded or a directory is
// listed, short_of_storage (when given) lets go of what it can, and the
// step is tried once more.
using ScanFile = std::function<void(const std::string& path, const ScanSettings& settings)>;
void run_jobs(const CommandLine& line, common::Console& console, const ScanFile& scan,
              const std::function<void()>& short_of_storage = {});

// Runs the jobs on this thread alone, with one scanner.
void run_one_by_one(const CommandLine& line, common::Console& console);

}  // namespace callscan
