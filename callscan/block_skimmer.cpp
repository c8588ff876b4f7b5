// The skimmer: inside braces most bytes are names, numbers, operators and
// white space that matter only where a "(" follows. So the skimmer looks
// ahead in the stream's buffer for the few bytes that can matter (a "(",
// a brace, "/", a quote, "#") and reads what stands before them by
// stepping back, as the lexer would have read it forwards. What it cannot
// settle within the buffer, it leaves to the lexer: a token that may go on
// past the buffer's end, a directive, the group of an attribute word. The
// result is the same as reading every token (set_skim_blocks(false)).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "callscan/c_bytes.h"
#include "callscan/function_finder.h"
#include "callscan/stream_scan.h"

namespace callscan {

namespace {

using c_bytes::kBlank;
using c_bytes::kClasses;
using c_bytes::kNameByte;
#if defined(__SSE2__)
using c_bytes::name_bytes_of;
#endif

// Steps back from p over white space (a backslash before a line feed
// included), not before from.
const char* back_over_white(const char* p, const char* from) {
  while (p != from) {
    const unsigned char c = static_cast<unsigned char>(p[-1]);
    if (kClasses[c] & kBlank) {
      --p;
    } else if (c == '\n') {
      --p;
      if (p != from && p[-1] == '\\') --p;
    } else {
      break;
    }
  }
  return p;
}

// Steps back over the bytes that may belong to a token going on past p:
// name bytes, dots, "-" (of "->") and a backslash (before a line feed).
const char* back_over_open_token(const char* p, const char* from) {
  while (p != from) {
    const unsigned char c = static_cast<unsigned char>(p[-1]);
    if (!(kClasses[c] & kNameByte) && c != '.' && c != '-' && c != '\\') break;
    --p;
  }
  return p;
}

// The run of name bytes that ends at p (not before from) and whether it is
// a name: it starts with no digit and holds no byte of 0x80 or above.
struct Run {
  const char* start;
  bool is_name;
};


Run run_before(const char* p, const char* from) {
  unsigned char high = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while there are that many: the run starts after
  // the last byte of them that is no name byte.
  while (p - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
    const unsigned other = ~name_bytes_of(bytes) & 0xFFFF;
    const unsigned highs = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (other == 0) {
      if (highs != 0) high = 0x80;
      p -= 16;
      continue;
    }
    const int last_other = 31 - std::countl_zero(other);
    if (highs >> (last_other + 1)) high = 0x80;
    p = p - 16 + last_other + 1;
    return {p, !(high & 0x80) && !c_bytes::is_digit(static_cast<unsigned char>(*p))};
  }
#endif
  while (p != from && (kClasses[static_cast<unsigned char>(p[-1])] & kNameByte)) high |= static_cast<unsigned char>(*--p);
  return {p, !(high & 0x80) && !c_bytes::is_digit(static_cast<unsigned char>(*p))};
}

// The bytes that matter in the 64 from base on, found in one step and then
// taken one by one; "(", ";" and "=" apart, as they matter only in a body.
// They hold while the buffer does: whatever may refill the stream forgets
// them.
class Hits {
 public:
  const char* next(const char* from, const char* end, bool in_body) {
    for (;;) {
      if (base_ != nullptr && from >= base_ && from < base_ + 64) {
        const std::uint64_t bits = (other_ | (in_body ? body_ : 0)) >> (from - base_);
        if (bits != 0) return from + std::countr_zero(bits);
        from = base_ + 64;
      }
      if (end - from < 64) {
        base_ = nullptr;
        return in_body ? find_first_of<'(', ';', '=', '{', '}', '/', '\'', '"', '#'>(from, end)
                       : find_first_of<'{', '}', '/', '\'', '"', '#'>(from, end);
      }
      base_ = from;
      find_in_64(from);
    }
  }
  void forget() { base_ = nullptr; }

