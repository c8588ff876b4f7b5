// The light C lexer: finds braces and names followed by "(", skipping block
// comments, string and character constants, declarations with empty
// parentheses at brace depth 0 and, under the define switch, the rest of
// macro definition lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "callscan/call_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callscan {

enum Token : int {
  kEndOfInput = -1,
  kOpenBrace = 1,
  kCloseBrace = 2,
  kNameToken = 3,  // a name followed by "("; the name is in name()
  kOther = 4,
};

class TokenReader {
 public:
  // messages receives "Unexpected EOF!\n".
  explicit TokenReader(common::Console& messages) : messages_(messages) {}

  // Reads the next token from where the previous call stopped.
  // at_depth_zero enables the declaration test; define_switch the skipping
  // of macro definition lines.
  int next_token(common::TextStream& in, bool at_depth_zero, bool define_switch);

  // The name of the last name token: at most 199 bytes; a longer name in
  // the source is cut to its first 199.
  std::string_view name() const { return {name_, name_length_}; }

 private:
  int skip_comment_or_slash(common::TextStream& in);
  int skip_constant(common::TextStream& in, int quote);
  int read_name(common::TextStream& in, int first, bool at_depth_zero, bool define_switch);
  int declaration_test(common::TextStream& in);
  int skip_define_line(common::TextStream& in);

  common::Console& messages_;
  char name_[call_list::kMaxNameLength + 1];
  std::size_t name_length_ = 0;
};

}  // namespace callscan
