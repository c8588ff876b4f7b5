// Fast loops over a text stream's buffer, for the lexers: they pass over
// runs of bytes without a call per byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text_stream.h"

namespace callscan {

// Consumes the bytes for which keep(byte) holds, straight from the stream's
// buffer. Returns the first byte for which it fails, consumed, or kEnd.
template <typename Keep>
int skip_while(common::TextStream& in, Keep keep) {
  for (;;) {
    const auto* start = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = start + in.available();
    const auto* p = start;
    while (p != end && keep(*p)) ++p;
    in.consume(static_cast<std::size_t>(p - start));
    if (p != end) return in.get();
    if (!in.refill()) return common::TextStream::kEnd;
  }
}

// Passes over a block comment whose "/*" has been read, up to the first
// "*/": a "/" right after a star of the comment's own (so "/*/" is not
// closed yet, and "**/" is). Slashes are rarer in comments than stars: the
// walk goes from slash to slash. The end of input ends the comment
// silently. Tells whether the walk went past the end of the buffer it
// began in.
inline bool skip_block_comment(common::TextStream& in) {
  bool star_before = false;  // the comment's byte before the buffer was "*"
  for (bool past_buffer = false;; past_buffer = true) {
    const char* start = in.data();
    const std::size_t length = in.available();
    for (const char* p = start;;) {
      const auto* slash = static_cast<const char*>(std::memchr(p, '/', length - static_cast<std::size_t>(p - start)));
      if (!slash) break;
      if (slash == start ? star_before : slash[-1] == '*') {
        in.consume(static_cast<std::size_t>(slash + 1 - start));
        return past_buffer;
      }
      p = slash + 1;
    }
    if (length != 0) star_before = start[length - 1] == '*';
    in.consume(length);
    if (!in.refill()) return true;
  }
}

// The next byte without consuming it, or kEnd.
inline int peek(common::TextStream& in) {
  if (in.available() == 0 && !in.refill()) return common::TextStream::kEnd;
  return static_cast<unsigned char>(*in.data());
}

#if defined(__SSE2__)
// Bit i for byte i of the sixteen that is one of Bytes.
template <char... Bytes>
[[gnu::always_inline]] inline unsigned hits_of(__m128i bytes) {
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Bytes)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

template <char... Bytes>
[[gnu::always_inline]] inline unsigned hits_in_16(const char* at) {
  return hits_of<Bytes...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
#endif

// Bit i for the byte at at + i, of the 64 there: in one mask those that are
// one of Bytes, in the other those that are Other.
template <char Other, char... Bytes>
[[gnu::always_inline]] inline void hits_in_64(const char* at, std::uint64_t& hits, std::uint64_t& other) {
  hits = 0;
  other = 0;
#if defined(__SSE2__)
  for (int i = 0; i < 64; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    hits |= std::uint64_t{hits_of<Bytes...>(bytes)} << i;
    other |= std::uint64_t{hits_of<Other>(bytes)} << i;
  }
#else
  for (int i = 0; i < 64; ++i) {
    if (((at[i] == Bytes) || ...)) hits |= std::uint64_t{1} << i;
    if (at[i] == Other) other |= std::uint64_t{1} << i;
  }
#endif
}

// The first byte from p on, before end, that is one of Bytes; end if there
// is none. Sixteen bytes are looked at in one step while that many are left.
template <char... Bytes>
const char* find_first_of(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 32; p += 32) {
    const unsigned mask = hits_in_16<Bytes...>(p) | (hits_in_16<Bytes...>(p + 16) << 16);
    if (mask) return p + std::countr_zero(mask);
  }
  for (; end - p >= 16; p += 16) {
    if (const unsigned mask = hits_in_16<Bytes...>(p)) return p + std::countr_zero(mask);
  }
#endif
  for (; p != end; ++p) {
    if (((*p == Bytes) || ...)) return p;
  }
  return end;
}

// Consumes the bytes up to the first of Bytes; returns that byte, consumed,
// or kEnd when the input ends first.
template <char... Bytes>
int skip_to_first_of(common::TextStream& in) {
  for (;;) {
    const char* start = in.data();
    const char* end = start + in.available();
    const char* hit = find_first_of<Bytes...>(start, end);
    in.consume(static_cast<std::size_t>(hit - start));
    if (hit != end) return in.get();
    if (!in.refill()) return common::TextStream::kEnd;
  }
}

}  // namespace callscan
