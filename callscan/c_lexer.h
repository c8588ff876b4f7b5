// The lexer of today's C, for callscan -m: it splits a source stream into
// the tokens that matter for finding function bodies and calls, and passes
// over everything else in the same call.
//
//   white space      blank, tab, form feed, vertical tab, line feed, and a
//                    backslash before a line feed
//   comments         "/* ... */" (not nested, an open one ends at the end),
//                    "// ..." to the end of the line, carried on by a
//                    backslash before the line feed
//   constants        '...' and "..." (after u8, u, U or L too): a backslash
//                    skips the byte after it, a line feed is ordinary, and
//                    the end of input inside one gives the message
//                    "Unexpected EOF in FILE!"
//   numbers          a digit, or "." and a digit, then letters, digits,
//                    "_", and "'" before one of them (1'000'000 is one
//                    number, no constant)
//   names            a letter or "_", then letters, digits and "_"; a name
//                    with a byte of 0x80 or above is no name
//   directives       "#" first on a line: the line and its continuation
//                    lines are skipped (comments and quotes in it as on any
//                    line, a quote ending at the line's end); conditionals
//                    come back as tokens of their own, and so does
//                    "#define" when defines are read (set_read_defines),
//                    whose line is then left to next_in_line
//
// With a build configuration (set_configuration), the conditions of "#if",
// "#ifdef", "#ifndef", "#elif", "#elifdef" and "#elifndef" that it decides
// come back as the tokens of "#if 0" and "#if 1" (or of their "#elif").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "callscan/condition.h"

#include "common/call_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callscan {

enum class CToken : unsigned char {
  kEnd,
  kName,  // the name is in name()
  kOpenParen,
  kCloseParen,
  kOpenBrace,
  kCloseBrace,
  kOpenBracket,
  kCloseBracket,
  kSemicolon,
  kComma,
  kAssign,    // "=" (not "==")
  kMember,    // "." or "->"
  kConstant,  // a string or character constant
  kStar,      // "*"
  kOther,     // any other operator, a number, a stray byte
  kAmpersand,  // "&", which is otherwise as kOther
  // Lines of a conditional group; "#if 0" and "#elif 0" are told apart, so
  // that their branches can be skipped whole, and conditions that a
  // configuration decides come back as those or as "#if 1" and "#elif 1".
  kIf,
  kIfZero,
  kIfOne,
  kElif,
  kElifZero,
  kElifOne,
  kElse,
  kEndif,
  kDefine,  // "#define", its line left to be read
  kInclude,  // "#include", its line left to read_include
};

class CLexer {
 public:
  // messages receives "Unexpected EOF in FILE!\n".
  explicit CLexer(common::Console& messages) : messages_(messages) {}

  // Starts reading a source stream; file_name is the name for messages.
  void start(common::TextStream& in, std::string_view file_name);

  // The next token; kEnd at the end of input, and again after it.
  CToken next();

  // Passes over the lines of a branch that is not compiled, up to the line
  // that ends it at its own level: returns kElif, kElifZero, kElifOne,
  // kElse, kEndif, or kEnd when the input ends first.
  CToken skip_dead_branch();

  // "#define" lines come back as kDefine, the rest of the line unread.
  void set_read_defines(bool on) { read_defines_ = on; }
  // "#include" lines come back as kInclude, the rest of the line unread.
  void set_read_includes(bool on) { read_includes_ = on; }
  // After kInclude: reads the rest of the line and returns the included
  // path with its quotes or angle brackets, or an empty text where the
  // line names none (a macro, an unclosed or overlong path). The text is
  // valid up to the next call. line is that of the directive.
  std::string_view read_include(std::uint64_t& line);
  // The macros that decide conditions; none when null. The configuration
  // must outlive the scan.
  void set_configuration(const Configuration* config) { config_ = config; }
  // The next token of the directive line being read, kEnd at its end (the
  // line feed is left to next()). "#" and "##" are no tokens: they mark
  // the token after them (hash_before).
  CToken next_in_line();
  // Whether "#" or "##" stood right before the last token of next_in_line,
  // or a backslash and the byte it passes over.
  bool hash_before() const { return hash_before_; }

  // The name of the last kName token: at most 199 bytes, a longer name cut.
  // Its place is the stream's mark (TextStream::marked_line).
  std::string_view name() const { return {name_, name_length_}; }
  // Whether a comment stood before the last token.
  bool comment_before() const { return comment_before_; }

  // For readers that pass over runs of bytes themselves: the stream, the
  // line-start state that decides whether "#" begins a directive, and the
  // skips of the constructs that they meet, each started after its first
  // byte (or bytes, for comments).
  common::TextStream& stream() { return *in_; }
  bool at_line_start() const { return at_line_start_; }
  void set_at_line_start(bool at_start) { at_line_start_ = at_start; }
  void skip_number();
  void skip_constant(int quote);
  void skip_block_comment();
  void skip_line_comment();

 private:
  CToken read_name(int first);
  CToken read_operator(int c);
  void skip_number_in_line();
  CToken read_directive(bool live);
  bool condition_is_zero();
  Decision decide(std::string_view directive);
  std::string_view read_condition();
  void skip_line_rest();
  void skip_quoted_in_line(int quote);
  int skip_blanks();

  common::Console& messages_;
  common::TextStream* in_ = nullptr;
  std::string_view file_name_;
  bool at_line_start_ = true;
  bool comment_before_ = false;
  bool read_defines_ = false;
  bool read_includes_ = false;
  std::string include_path_;
  bool hash_before_ = false;
  bool glued_ = false;  // a backslash and a byte stood last on the define line
  const Configuration* config_ = nullptr;
  std::string condition_;
  char name_[call_list::kMaxNameLength + 1] = {};
  std::size_t name_length_ = 0;
};

}  // namespace callscan
