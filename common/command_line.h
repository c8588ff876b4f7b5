// What every program's command line shares: the answers to --help and
// --version, and the reading of a decimal count such as a depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/option_table.h"
#include "common/output.h"

namespace common {

// When the first argument after the program's name (argv as given to main)
// is exactly "--help" or "--version", writes the help text made from the
// program's options or "PROGRAM (calltools) VERSION" on standard output
// and gives the exit status 0; otherwise gives nothing and writes nothing.
std::optional<int> answer_help_or_version(int argc, char** argv, const ProgramOptions& options, Console& console);

// A count is decimal digits only, at least one. One larger than any path
// is as good as no limit, so large values saturate instead of wrapping.
bool parse_count(std::string_view text, std::uint64_t& count);

}  // namespace common
