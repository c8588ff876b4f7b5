// Storage for names: every distinct name is kept once, in a byte arena, and
// found again through a hash index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/output.h"

namespace callnest {

using NameId = std::uint32_t;
constexpr std::uint32_t kNone = UINT32_MAX;  // no name, no definition, no note

// Copies of strings in large blocks that never move, so a copy stays valid
// until the program ends. A failure to get storage is fatal (str_alloc).
class StringStore {
 public:
  std::string_view copy(std::string_view text);

 private:
  char* room_for(std::size_t length);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_length_ = 0;
};

// Open addressing from a name's hash to an id in a table that the caller
// keeps. Slots hold the hash as well, so growing never touches the table.
class NameIndex {
 public:
  static std::uint32_t hash(std::string_view name);

  // The id whose name (as name_of gives it) equals name, or kNone.
  template <typename NameOf>
  std::uint32_t find(std::string_view name, std::uint32_t hash, NameOf name_of) const {
    if (slots_.empty()) return kNone;
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.id == kNone) return kNone;
      if (slot.hash == hash && name_of(slot.id) == name) return slot.id;
    }
  }

  // Adds an id that find did not give; may throw std::bad_alloc.
  void insert(std::uint32_t id, std::uint32_t hash);

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = kNone;
  };
  void grow();
  void place(Slot slot);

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

struct NameEntry {
  const char* text;
  std::uint32_t length;
  std::uint32_t first_def = kNone;  // the definition that calls of it reach
  std::uint32_t note = kNone;       // its note, when notes are on
  std::uint16_t flags = 0;

  std::string_view name() const { return {text, length}; }
};

// All distinct names of the call lists, each with one entry that every
// definition and call of that name shares.
class NameTable {
 public:
  explicit NameTable(StringStore& store) : store_(store) {}

  // The entry for the name, made when it is new (name_alloc).
  NameId intern(std::string_view name);

  NameEntry& operator[](NameId id) { return entries_[id]; }
  const NameEntry& operator[](NameId id) const { return entries_[id]; }
  std::size_t size() const { return entries_.size(); }

 private:
  StringStore& store_;
  std::vector<NameEntry> entries_;
  NameIndex index_;
};

// The message and status when the storage of a structure runs out.
common::Fatal string_copy_failure();
common::Fatal name_entry_failure();
common::Fatal out_of_memory();

}  // namespace callnest
