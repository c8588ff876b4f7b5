/*
 * Numbers distinct texts by keeping their bytes in one block, a start offset per number, and an
 * index searched by linear probing. find and intern share probe; intern fills the slot it returns
 * before it may grow the index, because growing moves the slots. At least half the slots stay
 * empty, which is what ends a probe for a new text.
 */
#include "calldot/string_table.h"

#include <cstring>
#include <functional>
#include <new>

namespace calldot {

namespace {
// Must be a power of two, since probe uses the size minus one as a mask.
constexpr std::size_t kFirstIndexSize = 1024;
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
}  // namespace

StringTable::StringTable() : slots_(kFirstIndexSize, Slot{0, 0, kNotFound}) {}

std::uint32_t StringTable::hash_of(std::string_view text) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

std::string_view StringTable::text_at(std::uint64_t start) const {
  std::uint32_t length;
  // Copied, as the length may lie at any offset: "abc" at 0 takes 7 bytes, so the next text starts
  // at 7.
  std::memcpy(&length, bytes_.data() + start, kLengthBytes);
  return {bytes_.data() + start + kLengthBytes, length};
}

std::size_t StringTable::probe(std::string_view wanted, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id == kNotFound) return at;
    if (slot.hash == hash && text_at(slot.start) == wanted) return at;
  }
}

// An empty slot has the id kNotFound, so a miss needs no test of its own.
std::uint32_t StringTable::find(std::string_view text) const { return slots_[probe(text, hash_of(text))].id; }

std::uint32_t StringTable::intern(std::string_view text) {
  std::uint32_t hash = hash_of(text);
  std::size_t at = probe(text, hash);
  if (slots_[at].id != kNotFound) return slots_[at].id;

  // The next number is the count so far. UINT32_MAX cannot be given out, as it marks an empty
  // slot.
  auto id = static_cast<std::uint32_t>(size());
  // Lines are read in pieces of 511 bytes, so no text comes near the
  // length limit; the number of texts might.
  if (id == kNotFound || text.size() > UINT32_MAX) throw std::bad_alloc();
  std::uint64_t start = bytes_.size();
  auto length = static_cast<std::uint32_t>(text.size());
  bytes_.append(reinterpret_cast<const char*>(&length), kLengthBytes);
  bytes_.append(text);
  starts_.push_back(start);
  slots_[at] = {start, hash, id};
  // The 513th text doubles the first 1024 slots to 2048.
  if (2 * size() > slots_.size()) grow_index();
  return id;
}

void StringTable::grow_index() {
  std::vector<Slot> old(slots_.size() * 2, Slot{0, 0, kNotFound});
  // After the swap old holds the filled slots. Their texts are distinct, so the stored hashes
  // suffice to place them again.
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == kNotFound) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].id != kNotFound) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace calldot
