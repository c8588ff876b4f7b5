// Every distinct name of a run, stored once. The bytes live in an arena of
// large blocks that never move; a hash index maps a name to its number.
// Numbers are handed out densely from 0 in the order names are first seen.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace calledby {

using NameId = std::uint32_t;

class NameArena {
 public:
  // Keeps a copy of the bytes and returns where it lives.
  const char* store(std::string_view bytes);

 private:
  void start_block(std::size_t at_least);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
};

class NameTable {
 public:
  // The number of name, which is added if it is new.
  NameId intern(std::string_view name);
  std::string_view name(NameId id) const { return {entries_[id].text, entries_[id].length}; }
  std::size_t size() const { return entries_.size(); }

  // The largest number of names a table holds.
  static constexpr std::size_t kMaxNames = 0xFFFFFFF0u;

 private:
  struct Entry {
    const char* text;
    std::uint32_t length;
  };

  // A slot holds the upper half of the name's hash and its number plus one;
  // 0 marks a free slot.
  static std::uint64_t slot_value(std::uint64_t hash, NameId id) { return (hash >> 32 << 32) | (id + std::uint64_t{1}); }
  static NameId slot_id(std::uint64_t slot) { return static_cast<NameId>((slot & 0xFFFFFFFFu) - 1); }
  static bool slot_hash_matches(std::uint64_t slot, std::uint64_t hash) { return (slot >> 32) == (hash >> 32); }

  void grow();

  std::vector<Entry> entries_;
  std::vector<std::uint64_t> slots_;  // a power of two in size, at most half full
  NameArena arena_;
};

}  // namespace calledby
