// Byte classes of today's C, shared by the lexer and the block skimmer.
#pragma once

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace callscan::c_bytes {

enum : unsigned char {
  kBlank = 1,      // white space within a line: blank, tab, form feed, vertical tab
  kNameStart = 2,  // letters, "_", and 0x80 and above (which make no name)
  kNameByte = 4,   // what may go on a name or a number: also the digits
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    unsigned char bits = 0;
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') bits |= kBlank;
    if (letter || c >= 0x80) bits |= kNameStart | kNameByte;
    if (c >= '0' && c <= '9') bits |= kNameByte;
    classes[c] = bits;
  }
  return classes;
}

inline constexpr std::array<unsigned char, 256> kClasses = make_classes();

// c is a byte 0..255 or the end of input (-1), which has no class.
constexpr bool in_class(int c, unsigned char bits) { return c >= 0 && (kClasses[c] & bits) != 0; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

#if defined(__SSE2__)
// Bit i for byte i of the sixteen that is a name byte (kNameByte): a
// letter, a digit, "_" or a byte of 0x80 and above.
[[gnu::always_inline]] inline unsigned name_bytes_of(__m128i bytes) {
  auto below = [](__m128i biased, int n) { return _mm_cmplt_epi8(biased, _mm_set1_epi8(static_cast<char>(-128 + n))); };
  const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const __m128i letter = below(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))), 26);
  const __m128i digit = below(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), 10);
  const __m128i upper_half = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
  const __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
  const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(upper_half, underscore));
  return static_cast<unsigned>(_mm_movemask_epi8(name));
}
#endif

}  // namespace callscan::c_bytes
