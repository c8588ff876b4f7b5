// Every distinct name of a run, stored once and found again through a hash
// index. Names get dense 32-bit ids in the order they are first met, and the
// ids can be listed in unsigned byte order of their names.
//
// A program keeps what it knows about a name in arrays of its own, indexed
// by the name's id.
#pragma once

#include <algorithm>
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

// Storage in large blocks that never move. Room is handed out byte by byte
// and named by a 32-bit place, half the size of a pointer: the block's
// number above the offset in it. All the places together reach 4 GiB.
class RecordArena {
 public:
  // Room of the given size, as its place; throws std::bad_alloc when no
  // storage can be had.
  std::uint32_t allocate(std::size_t bytes);
  char* at(std::uint32_t place) const { return blocks_[place >> kBlockShift].get() + (place & kOffsetMask); }
  // The place of the room handed out after the given room of the given
  // size: rooms can be walked in the order they were handed out.
  std::uint32_t next(std::uint32_t place, std::size_t bytes) const {
    std::uint32_t block = place >> kBlockShift;
    return (place & kOffsetMask) + bytes >= used_[block] ? (block + 1) << kBlockShift
                                                         : place + static_cast<std::uint32_t>(bytes);
  }

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr unsigned kBlockShift = 6;  // fuzzing builds: 64-byte blocks end often
  static constexpr unsigned kFirstBlockShift = kBlockShift;
#else
  static constexpr unsigned kBlockShift = 20;  // 1 MiB blocks
  // The first blocks are smaller, each twice the one before, so that a
  // short list takes little storage; their places are numbered as in a
  // whole block.
  static constexpr unsigned kFirstBlockShift = 16;
#endif
  static constexpr std::uint32_t kBlockBytes = 1u << kBlockShift;
  static constexpr std::uint32_t kOffsetMask = kBlockBytes - 1;
  static std::uint32_t block_bytes(std::size_t block) {
    return 1u << (kFirstBlockShift + std::min<std::size_t>(block, kBlockShift - kFirstBlockShift));
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::uint32_t> used_;  // bytes handed out in each block; a block of its own counts as full
  std::uint32_t last_capacity_ = 0;  // of the last block
};

// Hashes names as one table would under its current key, where the table
// itself is out of reach, such as on a thread that reads ahead: a copy of
// the key and of its number. A table that has changed its key since makes
// such a hash again.
class NameHasher {
 public:
  NameHasher(HashKey key, std::uint32_t key_number) : key_(key), key_number_(key_number) {}
  // The upper half picks the slot and the tag; the lower half tells which
  // key made it.
  std::uint64_t operator()(std::string_view name) const {
    return (siphash13(key_, name) & ~std::uint64_t{UINT32_MAX}) | key_number_;
  }

 private:
  HashKey key_;
  std::uint32_t key_number_;
};

class NameTable {
 public:
  static constexpr NameId kNoName = UINT32_MAX;
  // A hash that no key of any table made: where a hash made ahead is
  // wanted but none was made.
  static constexpr std::uint64_t kNoHash = UINT32_MAX;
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

  // The name's hash under this table's key. A hash made before the table
  // changed its key is made again, not trusted.
  std::uint64_t hash(std::string_view name) const { return hasher()(name); }
  // made_ahead when this key made it (see hasher), else the name's hash.
  std::uint64_t hash(std::string_view name, std::uint64_t made_ahead) const {
    return made_by_this_key(made_ahead) ? made_ahead : hash(name);
  }
  NameHasher hasher() const { return {key_, key_number_}; }

  // The id of the name; a name not met before is copied and gets the next
  // id. Throws std::bad_alloc when no storage can be had.
  NameId intern(std::string_view name) { return intern(name, hash(name)); }
  NameId intern(std::string_view name, std::uint64_t name_hash);
  // The same as intern for each name in turn, but faster: the memory that a
  // batch of lookups needs is asked for before the first lookup is made.
  void intern_all(std::span<const std::string_view> names, NameId* ids);
  // The same with each name's hash made ahead, or kNoHash.
  void intern_all(std::span<const std::string_view> names, const std::uint64_t* made_ahead, NameId* ids);
  // The id of the name, or kNoName when it is not in the table.
  NameId find(std::string_view name) const { return find(name, hash(name)); }
  NameId find(std::string_view name, std::uint64_t name_hash) const;

  // Hints for a lookup that comes soon: first the name's slot, then, once
  // that is at hand, the record that the slot points to.
  void prefetch_slot(std::uint64_t name_hash) const {
    if (slot_count_ == 0) return;
    std::size_t at = home_slot(name_hash);
    prefetch(&tags_[at]);
    prefetch(&places_[at]);
  }
  void prefetch_record(std::uint64_t name_hash) const;

  std::size_t size() const { return count_; }
  std::string_view text(NameId id) const { return text_at(place(id)); }

