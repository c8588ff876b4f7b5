#include "callscan/token_reader.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "callscan/stream_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The AVX2 path is compiled for its own functions only and taken when the
// processor has it; the rest of the build stays at the base instruction set.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CALLSCAN_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace callscan {

namespace {

using common::TextStream;
using Masks = TokenReader::Masks;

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

// --- Classifying a block: every classifier reads the 64 bytes at block and
// gives the same masks. A batch classifier does that for several blocks
// in a row, so that the reader calls one through a pointer once for them
// all and takes their masks from an array.
using Classifier = void (*)(const char* at, unsigned blocks, bool define_switch, Masks* out);

template <Masks (*kClassify)(const char*, bool)>
[[gnu::always_inline]] inline void classify_blocks(const char* at, unsigned blocks, bool define_switch, Masks* out) {
  for (unsigned i = 0; i < blocks; ++i) out[i] = kClassify(at + 64 * i, define_switch);
}

Masks classify_plain(const char* block, bool define_switch) {
  Masks masks;
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(block[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if ((kClasses[c] & kSignificant) || (define_switch && c == 'd')) masks.significant |= bit;
    if (kClasses[c] & kWhite) masks.white |= bit;
    if (kClasses[c] & kNameContinuation) masks.name |= bit;
  }
  return masks;
}

void classify_batch_plain(const char* at, unsigned blocks, bool define_switch, Masks* out) {
  classify_blocks<classify_plain>(at, blocks, define_switch, out);
}

#if defined(__SSE2__)
Masks classify_sse2(const char* block, bool define_switch) {
  Masks masks;
  for (unsigned i = 0; i < 64; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    auto equals = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    auto above = [](__m128i v, char c) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(c)); };
    auto below = [](__m128i v, char c) { return _mm_cmpgt_epi8(_mm_set1_epi8(c), v); };
    __m128i significant = _mm_or_si128(_mm_or_si128(equals('('), equals('{')), _mm_or_si128(equals('}'), equals('/')));
    significant = _mm_or_si128(significant, _mm_or_si128(equals('\''), equals('"')));
    if (define_switch) significant = _mm_or_si128(significant, equals('d'));
    const __m128i white = _mm_or_si128(_mm_or_si128(equals(' '), equals('\t')), equals('\n'));
    // Signed compares: the bytes from 0x80 on are negative and in no range.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(above(folded, 'a' - 1), below(folded, 'z' + 1));
    const __m128i digit = _mm_and_si128(above(bytes, '0' - 1), below(bytes, '9' + 1));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), equals('_'));
    auto bits = [i](__m128i v) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << i; };
    masks.significant |= bits(significant);
    masks.white |= bits(white);
    masks.name |= bits(name);
  }
  return masks;
}

void classify_batch_sse2(const char* at, unsigned blocks, bool define_switch, Masks* out) {
  classify_blocks<classify_sse2>(at, blocks, define_switch, out);
}
#endif

#if defined(CALLSCAN_HAVE_AVX2)
// Every byte is classified at once by two table look-ups, one by its high
// nibble and one by its low nibble, whose results are and-ed: each bit
// below stands for a set of bytes that is a set of high nibbles times a set
// of low nibbles. Bytes from 0x80 on have no bit in the high table.
enum : unsigned char {
  kQuoteParenSlash = 0x01,  // high 2, low 2 7 8 F: the two quotes, "(" and "/"
  kBraces = 0x02,           // high 7, low B D
  kBlank = 0x04,            // high 2, low 0
  kTabFeed = 0x08,          // high 0, low 9 A
  kDigit = 0x10,            // high 3, low 0-9
  kLetterLow = 0x20,        // high 4 6, low 1-F: A-O and a-o
  kLetterHigh = 0x40,       // high 5 7, low 0-A: P-Z and p-z
  kUnderscore = 0x80,       // high 5, low F
};

