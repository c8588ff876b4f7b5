/*
 * Decides the integer conditions of preprocessor lines against a table of macros taken from a
 * header. The header is read line by line; each define has its value evaluated at once, with no
 * macro known, and only the resulting number is stored. A condition later runs through the same
 * evaluator, now with the filled table, so that names become numbers or undefined zeros. The
 * evaluator makes one pass over the text with two bounded stacks, operands and operators. Whatever
 * cannot be read, looked up or computed ends the pass with false, which callers turn into an
 * undecided condition or a macro without a value.
 */
#include "callscan/condition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "callscan/c_bytes.h"
#include "common/line_piece.h"
#include "common/text_stream.h"

namespace callscan {

namespace {

using c_bytes::in_class;
using c_bytes::is_digit;
using c_bytes::kBlank;
using c_bytes::kNameByte;
using c_bytes::kNameStart;

// Deeper than this, a condition is undecided.
constexpr std::size_t kMaxDepth = 64;

struct Value {
  // Signed and unsigned values share this one form, so that the arithmetic is done on unsigned
  // bits; as_signed gives the signed reading where the two differ: order, division and remainder.
  std::uint64_t bits = 0;  // two's complement for a signed value
  bool is_unsigned = false;
};

enum class Op : unsigned char {
  kOpen,  // "(" on the operator stack
  kNot,
  kNegate,
  kPlus,
  kMultiply,
  kDivide,
  kRemainder,
  kAdd,
  kSubtract,
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kAnd,
  kOr,
};

// Tells reduce whether one operand is taken or two. The signs - and + have separate unary and
// binary enumerators because run knows from the position which one it has read.
constexpr bool is_unary(Op op) { return op == Op::kNot || op == Op::kNegate || op == Op::kPlus; }

// Binding strength; unary operators bind tightest and group to the right.
constexpr int precedence(Op op) {
  switch (op) {
    case Op::kOpen: return 0;
    case Op::kOr: return 1;
    case Op::kAnd: return 2;
    case Op::kEqual:
    case Op::kNotEqual: return 3;
    case Op::kLess:
    case Op::kGreater:
    case Op::kLessEqual:
    case Op::kGreaterEqual: return 4;
    case Op::kAdd:
    case Op::kSubtract: return 5;
    case Op::kMultiply:
    case Op::kDivide:
    case Op::kRemainder: return 6;
    case Op::kNot:
    case Op::kNegate:
    case Op::kPlus: return 7;
  }
  return 0;
}

// A stack in a fixed array, without allocation. Only push checks its bound, so a caller must know
// that the stack is not empty before top or pop.
template <typename T>
class BoundedStack {
 public:
  bool push(T item) {
    if (size_ == kMaxDepth) return false;
    items_[size_++] = item;
    return true;
  }
  bool empty() const { return size_ == 0; }
  T& top() { return items_[size_ - 1]; }
  T pop() { return items_[--size_]; }
  std::size_t size() const { return size_; }

 private:
  std::array<T, kMaxDepth> items_{};
  std::size_t size_ = 0;
};

Value truth(bool b) { return {b ? 1u : 0u, false}; }

// With all 64 bits set, ~bits is 0 and the result is -0 - 1 = -1; with only the top bit set it is
// -(2^63 - 1) - 1, the smallest value.
std::int64_t as_signed(std::uint64_t bits) {
  // The value whose two's complement is bits, without overflow.
  return bits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? static_cast<std::int64_t>(bits)
             : -static_cast<std::int64_t>(~bits) - 1;
}

// The same bits order differently by type: -1 < 0 holds signed, but with one unsigned operand -1
// counts as 2^64 - 1 and the result is false.
bool less(Value a, Value b, bool is_unsigned) { return is_unsigned ? a.bits < b.bits : as_signed(a.bits) < as_signed(b.bits); }

// Applies a binary operator; false where C leaves the result undefined.
bool apply(Op op, Value a, Value b, Value& result) {
  // As in C, one unsigned operand makes the operation unsigned. Comparisons and logical operators
  // use this at most to compare; their own result is a signed 0 or 1.
  const bool u = a.is_unsigned || b.is_unsigned;
  switch (op) {
    // The low 64 bits of a product, sum or difference are the same for both signs, so these need
    // no signed branch.
    case Op::kMultiply: result = {a.bits * b.bits, u}; return true;
    case Op::kDivide:
    case Op::kRemainder: {
      if (b.bits == 0) return false;
      if (u) {
        result = {op == Op::kDivide ? a.bits / b.bits : a.bits % b.bits, true};
        return true;
      }
      const std::int64_t x = as_signed(a.bits), y = as_signed(b.bits);
      // The quotient would be 2^63, one more than the signed type holds; the remainder is
      // undefined for the same pair, so both are refused before x / y or x % y is computed.
      if (x == std::numeric_limits<std::int64_t>::min() && y == -1) return false;
      result = {static_cast<std::uint64_t>(op == Op::kDivide ? x / y : x % y), false};
      return true;
    }
    case Op::kAdd: result = {a.bits + b.bits, u}; return true;
    case Op::kSubtract: result = {a.bits - b.bits, u}; return true;
    case Op::kLess: result = truth(less(a, b, u)); return true;
    case Op::kGreater: result = truth(less(b, a, u)); return true;
    case Op::kLessEqual: result = truth(!less(b, a, u)); return true;
    case Op::kGreaterEqual: result = truth(!less(a, b, u)); return true;
    case Op::kEqual: result = truth(a.bits == b.bits); return true;
    case Op::kNotEqual: result = truth(a.bits != b.bits); return true;
    // Both operands are already computed here, there is no short circuit: in "0 && X" an unknown X
    // has failed in operand before this point.
    case Op::kAnd: result = truth(a.bits != 0 && b.bits != 0); return true;
    case Op::kOr: result = truth(a.bits != 0 || b.bits != 0); return true;
    default: return false;
  }
}

// One object serves one run, since the position and the stacks are not reset. It keeps only a view
// of the text and a reference to the configuration, so both must outlive it.
class Evaluator {
 public:
  Evaluator(std::string_view text, const Configuration& config) : text_(text), config_(config) {}

