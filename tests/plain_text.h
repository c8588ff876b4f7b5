// Text and line pieces the plain way, for the models that tests and fuzz
// targets compare the programs with.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace plain_text {

// What a program sees of a file read as text: everything before the first
// byte 0x1A, without carriage returns.
inline std::string as_text(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find('\x1a')));
  std::erase(text, '\r');
  return text;
}

// Takes the next piece of a text read into a buffer of buffer_size bytes:
// at most buffer_size - 1 bytes, up to and including a line feed. Gives the
// piece's text as a C string sees it (up to its line feed or first NUL);
// false at the end.
inline bool next_piece(const std::string& text, std::size_t& at, std::size_t buffer_size, std::string& piece) {
  if (at >= text.size()) return false;
  std::size_t end = std::min({text.find('\n', at), text.size() - 1, at + buffer_size - 2}) + 1;
  piece = text.substr(at, end - at);
  at = end;
  std::size_t cut = std::min(piece.find('\n'), piece.find('\0'));
  if (cut != std::string::npos) piece.resize(cut);
  return true;
}

}  // namespace plain_text
