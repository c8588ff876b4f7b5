// The lines of a call list, told apart by their first byte.
#pragma once

namespace call_list {

constexpr char kFileMark = '*';  // "*" and the source file name
constexpr char kCallMark = '\t';  // a tab and the called name
// A definition line is the name alone.

// A name holds at most this many bytes (the scanner's name buffer less its NUL).
constexpr int kMaxNameLength = 199;

}  // namespace call_list
