/*
 * Settles with one token of lookahead whether a bare name is used as a value. Earlier tokens set
 * the spot, name() turns it into a candidate, and the following token() accepts or drops that
 * candidate, so both must be called in source order. The stack of open groups tells the commas and
 * parentheses of calls and braced lists from others.
 */
#include "callscan/value_uses.h"

#include <cstring>

namespace callscan {

unsigned ValueUses::innermost() const {
  if (depth_ == 0) return kNoGroup;
  if (depth_ > kKeptGroups) return kParen;
  return static_cast<unsigned>(groups_ >> (2 * (depth_ - 1))) & 3u;
}

void ValueUses::push(Group group) {
  // Bits left by an earlier group at this depth are cleared first; past 32 groups only the depth
  // grows.
  if (depth_ < kKeptGroups) {
    const unsigned shift = static_cast<unsigned>(2 * depth_);
    groups_ = (groups_ & ~(std::uint64_t{3} << shift)) | (std::uint64_t{group} << shift);
  }
  ++depth_;
}

// A ")" closes the innermost "(", never a "{".
void ValueUses::pop_paren() {
  if (depth_ > 0 && innermost() != kBrace) --depth_;
}

// A "}" closes the innermost "{" and whatever "(" is still open inside it.
void ValueUses::pop_brace() {
  while (depth_ > 0 && innermost() != kBrace) --depth_;
  if (depth_ > 0) --depth_;
  // The brace closed the possible cast's group too, so a later ")" must not bring its spot back.
  if (cast_depth_ > depth_) cast_depth_ = 0;
}

bool ValueUses::name(std::string_view name, bool eligible) {
  candidate_spot_ = eligible ? spot_ : Spot::kNone;
  name_last_ = eligible;
  if (candidate_spot_ != Spot::kNone) {
    candidate_length_ = name.size() < sizeof candidate_ ? name.size() : sizeof candidate_;
    std::memcpy(candidate_, name.data(), candidate_length_);
  }
  // Any name, eligible or not, uses up the spot: in "= a b" only a can be the candidate.
  spot_ = Spot::kNone;
  ampersand_ = false;
  operator_before_ = false;
  return candidate_spot_ != Spot::kNone;
}

bool ValueUses::token(CToken t, bool call_paren) {
  const Spot candidate = candidate_spot_;
  candidate_spot_ = Spot::kNone;
  name_last_ = false;
  // Read before any push or pop, so a closing token is judged by the group it closes.
  const unsigned inner = innermost();
  const bool ampersand = ampersand_;
  ampersand_ = false;
  bool reference = false;
  switch (t) {
    case CToken::kComma:
      reference = candidate == Spot::kValue || (candidate == Spot::kArgument && inner == kCall) ||
                  (candidate == Spot::kItem && inner == kBrace);
      spot_ = inner == kCall ? Spot::kArgument : inner == kBrace ? Spot::kItem : Spot::kNone;
      break;
    case CToken::kCloseParen:
      reference = candidate == Spot::kValue || (candidate == Spot::kArgument && inner == kCall);
      pop_paren();
      spot_ = Spot::kNone;
      // Holds only when the cast's own group closes: in "= (void (*)(int)) cb" from depth 0, the
      // inner groups return to depth 1, the last ")" to 0, and cb then stands at the value spot.
      if (cast_depth_ != 0 && depth_ < cast_depth_) {
        spot_ = cast_spot_;  // after what may be a cast
        cast_depth_ = 0;
      }
      break;
    case CToken::kSemicolon:
      reference = candidate == Spot::kValue;
      spot_ = Spot::kNone;
      break;
    case CToken::kCloseBrace:
      reference = candidate == Spot::kValue || (candidate == Spot::kItem && inner == kBrace);
      pop_brace();
      spot_ = Spot::kNone;
      break;
    case CToken::kOpenParen:
      push(call_paren ? kCall : kParen);
      if (!call_paren && spot_ != Spot::kNone && !ampersand) {
        cast_depth_ = depth_;
        cast_spot_ = spot_;
      }
      spot_ = call_paren ? Spot::kArgument : Spot::kNone;
      break;
    case CToken::kOpenBrace:
      push(kBrace);
      spot_ = Spot::kItem;
      break;
    case CToken::kAssign:
      // After an operator, "=" is part of it: <=, !=, +=, |=, ...
      spot_ = operator_before_ ? Spot::kNone : Spot::kValue;
      break;
    case CToken::kAmpersand:
      // One "&" may stand before the name; "&&" and "a & b" are no place.
      if (spot_ != Spot::kNone && !ampersand) {
        ampersand_ = true;
      } else {
        spot_ = Spot::kNone;
      }
      break;
    default: spot_ = Spot::kNone; break;
  }
  // "*" and "&" have tokens of their own, but an "=" straight after them opens no value spot
  // either.
  operator_before_ = t == CToken::kOther || t == CToken::kAmpersand || t == CToken::kStar;
  return reference;
}

}  // namespace callscan
