#include "callscan/c_lexer.h"

#include <array>
#include <bit>
#include <cstring>

#include "callscan/c_bytes.h"
#include "callscan/stream_scan.h"

namespace callscan {

namespace {

using common::TextStream;

using c_bytes::in_class;
using c_bytes::is_digit;
using c_bytes::kBlank;
using c_bytes::kNameByte;
using c_bytes::kNameStart;
constexpr const auto& kClasses = c_bytes::kClasses;

}  // namespace

void CLexer::start(TextStream& in, std::string_view file_name) {
  in_ = &in;
  file_name_ = file_name;
  at_line_start_ = true;
  name_length_ = 0;
}

// The tokens of one byte, for the look-up at the start of next().
constexpr std::array<CToken, 256> make_single_byte_tokens() {
  std::array<CToken, 256> tokens{};
  tokens.fill(CToken::kEnd);  // not a token of one byte
  tokens['('] = CToken::kOpenParen;
  tokens[')'] = CToken::kCloseParen;
  tokens['{'] = CToken::kOpenBrace;
  tokens['}'] = CToken::kCloseBrace;
  tokens['['] = CToken::kOpenBracket;
  tokens[']'] = CToken::kCloseBracket;
  tokens[';'] = CToken::kSemicolon;
  tokens[','] = CToken::kComma;
  tokens['*'] = CToken::kStar;
  return tokens;
}

constexpr std::array<CToken, 256> kSingleByteTokens = make_single_byte_tokens();

CToken CLexer::next() {
  TextStream& in = *in_;
  comment_before_ = false;
  for (;;) {
    // White space, tokens of one byte and names straight from the buffer;
    // the rest byte by byte below.
    const char* start = in.data();
    const char* end = start + in.available();
    const char* p = start;
    for (; p != end; ++p) {
      const unsigned char b = static_cast<unsigned char>(*p);
      if (b == '\n') {
        at_line_start_ = true;
      } else if (!(kClasses[b] & kBlank)) {
        break;
      }
    }
    in.consume(static_cast<std::size_t>(p - start));
    if (p == end) {
      if (!in.refill()) return CToken::kEnd;
      continue;
    }
    const unsigned char first = static_cast<unsigned char>(*p);
    if (const CToken single = kSingleByteTokens[first]; single != CToken::kEnd) {
      in.consume(1);
      at_line_start_ = false;
      return single;
    }
    if (kClasses[first] & kNameStart) {
      in.consume(1);
      at_line_start_ = false;
      return read_name(first);
    }

    int c = in.get();
    if (c == TextStream::kEnd) return CToken::kEnd;
    if (c == '\n') {
      at_line_start_ = true;
      continue;
    }
    if (in_class(c, kBlank)) continue;
    // Comments are white space: a directive may still follow on the line.
    if (c == '/') {
      int after = peek(in);
      if (after == '*') {
        in.consume(1);
        skip_block_comment();
        comment_before_ = true;
        continue;
      }
      if (after == '/') {
        in.consume(1);
        skip_line_comment();
        comment_before_ = true;
        continue;
      }
    }
    if (c == '#' && at_line_start_) {
      CToken directive = read_directive(true);
      if (directive != CToken::kOther) return directive;
      continue;
    }
    at_line_start_ = false;
    switch (c) {
      case '(': return CToken::kOpenParen;
      case ')': return CToken::kCloseParen;
      case '{': return CToken::kOpenBrace;
      case '}': return CToken::kCloseBrace;
      case '[': return CToken::kOpenBracket;
      case ']': return CToken::kCloseBracket;
      case ';': return CToken::kSemicolon;
      case ',': return CToken::kComma;
      case '&': return CToken::kAmpersand;
      case '"':
      case '\'': skip_constant(c); return CToken::kConstant;
      case '=':
      case '-':
      case '.': return read_operator(c);
      case '\\':
        if (peek(in) == '\n') {
          in.consume(1);  // white space, but what follows is no line start
          continue;
        }
        return CToken::kOther;
      default:
        if (in_class(c, kNameStart)) return read_name(c);
        if (is_digit(c)) skip_number();
        return CToken::kOther;
    }
  }
}

// After "=", "-" or ".": "=" or "==", "-" or "->", a member's "." or a
// number or a run of dots.
CToken CLexer::read_operator(int c) {
  TextStream& in = *in_;
  switch (c) {
    case '=':
      if (peek(in) != '=') return CToken::kAssign;
      in.consume(1);
      return CToken::kOther;
    case '-':
      if (peek(in) != '>') return CToken::kOther;
      in.consume(1);
      return CToken::kMember;
    default:
      if (is_digit(peek(in))) {
        skip_number();
        return CToken::kOther;
      }
      if (peek(in) != '.') return CToken::kMember;
      while (peek(in) == '.') in.consume(1);  // "..." and other runs of dots
      return CToken::kOther;
  }
}

// Name: the bytes go into the name buffer up to its room, the rest of a
// longer name is passed over; the run is taken straight from the buffer.
CToken CLexer::read_name(int first) {
  TextStream& in = *in_;
  in.mark(in.data() - 1);  // the first byte, read just before
  {
    // Most names are short and end well inside the buffer: one copy of a
    // fixed size, which needs no call, takes them whole.
    constexpr std::size_t kShortName = 32;
    const auto* start = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = start + in.available();
    if (end - start >= static_cast<std::ptrdiff_t>(kShortName)) {
      const auto* p = start;
      unsigned char high = static_cast<unsigned char>(first);
#if defined(__SSE2__)
      // The end of a name shorter than sixteen bytes in one step.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
      const unsigned others = ~c_bytes::name_bytes_of(bytes) & 0xFFFF;
      if (others != 0) {
        const int length = std::countr_zero(others);
        if (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & ((1u << length) - 1)) high |= 0x80;
        p += length;
      } else {
        while (p != end && (kClasses[*p] & kNameByte)) high |= *p++;
      }
#else
      while (p != end && (kClasses[*p] & kNameByte)) high |= *p++;
#endif
      const std::size_t length = static_cast<std::size_t>(p - start);
      if (p != end && length < kShortName) {
        name_[0] = static_cast<char>(first);
        std::memcpy(name_ + 1, start, kShortName);
        name_length_ = length + 1;
        in.consume(length);
        return (high & 0x80) ? CToken::kOther : CToken::kName;
      }
    }
  }
  unsigned char high = static_cast<unsigned char>(first);
  name_[0] = static_cast<char>(first);
  name_length_ = 1;
  for (;;) {
    const auto* start = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = start + in.available();
    const auto* p = start;
    while (p != end && (kClasses[*p] & kNameByte)) high |= *p++;
    std::size_t length = static_cast<std::size_t>(p - start);
    std::size_t room = call_list::kMaxNameLength - name_length_;
    std::memcpy(name_ + name_length_, start, length < room ? length : room);
    name_length_ += length < room ? length : room;
    in.consume(length);
    if (p != end || !in.refill()) break;
  }
  name_[name_length_] = '\0';
  return (high & 0x80) ? CToken::kOther : CToken::kName;
}

// Number: name bytes, and "'" between them as a digit separator; a quote
// before anything else starts a character constant. Signs and dots are
// tokens of their own: nothing looks at a number's value.
void CLexer::skip_number() {
  TextStream& in = *in_;
  for (;;) {
    int c = skip_while(in, [](unsigned char b) { return (kClasses[b] & kNameByte) != 0; });
    if (c != '\'') {
      in.unget(c);
      return;
    }
    if (!in_class(peek(in), kNameByte)) {
      skip_constant('\'');
      return;
    }
  }
}

// Constant: closed by the quote that opened it; a backslash skips the next
// byte unexamined; a line feed is ordinary.
void CLexer::skip_constant(int quote) {
  TextStream& in = *in_;
  for (;;) {
    int c = quote == '"' ? skip_to_first_of<'"', '\\'>(in) : skip_to_first_of<'\'', '\\'>(in);
    if (c == quote) return;
    if (c == '\\') c = in.get();
    if (c == TextStream::kEnd) {
      messages_.message({"Unexpected EOF in ", file_name_, "!\n"});
      return;
    }
  }
}

void CLexer::skip_block_comment() { callscan::skip_block_comment(*in_); }

// Up to the line feed that ends the comment, which is left to be read; a
// backslash carries the comment over the byte after it.
void CLexer::skip_line_comment() {
  TextStream& in = *in_;
  for (;;) {
    int c = skip_while(in, [](unsigned char b) { return b != '\n' && b != '\\'; });
    if (c == '\\') {
      if (in.get() == TextStream::kEnd) return;
      continue;
    }
    in.unget(c);
    return;
  }
}

// The rest of a directive line, or of a line in a skipped branch: up to the
// line feed that ends it (left to be read), past comments, and past quotes
// that end at their partner or at the line's end.
void CLexer::skip_line_rest() {
  TextStream& in = *in_;
  for (;;) {
    int c = skip_to_first_of<'\n', '\\', '/', '"', '\''>(in);
    switch (c) {
      case TextStream::kEnd: return;
      case '\n': in.unget(c); return;
      case '\\':
        if (in.get() == TextStream::kEnd) return;
        break;
      case '/':
        if (peek(in) == '*') {
          in.consume(1);
          skip_block_comment();
        } else if (peek(in) == '/') {
          in.consume(1);
          skip_line_comment();
          return;
        }
        break;
      default: skip_quoted_in_line(c); break;
    }
  }
}

void CLexer::skip_quoted_in_line(int quote) {
  TextStream& in = *in_;
  for (;;) {
    int c = skip_while(in, [quote](unsigned char b) { return b != quote && b != '\\' && b != '\n'; });
    if (c == quote || c == TextStream::kEnd) return;
    if (c == '\n') {
      in.unget(c);
      return;
    }
    if (in.get() == TextStream::kEnd) return;  // the byte after a backslash
  }
}

// Blanks, block comments and joined lines within a line; returns the first
// other byte, consumed, or kEnd.
int CLexer::skip_blanks() {
  TextStream& in = *in_;
  for (;;) {
    int c = in.get();
    if (in_class(c, kBlank)) continue;
    if (c == '\\' && peek(in) == '\n') {
      in.consume(1);
      continue;
    }
    if (c == '/' && peek(in) == '*') {
      in.consume(1);
      skip_block_comment();
      continue;
    }
    return c;
  }
}

// After "#" at the start of a line: the directive's name decides the token;
// the line itself is passed over, but for a "#define" that is read (live:
// not in a skipped branch).
CToken CLexer::read_directive(bool live) {
  TextStream& in = *in_;
  char word[8];
  std::size_t length = 0;
  int c = skip_blanks();
  while (in_class(c, kNameByte)) {
    if (length < sizeof word) word[length] = static_cast<char>(c);
    ++length;
    c = in.get();
  }
  in.unget(c);
  const std::string_view name(word, length <= sizeof word ? length : 0);
  CToken token = CToken::kOther;
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    switch (decide(name)) {
      case Decision::kFalse: token = CToken::kIfZero; break;
      case Decision::kTrue: token = CToken::kIfOne; break;
      case Decision::kUndecided: token = CToken::kIf; break;
    }
  } else if (name == "elif" || name == "elifdef" || name == "elifndef") {
    switch (decide(name.substr(2))) {
      case Decision::kFalse: token = CToken::kElifZero; break;
      case Decision::kTrue: token = CToken::kElifOne; break;
      case Decision::kUndecided: token = CToken::kElif; break;
    }
  } else if (live && read_defines_ && name == "define") {
    hash_before_ = glued_ = false;
    return CToken::kDefine;
  } else if (live && read_includes_ && name == "include") {
    return CToken::kInclude;
  } else if (name == "else") {
    token = CToken::kElse;
  } else if (name == "endif") {
    token = CToken::kEndif;
  }
  skip_line_rest();
  return token;
}

