#include "callscan/token_reader.h"

#include <array>
#include <bit>
#include <cstring>

#include "callscan/stream_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace callscan {

namespace {

using common::TextStream;

// Byte classes, one bit each, so that a loop tests a byte with one table
// look-up.
enum : unsigned char {
  kWhite = 1,             // blank, tab, line feed; nothing else
  kNameContinuation = 2,  // letters, digits and "_"
  kSignificant = 4,       // may begin or end a token: "(", braces, "/", quotes
};

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned char bits = 0;
    if (c == ' ' || c == '\t' || c == '\n') bits |= kWhite;
    if (is_letter(c) || is_digit(c)) bits |= kNameContinuation;
    if (c == '(' || c == '{' || c == '}' || c == '/' || c == '\'' || c == '"') bits |= kSignificant;
    classes[c] = bits;
  }
  return classes;
}

constexpr std::array<unsigned char, 256> kClasses = make_classes();

// c is a byte 0..255 or kEnd, which belongs to no class.
constexpr bool in_class(int c, unsigned char bits) { return c >= 0 && (kClasses[c] & bits) != 0; }

// The first byte from p on, before end, that has the kSignificant class or
// equals extra; end if there is none. Sixteen bytes are looked at in one
// step while that many are left.
const char* find_significant(const char* p, const char* end, char extra) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto equals = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    __m128i hits = _mm_or_si128(_mm_or_si128(equals('('), equals(extra)), _mm_or_si128(equals('{'), equals('}')));
    hits = _mm_or_si128(hits, _mm_or_si128(_mm_or_si128(equals('/'), equals('\'')), equals('"')));
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) return p + std::countr_zero(mask);
  }
#endif
  for (; p != end; ++p) {
    if ((kClasses[static_cast<unsigned char>(*p)] & kSignificant) || *p == extra) return p;
  }
  return end;
}

// Steps back from p over the bytes of the class, not before limit.
const char* back_over(const char* p, const char* limit, unsigned char bits) {
  while (p != limit && (kClasses[static_cast<unsigned char>(p[-1])] & bits)) --p;
  return p;
}

