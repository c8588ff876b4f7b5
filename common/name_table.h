// Every distinct name of a run, stored once and found again through a hash
// index. Names get dense 32-bit ids in the order they are first met, and the
// ids can be listed in unsigned byte order of their names.
//
// A program keeps what it knows about a name in arrays of its own, indexed
// by the name's id.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/keyed_hash.h"
#include "common/prefetch.h"

namespace common {

using NameId = std::uint32_t;
// A name's place in unsigned byte order of the names of its table.
using Rank = std::uint32_t;

// Storage in large blocks that never move. Room is handed out in units of
// eight bytes and named by a 32-bit unit number, half the size of a pointer.
class RecordArena {
 public:
  static constexpr std::size_t kUnit = 8;

  // Room for a record of the given size, as its unit number; throws
  // std::bad_alloc when no storage can be had.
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

class NameTable {
 public:
  static constexpr NameId kNoName = UINT32_MAX;
  // Names that intern_all looks up together.
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kLookupBatch = 3;  // fuzzing builds: batches end often
#else
  static constexpr std::size_t kLookupBatch = 32;
#endif

  // Probe runs longer than this make the index start over with a fresh key
  // (at most once for each size of the index).
  static constexpr std::size_t kLongRun = 128;

  NameTable() : key_(fresh_hash_key()) {}

  // The name's hash under this table's key. Its upper half is the tag; the
  // lower half tells which key made it, so that a hash made before the
  // table changed its key is made again, not trusted.
  std::uint64_t hash(std::string_view name) const {
    return (siphash13(key_, name) & ~std::uint64_t{UINT32_MAX}) | key_number_;
  }

  // The id of the name; a name not met before is copied and gets the next
  // id. Throws std::bad_alloc when no storage can be had.
  NameId intern(std::string_view name) { return intern(name, hash(name)); }
  NameId intern(std::string_view name, std::uint64_t name_hash);
  // The same as intern for each name in turn, but faster: the memory that a
  // batch of lookups needs is asked for before the first lookup is made.
  void intern_all(std::span<const std::string_view> names, NameId* ids);
  // The id of the name, or kNoName when it is not in the table.
  NameId find(std::string_view name) const { return find(name, hash(name)); }
  NameId find(std::string_view name, std::uint64_t name_hash) const;

  // Hints for a lookup that comes soon: first the name's slot, then, once
  // that is at hand, the record that the slot points to.
  void prefetch_slot(std::uint64_t name_hash) const {
    if (!slots_.empty()) prefetch(&slots_[home_slot(tag_of(name_hash))]);
  }
  void prefetch_record(std::uint64_t name_hash) const;

  std::size_t size() const { return record_of_id_.size(); }
  std::string_view text(NameId id) const { return text_at(record_of_id_[id]); }

  // Where a name is kept: a handle half the size of a pointer that gives
  // the text without going through the id.
  using Place = std::uint32_t;
  Place place(NameId id) const { return record_of_id_[id]; }
  std::string_view text_at(Place place) const {
    return {arena_.at(place) + sizeof(RecordHeader), header_at(place).length};
  }

  // Hints for a walk in an order of its own: first what the table keeps for
  // the id, then, once that is at hand, the name's text.
  void prefetch_id(NameId id) const { prefetch(&record_of_id_[id]); }
  void prefetch_text(NameId id) const { prefetch_at(record_of_id_[id]); }
  void prefetch_at(Place place) const { prefetch(arena_.at(place)); }

  // Takes the storage that count names need beside their texts, so that up
  // to count names can be added taking storage for their texts only. Throws
  // std::bad_alloc when it cannot be had.
  void reserve(std::size_t count);
  // Frees the hash index once no more names will be looked up; texts and
  // ids stay. intern and find must not be called afterwards.
  void release_index();
  // What a long probe run brings about: a fresh key, and every name's slot
  // found again under it. Ids and texts stay.
  void rehash_with_fresh_key();

  // All ids, ordered by their names in unsigned byte order, a proper
  // beginning of a name first.
  std::vector<NameId> ids_in_byte_order() const;
  // That order both ways: the id of each rank, and the rank of each id.
  struct ByteOrder {
    std::vector<NameId> ids;  // by rank
    std::vector<Rank> ranks;  // by id
  };
  ByteOrder byte_order() const;

 private:
  // A record is this header, then the name's bytes.
  struct RecordHeader {
    std::uint32_t id;
    std::uint32_t length;
  };

  // The upper half of a name's hash is its tag, kept in its slot; the tag
  // also tells where the name's probe run starts.
  static std::uint32_t tag_of(std::uint64_t name_hash) { return static_cast<std::uint32_t>(name_hash >> 32); }
  std::size_t home_slot(std::uint32_t tag) const { return tag & (slots_.size() - 1); }

  RecordHeader header_at(Place place) const {
    RecordHeader header;
    std::memcpy(&header, arena_.at(place), sizeof header);
    return header;
  }
  std::size_t slot_of(std::string_view name, std::uint32_t tag) const;
  bool made_by_this_key(std::uint64_t name_hash) const { return static_cast<std::uint32_t>(name_hash) == key_number_; }
  NameId add(std::string_view name, std::uint32_t tag, std::size_t slot);
  void grow_index(std::size_t count);

  HashKey key_;
  std::uint32_t key_number_ = 0;  // how many times the key has changed
  std::size_t rehashed_at_size_ = 0;  // the index size of the last fresh key
  RecordArena arena_;
  std::vector<Place> record_of_id_;
  // Open addressing with linear probing. A slot holds 32 bits of the name's
  // hash above the record's unit, so that most probes that miss touch no
  // record; kEmptySlot marks a free slot.
  static constexpr std::uint64_t kEmptySlot = UINT64_MAX;
  std::vector<std::uint64_t> slots_;
};

}  // namespace common