  void find_in_64(const char* at) {
    other_ = 0;
    std::uint64_t parens = 0, ends = 0, names = 0, white = 0;
#if defined(__SSE2__)
    for (int i = 0; i < 64; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
      other_ |= std::uint64_t{hits_of<'{', '}', '/', '\'', '"', '#'>(bytes)} << i;
      parens |= std::uint64_t{hits_of<'('>(bytes)} << i;
      ends |= std::uint64_t{hits_of<';', '='>(bytes)} << i;
      // Roughly: bytes from "0" on (and of 0x80 and above) as names,
      // those up to the blank, and "*", as white space ("fn_t *cb;"); see
      // may_end_declarators.
      const __m128i high = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
      names |= std::uint64_t{static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_or_si128(high, _mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)))))}
               << i;
      white |= std::uint64_t{static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(high, _mm_cmplt_epi8(bytes, _mm_set1_epi8(' ' + 1))),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')))))}
               << i;
    }
#else
    for (int i = 0; i < 64; ++i) {
      const unsigned char c = static_cast<unsigned char>(at[i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == '{' || c == '}' || c == '/' || c == '\'' || c == '"' || c == '#') other_ |= bit;
      if (c == '(') parens |= bit;
      if (c == ';' || c == '=') ends |= bit;
      if (c >= '0') names |= bit;
      if (c <= ' ' || c == '*') white |= bit;
    }
#endif
    // What stands before a ";" or "=" on the block's first byte is
    // unknown: it is looked at byte by byte.
    body_ = parens | (ends & (may_end_declarators(names & ~ends, white) | 1));
  }

  // The places in the block where a ";" or "=" may end "TYPE name": right
  // after a name (and white space) that follows a name (and white space).
  // What stands before the block is unknown, so a run of names and white
  // space from the block's first byte on counts too. Adding a bit at the
  // foot of a run of ones carries it to the byte after the run. Names and
  // white space may hold more bytes than they do (all from "0" on but ";"
  // and "=", all up to the blank): that only lets more places through, to
  // be looked at byte by byte.
  static std::uint64_t may_end_declarators(std::uint64_t names, std::uint64_t white) {
    const std::uint64_t solid = ~white;
    const std::uint64_t after_name = (names << 1) | 1;
    const std::uint64_t name_before =
        (after_name & solid) | ((white + (after_name & white)) & solid);  // the last solid byte before is a name's
    const std::uint64_t name_starts = names & ~after_name;
    const std::uint64_t words = names | white;
    const std::uint64_t second = (name_starts & name_before) | (words & 1);
    return (words + (second & words)) & ~words;
  }

  const char* base_ = nullptr;
  std::uint64_t other_ = 0;
  std::uint64_t body_ = 0;
};

}  // namespace

// The context at `at` as the lexer would leave it, from the bytes in
// [from, at); what lies before from is the state's.
FunctionFinder::Context FunctionFinder::context_before(const char* from, const char* at) const {
  const State& s = state_;
  const char* p = back_over_white(at, from);
  if (p == from) return {s.last, s.last_word, s.opaque_pending};
  const char c = p[-1];
  if (c == '.') return {p - 1 != from && p[-2] == '.' ? Last::kPunctuation : Last::kMember, WordKind::kName, false};
  if (c == '>' && p - 1 != from && p[-2] == '-') return {Last::kMember, WordKind::kName, false};
  if (c == ')') return {Last::kCloseParen, WordKind::kName, false};
  if (c == '*') return {Last::kStar, WordKind::kName, false};
  if (!(kClasses[static_cast<unsigned char>(c)] & kNameByte)) return {Last::kPunctuation, WordKind::kName, false};

  const Run run = run_before(p, from);
  if (!run.is_name) return {Last::kPunctuation, WordKind::kName, false};
  const WordKind kind = classify_word({run.start, static_cast<std::size_t>(p - run.start)});
  return {Last::kWord, kind, opaque_pending_at(from, run.start, kind)};
}

// Whether an opaque word waits for its group after the word of the given
// kind that starts at start: it waits across type and statement words
// ("asm volatile goto ("), so look back along them.
bool FunctionFinder::opaque_pending_at(const char* from, const char* start, WordKind kind) const {
  while (kind == WordKind::kDeclaration || kind == WordKind::kStatement) {
    const char* q = back_over_white(start, from);
    if (q == from) return state_.opaque_pending;
    const Run run = run_before(q, from);
    if (run.start == q || !run.is_name) return false;
    kind = classify_word({run.start, static_cast<std::size_t>(q - run.start)});
    start = run.start;
  }
  return kind == WordKind::kOpaque;
}

// Whether the run of "*" (and white space) that ends at stars_end follows a
// type word or a name ("fn_t **cb;" declares cb).
bool FunctionFinder::stars_typed_before(const char* from, const char* stars_end) const {
  const char* p = stars_end;
  while (p != from && (p[-1] == '*' || (kClasses[static_cast<unsigned char>(p[-1])] & kBlank) || p[-1] == '\n')) --p;
  if (p == from) return stars_typed_after(state_.last, state_.last_word);
  if (!(kClasses[static_cast<unsigned char>(p[-1])] & kNameByte)) return false;
  const Run run = run_before(p, from);
  return run.is_name && is_local_declarator(Last::kWord, classify_word({run.start, static_cast<std::size_t>(p - run.start)}));
}

