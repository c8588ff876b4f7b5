#include "calledby/name_table.h"

#include <cstring>
#include <new>

namespace calledby {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kFirstSlotCount = 1 << 12;

// A fast hash over eight bytes at a time; names are short and not hostile.
std::uint64_t hash_name(std::string_view name) {
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

const char* NameArena::store(std::string_view bytes) {
  if (bytes.empty()) return "";
  if (bytes.size() > room_) start_block(bytes.size());
  char* at = free_;
  std::memcpy(at, bytes.data(), bytes.size());
  free_ += bytes.size();
  room_ -= bytes.size();
  return at;
}

void NameArena::start_block(std::size_t at_least) {
  std::size_t size = at_least > kBlockSize ? at_least : kBlockSize;
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  free_ = blocks_.back().get();
  room_ = size;
}

NameId NameTable::intern(std::string_view name) {
  if (slots_.empty()) slots_.assign(kFirstSlotCount, 0);
  std::uint64_t hash = hash_name(name);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  for (;; at = (at + 1) & mask) {
    std::uint64_t slot = slots_[at];
    if (slot == 0) break;
    if (slot_hash_matches(slot, hash) && this->name(slot_id(slot)) == name) return slot_id(slot);
  }
  // Number kMaxNames would not fit a slot: that table cannot grow further.
  if (entries_.size() >= kMaxNames) throw std::bad_alloc();
  NameId id = static_cast<NameId>(entries_.size());
  entries_.push_back({arena_.store(name), static_cast<std::uint32_t>(name.size())});
  slots_[at] = slot_value(hash, id);
  if (2 * entries_.size() > slots_.size()) grow();
  return id;
}

void NameTable::grow() {
  std::vector<std::uint64_t> larger(2 * slots_.size(), 0);
  std::size_t mask = larger.size() - 1;
  for (std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t at = static_cast<std::size_t>(hash_name(name(slot_id(slot)))) & mask;
    while (larger[at] != 0) at = (at + 1) & mask;
    larger[at] = slot;
  }
  slots_.swap(larger);
}

}  // namespace calledby
