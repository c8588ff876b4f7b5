// What callnest keeps for every distinct name: the name itself in the
// common name table, and by the name's id its entry of flags and first
// definition, and its note when notes are on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/block_vector.h"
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
enum : std::uint8_t {
  kCalled = 1,   // a call line names it and it has a definition
  kPrinted = 2,  // short mode: printed once already
  kOnPath = 4,   // its callee list is being printed right now
  kPrintedUpsideDown = 8,  // short mode: printed once already in a callers' tree
};

// What is known about one distinct name, kept in two arrays by id: five
// bytes for each name.
template <typename FirstDef, typename Flags>
struct EntryOf {
  FirstDef& first_def;  // the definition that calls of it reach, or kNone
  Flags& flags;
};
using NameEntry = EntryOf<std::uint32_t, std::uint8_t>;
using ConstNameEntry = EntryOf<const std::uint32_t, const std::uint8_t>;

// All distinct names of the call lists in the common name table, each with
// its entry, which every definition and call of that name shares.
class NameEntries {
 public:
  std::uint64_t hash(std::string_view name) const { return names_.hash(name); }

  // The id of the name's entry, made when it is new (name_alloc).
  NameId intern(std::string_view name) { return intern(name, hash(name)); }
  NameId intern(std::string_view name, std::uint64_t hash);
  // Speed up a later intern of a name with this hash: first its slot, then
  // what the slot leads to.
  void prefetch(std::uint64_t hash) const { names_.prefetch_slot(hash); }
  void prefetch_entry(std::uint64_t hash) const { names_.prefetch_record(hash); }
  // The id of a name read, or kNone; only before end_reading.
  NameId find(std::string_view name) const { return names_.find(name); }
  // All reading is over: no name is interned any more.
  void end_reading() { names_.release_index(); }

  NameEntry operator[](NameId id) { return {first_defs_[id], flags_[id]}; }
  ConstNameEntry operator[](NameId id) const { return {first_defs_[id], flags_[id]}; }
  std::string_view name(NameId id) const { return names_.text(id); }
  std::size_t size() const { return flags_.size(); }
  // The name's note, or kNone; every name has none until notes are set.
  std::uint32_t note(NameId id) const { return notes_.empty() ? kNone : notes_[id]; }
  void set_notes(std::vector<std::uint32_t> notes) { notes_ = std::move(notes); }

  // Hints for a walk in an order of its own: first the entry and where the
  // name is kept, then, once that is at hand, the name's text.
  void prefetch_id(NameId id) const;
  void prefetch_name(NameId id) const { names_.prefetch_text(id); }

 private:
  common::NameTable names_;
  // By id, in blocks: growing never copies them.
  common::BlockVector<std::uint32_t> first_defs_;
  common::BlockVector<std::uint8_t> flags_;
  std::vector<std::uint32_t> notes_;        // by id, when notes are on
};

// The message and status when the storage of a structure runs out (they
// are defined in names.cpp).
common::Fatal string_copy_failure();
common::Fatal name_entry_failure();
common::Fatal node_failure(std::string_view name);        // of a graph node for the name
common::Fatal path_entry_failure(std::string_view name);  // of the path stack entry for the name
common::Fatal out_of_memory();

}  // namespace callnest