// Brings the state and the lexer's line start up to `at`.
void FunctionFinder::note(const char* from, const char* at) {
  const char* p = at;
  while (p != from && (kClasses[static_cast<unsigned char>(p[-1])] & kBlank)) --p;
  if (p != from) lexer_->set_at_line_start(p[-1] == '\n' && !(p - 1 != from && p[-2] == '\\'));
  const char* end = back_over_white(at, from);
  if (!state_.in_body || end == from) return;  // nothing in the window: the state stands
  State& s = state_;
  const Context context = context_before(from, at);
  if (context.last == Last::kStar) s.stars_typed = stars_typed_before(from, end);
  if (context.last == Last::kWord) {
    // A word: what stands before it (which may be the state's, so it is
    // taken first), and the name itself, which the next refill takes away
    // from the buffer.
    const char* start = run_before(end, from).start;
    const Context before = context_before(from, start);
    const char* before_end = back_over_white(start, from);
    if (before.last == Last::kStar && before_end != from) s.stars_typed = stars_typed_before(from, before_end);
    s.before_name = before.last;
    s.before_name_word = before.word;
    if (context.word == WordKind::kName) {
      const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - start), sizeof noted_name_);
      std::memcpy(noted_name_, start, length);
      last_name_ = {noted_name_, length};
      name_line_ = 0;
      lexer_->stream().mark(start);
    }
  }
  s.last = context.last;
  s.last_word = context.word;
  s.opaque_pending = context.opaque_pending;
}

// A "(" in a body: a call, nothing, or the group of an opaque word, which
// is left to the lexer; and a "(" that may begin "(*name)(" is held, for
// the lexer to settle.
FunctionFinder::Paren FunctionFinder::skim_paren(const char* from, const char* paren, const char* end) {
  State& s = state_;
  const char* p = back_over_white(paren, from);
  std::string_view name;
  const char* name_at = nullptr;  // in the buffer, or null for the last name read
  Context before{Last::kPunctuation, WordKind::kName, false};
  bool declarator = false;  // "(" may begin one
  if (p == from) {
    // The lexer read what stands before "(".
    if (s.last == Last::kWord && s.opaque_pending) return Paren::kOpaque;
    declarator = may_begin_declarator(s.last, s.last_word, s.before_name);
    if (s.last == Last::kWord && s.last_word == WordKind::kName) {
      name = last_name_;
      before = {s.before_name, s.before_name_word, false};
    }
  } else if (kClasses[static_cast<unsigned char>(p[-1])] & kNameByte) {
    const Run run = run_before(p, from);
    if (run.is_name) {
      const std::string_view word(run.start, static_cast<std::size_t>(p - run.start));
      const WordKind kind = classify_word(word);
      if (kind == WordKind::kName) {
        name = word.substr(0, call_list::kMaxNameLength);
        name_at = run.start;
        before = context_before(from, run.start);
      } else if (opaque_pending_at(from, run.start, kind)) {
        return Paren::kOpaque;
      }
      declarator = may_begin_declarator(Last::kWord, kind, before.last);
    }
  } else {
    declarator = p[-1] == '*';
  }
  if (!s.body_written) return Paren::kNothing;
  const bool call = !name.empty() && is_call(before.last, before.word);
  if (!call && !declarator) return Paren::kNothing;
  const char* q = paren + 1;
  while (q != end && ((kClasses[static_cast<unsigned char>(*q)] & kBlank) || *q == '\n')) ++q;
  const bool may_be_declarator = q == end || *q == '*' || *q == '/' || *q == '\\';
  const std::uint64_t line = call ? (name_at ? line_at(name_at) : last_name_line()) : 0;
  if (may_be_declarator) {
    if (call) {
      hold_call(name, line);
    } else {
      hold_declarator();
    }
    return Paren::kHeld;
  }
  if (call) emit_call(name, line);
  return Paren::kNothing;
}

