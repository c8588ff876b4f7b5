// Byte classes of today's C, shared by the lexer and the block skimmer.
#pragma once

#include <array>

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

}  // namespace callscan::c_bytes
