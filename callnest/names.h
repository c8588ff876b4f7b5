// Storage for names: every distinct name is kept once, its entry and its
// text side by side in a block of storage, and found again through a hash
// index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/output.h"

namespace callnest {

using NameId = std::uint32_t;
constexpr std::uint32_t kNone = UINT32_MAX;  // no name, no definition, no note

// Storage in large blocks that never move, so that everything placed there
// stays where it is until the program ends.
class Arena {
 public:
  // Room for size bytes, aligned to 8; null when no storage can be had.
  void* allocate(std::size_t size);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_length_ = 0;
};

// Copies of strings, kept in an arena. A failure is fatal (str_alloc).
class StringStore {
 public:
  std::string_view copy(std::string_view text);

 private:
  Arena arena_;
};

// A hint that the bytes at address will be read soon.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

inline std::uint32_t hash_name(std::string_view name) {
  std::uint64_t full = std::hash<std::string_view>{}(name);
  return static_cast<std::uint32_t>(full ^ (full >> 32));
}

// Open addressing from names to items that live elsewhere and never move;
// Item has name(). A slot holds the item, its id and its name's hash, so
// that a lookup touches the slot and, when the hashes agree, the item.
template <typename Item>
class NameIndex {
 public:
  // The item whose name equals name (its id in *id), or null.
  Item* find(std::string_view name, std::uint32_t hash, std::uint32_t* id) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (!slot.item) return nullptr;
      if (slot.hash == hash && slot.item->name() == name) {
        *id = slot.id;
        return slot.item;
      }
    }
  }

  // Asks for the slot where a lookup of the hash starts, and then for the
  // item found there, ahead of the lookup itself. Only speeds it up.
  void prefetch_slot(std::uint32_t hash) const {
    if (!slots_.empty()) prefetch(&slots_[hash & mask_]);
  }
  void prefetch_item(std::uint32_t hash) const {
    if (!slots_.empty()) prefetch(slots_[hash & mask_].item);
  }

  // Adds an item that find did not give; may throw std::bad_alloc.
  void insert(Item* item, std::uint32_t id, std::uint32_t hash) {
    // At most half full, so that probe runs stay short.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    place({item, hash, id});
    ++used_;
  }

 private:
  struct Slot {
    Item* item = nullptr;
    std::uint32_t hash = 0;
    std::uint32_t id = 0;
  };

  void place(const Slot& slot) {
    std::size_t at = slot.hash & mask_;
    while (slots_[at].item) at = (at + 1) & mask_;
    slots_[at] = slot;
  }

  void grow() {
    std::vector<Slot> old_slots(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    slots_.swap(old_slots);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old_slots)
      if (slot.item) place(slot);
  }

#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kFirstSlots = 4;  // fuzzing builds: the index grows often
#else
  static constexpr std::size_t kFirstSlots = 1024;
#endif
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// Flags of a name entry.
enum : std::uint16_t {
  kCalled = 1,       // a call line names it and it has a definition
  kPrinted = 2,      // short mode: printed once already
  kNamedByCall = 4,  // some call line names it
  kOnPath = 8,       // its callee list is being printed right now
};

// One distinct name. Its text follows the entry in the same storage.
struct NameEntry {
  std::uint32_t length = 0;
  std::uint32_t first_def = kNone;  // the definition that calls of it reach
  std::uint32_t note = kNone;       // its note, when notes are on
  std::uint16_t flags = 0;

  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view name() const { return {text(), length}; }
};

// All distinct names of the call lists, each with one entry that every
// definition and call of that name shares.
class NameTable {
 public:
  struct Interned {
    NameId id;
    NameEntry& entry;
  };

  // The entry for the name, made when it is new (name_alloc).
  Interned intern(std::string_view name) { return intern(name, hash_name(name)); }
  Interned intern(std::string_view name, std::uint32_t hash);
  // Speeds up a later intern of a name with this hash.
  void prefetch(std::uint32_t hash) const { index_.prefetch_slot(hash); }
  void prefetch_entry(std::uint32_t hash) const { index_.prefetch_item(hash); }

  NameEntry& operator[](NameId id) { return *entries_[id]; }
  const NameEntry& operator[](NameId id) const { return *entries_[id]; }
  std::size_t size() const { return entries_.size(); }

 private:
  Interned add(std::string_view name, std::uint32_t hash);

  Arena arena_;
  std::vector<NameEntry*> entries_;  // by id, in the order first seen
  NameIndex<NameEntry> index_;
};

// The message and status when the storage of a structure runs out.
common::Fatal string_copy_failure();
common::Fatal name_entry_failure();
common::Fatal out_of_memory();

}  // namespace callnest
