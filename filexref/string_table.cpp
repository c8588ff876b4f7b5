#include "filexref/string_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/name_order.h"

namespace filexref {

namespace {

constexpr std::size_t kFirstSlotCount = 1024;

// Tables grow before more than 7 slots in 10 are used.
bool too_full(std::size_t used, std::size_t slot_count) { return (used + 1) * 10 > slot_count * 7; }

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

std::uint64_t hash_text(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = text.size() * kMultiplier;
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * kMultiplier;
  }
  return mix(h);
}

// The first eight bytes of a text as a big-endian number, zeros after its
// end: comparing two of these is comparing the texts' first eight bytes.
std::uint64_t leading_bytes(std::string_view text) {
  std::uint64_t key = 0;
  std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < n) key |= static_cast<unsigned char>(text[i]);
  }
  return key;
}

}  // namespace

std::string_view ByteArena::keep(std::string_view bytes) {
  if (bytes.empty()) return {"", 0};
  if (bytes.size() > room_) {
    std::size_t size = std::max(kBlockSize, bytes.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    room_ = size;
  }
  std::memcpy(next_, bytes.data(), bytes.size());
  std::string_view kept(next_, bytes.size());
  next_ += bytes.size();
  room_ -= bytes.size();
  return kept;
}

std::uint32_t StringTable::intern(std::string_view text) {
  if (too_full(entries_.size(), slots_.size())) grow();
  std::uint32_t hash = static_cast<std::uint32_t>(hash_text(text) >> 32);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (; slots_[at] != kEmptySlot; at = (at + 1) & mask) {
    if (static_cast<std::uint32_t>(slots_[at] >> 32) != hash) continue;
    std::uint32_t id = static_cast<std::uint32_t>(slots_[at]);
    const Entry& entry = entries_[id];
    if (entry.length == text.size() && std::memcmp(entry.data, text.data(), text.size()) == 0) return id;
  }
  if (entries_.size() >= kNoId) throw std::bad_alloc();  // ids are 32 bits wide
  std::uint32_t id = size();
  std::string_view copy = arena_.keep(text);
  entries_.push_back({copy.data(), static_cast<std::uint32_t>(copy.size()), kNoId});
  slots_[at] = static_cast<std::uint64_t>(hash) << 32 | id;
  return id;
}

void StringTable::place(std::uint64_t slot_value) {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = (slot_value >> 32) & mask;
  while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
  slots_[at] = slot_value;
}

void StringTable::grow() {
  std::vector<std::uint64_t> old(std::max(kFirstSlotCount, slots_.size() * 2), kEmptySlot);
  old.swap(slots_);
  for (std::uint64_t slot_value : old)
    if (slot_value != kEmptySlot) place(slot_value);
}

void StringTable::release_lookup() { std::vector<std::uint64_t>().swap(slots_); }

std::vector<std::uint32_t> StringTable::ids_in_byte_order() const {
  // Sorting on the leading bytes kept beside each id settles most
  // comparisons without reaching for the text itself.
  struct Key {
    std::uint64_t leading;
    std::uint32_t id;
  };
  std::vector<Key> keys(entries_.size());
  for (std::uint32_t id = 0; id < size(); ++id) keys[id] = {leading_bytes(text(id)), id};
  std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
    if (a.leading != b.leading) return a.leading < b.leading;
    return common::compare_names(text(a.id), text(b.id)) < 0;
  });
  std::vector<std::uint32_t> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) ids[i] = keys[i].id;
  return ids;
}

bool KeySet::insert(std::uint64_t key) {
  if (too_full(count_, slots_.size())) grow();
  std::size_t mask = slots_.size() - 1;
  std::size_t at = mix(key) & mask;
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
    std::size_t at = mix(key) & mask;
    while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
    slots_[at] = key;
  }
}

std::vector<std::uint64_t> KeySet::take_all() {
  std::vector<std::uint64_t> keys;
  keys.reserve(count_);
  for (std::uint64_t key : slots_)
    if (key != kEmptySlot) keys.push_back(key);
  std::vector<std::uint64_t>().swap(slots_);
  count_ = 0;
  return keys;
}

}  // namespace filexref
