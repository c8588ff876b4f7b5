// What callnest keeps for every distinct name: the name itself in the
// common name table, and by the name's id its entry of flags and first
// definition, and its note when notes are on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/name_table.h"
#include "common/output.h"

namespace callnest {

using NameId = common::NameId;
constexpr std::uint32_t kNone = UINT32_MAX;  // no name, no definition, no note
static_assert(kNone == common::NameTable::kNoName);

// Copies of strings, kept in an arena. A failure is fatal (str_alloc).
class StringStore {
 public:
  std::string_view copy(std::string_view text);

 private:
  common::RecordArena arena_;
};

// Flags of a name entry.
enum : std::uint16_t {
  kCalled = 1,   // a call line names it and it has a definition
  kPrinted = 2,  // short mode: printed once already
  kOnPath = 4,   // its callee list is being printed right now
  kPrintedUpsideDown = 8,  // short mode: printed once already in a callers' tree
};

// What is known about one distinct name: twelve bytes, made once all
// reading is over.
struct NameEntry {
  common::NameTable::Place place = 0;  // where its text is kept, one step away
  std::uint32_t first_def = kNone;     // the definition that calls of it reach
  std::uint16_t flags = 0;
};

// All distinct names of the call lists in the common name table, each with
// its entry, which every definition and call of that name shares.
class NameEntries {
 public:
  std::uint64_t hash(std::string_view name) const { return names_.hash(name); }
  // made_ahead when the table's current key made it, else the name's hash.
  std::uint64_t hash(std::string_view name, std::uint64_t made_ahead) const { return names_.hash(name, made_ahead); }
  common::NameHasher hasher() const { return names_.hasher(); }

  // The id of the name, a new one when the name is new (name_alloc).
  NameId intern(std::string_view name) { return intern(name, hash(name)); }
  NameId intern(std::string_view name, std::uint64_t hash);
  // Speed up a later intern of a name with this hash: first its slot, then
  // what the slot leads to.
  void prefetch(std::uint64_t hash) const { names_.prefetch_slot(hash); }
  void prefetch_entry(std::uint64_t hash) const { names_.prefetch_record(hash); }
  // The id of a name read, or kNone; only before end_reading.
  NameId find(std::string_view name) const { return names_.find(name); }
  // All reading is over: no name is interned any more. The index is freed,
  // and every name gets its entry unless it has one.
  void end_reading();
  // Every name gets its entry, all in one array sized once (name_alloc when
  // it cannot be had); made after end_reading, they never stand beside the
  // index.
  void make_entries();

  // Only after make_entries.
  NameEntry& operator[](NameId id) { return entries_[id]; }
  const NameEntry& operator[](NameId id) const { return entries_[id]; }
  std::string_view name(NameId id) const { return names_.text_at(entries_[id].place); }
  std::size_t size() const { return names_.size(); }
  // The name's note, or kNone; every name has none until notes are set.
  std::uint32_t note(NameId id) const { return notes_.empty() ? kNone : notes_[id]; }
  void set_notes(std::vector<std::uint32_t> notes) { notes_ = std::move(notes); }

  // Hints for a walk in an order of its own: first the entry, then, once
  // that is at hand, the name's text.
  void prefetch_id(NameId id) const;
  void prefetch_name(NameId id) const { names_.prefetch_at(entries_[id].place); }

 private:
  common::NameTable names_;
  std::vector<NameEntry> entries_;   // by id
  std::vector<std::uint32_t> notes_;  // by id, when notes are on
};

// The message and status when the storage of a structure runs out (they
// are defined in names.cpp).
common::Fatal string_copy_failure();
common::Fatal name_entry_failure();
common::Fatal node_failure(std::string_view name);        // of a graph node for the name
common::Fatal path_entry_failure(std::string_view name);  // of the path stack entry for the name
common::Fatal out_of_memory();

}  // namespace callnest