  // Operators wait on their stack until one that binds no tighter arrives. In "1 + 2 * 3 == 7" the
  // * (6) is pushed over + (5); == (3) then reduces 2 * 3 to 6 and 1 + 6 to 7, and the end of the
  // text reduces 7 == 7 to 1. The result is set only on success.
  bool run(Value& result) {
    // Operands and binary operators must alternate; this flag tells which is due, and so whether
    // "-" negates or subtracts. It stays true after "(" and after a unary operator.
    bool expect_operand = true;
    for (;;) {
      skip_blanks();
      if (at_ == text_.size()) break;
      const char c = text_[at_];
      if (expect_operand) {
        if (c == '(') {
          ++at_;
          if (!ops_.push(Op::kOpen)) return false;
        } else if (c == '!' || c == '-' || c == '+') {
          if (c == '!' && peek(1) == '=') return false;
          ++at_;
          // A unary operator is pushed without reducing anything, as its operand is still to come.
          // Thus "!-1" applies the minus first, then the "!".
          if (!ops_.push(c == '!' ? Op::kNot : c == '-' ? Op::kNegate : Op::kPlus)) return false;
        } else {
          Value v;
          if (!operand(v) || !values_.push(v)) return false;
          expect_operand = false;
        }
        continue;
      }
      if (c == ')') {
        ++at_;
        while (!ops_.empty() && ops_.top() != Op::kOpen)
          if (!reduce()) return false;
        // An empty stack means that this ")" has no "(" before it.
        if (ops_.empty()) return false;
        ops_.pop();
        // The group now counts as an operand already read, so a binary operator or another ")"
        // must follow.
        continue;
      }
      Op op;
      if (!binary_operator(op)) return false;
      // Binary operators group to the left: those of the same strength go first.
      while (!ops_.empty() && ops_.top() != Op::kOpen && precedence(ops_.top()) >= precedence(op))
        if (!reduce()) return false;
      if (!ops_.push(op)) return false;
      expect_operand = true;
    }
    // True for an empty text and after a trailing operator, as in "1 +".
    if (expect_operand) return false;
    // A "(" still on the stack was never closed.
    while (!ops_.empty())
      if (ops_.top() == Op::kOpen || !reduce()) return false;
    if (values_.size() != 1) return false;
    result = values_.pop();
    return true;
  }