constexpr std::array<unsigned char, 16> make_high_nibbles() {
  std::array<unsigned char, 16> t{};
  t[0x0] = kTabFeed;
  t[0x2] = kQuoteParenSlash | kBlank;
  t[0x3] = kDigit;
  t[0x4] = kLetterLow;
  t[0x5] = kLetterHigh | kUnderscore;
  t[0x6] = kLetterLow;
  t[0x7] = kBraces | kLetterHigh;
  return t;
}

constexpr std::array<unsigned char, 16> make_low_nibbles() {
  std::array<unsigned char, 16> t{};
  for (int low = 0; low < 16; ++low) {
    unsigned char bits = 0;
    if (low == 0x2 || low == 0x7 || low == 0x8 || low == 0xF) bits |= kQuoteParenSlash;
    if (low == 0xB || low == 0xD) bits |= kBraces;
    if (low == 0x0) bits |= kBlank;
    if (low == 0x9 || low == 0xA) bits |= kTabFeed;
    if (low <= 0x9) bits |= kDigit;
    if (low >= 0x1) bits |= kLetterLow;
    if (low <= 0xA) bits |= kLetterHigh;
    if (low == 0xF) bits |= kUnderscore;
    t[low] = bits;
  }
  return t;
}

constexpr std::array<unsigned char, 16> kHighNibbles = make_high_nibbles();
constexpr std::array<unsigned char, 16> kLowNibbles = make_low_nibbles();

__attribute__((target("avx2"))) Masks classify_avx2(const char* block, bool define_switch) {
  const __m256i high_table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibbles.data())));
  const __m256i low_table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibbles.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  Masks masks;
  for (unsigned i = 0; i < 64; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
    const __m256i high = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(low_table, _mm256_and_si256(bytes, nibble));
    const __m256i classes = _mm256_and_si256(high, low);
    auto any_of = [&](unsigned char bits) __attribute__((target("avx2"))) {
      const __m256i in_none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(bits))), zero);
      return std::uint64_t{~static_cast<std::uint32_t>(_mm256_movemask_epi8(in_none))} << i;
    };
    masks.significant |= any_of(kQuoteParenSlash | kBraces);
    if (define_switch) {
      const __m256i d = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('d'));
      masks.significant |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(d))} << i;
    }
    masks.white |= any_of(kBlank | kTabFeed);
    masks.name |= any_of(kDigit | kLetterLow | kLetterHigh | kUnderscore);
  }
  return masks;
}

__attribute__((target("avx2"))) void classify_batch_avx2(const char* at, unsigned blocks, bool define_switch,
                                                          Masks* out) {
  for (unsigned i = 0; i < blocks; ++i) out[i] = classify_avx2(at + 64 * i, define_switch);
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

Classifier classifier_of(BlockPath path) {
  switch (path) {
    case BlockPath::kAvx2:
#if defined(CALLSCAN_HAVE_AVX2)
      if (has_avx2()) return classify_batch_avx2;
#endif
      return nullptr;
    case BlockPath::kSse2:
#if defined(__SSE2__)
      return classify_batch_sse2;
#else
      return nullptr;
#endif
    case BlockPath::kPlain: return classify_batch_plain;
  }
  return nullptr;
}

BlockPath best_path() {
  for (BlockPath path : {BlockPath::kAvx2, BlockPath::kSse2})
    if (classifier_of(path)) return path;
  return BlockPath::kPlain;
}

std::atomic<BlockPath> chosen_path{best_path()};
std::atomic<Classifier> chosen_classifier{classifier_of(chosen_path.load())};

// The bytes left at the end of the buffer, fewer than a block, copied into
// a block of zero bytes, which are in no class.
[[gnu::noinline]] void classify_tail(Classifier classify, const char* at, const char* end, bool define_switch,
                                    Masks* out) {
  char padded[64] = {};
  std::memcpy(padded, at, static_cast<std::size_t>(end - at));
  classify(padded, 1, define_switch, out);
}

}  // namespace

