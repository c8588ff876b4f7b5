/*
 * Keeps keys in an open-addressed table with linear probing. Slot counts are powers of two, so a
 * mask wraps the probe, and growing before an insert leaves the empty slot that ends each search.
 */
#include "filexref/key_set.h"

#include <algorithm>

#include "common/name_table.h"

namespace filexref {

namespace {

constexpr std::size_t kFirstSlotCount = 1024;

// The set grows before more than 7 slots in 10 are used.
bool too_full(std::size_t used, std::size_t slot_count) { return (used + 1) * 10 > slot_count * 7; }

}  // namespace

bool KeySet::insert(std::uint64_t key) {
  // An empty table counts as too full, so the first insert allocates; 1024 slots double once 716
  // are used.
  if (too_full(count_, slots_.size())) grow();
  std::size_t mask = slots_.size() - 1;
  std::size_t at = common::mix_bits(key) & mask;
  for (; slots_[at] != kEmptySlot; at = (at + 1) & mask)
    if (slots_[at] == key) return false;
  slots_[at] = key;
  ++count_;
  return true;
}

void KeySet::grow() {
  std::vector<std::uint64_t> old(std::max(kFirstSlotCount, slots_.size() * 2), kEmptySlot);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t key : old) {
    if (key == kEmptySlot) continue;
    // Home slots depend on the mask, so every key is placed afresh.
    std::size_t at = common::mix_bits(key) & mask;
    while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
    slots_[at] = key;
  }
}

std::vector<std::uint64_t> KeySet::take_all() {
  std::vector<std::uint64_t> keys;
  keys.reserve(count_);
  for (std::uint64_t key : slots_)
    if (key != kEmptySlot) keys.push_back(key);
  // Swapping frees the storage, which clear() would keep.
  std::vector<std::uint64_t>().swap(slots_);
  count_ = 0;
  return keys;
}

}  // namespace filexref
