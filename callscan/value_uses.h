// References: names used as values, not called. The tracker follows the
// tokens of a body (or of a file-scope initialiser) and tells when a bare
// name stood in one of these places:
//
//   the whole argument of a call       g_idle_add(reconnect_timeout, data)
//   the whole right side of "="        ops->probe = foo_probe;
//   a whole item of a braced list      { foo_open, foo_close }
//   a designated initialiser's value   .probe = foo_probe,
//
// and "&name" in the same places, each also after a cast ("(GIOFunc) cb",
// "(void *) &cb"): a group that opens at such a place and is followed by
// a name. Which names count (not keywords, not
// members, not parameters or locals) the caller decides; the tracker knows
// the groups: which "(" opened a call's arguments and which "{" a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "callscan/c_lexer.h"

namespace callscan {

class ValueUses {
 public:
  void reset() { *this = ValueUses{}; }

  // A name: eligible when it may be a reference (a name the program
  // chose, not a parameter or local; a member never is one). True when it
  // stands where a value may: it is the candidate until the next token
  // tells, and its line is to be given with set_candidate_line.
  bool name(std::string_view name, bool eligible);
  void set_candidate_line(std::uint64_t line) { candidate_line_ = line; }
  // Any other token; call_paren tells that a "(" opens a call's arguments.
  // True when the token makes the candidate a reference: then
  // candidate_name() and candidate_line() give it.
  bool token(CToken t, bool call_paren);

  std::string_view candidate_name() const { return {candidate_, candidate_length_}; }
  std::uint64_t candidate_line() const { return candidate_line_; }
  // Whether a name read now would stand where a value may.
  bool at_spot() const { return spot_ != Spot::kNone; }
  // Whether no "(" is open in the innermost braces.
  bool outside_parens() const {
    const unsigned group = innermost();
    return group == kBrace || group == kNoGroup;
  }
  // Whether the last token was a name the tracker could take.
  bool name_last() const { return name_last_; }

 private:
  // Where a value may stand: after what, inside what.
  enum class Spot : unsigned char { kNone, kArgument, kItem, kValue };
  enum Group : unsigned { kParen = 0, kCall = 1, kBrace = 2, kNoGroup = 3 };
  static constexpr std::size_t kKeptGroups = 32;  // 2 bits each; deeper ones count as "("

  unsigned innermost() const;
  void push(Group group);
  void pop_paren();
  void pop_brace();

  std::uint64_t groups_ = 0;
  std::size_t depth_ = 0;
  // The "(" group that opened at a place, which may be a cast: its depth
  // (0 for none) and the place, which a name right after its ")" stands at.
  std::size_t cast_depth_ = 0;
  Spot cast_spot_ = Spot::kNone;
  Spot spot_ = Spot::kNone;        // what the next name would be
  Spot candidate_spot_ = Spot::kNone;  // what the candidate is; kNone for none
  bool ampersand_ = false;         // "&" stood at the spot
  bool operator_before_ = false;   // the last token was an operator (so "=" is part of one)
  bool name_last_ = false;
  std::size_t candidate_length_ = 0;
  std::uint64_t candidate_line_ = 0;
  char candidate_[call_list::kMaxNameLength];
};

}  // namespace callscan
