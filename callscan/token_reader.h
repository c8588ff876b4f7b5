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
};

class TokenReader {
 public:
  // messages receives "Unexpected EOF!\n".
  explicit TokenReader(common::Console& messages) : messages_(messages) {}

  // Reads the next brace or name token, or the end, from where the previous
  // call stopped. Everything between them gives no token and is passed
  // over in the same call: white space, comments, constants, names not
  // followed by "(", declarations with empty parentheses, skipped macro
  // definition lines and every other byte. at_depth_zero enables the
  // declaration test; define_switch the skipping of macro definition lines.
  int next_token(common::TextStream& in, bool at_depth_zero, bool define_switch);

  // The name of the last name token: at most 199 bytes; a longer name in
  // the source is cut to its first 199.
  std::string_view name() const { return {name_, name_length_}; }

 private:
  enum class Decision { kToken, kNoToken, kUndecided };

  bool name_before(const char* from, const char* paren);
  static const char* pending_name(const char* from, const char* end);
  static bool begins_define(const char* from, const char* p, const char* end);
  void skip_comment_or_slash(common::TextStream& in);
  void skip_constant(common::TextStream& in, int quote);
  Decision read_name(common::TextStream& in, bool at_depth_zero, bool define_switch);
  bool is_empty_declaration(common::TextStream& in);
  void skip_define_line(common::TextStream& in);

  common::Console& messages_;
  char name_[call_list::kMaxNameLength + 1];
  std::size_t name_length_ = 0;
};

}  // namespace callscan