 private:
  // Gives NUL beyond the end, so callers can look ahead without testing the length.
  char peek(std::size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

  void skip_blanks() {
    while (at_ < text_.size() && (in_class(static_cast<unsigned char>(text_[at_]), kBlank) || text_[at_] == '\n'))
      ++at_;
  }

  std::string_view name() {
    const std::size_t start = at_;
    while (at_ < text_.size() && in_class(static_cast<unsigned char>(text_[at_]), kNameByte)) ++at_;
    return text_.substr(start, at_ - start);
  }

  // Needs at_ to be inside the text, at a byte that is not blank; run sees to both.
  bool operand(Value& v) {
    const unsigned char c = static_cast<unsigned char>(text_[at_]);
    if (is_digit(c)) return number(v);
    if (!in_class(c, kNameStart)) return false;
    const std::string_view word = name();
    if (word == "defined") return defined(v);
    std::int64_t value;
    if (!config_.value(word, value, v.is_unsigned)) return false;
    v.bits = static_cast<std::uint64_t>(value);
    return true;
  }

  // Reads the name itself instead of passing it to operand, because the question is whether the
  // name is defined, not what its value is: a macro without an integer value still gives 1 here.
  bool defined(Value& v) {
    skip_blanks();
    const bool paren = peek(0) == '(';
    if (paren) {
      ++at_;
      skip_blanks();
    }
    if (!in_class(static_cast<unsigned char>(peek(0)), kNameStart)) return false;
    const Decision d = config_.defined(name());
    if (paren) {
      skip_blanks();
      if (peek(0) != ')') return false;
      ++at_;
    }
    // A name the header never mentions differs from one it undefines: the first fails here, the
    // second gives 0.
    if (d == Decision::kUndecided) return false;
    v = truth(d == Decision::kTrue);
    return true;
  }

  // A decimal, octal or hexadecimal number with the suffixes u and l.
  bool number(Value& v) {
    unsigned base = 10;
    if (text_[at_] == '0') {
      base = 8;
      // Only the hexadecimal prefix is skipped. The 0 of an octal number stays to be read as a
      // digit, so a lone "0" is a number too.
      if (peek(1) == 'x' || peek(1) == 'X') {
        base = 16;
        at_ += 2;
      }
    }
    std::uint64_t bits = 0;
    std::size_t digits = 0;
    for (; at_ < text_.size(); ++at_, ++digits) {
      const char d = text_[at_];
      unsigned digit;
      if (d >= '0' && d <= '9') {
        digit = static_cast<unsigned>(d - '0');
      } else if (base == 16 && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))) {
        digit = static_cast<unsigned>((d | 0x20) - 'a' + 10);
      } else {
        break;
      }
      // Only 8 and 9 in an octal number, such as "08", get this far.
      if (digit >= base) return false;
      // Tests before multiplying, as the product could wrap. After 1844674407370955161 a last
      // digit 5 gives exactly 2^64 - 1 and passes; with 6 the limit drops to 1844674407370955160
      // and the number is refused.
      if (bits > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return false;
      bits = bits * base + digit;
    }
    // "0x" with nothing after it is no number.
    if (base == 16 && digits == 0) return false;
    bool is_unsigned = false;
    std::size_t longs = 0;
    // Every name byte that touches the digits must be a suffix, so "12ab" fails instead of being
    // split into two tokens.
    for (; at_ < text_.size() && in_class(static_cast<unsigned char>(text_[at_]), kNameByte); ++at_) {
      const char s = text_[at_] | 0x20;
      if (s == 'u' && !is_unsigned) {
        is_unsigned = true;
      } else if (s == 'l' && longs < 2) {
        ++longs;
      } else {
        return false;
      }
    }
    // A number too large for the signed type is unsigned, as in C.
    v = {bits, is_unsigned || bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
    return true;
  }

  bool binary_operator(Op& op) {
    const char c = text_[at_];
    const char next = peek(1);
    std::size_t length = 1;
    switch (c) {
      case '*': op = Op::kMultiply; break;
      case '/': op = Op::kDivide; break;
      case '%': op = Op::kRemainder; break;
      case '+': op = Op::kAdd; break;
      case '-': op = Op::kSubtract; break;
      case '<':
        // A shift is not supported; without this test the first "<" would be taken for a
        // comparison.
        if (next == '<') return false;
        op = next == '=' ? Op::kLessEqual : Op::kLess;
        break;
      case '>':
        if (next == '>') return false;
        op = next == '=' ? Op::kGreaterEqual : Op::kGreater;
        break;
      case '=':
        if (next != '=') return false;
        op = Op::kEqual;
        break;
      case '!':
        if (next != '=') return false;
        op = Op::kNotEqual;
        break;
      case '&':
        if (next != '&') return false;
        op = Op::kAnd;
        break;
      case '|':
        if (next != '|') return false;
        op = Op::kOr;
        break;
      default: return false;
    }
    if (op == Op::kLessEqual || op == Op::kGreaterEqual || op == Op::kEqual || op == Op::kNotEqual ||
        op == Op::kAnd || op == Op::kOr)
      length = 2;
    at_ += length;
    return true;
  }

  // Applies the operator on top of the stack to its operands.
  bool reduce() {
    // Callers make sure that the operator stack is not empty and that its top is no "(".
    const Op op = ops_.pop();
    if (is_unary(op)) {
      if (values_.empty()) return false;
      // Changed in place. Negation keeps the unsigned type, while "!" always gives a signed 0 or
      // 1; unary plus leaves the value alone.
      Value& v = values_.top();
      if (op == Op::kNot) v = truth(v.bits == 0);
      if (op == Op::kNegate) v.bits = 0 - v.bits;
      return true;
    }
    if (values_.size() < 2) return false;
    // The right operand was pushed last, so it comes off first; the order matters for -, /, % and
    // the comparisons.
    const Value b = values_.pop();
    const Value a = values_.pop();
    Value result;
    return apply(op, a, b, result) && values_.push(result);
  }

  std::string_view text_;
  const Configuration& config_;
  std::size_t at_ = 0;
  BoundedStack<Value> values_;
  BoundedStack<Op> ops_;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (in_class(static_cast<unsigned char>(text.front()), kBlank))) text.remove_prefix(1);
  while (!text.empty() && (in_class(static_cast<unsigned char>(text.back()), kBlank))) text.remove_suffix(1);
  return text;
}

// The name at the start of text, which is moved past it.
std::string_view take_name(std::string_view& text) {
  // When text does not start with a name, the result is empty and text stays where it is.
  std::size_t n = 0;
  if (!text.empty() && in_class(static_cast<unsigned char>(text[0]), kNameStart)) {
    while (n < text.size() && in_class(static_cast<unsigned char>(text[n]), kNameByte)) ++n;
  }
  const std::string_view word = text.substr(0, n);
  text.remove_prefix(n);
  return word;
}

}  // namespace

bool evaluate_integer(std::string_view expression, const Configuration& config, std::int64_t& value,
                      bool& is_unsigned) {
  Value v;
  if (!Evaluator(expression, config).run(v)) return false;
  // An unsigned value above the signed maximum comes out negative here; is_unsigned tells the
  // caller how to read it. Both outputs keep their old contents on failure.
  value = static_cast<std::int64_t>(v.bits);
  is_unsigned = v.is_unsigned;
  return true;
}

Decision evaluate_condition(std::string_view condition, const Configuration& config) {
  std::int64_t value;
  bool is_unsigned;
  if (!evaluate_integer(condition, config, value, is_unsigned)) return Decision::kUndecided;
  return value != 0 ? Decision::kTrue : Decision::kFalse;
}

void Configuration::load(common::TextStream& in) {
  std::string line;
  char piece[common::kPieceLength + 1];
  for (;;) {
    const std::size_t n = in.read_piece(piece, sizeof piece);
    if (n == 0) break;
    // A line longer than the buffer comes in several pieces, and only the last ends in a line
    // feed; the line is gathered until then.
    const bool ends = piece[n - 1] == '\n';
    line.append(piece, ends ? n - 1 : n);
    if (!ends) continue;
    take_line(line);
    line.clear();
  }
  // The last line of a header may lack its line feed.
  if (!line.empty()) take_line(line);
}

void Configuration::take_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line[0] != '#') return;
  line = trim(line.substr(1));
  const std::string_view directive = take_name(line);
  if (directive != "define" && directive != "undef") return;
  line = trim(line);
  // The rest is not trimmed yet: "(" directly after the name marks a function-like macro, while in
  // "#define N (5)" the blank before it makes "(5)" a value.
  const std::string_view name = take_name(line);
  if (name.empty()) return;
  if (directive == "undef") {
    undefine(name);
  } else if (!line.empty() && line[0] == '(') {
    define(name, "(");  // a function-like macro: defined, with no value
  } else {
    // A comment after the value is no part of it.
    const std::size_t comment = std::min(line.find("/*"), line.find("//"));
    define(name, trim(line.substr(0, comment)));
  }
}

