// The lines of a call list, told apart by their first byte.
#pragma once

#include <string_view>

namespace call_list {

constexpr char kFileMark = '*';  // "*" and the source file name
constexpr char kCallMark = '\t';  // a tab and the called name
// A definition line is the name alone.

// A name holds at most this many bytes (the scanner's name buffer less its NUL).
constexpr int kMaxNameLength = 199;

// One line of a call list, told apart by its first byte alone.
struct Line {
  enum Kind { kFile, kDefinition, kCall } kind;
  std::string_view text;  // the file name, or the name
};

// A line's text (without its line feed): "*" makes a file line, a tab a call
// line, anything else, also the empty text, a definition line.
inline Line classify(std::string_view text) {
  char first = text.empty() ? '\0' : text[0];
  if (first == kCallMark) return {Line::kCall, text.substr(1)};
  if (first == kFileMark) return {Line::kFile, text.substr(1)};
  return {Line::kDefinition, text};
}

}  // namespace call_list
