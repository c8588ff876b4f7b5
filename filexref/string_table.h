// Each distinct text stored once, found again by hashing. Texts get dense
// ids in the order they were first met; the ids can be listed in byte order
// of their texts once reading is over.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace filexref {

// Copies of byte strings in large blocks that never move, so that a copy
// stays where it is while more are added.
class ByteArena {
 public:
  std::string_view keep(std::string_view bytes);

 private:
  static constexpr std::size_t kBlockSize = 1 << 20;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

class StringTable {
 public:
  static constexpr std::uint32_t kNoId = UINT32_MAX;

  // The id of text; a text not met before is copied and gets the next id.
  std::uint32_t intern(std::string_view text);

  std::string_view text(std::uint32_t id) const { return {entries_[id].data, entries_[id].length}; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }

  // One word that the table's user keeps with each text; kNoId when the
  // text is added. It lives in what would otherwise be padding.
  std::uint32_t& payload(std::uint32_t id) { return entries_[id].payload; }
  std::uint32_t payload(std::uint32_t id) const { return entries_[id].payload; }

  // Frees the hash index once no more texts will be looked up; texts, ids
  // and payloads stay. intern() must not be called afterwards.
  void release_lookup();

  // All ids, ordered by their texts in unsigned byte order.
  std::vector<std::uint32_t> ids_in_byte_order() const;

 private:
  struct Entry {
    const char* data;
    std::uint32_t length;
    std::uint32_t payload;
  };

  void grow();
  void place(std::uint64_t slot_value);

  ByteArena arena_;
  std::vector<Entry> entries_;
  // Open addressing with linear probing. A slot holds the text's 32-bit hash
  // above its id, so most probes that miss never touch the entry; kEmptySlot
  // marks a free slot (no id is kNoId).
  static constexpr std::uint64_t kEmptySlot = UINT64_MAX;
  std::vector<std::uint64_t> slots_;
};

// A set of 64-bit keys other than UINT64_MAX.
class KeySet {
 public:
  // False when the key was already there.
  bool insert(std::uint64_t key);
  std::size_t size() const { return count_; }
  // Hands over every key, in no particular order, and empties the set.
  std::vector<std::uint64_t> take_all();

 private:
  static constexpr std::uint64_t kEmptySlot = UINT64_MAX;
  void grow();

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace filexref