  // Where a name is kept: a handle half the size of a pointer that gives
  // the text without going through the id.
  using Place = std::uint32_t;
  // The table learns the places of the ids from its records when it is
  // first asked, so that a table only read into holds none of them.
  Place place(NameId id) const {
    if (id >= place_of_id_.size()) learn_places();
    return place_of_id_[id];
  }
  std::string_view text_at(Place place) const {
    const char* record = arena_.at(place);
    std::size_t length = static_cast<unsigned char>(record[kIdBytes]);
    if (length != kLongLength) return {record + kIdBytes + 1, length};
    std::uint32_t long_length;
    std::memcpy(&long_length, record + kIdBytes + 1, sizeof long_length);
    return {record + kIdBytes + 1 + sizeof long_length, long_length};
  }
  NameId id_at(Place place) const {
    NameId id;
    std::memcpy(&id, arena_.at(place), sizeof id);
    return id;
  }

  // Hints for a walk in an order of its own: first what the table keeps for
  // the id, then, once that is at hand, the name's text.
  void prefetch_id(NameId id) const {
    if (id < place_of_id_.size()) prefetch(&place_of_id_[id]);
  }
  void prefetch_text(NameId id) const { prefetch_at(place(id)); }
  void prefetch_at(Place place) const { prefetch(arena_.at(place)); }

  // Takes the storage of the index that count names need, so that up to
  // count names can be added taking storage for their texts only. Throws
  // std::bad_alloc when it cannot be had.
  void reserve(std::size_t count);
  // Frees the hash index once no more names will be looked up; texts and
  // ids stay. intern and find must not be called afterwards.
  void release_index();
  // What a long probe run brings about: a fresh key, and every name's slot
  // found again under it. Ids and texts stay.
  void rehash_with_fresh_key();

  // Calls visit(id, place) for every name in id order: a walk through the
  // records as they lie in memory.
  template <typename Visit>
  void for_each_place(Visit visit) const {
    Place place = 0;
    for (std::size_t id = 0; id < count_; ++id) {
      if (id != 0) place = next_record(place);
      visit(static_cast<NameId>(id), place);
    }
  }

  // Every name's place, ordered by the names in unsigned byte order, a
  // proper beginning of a name first.
  std::vector<Place> places_in_byte_order() const;
  // All ids in that order.
  std::vector<NameId> ids_in_byte_order() const;
  // That order both ways: the id of each rank, and the rank of each id.
  struct ByteOrder {
    std::vector<NameId> ids;  // by rank
    std::vector<Rank> ranks;  // by id
  };
  ByteOrder byte_order() const;

 private:
  // A record is the name's id, one byte of its length, or kLongLength and
  // four bytes of it, then the name's bytes.
  static constexpr std::size_t kIdBytes = sizeof(NameId);
  static constexpr unsigned char kLongLength = 0xFF;
  static std::size_t record_size(std::size_t length) {
    return kIdBytes + 1 + (length >= kLongLength ? sizeof(std::uint32_t) : 0) + length;
  }
  // The record after the one at place: records are written one after the
  // other as ids are given out, so this walks them in id order.
  Place next_record(Place place) const { return arena_.next(place, record_size(text_at(place).size())); }

  // The upper half of a name's hash tells where the name's probe run
  // starts; its top byte, never 0, is the tag kept in its slot.
  std::size_t home_slot(std::uint64_t name_hash) const { return (name_hash >> 32) & (slot_count_ - 1); }
  static std::uint8_t tag_of(std::uint64_t name_hash) {
    auto tag = static_cast<std::uint8_t>(name_hash >> 56);
    return tag == kEmptySlot ? 1 : tag;
  }
  std::size_t slot_of(std::string_view name, std::uint64_t name_hash) const;
  bool made_by_this_key(std::uint64_t name_hash) const { return static_cast<std::uint32_t>(name_hash) == key_number_; }
  NameId add(std::string_view name, std::uint64_t name_hash, std::size_t slot);
  void grow_index(std::size_t count);
  // A fresh index of slot_count slots that holds every name under the current key.
  void build_index(std::size_t slot_count);
  void learn_places() const;

  HashKey key_;
  // How many times the key has changed: at most once for each size of the
  // index, so never as high as kNoHash.
  std::uint32_t key_number_ = 0;
  std::size_t rehashed_at_size_ = 0;  // the index size of the last fresh key
  RecordArena arena_;
  std::size_t count_ = 0;
  mutable std::vector<Place> place_of_id_;  // as far as it has been learnt
  // Open addressing with linear probing, in two arrays of slot_count_
  // entries: the tag of a slot's name, kEmptySlot for a free slot, and the
  // place of its record. Most probes that miss touch only the tags.
  static constexpr std::uint8_t kEmptySlot = 0;
  std::size_t slot_count_ = 0;
  std::unique_ptr<std::uint8_t[]> tags_;
  std::unique_ptr<Place[]> places_;
};

}  // namespace common
