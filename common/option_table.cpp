/*
 * Turns a program's option table into its usage line and help text, and finds the row behind an
 * option letter for read_options. All three split a row's words with for_each_word, so a synonym
 * added to a row reaches each of them.
 */
#include "common/option_table.h"

#include <algorithm>

namespace common {

namespace {

// "-r NAME", or "-s, -c" for synonyms.
std::string head(const OptionRow& row) {
  std::string text;
  for_each_word(row, [&](std::string_view word) {
    if (!text.empty()) text += ", ";
    text += word;
  });
  if (!row.value.empty()) {
    text += ' ';
    text += row.value;
  }
  return text;
}

}  // namespace

std::string usage_line(const ProgramOptions& options) {
  std::string line = "usage: " + std::string(options.program);
  for (const OptionRow& row : options.rows) {
    // Synonyms get brackets of their own: "-s -c" without a value gives " [-s] [-c]".
    for_each_word(row, [&](std::string_view word) {
      line += " [";
      line += word;
      if (!row.value.empty()) {
        line += ' ';
        line += row.value;
      }
      line += row.repeatable ? "]..." : "]";
    });
  }
  if (!options.operands.empty()) {
    line += ' ';
    line += options.operands;
  }
  return line + "\n";
}

std::string help_text(const ProgramOptions& options) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : options.rows) rows.push_back(&row);
  for (const OptionRow& row : kStandardRows) rows.push_back(&row);
  std::size_t width = 0;
  // The widest head sets the column, so the subtraction below cannot wrap: with "--version" (9)
  // widest, "-r NAME" (7) gets 4 blanks.
  for (const OptionRow* row : rows) width = std::max(width, head(*row).size());
  std::string text = usage_line(options);
  text += options.about;
  for (const OptionRow* row : rows) {
    std::string left = head(*row);
    text += "  " + left + std::string(width + 2 - left.size(), ' ');
    text += row->help;
    text += '\n';
  }
  return text;
}

// The first matching row wins; the pointer is into options.rows and lives as long as those rows.
const OptionRow* find_letter(const ProgramOptions& options, char letter) {
  for (const OptionRow& row : options.rows) {
    const OptionRow* found = nullptr;
    for_each_word(row, [&](std::string_view word) {
      if (word.size() == 2 && word[0] == '-' && word[1] == letter) found = &row;
    });
    if (found) return found;
  }
  return nullptr;
}

}  // namespace common
