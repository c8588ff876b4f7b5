/*
 * Matches only the first argument against two exact words, and folds decimal text into a 64-bit
 * count digit by digit.
 */
#include "common/command_line.h"

#include <limits>

namespace common {

std::optional<int> answer_help_or_version(int argc, char** argv, const ProgramOptions& options, Console& console) {
  if (argc < 2) return std::nullopt;
  std::string_view first = argv[1];
  if (first == "--help") {
    console.out().write(help_text(options));
  } else if (first == "--version") {
    Output& out = console.out();
    out.write(options.program);
    out.write(" (calltools) " CALLTOOLS_VERSION "\n");
  } else {
    return std::nullopt;
  }
  return 0;
}

bool parse_count(std::string_view text, std::uint64_t& count) {
  if (text.empty()) return false;
  count = 0;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    // A failure here leaves count already overwritten: "12x" returns false with 12 in it.
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // The test precedes the multiplication, so nothing wraps: after 1844674407370955161 a 5 gives
    // exactly the maximum, a 6 saturates, and further digits keep it there.
    count = count > (kLargest - digit) / 10 ? kLargest : count * 10 + digit;
  }
  return true;
}

}  // namespace common