bool use_block_path(BlockPath path) {
  const Classifier classifier = classifier_of(path);
  if (!classifier) return false;
  chosen_classifier.store(classifier, std::memory_order_relaxed);
  chosen_path.store(path, std::memory_order_relaxed);
  return true;
}

BlockPath block_path() { return chosen_path.load(std::memory_order_relaxed); }

// Classifies the batch of blocks from at, up to end: as many whole blocks
// as the buffer holds, up to kBatch, or else what is left of the buffer as
// one block; the first is the current one.
[[gnu::always_inline]] inline void TokenReader::classify_at(const char* at, const char* end) {
  const Classifier classify = chosen_classifier.load(std::memory_order_relaxed);
  const std::size_t whole = static_cast<std::size_t>(end - at) / 64;
  if (whole > 0) {
    batch_blocks_ = whole < kBatch ? static_cast<unsigned>(whole) : kBatch;
    classify(at, batch_blocks_, block_define_, batch_masks_);
  } else {
    batch_blocks_ = 1;
    classify_tail(classify, at, end, block_define_, batch_masks_);
  }
  batch_ = at;
  masks_ = batch_masks_[0];
  block_ = at;
  block_index_ = 0;
  block_end_ = end;
  stale_ = false;
}

// Goes on to the next block, classified already when the batch holds it.
[[gnu::always_inline]] inline void TokenReader::next_block(const char* end) {
  if (block_index_ + 1 < batch_blocks_) {
    ++block_index_;
    block_ += 64;
    masks_ = batch_masks_[block_index_];
  } else {
    classify_at(block_ + 64, end);
  }
}

// Takes up the walk at the stream's position: in a block of the batch the
// hits before it are dropped, or the batch from there is classified when
// the position left the batch or the buffer may have been refilled. The
// blocks after the position's have none of their bytes consumed: their
// masks are as classified.
[[gnu::always_inline]] inline void TokenReader::locate(TextStream& in) {
  const char* at = in.data();
  const char* end = at + in.available();
  if (stale_ || end != block_end_ || at < batch_ || at - batch_ >= 64 * static_cast<std::ptrdiff_t>(batch_blocks_)) {
    classify_at(at, end);
    return;
  }
  const auto index = static_cast<unsigned>((at - batch_) / 64);
  if (index != block_index_) {
    block_index_ = index;
    block_ = batch_ + 64 * index;
    masks_ = batch_masks_[index];
  }
  masks_.significant &= ~std::uint64_t{0} << (at - block_);
}

// Steps back from the block's start over name bytes, not before from
// (which lies before the block): by the masks of the block before when the
// batch holds it and the run starts in it, else byte by byte.
[[gnu::always_inline]] inline const char* TokenReader::name_run_before_block(const char* from) const {
  if (block_index_ > 0) {
    const auto run = static_cast<unsigned>(std::countl_one(batch_masks_[block_index_ - 1].name));
    if (run < 64) return block_ - run > from ? block_ - run : from;
  }
  return back_over(block_, from, kNameContinuation);
}

// Takes the name that ends before the white space in front of paren, not
// looking before from, and marks where it stands in the stream; false when
// there is none. paren lies in the classified block: its masks give the
// name, and bytes are looked at one by one only where white space or the
// name reaches back over the block's start.
[[gnu::always_inline]] inline bool TokenReader::name_before(TextStream& in, const char* from, const char* paren,
                                                             const char* end) {
  const auto at = static_cast<unsigned>(paren - block_);
  const unsigned lowest = from > block_ ? static_cast<unsigned>(from - block_) : 0;
  const char* bottom = block_ + lowest;
  const std::uint64_t range = (at == 0 ? 0 : ~std::uint64_t{0} >> (64 - at)) & (~std::uint64_t{0} << lowest);
  const char* name_end;
  const char* run;
  if (const std::uint64_t solid = range & ~masks_.white) {
    const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(solid));
    name_end = block_ + last + 1;
    const std::uint64_t stops = range & ~masks_.name & (~std::uint64_t{0} >> (63 - last));
    run = stops ? block_ + (64 - std::countl_zero(stops)) : from > block_ ? from : name_run_before_block(from);
  } else {
    name_end = back_over(bottom, from, kWhite);
    run = back_over(name_end, from, kNameContinuation);
  }
  const char* name_start = skip_digits(run, name_end);
  if (name_start == name_end) return false;
  in.mark(name_start);
  copy_name(name_start, static_cast<std::size_t>(name_end - name_start), end);
  return true;
}

