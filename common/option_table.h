// Each program's options, described once in a table in its driver: the
// help text, the reading of the usual form of options, the bash completion
// (made at build time) and the check of the manual pages all come from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// What the bash completion offers as the value of an option.
enum class ValueCompletion {
  kFiles,         // file names
  kDefinedNames,  // the defined names of the call lists on the command line
  kAllNames,      // every name of those call lists
  kNothing,       // a number or a text of the user's own
};

// One option, as --help shows it: "  -r NAME    draw only what ...".
struct OptionRow {
  std::string_view words = {};  // the option, or its synonyms separated by blanks: "-r", "-s -c"
  std::string_view value = {};  // the placeholder of its value; empty: the option takes none
  std::string_view help = {};   // one line
  bool repeatable = false;  // shown as "[-r NAME]..." in the usage
  ValueCompletion completion = ValueCompletion::kFiles;
};

struct ProgramOptions {
  std::string_view program = {};
  std::string_view operands = {};  // as the usage shows them after the options: "[CALL-LIST]..."
  std::string_view about = {};     // the lines between the usage and the options, each ending in "\n"
  std::span<const OptionRow> rows = {};  // in the order of the usage and the help
};

// What every program answers as its first argument, after its own rows.
inline constexpr OptionRow kStandardRows[] = {
    {.words = "--help", .help = "print this help and exit"},
    {.words = "--version", .help = "print the version and exit"},
};

// Calls visit(word) for each word of a row ("-s", then "-c").
template <typename Visit>
void for_each_word(const OptionRow& row, Visit visit) {
  std::string_view words = row.words;
  while (!words.empty()) {
    std::size_t end = words.find(' ');
    visit(words.substr(0, end));
    words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
  }
}

// "usage: PROGRAM [-x] [-r NAME]... OPERANDS\n".
std::string usage_line(const ProgramOptions& options);

// The usage line, the about lines, and one line for every row and for
// --help and --version, their help text in one column.
std::string help_text(const ProgramOptions& options);

// Reads options of the usual form from the front of args: letters may be
// grouped (-xf), and a value follows its letter directly (-rmain) or is the
// next argument. "--" ends the options, and so does the first argument that
// does not begin with "-", or is "-" alone. visit(letter, value) takes each
// option in turn (value empty for an option without one) and gives false,
// with a reason, to refuse it. Returns the index of the first operand, or
// nothing with the reason ("PROGRAM: unknown option -q\n", the whole word
// for one that begins with "--").
template <typename Visit>
std::optional<std::size_t> read_options(const std::vector<std::string_view>& args, const ProgramOptions& options,
                                        std::string& reason, Visit visit);

// The row of the option -letter; null when there is none.
const OptionRow* find_letter(const ProgramOptions& options, char letter);

template <typename Visit>
std::optional<std::size_t> read_options(const std::vector<std::string_view>& args, const ProgramOptions& options,
                                        std::string& reason, Visit visit) {
  const std::string program(options.program);
  std::size_t next = 0;
  while (next < args.size()) {
    std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++next;
    if (arg == "--") break;
    if (arg[1] == '-') {
      reason = program + ": unknown option " + std::string(arg) + "\n";
      return std::nullopt;
    }
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      const OptionRow* row = find_letter(options, letter);
      if (!row) {
        reason = program + ": unknown option -" + letter + "\n";
        return std::nullopt;
      }
      if (row->value.empty()) {
        if (!visit(letter, std::string_view())) return std::nullopt;
        continue;
      }
      std::string_view value;
      if (at + 1 < arg.size()) {
        value = arg.substr(at + 1);
      } else if (next < args.size()) {
        value = args[next++];
      } else {
        reason = program + ": option -" + letter + " needs a value\n";
        return std::nullopt;
      }
      if (!visit(letter, value)) return std::nullopt;
      break;  // the value used up the rest of the argument
    }
  }
  return next;
}

}  // namespace common
