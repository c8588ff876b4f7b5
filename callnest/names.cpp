#include "callnest/names.h"

#include <cstring>
#include <new>
#include <utility>

namespace callnest {

namespace {
#ifdef CALLTOOLS_SMALL_BUFFERS
// Fuzzing builds: tiny blocks make every block boundary reachable.
constexpr std::size_t kBlockSize = 64;
#else
constexpr std::size_t kBlockSize = 1 << 20;
#endif
// Enough for every record kept in an arena.
constexpr std::size_t kAlignment = 8;
static_assert(alignof(NameEntry) <= kAlignment);
}  // namespace

common::Fatal string_copy_failure() { return common::Fatal(2, {"callnest: str_alloc: out of memory!\n"}); }
common::Fatal name_entry_failure() { return common::Fatal(1, {"callnest: name_alloc: Out of space!\n"}); }
common::Fatal out_of_memory() { return common::Fatal(3, {"callnest: out of memory!\n"}); }

void* Arena::allocate(std::size_t size) {
  size = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (size > free_length_) {
    // Something larger than a quarter block gets a block of its own, so
    // that little is left unused at the end of a block.
    std::size_t block_size = size > kBlockSize / 4 ? size : kBlockSize;
    try {
      std::unique_ptr<char[]> block(new char[block_size]);
      blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (block_size == size) return blocks_.back().get();
    free_ = blocks_.back().get();
    free_length_ = block_size;
  }
  char* room = free_;
  free_ += size;
  free_length_ -= size;
  return room;
}

std::string_view StringStore::copy(std::string_view text) {
  if (text.empty()) return "";  // never a null pointer, which memcpy must not get
  void* room = arena_.allocate(text.size());
  if (!room) throw string_copy_failure();
  std::memcpy(room, text.data(), text.size());
  return {static_cast<const char*>(room), text.size()};
}

NameTable::Interned NameTable::intern(std::string_view name, std::uint32_t hash) {
  NameId id;
  if (NameEntry* found = index_.find(name, hash, &id)) return {id, *found};
  return add(name, hash);
}

// The entry and its text take one piece of storage; when none can be had,
// the name entry is what could not be made.
NameTable::Interned NameTable::add(std::string_view name, std::uint32_t hash) {
  if (entries_.size() >= kNone) throw name_entry_failure();
  void* room = arena_.allocate(sizeof(NameEntry) + name.size());
  if (!room) throw name_entry_failure();
  auto* entry = new (room) NameEntry;
  entry->length = static_cast<std::uint32_t>(name.size());
  if (!name.empty()) std::memcpy(entry + 1, name.data(), name.size());
  NameId id = static_cast<NameId>(entries_.size());
  try {
    entries_.push_back(entry);
    index_.insert(entry, id, hash);
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
  return {id, *entry};
}

}  // namespace callnest