// A ";" or "=" in a body: after "TYPE name" it ends the declarator of a
// local variable.
void FunctionFinder::skim_declarator_end(const char* from, const char* at) {
  const State& s = state_;
  const char* p = back_over_white(at, from);
  if (p == from) {
    if (s.last == Last::kWord && s.last_word == WordKind::kName && is_local_name(s.before_name, s.before_name_word))
      locals_.add(last_name_);
    return;
  }
  if (!(kClasses[static_cast<unsigned char>(p[-1])] & kNameByte)) return;
  const Run run = run_before(p, from);
  if (!run.is_name) return;
  // Most of these end an assignment or a call: punctuation before the
  // name settles it without looking the words up.
  const char* q = back_over_white(run.start, from);
  bool typed;
  if (q == from) {
    typed = is_local_name(s.last, s.last_word);
  } else if (q[-1] == '*') {
    typed = stars_typed_before(from, q);
  } else {
    if (!(kClasses[static_cast<unsigned char>(q[-1])] & kNameByte)) return;
    const Run type = run_before(q, from);
    const WordKind kind =
        type.is_name ? classify_word({type.start, static_cast<std::size_t>(q - type.start)}) : WordKind::kStatement;
    typed = is_local_declarator(Last::kWord, kind);
  }
  if (!typed) return;
  const std::string_view word(run.start, static_cast<std::size_t>(p - run.start));
  if (classify_word(word) == WordKind::kName) locals_.add(word.substr(0, call_list::kMaxNameLength));
}

// A quote: a digit separator within a number, or a constant.
bool FunctionFinder::skim_quote(const char* from, const char* quote) {
  const char* start = run_before(quote, from).start;
  return start != quote && c_bytes::is_digit(static_cast<unsigned char>(*start));
}

void FunctionFinder::skim_block() {
  common::TextStream& in = lexer_->stream();
  State& s = state_;
  Hits hits;
  for (;;) {
    const char* from = in.data();
    const char* end = from + in.available();
    if (from == end) {
      hits.forget();
      if (!in.refill()) return;
      continue;
    }
    const char* hit = hits.next(from, end, s.in_body);
    // A ";" or "=" matters only when it ends a local's declarator; it is
    // taken where it stands and left in the window, where what looks back
    // later reads it as the punctuation it is.
    while (hit != end && (*hit == ';' || *hit == '=') && !(*hit == '=' && hit + 1 == end)) {
      const bool equals = *hit == '=' && hit[1] == '=';
      if (!equals) skim_declarator_end(from, hit);
      hit = hits.next(hit + (equals ? 2 : 1), end, s.in_body);
    }
    if (hit == end) {
      // A token that may go on past the buffer is left to the lexer.
      const char* open = back_over_open_token(end, from);
      note(from, open);
      in.consume(static_cast<std::size_t>(open - from));
      if (open != end) return;
      continue;
    }
    const char c = *hit;
    if (c == '(') {
      // The most common hit, taken first.
      const Paren paren = skim_paren(from, hit, end);
      in.consume(static_cast<std::size_t>(hit + 1 - from));
      lexer_->set_at_line_start(false);
      s.opaque_pending = false;
      if (paren == Paren::kOpaque) {
        s.opaque_depth = 1;
        return;
      }
      s.last = Last::kPunctuation;
      if (paren == Paren::kHeld) return;
      continue;
    }
    if (c == '=') {
      // "=" or "==": the byte after it is past the buffer.
      note(from, hit);
      in.consume(static_cast<std::size_t>(hit - from));
      return;
    }
    if (c == '#' || (c == '/' && hit + 1 == end)) {
      const char* p = hit;
      while (p != from && (kClasses[static_cast<unsigned char>(p[-1])] & kBlank)) --p;
      const bool line_start = p == from ? lexer_->at_line_start() : p[-1] == '\n' && !(p - 1 != from && p[-2] == '\\');
      if (c == '/' || line_start) {
        // A directive, or a "/" whose next byte is past the buffer.
        note(from, hit);
        in.consume(static_cast<std::size_t>(hit - from));
        return;
      }
    }
    if (c == '/' && (hit[1] == '*' || hit[1] == '/')) {
      note(from, hit);
      in.consume(static_cast<std::size_t>(hit + 2 - from));
      hits.forget();
      if (hit[1] == '*') {
        lexer_->skip_block_comment();
      } else {
        lexer_->skip_line_comment();
      }
      s.last = Last::kPunctuation;
      s.opaque_pending = false;
      continue;
    }
    if (c == '\'' && skim_quote(from, hit)) {
      in.consume(static_cast<std::size_t>(hit - from));
      hits.forget();
      lexer_->skip_number();
    } else {
      in.consume(static_cast<std::size_t>(hit + 1 - from));
      if (c == '\'' || c == '"') {
        hits.forget();
        lexer_->skip_constant(static_cast<unsigned char>(c));
      }
      if (c == '{') ++s.block_depth;
      if (c == '}') close_brace();
    }
    lexer_->set_at_line_start(false);
    s.last = Last::kPunctuation;
    s.opaque_pending = false;
    if (s.block_depth == 0) return;
  }
}

}  // namespace callscan
