// The text of a line piece read by TextStream::read_piece: it ends at the
// first line feed or NUL byte, whichever comes first, as a C string would.
#pragma once

#include <cstring>
#include <string_view>

namespace common {

inline std::string_view piece_text(const char* piece, std::size_t length) {
  const char* stop = static_cast<const char*>(std::memchr(piece, '\n', length));
  std::size_t n = stop ? static_cast<std::size_t>(stop - piece) : length;
  const char* nul = static_cast<const char*>(std::memchr(piece, '\0', n));
  return {piece, nul ? static_cast<std::size_t>(nul - piece) : n};
}

}  // namespace common