// The path is read as skip_line_rest would pass over it: at a byte that
// could mean more to it (a comment, a quote or a backslash in brackets; a
// backslash or a line feed in quotes) the line has no path, and the rest
// is passed over from that byte as it would have been.
std::string_view CLexer::read_include(std::uint64_t& line) {
  // Longer paths are no path a file system opens.
  constexpr std::size_t kMaxIncludePath = 4096;
  TextStream& in = *in_;
  line = in.line_at(in.data());
  include_path_.clear();
  const int open = skip_blanks();
  const int close = open == '"' ? '"' : open == '<' ? '>' : 0;
  if (close == 0) {
    in.unget(open);
    skip_line_rest();
    return include_path_;
  }
  include_path_.push_back(static_cast<char>(open));
  for (int c = in.get();; c = in.get()) {
    if (c == close) {
      include_path_.push_back(static_cast<char>(close));
      break;
    }
    const bool special = c == TextStream::kEnd || c == '\n' || c == '\\' || c == '\0' ||
                         (close == '>' && (c == '"' || c == '\'' || (c == '/' && (peek(in) == '*' || peek(in) == '/'))));
    if (special || include_path_.size() > kMaxIncludePath) {
      in.unget(c);
      include_path_.clear();
      if (close == '"') skip_quoted_in_line('"');
      break;
    }
    include_path_.push_back(static_cast<char>(c));
  }
  if (include_path_.size() <= 2) include_path_.clear();
  skip_line_rest();
  return include_path_;
}