// The reader classifies the buffer 64 bytes at a time into bit masks and
// walks the bytes that can matter (a "(", a brace, a slash or a quote;
// under the define switch also a "d" that may begin the word define). The
// bytes between them hold nothing but white space, "other" bytes and names
// not followed by "(", which give no token; only the last name before a
// "(" is looked at, by stepping back from the "(" over the white and name
// masks. A name that may go on past the buffer, and each define, is read
// byte by byte through the stream; comments and constants are skipped
// through the stream as well, and the walk then goes on from where they
// ended.
Token TokenReader::next_token(TextStream& in, bool at_depth_zero, bool define_switch) {
  std::int64_t depth = at_depth_zero ? 0 : 1;
  return walk<false>(in, depth, define_switch, nullptr);
}

std::int64_t TokenReader::scan_names(TextStream& in, bool define_switch, NameSink& sink) {
  std::int64_t depth = 0;
  walk<true>(in, depth, define_switch, &sink);
  return depth;
}

// With kCountBraces the braces change depth and the walk goes on to the
// end, handing the names to the sink; without, the walk gives the next
// token, braces among them, and depth only tells whether it is 0.
template <bool kCountBraces>
Token TokenReader::walk(TextStream& in, std::int64_t& depth, bool define_switch, NameSink* sink) {
  // A name token: handed on, and the walk takes up where the stream is.
  auto name_token = [&] {
    if constexpr (kCountBraces) {
      sink->name_token(*this, depth);
      return false;
    }
    left_at_ = in.data();
    return true;
  };
  if (&in != stream_ || in.data() != left_at_ || define_switch != block_define_) {
    stream_ = &in;
    block_define_ = define_switch;
    stale_ = true;
  }
  locate(in);
  for (;;) {
    const char* from = in.data();  // nothing before it is looked at
    const char* end = block_end_;
    std::uint64_t hits = masks_.significant;
    while (hits == 0 && end - block_ > 64) {
      next_block(end);
      hits = masks_.significant;
    }

    if (hits == 0) {
      // Start, at the end of the buffer: a name followed only by white
      // space may still meet its "(" after the refill.
      const char* name = pending_name(from, end);
      in.consume(static_cast<std::size_t>(name - from));
      if (name == end) {
        stale_ = true;
        if (!in.refill()) {
          stream_ = nullptr;
          return kEndOfInput;
        }
      } else if (read_name(in, depth == 0, define_switch) == Decision::kToken && name_token()) {
        return kNameToken;
      }
      locate(in);
      continue;
    }

    const char* hit = block_ + std::countr_zero(hits);
    masks_.significant = hits & (hits - 1);
    if (*hit == 'd' && !begins_define(from, hit, end)) continue;
    // The bytes before the significant one give no token. They stay in
    // the buffer until the next refill, so name_before can still read them.
    in.consume(static_cast<std::size_t>(hit - from));
    if (*hit == 'd') {
      // A name that may be define: read byte by byte.
      if (read_name(in, depth == 0, define_switch) == Decision::kToken && name_token()) return kNameToken;
      locate(in);
      continue;
    }
    in.consume(1);
    switch (*hit) {
      case '(':
        // After name: the name, if any, stands before "(" and white space.
        if (!name_before(in, from, hit, end)) continue;
        if (depth == 0 && is_empty_declaration(in)) break;
        if (name_token()) return kNameToken;
        break;
      case '{':
        if constexpr (kCountBraces) {
          ++depth;
          continue;  // the block and its masks are as they were
        }
        left_at_ = in.data();
        return kOpenBrace;
      case '}':
        if constexpr (kCountBraces) {
          --depth;
          continue;
        }
        left_at_ = in.data();
        return kCloseBrace;
      case '/': skip_comment_or_slash(in); break;
      default: skip_constant(in, static_cast<unsigned char>(*hit)); break;  // a quote
    }
    locate(in);
  }
}

