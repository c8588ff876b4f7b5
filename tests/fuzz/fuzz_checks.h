// What every fuzz target checks besides the sanitizers, and the plain
// models of reading that the targets compare the programs with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_checks {

[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void expect(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) fail(what, detail);
}

// The fuzzer's bytes taken apart: single bytes, fields with a two-byte
// length in front, and the rest. Past the end everything is empty.
class InputFields {
 public:
  InputFields(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

  unsigned byte() {
    if (bytes_.empty()) return 0;
    unsigned value = static_cast<unsigned char>(bytes_[0]);
    bytes_.remove_prefix(1);
    return value;
  }
  std::string_view field() {
    std::size_t length = byte() << 8;
    length |= byte();
    std::string_view taken = bytes_.substr(0, length);
    bytes_.remove_prefix(taken.size());
    return taken;
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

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

}  // namespace fuzz_checks