// The decision on the condition of "#if", "#ifdef" or "#ifndef" (or of the
// "#elif" forms, less their "el"): without a configuration only "#if 0"
// is decided.
Decision CLexer::decide(std::string_view directive) {
  if (!config_) {
    return directive == "if" && condition_is_zero() ? Decision::kFalse : Decision::kUndecided;
  }
  std::string_view condition = read_condition();
  if (directive == "if") return evaluate_condition(condition, *config_);
  // The name alone, with nothing but blanks after it.
  std::size_t start = 0;
  while (start < condition.size() && in_class(static_cast<unsigned char>(condition[start]), kBlank)) ++start;
  std::size_t end = start;
  while (end < condition.size() && in_class(static_cast<unsigned char>(condition[end]), kNameByte)) ++end;
  const std::string_view name = condition.substr(start, end - start);
  for (std::size_t i = end; i < condition.size(); ++i)
    if (!in_class(static_cast<unsigned char>(condition[i]), kBlank)) return Decision::kUndecided;
  if (name.empty() || !in_class(static_cast<unsigned char>(name[0]), kNameStart)) return Decision::kUndecided;
  const Decision defined = config_->defined(name);
  if (directive == "ifdef" || defined == Decision::kUndecided) return defined;
  return defined == Decision::kTrue ? Decision::kFalse : Decision::kTrue;
}

