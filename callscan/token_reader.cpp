#include "callscan/token_reader.h"

#include <cstring>

namespace callscan {

namespace {

using common::TextStream;

constexpr bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool is_name_start(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool is_name_continuation(int c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Skips white bytes and returns the first byte that is not white (or kEnd).
int skip_white(TextStream& in, int c) {
  while (is_white(c)) c = in.get();
  return c;
}

}  // namespace

int TokenReader::next_token(TextStream& in, bool at_depth_zero, bool define_switch) {
  int c = in.get();
  if (c == TextStream::kEnd) return kEndOfInput;
  // White space, even when the end follows: the end then yields kOther and
  // the next call kEndOfInput.
  c = skip_white(in, c);
  switch (c) {
    case '{': return kOpenBrace;
    case '}': return kCloseBrace;
    case '/': return skip_comment_or_slash(in);
    case '\'':
    case '"': return skip_constant(in, c);
    default:
      if (is_name_start(c)) return read_name(in, c, at_depth_zero, define_switch);
      return kOther;  // any other byte, or the end after white space
  }
}

// After "/": a block comment runs to the first "*/"; anything else is a
// lone "/" whose follower is read afresh (so "//" is no comment).
int TokenReader::skip_comment_or_slash(TextStream& in) {
  int c = in.get();
  if (c != '*') {
    in.unget(c);
    return kOther;
  }
  for (;;) {
    // Comment: look for a star; the end of input ends the comment silently.
    c = in.get();
    if (c == TextStream::kEnd) return kOther;
    if (c != '*') continue;
    // Star: a slash ends the comment; anything else is read again as comment.
    c = in.get();
    if (c == '/') return kOther;
    in.unget(c);
  }
}

// A string or character constant, closed by the quote that opened it; a
// backslash makes the next byte be skipped unexamined.
int TokenReader::skip_constant(TextStream& in, int quote) {
  for (;;) {
    int c = in.get();
    if (c == quote) return kOther;
    if (c == '\\') c = in.get();  // escape: skip the next byte, whatever it is
    if (c == TextStream::kEnd) {
      messages_.message({"Unexpected EOF!\n"});
      return kOther;
    }
  }
}

int TokenReader::read_name(TextStream& in, int first, bool at_depth_zero, bool define_switch) {
  name_length_ = 0;
  int c = first;
  do {
    if (name_length_ < call_list::kMaxNameLength) name_[name_length_++] = static_cast<char>(c);
    c = in.get();
  } while (is_name_continuation(c));
  name_[name_length_] = '\0';

  // After name: white space between a name and its "(" may span lines.
  c = skip_white(in, c);
  if (c == '(') return at_depth_zero ? declaration_test(in) : kNameToken;
  if (define_switch && name() == "define") return skip_define_line(in);
  in.unget(c);
  return kOther;
}

// At brace depth 0, "name ( ) ;" is a declaration and gives no name token.
int TokenReader::declaration_test(TextStream& in) {
  // Open: the first byte inside the parentheses that is not white.
  int c = skip_white(in, in.get());
  if (c != ')') {
    in.unget(c);
    return kNameToken;
  }
  // Closed: the first byte after ")" that is not white.
  c = skip_white(in, in.get());
  if (c == ';') return kOther;
  in.unget(c);
  return kNameToken;
}

// Define line: the follower is dropped unexamined and the rest of the line
// is skipped; a backslash carries the skip over its next byte.
int TokenReader::skip_define_line(TextStream& in) {
  for (;;) {
    int c = in.get();
    if (c == '\n' || c == TextStream::kEnd) {
      in.unget(c);
      return kOther;
    }
    if (c == '\\') {
      // Define escape: the escaped byte is skipped; at the end of input
      // the next read returns the end again.
      in.get();
    }
  }
}

}  // namespace callscan
