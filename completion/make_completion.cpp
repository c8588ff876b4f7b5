// Writes the bash completion of the programs: the template, with the
// options of each program, from the option tables of their drivers, as
// bash data in place of its line @CALLTOOLS_OPTIONS@.
// Usage: make_completion TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "calldot/driver.h"
#include "calledby/driver.h"
#include "callnest/driver.h"
#include "callscan/driver.h"
#ifdef CALLTOOLS_WITH_CALLSERVE
#include "callserve/program.h"
#endif
#include "callsites/driver.h"
#include "callview/driver.h"
#include "filexref/driver.h"
#include "common/option_table.h"

namespace {

const common::ProgramOptions* const kPrograms[] = {
    &callscan::option_table(), &callnest::option_table(), &filexref::option_table(), &calledby::option_table(),
    &calldot::option_table(),  &callview::option_table(), &callsites::option_table(),
#ifdef CALLTOOLS_WITH_CALLSERVE
    &callserve::option_table(),
#endif
};

// The words of the bash completion's value kinds.
const char* value_kind(common::ValueCompletion completion) {
  switch (completion) {
    case common::ValueCompletion::kFiles: return "files";
    case common::ValueCompletion::kDefinedNames: return "defined";
    case common::ValueCompletion::kAllNames: return "all";
    case common::ValueCompletion::kNothing: return "nothing";
  }
  return "files";
}

// The words are letters and hyphens of our own tables, safe between single
// quotes and as keys.
std::string option_data() {
  std::ostringstream words;
  std::ostringstream values;
  for (const common::ProgramOptions* program : kPrograms) {
    std::string all;
    auto add = [&](const common::OptionRow& row) {
      common::for_each_word(row, [&](std::string_view word) {
        if (!all.empty()) all += ' ';
        all += word;
        if (!row.value.empty())
          values << "    [" << program->program << ':' << word << "]=" << value_kind(row.completion) << '\n';
      });
    };
    for (const common::OptionRow& row : program->rows) add(row);
    for (const common::OptionRow& row : common::kStandardRows) add(row);
    words << "    [" << program->program << "]='" << all << "'\n";
  }
  return "# The option words of each program:\n"
         "declare -gA _calltools_option_words=(\n" +
         words.str() +
         ")\n"
         "# What the value of an option completes to: files, defined (names),\n"
         "# all (names) or nothing.\n"
         "declare -gA _calltools_option_values=(\n" +
         values.str() + ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  if (!in) {
    std::cerr << "make_completion: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text = body.str();
  const std::string marker = "@CALLTOOLS_OPTIONS@\n";
  std::size_t at = text.find(marker);
  if (at == std::string::npos) {
    std::cerr << "make_completion: no " << marker.substr(0, marker.size() - 1) << " line in " << argv[1] << "\n";
    return 1;
  }
  text.replace(at, marker.size(), option_data());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "make_completion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