// The rest of a directive line as the condition it holds, up to the line
// feed that ends it (left to be read): comments become blanks, joined lines
// one line. A condition longer than kMaxCondition bytes is cut, which
// leaves it undecided but for a rare prefix that stands alone.
std::string_view CLexer::read_condition() {
  constexpr std::size_t kMaxCondition = 4096;
  TextStream& in = *in_;
  condition_.clear();
  bool cut = false;
  auto add = [&](int c) {
    if (condition_.size() < kMaxCondition) {
      condition_ += static_cast<char>(c);
    } else {
      cut = true;
    }
  };
  for (;;) {
    int c = in.get();
    if (c == TextStream::kEnd) break;
    if (c == '\n') {
      in.unget(c);
      break;
    }
    if (c == '\\') {
      // The byte after a backslash is passed over as when the line is
      // skipped; a line feed joins the next line.
      c = in.get();
      if (c == TextStream::kEnd) break;
      add(c == '\n' ? ' ' : '\\');
      continue;
    }
    if (c == '/' && peek(in) == '*') {
      in.consume(1);
      skip_block_comment();
      add(' ');
      continue;
    }
    if (c == '/' && peek(in) == '/') {
      in.consume(1);
      skip_line_comment();
      continue;
    }
    if (c == '"' || c == '\'') {
      // A quote makes the condition undecided: "'" is no operator.
      add(c);
      skip_quoted_in_line(c);
      continue;
    }
    add(c);
  }
  if (cut) return "(";  // undecided
  return condition_;
}

