// Each distinct text stored once, found again by hashing. Texts get dense
// ids in the order they were first met; the ids can be listed in byte order
// of their texts once reading is over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace filexref {

// Records in large blocks that never move, addressed by 32-bit numbers of
// 8-byte units, so that a hash slot can point at a record directly.
class RecordArena {
 public:
  static constexpr std::size_t kUnit = 8;

  // Room for a record of the given size; its address as a unit number.
  std::uint32_t allocate(std::size_t bytes);
  char* at(std::uint32_t unit) const { return blocks_[unit >> kBlockShift].get() + (unit & kUnitMask) * kUnit; }

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr unsigned kBlockShift = 3;  // fuzzing builds: 64-byte blocks end often
#else
  static constexpr unsigned kBlockShift = 17;  // 2^17 units of 8 bytes: 1 MiB blocks
#endif
  static constexpr std::uint32_t kBlockUnits = 1u << kBlockShift;
  static constexpr std::uint32_t kUnitMask = kBlockUnits - 1;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::uint32_t next_unit_ = 0;  // in the last block
};

class StringTable {
 public:
  static constexpr std::uint32_t kNoId = UINT32_MAX;

  static std::uint64_t hash(std::string_view text);

  // The id of text; a text not met before is copied and gets the next id.
  std::uint32_t intern(std::string_view text) { return intern(text, hash(text)); }
  std::uint32_t intern(std::string_view text, std::uint64_t text_hash);

  // Hints for a lookup that comes soon: first the text's slot, then, once
  // that is at hand, the record that the slot points to.
  void prefetch_slot(std::uint64_t text_hash) const;
  void prefetch_record(std::uint64_t text_hash) const;

  std::string_view text(std::uint32_t id) const { return text_at(record_of_id_[id]); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(record_of_id_.size()); }

  // One word that the table's user keeps with each text; kNoId when the
  // text is added.
  std::uint32_t& payload(std::uint32_t id) { return payload_[id]; }
  std::uint32_t payload(std::uint32_t id) const { return payload_[id]; }

  // Frees the hash index once no more texts will be looked up; texts, ids
  // and payloads stay. intern() must not be called afterwards.
  void release_lookup();

  // All ids, ordered by their texts in unsigned byte order.
  std::vector<std::uint32_t> ids_in_byte_order() const;

  // Hints for a walk in an order of its own: first what is kept for the id,
  // then, once that is at hand, its text.
  void prefetch_entry(std::uint32_t id) const;
  void prefetch_text(std::uint32_t id) const;

 private:
  // A record is this header, then the text's bytes.
  struct RecordHeader {
    std::uint32_t id;
    std::uint32_t length;
  };

  RecordHeader header_at(std::uint32_t unit) const {
    RecordHeader header;
    std::memcpy(&header, arena_.at(unit), sizeof header);
    return header;
  }
  std::string_view text_at(std::uint32_t unit) const {
    return {arena_.at(unit) + sizeof(RecordHeader), header_at(unit).length};
  }
  // A text being sorted: eight of its bytes, where it is, how long it is.
  struct SortKey {
    std::uint64_t bytes;
    std::uint32_t unit;
    std::uint32_t length;
  };
  // How far a text reaches into the eight bytes before horizon: a text
  // that ends there comes before the longer ones that agree with it up to
  // its end, shorter ones first.
  static std::size_t reach(const SortKey& key, std::size_t horizon) { return std::min<std::size_t>(key.length, horizon); }
  // Sorts keys[begin, end) on eight bytes from offset on.
  void sort_level(std::vector<SortKey>& keys, std::size_t begin, std::size_t end, std::size_t offset) const;

  std::size_t home_slot(std::uint32_t tag) const { return tag & (slots_.size() - 1); }
  std::uint32_t add(std::string_view text, std::uint32_t tag, std::size_t slot);
  void grow();

  RecordArena arena_;
  std::vector<std::uint32_t> record_of_id_;
  std::vector<std::uint32_t> payload_;
  // Open addressing with linear probing. A slot holds 32 bits of the text's
  // hash above the record's unit, so that most probes that miss touch no
  // record; kEmptySlot marks a free slot.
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