// The name that a run of name continuation bytes holds: a digit where a
// token starts is an "other" byte, so leading digits are not part of it.
const char* skip_digits(const char* p, const char* end) {
  while (p != end && is_digit(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Reads bytes from c on while they are white; returns the first byte that
// is not white, consumed, or kEnd.
int skip_white(TextStream& in, int c) {
  while (in_class(c, kWhite)) c = in.get();
  return c;
}

}  // namespace

// The reader looks ahead in the buffer for the next byte that can matter
// (a "(", a brace, a slash or a quote; under the define switch also a "d"
// that may begin the word define). The bytes before it hold nothing but
// white space, "other" bytes and names not followed by "(", which give no
// token; only the last name before a "(" is looked at, by stepping back
// from the "(". A name that may go on past the buffer, and each define, is
// read byte by byte through the stream.
Token TokenReader::next_token(TextStream& in, bool at_depth_zero, bool define_switch) {
  const char define_start = define_switch ? 'd' : '(';
  for (;;) {
    const char* from = in.data();
    const char* end = from + in.available();
    const char* hit = find_significant(from, end, define_start);
    while (hit != end && *hit == 'd' && !begins_define(from, hit, end)) hit = find_significant(hit + 1, end, define_start);

    if (hit == end) {
      // Start, at the end of the buffer: a name followed only by white
      // space may still meet its "(" after the refill.
      const char* name = pending_name(from, end);
      in.consume(static_cast<std::size_t>(name - from));
      if (name == end) {
        if (!in.refill()) return kEndOfInput;
      } else if (read_name(in, at_depth_zero, define_switch) == Decision::kToken) {
        return kNameToken;
      }
      continue;
    }

    // The bytes before the significant one give no token. They stay in
    // the buffer until the next refill, so name_before can still read them.
    in.consume(static_cast<std::size_t>(hit - from));
    if (*hit == 'd') {
      // A name that may be define: read byte by byte.
      if (read_name(in, at_depth_zero, define_switch) == Decision::kToken) return kNameToken;
      continue;
    }
    in.consume(1);
    switch (*hit) {
      case '(':
        // After name: the name, if any, stands before "(" and white space.
        if (!name_before(from, hit, end)) break;
        if (at_depth_zero && is_empty_declaration(in)) break;
        return kNameToken;
      case '{': return kOpenBrace;
      case '}': return kCloseBrace;
      case '/': skip_comment_or_slash(in); break;
      default: skip_constant(in, static_cast<unsigned char>(*hit)); break;  // a quote
    }
  }
}

// Takes the name that ends before the white space in front of paren, not
// looking before from; false when there is none.
bool TokenReader::name_before(const char* from, const char* paren, const char* end) {
  const char* name_end = back_over(paren, from, kWhite);
  const char* name_start = skip_digits(back_over(name_end, from, kNameContinuation), name_end);
  if (name_start == name_end) return false;
  copy_name(name_start, static_cast<std::size_t>(name_end - name_start), end);
  return true;
}

// Copies the name of length bytes at start, cut to 199, in whole chunks of
// kNameChunk bytes while the buffer holds them before end (a name stands
// before its "(", so this fails only near the end of the buffer); the bytes
// copied past the name are never looked at.
void TokenReader::copy_name(const char* start, std::size_t length, const char* end) {
  if (length > call_list::kMaxNameLength) length = call_list::kMaxNameLength;  // cut to the buffer's room
  const std::size_t readable = static_cast<std::size_t>(end - start);
  if (length <= kNameChunk && readable >= kNameChunk) {
    std::memcpy(name_, start, kNameChunk);  // the common case: one fixed-size copy
  } else if (readable >= (length + kNameChunk - 1) / kNameChunk * kNameChunk) {
    for (std::size_t at = 0; at < length; at += kNameChunk) std::memcpy(name_ + at, start + at, kNameChunk);
  } else {
    for (std::size_t at = 0; at < length; ++at) name_[at] = start[at];
  }
  name_[length] = '\0';
  name_length_ = length;
}

// At the end of the buffer, with nothing significant from from on: where
// the last name starts when only white space follows it, else end.
const char* TokenReader::pending_name(const char* from, const char* end) {
  const char* name_end = back_over(end, from, kWhite);
  const char* run = back_over(name_end, from, kNameContinuation);
  const char* name_start = skip_digits(run, name_end);
  return name_start == name_end ? end : name_start;
}

// Whether the "d" at p begins a name that is the word define: no name byte
// but digits right before it (back to from), then "define" and a byte that
// ends the name. A name that runs to the end of the buffer is left to
// pending_name.
bool TokenReader::begins_define(const char* from, const char* p, const char* end) {
  constexpr std::string_view kDefine = "define";
  const char* digits = p;
  while (digits != from && is_digit(static_cast<unsigned char>(digits[-1]))) --digits;
  if (digits != from && in_class(static_cast<unsigned char>(digits[-1]), kNameContinuation)) return false;
  if (static_cast<std::size_t>(end - p) <= kDefine.size()) return false;
  return std::string_view(p, kDefine.size()) == kDefine && !in_class(static_cast<unsigned char>(p[kDefine.size()]), kNameContinuation);
}

// A name byte by byte through the stream, for names that run up to the end
// of the buffer (or beyond the name buffer's room).
TokenReader::Decision TokenReader::read_name(TextStream& in, bool at_depth_zero, bool define_switch) {
  // Name: the bytes are stored up to the buffer's room; the rest of a
  // longer name is read but dropped.
  name_length_ = 0;
  int c = in.get();
  do {
    if (name_length_ < call_list::kMaxNameLength) name_[name_length_++] = static_cast<char>(c);
    c = in.get();
  } while (in_class(c, kNameContinuation));
  name_[name_length_] = '\0';

  // After name: white space between a name and its "(" may span lines.
  c = skip_white(in, c);
  if (c == '(') return at_depth_zero && is_empty_declaration(in) ? Decision::kNoToken : Decision::kToken;
  if (define_switch && name() == "define") {
    skip_define_line(in);
  } else {
    in.unget(c);
  }
  return Decision::kNoToken;
}

// At brace depth 0, after "name (": true for ") ;" with optional white
// space, a declaration that gives no name token. Otherwise the byte that
// decided is pushed back.
bool TokenReader::is_empty_declaration(TextStream& in) {
  // Open: the first byte inside the parentheses that is not white.
  int c = skip_white(in, in.get());
  if (c != ')') {
    in.unget(c);
    return false;
  }
  // Closed: the first byte after ")" that is not white.
  c = skip_white(in, in.get());
  if (c == ';') return true;
  in.unget(c);
  return false;
}

// After "/": a block comment runs to the first "*/"; anything else is a
// lone "/" whose follower is read afresh (so "//" is no comment).
void TokenReader::skip_comment_or_slash(TextStream& in) {
  int c = in.get();
  if (c != '*') {
    in.unget(c);
    return;
  }
  for (;;) {
    // Comment: everything up to a star; the end of input ends the comment
    // silently.
    if (skip_past(in, '*') == TextStream::kEnd) return;
    // Star: a slash ends the comment; any other byte is read again as
    // comment (it may be the next star).
    c = in.get();
    if (c == '/') return;
    in.unget(c);
  }
}

// A string or character constant, closed by the quote that opened it; a
// backslash makes the next byte be skipped unexamined.
void TokenReader::skip_constant(TextStream& in, int quote) {
  for (;;) {
    // Constant: ordinary bytes, line feeds included.
    int c = skip_while(in, [quote](unsigned char b) { return b != quote && b != '\\'; });
    if (c == quote) return;
    // Escape: the byte after a backslash is skipped, whatever it is.
    if (c == '\\') c = in.get();
    if (c == TextStream::kEnd) {
      messages_.message({"Unexpected EOF!\n"});
      return;
    }
  }
}

// Define line: the follower has been dropped unexamined; the rest of the
// line is skipped, a backslash carrying the skip over its next byte. The
// line feed that ends it is left to be read.
void TokenReader::skip_define_line(TextStream& in) {
  for (;;) {
    int c = skip_while(in, [](unsigned char b) { return b != '\n' && b != '\\'; });
    if (c != '\\') {
      in.unget(c);  // the line feed; nothing at the end of input
      return;
    }
    // Define escape: the escaped byte is skipped; at the end of input the
    // next read gives the end again.
    in.get();
  }
}

}  // namespace callscan
