#include "callnest/names.h"

#include <cstring>
#include <new>

#include "common/prefetch.h"

namespace callnest {

// Every out-of-memory message and status of callnest, kept as callnest(1)
// documents them: a message names the routine that ran out of room
// (str_alloc, name_alloc, bldnode, push), and the status is 2 for a string
// copy or a path stack entry, 1 for a name entry, 3 for a graph node, a
// note or anything else.
common::Fatal string_copy_failure() { return common::Fatal(2, {"callnest: str_alloc: out of memory!\n"}); }
common::Fatal name_entry_failure() { return common::Fatal(1, {"callnest: name_alloc: Out of space!\n"}); }
common::Fatal node_failure(std::string_view name) {
  return common::Fatal(3, {"callnest: bldnode: out of space for ", name, "\n"});
}
common::Fatal path_entry_failure(std::string_view name) {
  return common::Fatal(2, {"callnest: push: out of space for ", name, "\n"});
}
common::Fatal out_of_memory() { return common::Fatal(3, {"callnest: out of memory!\n"}); }

std::string_view StringStore::copy(std::string_view text) {
  if (text.empty()) return "";  // never a null pointer, which memcpy must not get
  char* room;
  try {
    room = arena_.at(arena_.allocate(text.size()));
  } catch (const std::bad_alloc&) {
    throw string_copy_failure();
  }
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

// The name's copy is the piece of the name table that could not be had:
// that is a name entry that could not be made.
NameId NameEntries::intern(std::string_view name, std::uint64_t hash) {
  try {
    return names_.intern(name, hash);
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
}

void NameEntries::end_reading() {
  names_.release_index();
  make_entries();
}

void NameEntries::make_entries() {
  if (entries_.size() == names_.size()) return;
  try {
    entries_.resize(names_.size());
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
  names_.for_each_place([&](NameId id, common::NameTable::Place place) { entries_[id].place = place; });
}

void NameEntries::prefetch_id(NameId id) const { common::prefetch(&entries_[id]); }

}  // namespace callnest