void Configuration::define(std::string_view name, std::string_view value) {
  Entry entry;
  entry.is_defined = true;
  // The value is taken as it stands: an expression of numbers only.
  static const Configuration kNone;
  // An empty value, a lone "(" or one that names another macro fails here. The name is then still
  // defined, but a condition that needs its value is undecided.
  entry.has_value = evaluate_integer(value, kNone, entry.value, entry.is_unsigned);
  names_[std::string(name)] = entry;
}

// Stores an entry that is not defined instead of erasing the name, since a missing entry means
// unknown and would leave conditions undecided.
void Configuration::undefine(std::string_view name) { names_[std::string(name)] = Entry{}; }

const Configuration::Entry* Configuration::find(std::string_view name) const {
  // The map's transparent hash and equality let the view be looked up without building a string.
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : &it->second;
}

Decision Configuration::defined(std::string_view name) const {
  const Entry* entry = find(name);
  if (!entry) return Decision::kUndecided;
  return entry->is_defined ? Decision::kTrue : Decision::kFalse;
}

bool Configuration::value(std::string_view name, std::int64_t& value, bool& is_unsigned) const {
  const Entry* entry = find(name);
  if (!entry) return false;
  if (!entry->is_defined) {
    value = 0;  // an undefined name is 0 in a condition
    is_unsigned = false;
    return true;
  }
  if (!entry->has_value) return false;
  value = entry->value;
  is_unsigned = entry->is_unsigned;
  return true;
}

}  // namespace callscan
