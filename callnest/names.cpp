#include "callnest/names.h"

#include <cstring>
#include <functional>
#include <new>

namespace callnest {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kFirstSlots = 1 << 10;
}  // namespace

common::Fatal string_copy_failure() { return common::Fatal(2, {"callnest: str_alloc: out of memory!\n"}); }
common::Fatal name_entry_failure() { return common::Fatal(1, {"callnest: name_alloc: Out of space!\n"}); }
common::Fatal out_of_memory() { return common::Fatal(3, {"callnest: out of memory!\n"}); }

char* StringStore::room_for(std::size_t length) {
  if (length > free_length_) {
    // A text longer than a quarter block gets a block of its own, so that
    // little is left unused at the end of a block.
    std::size_t size = length > kBlockSize / 4 ? length : kBlockSize;
    try {
      blocks_.emplace_back(new char[size]);
    } catch (const std::bad_alloc&) {
      throw string_copy_failure();
    }
    if (size == length) return blocks_.back().get();
    free_ = blocks_.back().get();
    free_length_ = size;
  }
  char* room = free_;
  free_ += length;
  free_length_ -= length;
  return room;
}

std::string_view StringStore::copy(std::string_view text) {
  if (text.empty()) return "";  // never a null pointer, which memcpy must not get
  char* room = room_for(text.size());
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

std::uint32_t NameIndex::hash(std::string_view name) {
  std::size_t full = std::hash<std::string_view>{}(name);
  return static_cast<std::uint32_t>(full ^ (full >> 32));
}

void NameIndex::place(Slot slot) {
  std::size_t at = slot.hash & mask_;
  while (slots_[at].id != kNone) at = (at + 1) & mask_;
  slots_[at] = slot;
}

void NameIndex::grow() {
  std::vector<Slot> old_slots(slots_.empty() ? kFirstSlots : slots_.size() * 2);
  slots_.swap(old_slots);
  mask_ = slots_.size() - 1;
  for (const Slot& slot : old_slots)
    if (slot.id != kNone) place(slot);
}

void NameIndex::insert(std::uint32_t id, std::uint32_t hash) {
  // At most half full, so that probe runs stay short.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  place({hash, id});
  ++used_;
}

NameId NameTable::intern(std::string_view name) {
  std::uint32_t hash = NameIndex::hash(name);
  NameId found = index_.find(name, hash, [this](NameId id) { return entries_[id].name(); });
  if (found != kNone) return found;

  // The entry is taken first, then its text is copied.
  if (entries_.size() >= kNone) throw name_entry_failure();
  try {
    entries_.push_back({nullptr, 0});
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
  std::string_view text = store_.copy(name);
  NameId id = static_cast<NameId>(entries_.size() - 1);
  entries_[id].text = text.data();
  entries_[id].length = static_cast<std::uint32_t>(text.size());
  try {
    index_.insert(id, hash);
  } catch (const std::bad_alloc&) {
    throw name_entry_failure();
  }
  return id;
}

}  // namespace callnest