// Whether the condition of "#if" or "#elif" is the number 0 alone.
bool CLexer::condition_is_zero() {
  TextStream& in = *in_;
  int c = skip_blanks();
  if (c != '0') {
    in.unget(c);
    return false;
  }
  c = skip_blanks();
  in.unget(c);
  return c == '\n' || c == TextStream::kEnd || c == '/';
}

CToken CLexer::skip_dead_branch() {
  TextStream& in = *in_;
  std::size_t nesting = 0;  // groups opened inside the skipped branch
  for (;;) {
    int c = in.get();
    if (c == TextStream::kEnd) return CToken::kEnd;
    if (c == '\n' || in_class(c, kBlank)) continue;
    if (c == '/' && peek(in) == '*') {
      in.consume(1);
      skip_block_comment();
      continue;
    }
    if (c != '#') {
      in.unget(c);
      skip_line_rest();
      continue;
    }
    switch (CToken directive = read_directive(false)) {
      case CToken::kIf:
      case CToken::kIfZero:
      case CToken::kIfOne: ++nesting; break;
      case CToken::kEndif:
        if (nesting == 0) return directive;
        --nesting;
        break;
      case CToken::kElif:
      case CToken::kElifZero:
      case CToken::kElifOne:
      case CToken::kElse:
        if (nesting == 0) return directive;
        break;
      default: break;
    }
  }
}

// A define's line, token by token: as next() reads, but within the line,
// where a quote ends at the line's end.
CToken CLexer::next_in_line() {
  TextStream& in = *in_;
  hash_before_ = glued_;
  glued_ = false;
  comment_before_ = false;
  for (;;) {
    int c = in.get();
    if (c == TextStream::kEnd) return CToken::kEnd;
    if (const CToken single = kSingleByteTokens[static_cast<unsigned char>(c)]; single != CToken::kEnd) return single;
    switch (c) {
      case '\n': in.unget(c); return CToken::kEnd;
      case '&': return CToken::kAmpersand;
      case '#':
        if (peek(in) == '#') in.consume(1);
        hash_before_ = true;
        continue;
      case '"':
      case '\'':
        skip_quoted_in_line(c);
        return CToken::kConstant;
      case '.':
        if (is_digit(peek(in))) {
          skip_number_in_line();
          return CToken::kOther;
        }
        return read_operator(c);
      case '=':
      case '-': return read_operator(c);
      case '\\':
        // The byte after a backslash is passed over, as when the line is
        // skipped: a line feed joins the next line. A name right after
        // another byte is glued to it in the source, as after "##".
        c = in.get();
        if (c == '\n') continue;
        glued_ = true;
        return c == TextStream::kEnd ? CToken::kEnd : CToken::kOther;
      case '/':
        if (peek(in) == '*') {
          in.consume(1);
          skip_block_comment();
          comment_before_ = true;
          continue;
        }
        if (peek(in) == '/') {
          in.consume(1);
          skip_line_comment();
          continue;
        }
        return CToken::kOther;
      default:
        if (in_class(c, kBlank)) continue;
        if (in_class(c, kNameStart)) return read_name(c);
        if (is_digit(c)) skip_number_in_line();
        return CToken::kOther;
    }
  }
}

// A number on a directive line: its name bytes. A "'" opens a quote there,
// as it does when the line is passed over, so that both end the line at
// the same place.
void CLexer::skip_number_in_line() {
  in_->unget(skip_while(*in_, [](unsigned char b) { return (kClasses[b] & kNameByte) != 0; }));
}

}  // namespace callscan