// A byte through the stream; one that finds the buffer empty refills it.
int TokenReader::get(TextStream& in) {
  if (in.available() == 0) stale_ = true;
  return in.get();
}

// Reads bytes from c on while they are white; returns the first byte that
// is not white, consumed, or kEnd.
int TokenReader::skip_white(TextStream& in, int c) {
  while (in_class(c, kWhite)) c = get(in);
  return c;
}

// Copies the name of length bytes at start, cut to 199: a short name with
// one fixed-size copy of kNameChunk bytes where the buffer holds them
// before end (the bytes copied past the name are never looked at), any
// other with one copy of its length.
void TokenReader::copy_name(const char* start, std::size_t length, const char* end) {
  if (length > call_list::kMaxNameLength) length = call_list::kMaxNameLength;  // cut to the buffer's room
  const std::size_t readable = static_cast<std::size_t>(end - start);
  if (length <= kNameChunk && readable >= kNameChunk) {
    std::memcpy(name_, start, kNameChunk);  // the common case: one fixed-size copy
  } else {
    std::memcpy(name_, start, length);
  }
  name_[length] = '\n';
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
  // longer name is read but dropped. Its first byte is in the buffer.
  in.mark(in.data());
  name_length_ = 0;
  int c = get(in);
  do {
    if (name_length_ < call_list::kMaxNameLength) name_[name_length_++] = static_cast<char>(c);
    c = get(in);
  } while (in_class(c, kNameContinuation));
  name_[name_length_] = '\n';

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
  int c = skip_white(in, get(in));
  if (c != ')') {
    in.unget(c);
    return false;
  }
  // Closed: the first byte after ")" that is not white.
  c = skip_white(in, get(in));
  if (c == ';') return true;
  in.unget(c);
  return false;
}

// After "/": a block comment runs to the first "*/"; anything else is a
// lone "/" whose follower is read afresh (so "//" is no comment).
void TokenReader::skip_comment_or_slash(TextStream& in) {
  int c = get(in);
  if (c != '*') {
    in.unget(c);
    return;
  }
  // Once past its first buffer, the blocks classified ahead are gone.
  if (skip_block_comment(in)) stale_ = true;
}

// A string or character constant, closed by the quote that opened it; a
// backslash makes the next byte be skipped unexamined.
void TokenReader::skip_constant(TextStream& in, int quote) {
  for (;;) {
    // Constant: ordinary bytes, line feeds included.
    const char* start = in.data();
    const char* end = start + in.available();
    const char* stop = quote == '"' ? find_first_of<'"', '\\'>(start, end) : find_first_of<'\'', '\\'>(start, end);
    in.consume(static_cast<std::size_t>(stop - start));
    if (stop == end) {
      stale_ = true;
      if (in.refill()) continue;
      messages_.message({"Unexpected EOF!\n"});
      return;
    }
    in.consume(1);
    if (*stop == quote) return;
    // Escape: the byte after a backslash is skipped, whatever it is.
    if (get(in) == TextStream::kEnd) {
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
    const char* start = in.data();
    const char* end = start + in.available();
    const char* stop = find_first_of<'\n', '\\'>(start, end);
    in.consume(static_cast<std::size_t>(stop - start));
    if (stop == end) {
      stale_ = true;
      if (in.refill()) continue;
      return;  // the end of input
    }
    if (*stop == '\n') return;
    // Define escape: the escaped byte is skipped; at the end of input the
    // next read gives the end again.
    in.consume(1);
    get(in);
  }
}

}  // namespace callscan
