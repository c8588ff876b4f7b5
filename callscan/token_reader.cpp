#include "callscan/token_reader.h"

#include <array>
#include <bit>
#include <cstring>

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
  kNameStart = 2,         // letters and "_"
  kNameContinuation = 4,  // letters, digits and "_"
  kQuiet = 8,             // starts no token: white and every "other" byte
};

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool starts_token(int c) { return is_letter(c) || c == '{' || c == '}' || c == '/' || c == '\'' || c == '"'; }

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned char bits = 0;
    if (c == ' ' || c == '\t' || c == '\n') bits |= kWhite;
    if (is_letter(c)) bits |= kNameStart;
    if (is_letter(c) || is_digit(c)) bits |= kNameContinuation;
    if (!starts_token(c)) bits |= kQuiet;
    classes[c] = bits;
  }
  return classes;
}

constexpr std::array<unsigned char, 256> kClasses = make_classes();

// c is a byte 0..255 or kEnd, which belongs to no class.
constexpr bool in_class(int c, unsigned char bits) { return c >= 0 && (kClasses[c] & bits) != 0; }

#if defined(__SSE2__)
// Sixteen bytes at a time: bit i of the result is set when byte i at p is
// in the class. Agrees with kClasses byte for byte.
template <unsigned char kClass>
unsigned class_mask16(const unsigned char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto equals = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  // x < n as unsigned bytes: min(x, n - 1) == x.
  auto below = [](__m128i x, char n) { return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(static_cast<char>(n - 1))), x); };
  __m128i in;
  if constexpr (kClass == kWhite) {
    in = _mm_or_si128(_mm_or_si128(equals(' '), equals('\t')), equals('\n'));
  } else {
    // Letters: (byte | 0x20) - 'a' below 26 holds for A-Z and a-z only.
    __m128i folded = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i letters = _mm_or_si128(below(folded, 26), equals('_'));
    if constexpr (kClass == kNameContinuation) {
      in = _mm_or_si128(letters, below(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), 10));
    } else {
      static_assert(kClass == kQuiet);
      __m128i braces = _mm_or_si128(equals('{'), equals('}'));
      __m128i others = _mm_or_si128(_mm_or_si128(equals('/'), equals('\'')), equals('"'));
      in = _mm_andnot_si128(_mm_or_si128(letters, _mm_or_si128(braces, others)), _mm_set1_epi8(-1));
    }
  }
  return static_cast<unsigned>(_mm_movemask_epi8(in));
}
#endif

// The number of bytes from p on, before end, that are in the class. Sixteen
// bytes are looked at in one step while that many are left, so that a short
// run costs no branch per byte.
template <unsigned char kClass>
std::size_t count_in_class(const char* from, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(from);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
#if defined(__SSE2__)
  for (; stop - p >= 16; p += 16) {
    unsigned outside = ~class_mask16<kClass>(p) & 0xFFFFu;
    if (outside != 0) return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(from)) + std::countr_zero(outside);
  }
#endif
  while (p != stop && (kClasses[*p] & kClass)) ++p;
  return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(from));
}

// Consumes the bytes for which keep(byte) holds, straight from the stream's
// buffer. Returns the first byte for which it fails, consumed, or kEnd.
template <typename Keep>
int skip_while(TextStream& in, Keep keep) {
  for (;;) {
    const auto* start = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = start + in.available();
    const auto* p = start;
    while (p != end && keep(*p)) ++p;
    in.consume(static_cast<std::size_t>(p - start));
    if (p != end) return in.get();
    if (!in.refill()) return TextStream::kEnd;
  }
}

// Consumes everything up to and including the next byte equal to wanted;
// returns wanted, or kEnd when the input ends first.
int skip_past(TextStream& in, char wanted) {
  for (;;) {
    const char* start = in.data();
    std::size_t length = in.available();
    if (const void* hit = std::memchr(start, wanted, length)) {
      in.consume(static_cast<std::size_t>(static_cast<const char*>(hit) - start) + 1);
      return static_cast<unsigned char>(wanted);
    }
    in.consume(length);
    if (!in.refill()) return TextStream::kEnd;
  }
}

// Reads bytes from c on while they are white; returns the first byte that
// is not white, consumed, or kEnd.
int skip_white(TextStream& in, int c) {
  while (in_class(c, kWhite)) c = in.get();
  return c;
}

}  // namespace

int TokenReader::next_token(TextStream& in, bool at_depth_zero, bool define_switch) {
  for (;;) {
    // Start and White: white space and "other" bytes give no token.
    if (!skip_quiet(in)) return kEndOfInput;
    auto c = static_cast<unsigned char>(*in.data());
    if (kClasses[c] & kNameStart) {
      // Name: decided within the buffer when it can be, else byte by byte.
      Decision decision = read_name_in_buffer(in, at_depth_zero, define_switch);
      if (decision == Decision::kUndecided) decision = read_name(in, at_depth_zero, define_switch);
      if (decision == Decision::kToken) return kNameToken;
      continue;
    }
    in.consume(1);
    switch (c) {
      case '{': return kOpenBrace;
      case '}': return kCloseBrace;
      case '/': skip_comment_or_slash(in); break;
      default: skip_constant(in, c); break;  // a quote: every other byte is quiet
    }
  }
}

// Consumes white and "other" bytes; false at the end of input. The byte
// that stopped it is left unread.
bool TokenReader::skip_quiet(TextStream& in) {
  for (;;) {
    std::size_t quiet = count_in_class<kQuiet>(in.data(), in.data() + in.available());
    in.consume(quiet);
    if (in.available() != 0) return true;
    if (!in.refill()) return false;
  }
}

// The common case of a name: the name, the white space after it and the
// byte that follows all lie in the buffer, so they are looked at in place.
// Gives kUndecided and consumes nothing when they do not; read_name then
// takes the name afresh from its first byte.
TokenReader::Decision TokenReader::read_name_in_buffer(TextStream& in, bool at_depth_zero, bool define_switch) {
  const char* start = in.data();
  const char* end = start + in.available();
  const std::string_view name(start, 1 + count_in_class<kNameContinuation>(start + 1, end));
  const char* follower = name.end() + count_in_class<kWhite>(name.end(), end);
  if (follower == end || name.size() > call_list::kMaxNameLength) return Decision::kUndecided;

  auto through_follower = static_cast<std::size_t>(follower - start) + 1;
  if (*follower != '(') {
    if (define_switch && name == "define") {
      in.consume(through_follower);  // the follower is dropped unexamined
      skip_define_line(in);
    } else {
      in.consume(through_follower - 1);  // the follower is read afresh
    }
    return Decision::kNoToken;
  }
  std::memcpy(name_, name.data(), name.size());
  name_[name.size()] = '\0';
  name_length_ = name.size();
  in.consume(through_follower);
  if (at_depth_zero && is_empty_declaration(in)) return Decision::kNoToken;
  return Decision::kToken;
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
