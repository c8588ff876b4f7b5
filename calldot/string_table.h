// Interned strings: every distinct text is stored once, in one growing
// block of bytes, and numbered in the order it was first met. An open-
// addressing hash index finds a text's number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calldot {

class StringTable {
 public:
  static constexpr std::uint32_t kNotFound = UINT32_MAX;

  StringTable();

  // The number of text, adding it when it is new.
  std::uint32_t intern(std::string_view text);
  // The number of text, or kNotFound.
  std::uint32_t find(std::string_view text) const;

  // Valid until the next intern().
  std::string_view text(std::uint32_t id) const { return text_at(starts_[id]); }
  std::size_t size() const { return starts_.size(); }

 private:
  // Each slot keeps where its text starts, so that a lookup touches the
  // slot and the text only.
  struct Slot {
    std::uint64_t start;
    std::uint32_t hash;
    std::uint32_t id;  // kNotFound: empty
  };

  static std::uint32_t hash_of(std::string_view text);
  // A text is stored as its length in four bytes, then its bytes.
  std::string_view text_at(std::uint64_t start) const;
  // The slot that holds the text, or the empty slot where it belongs.
  std::size_t probe(std::string_view wanted, std::uint32_t hash) const;
  void grow_index();

  std::string bytes_;
  std::vector<std::uint64_t> starts_;  // per number
  std::vector<Slot> slots_;            // a power of two in size, at most half full
};

}  // namespace calldot
