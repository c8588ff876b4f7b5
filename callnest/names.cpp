#include "callnest/names.h"

#include <cstring>
#include <new>

#include "common/prefetch.h"

namespace callnest {

common::Fatal string_copy_failure() { return common::Fatal(2, {"callnest: str_alloc: out of memory!\n"}); }
common::Fatal name_entry_failure() { return common::Fatal(1, {"callnest: name_alloc: Out of space!\n"}); }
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

// The entry and the copy of its name are one piece of the name table; when
// either cannot be had, the name entry is what could not be made.
NameId NameTable::intern(std::string_view name, std::uint64_t hash) {
  try {
    NameId id = names_.intern(name, hash);
    if (id == entries_.size()) entries_.push_back({.place = names_.place(id)});
    return id;
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
}

void NameTable::prefetch_id(NameId id) const { common::prefetch(&entries_[id]); }

}  // namespace callnest
