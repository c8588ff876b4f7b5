// What every fuzz target checks besides the sanitizers, and the plain
// models of reading that the targets compare the programs with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../plain_text.h"
#include "common/located_list.h"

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

using plain_text::as_text;
using plain_text::next_piece;

// Whether a list may hold a located header, which turns a run located: the
// plain models do not apply to it then. Past a byte 0x1A too, which ends
// one stream but not the next when the list is cut in two.
inline bool may_be_located(std::string_view list) {
  std::string text(list);
  std::erase(text, '\r');
  return text.find(located_list::kHeader) != std::string::npos;
}

}  // namespace fuzz_checks
