/*
 * Stores names as packed records in large blocks and finds them again through a hash index with
 * linear probing. A name's hash is cut to a 32-bit tag, which picks the slot where probing starts
 * and spares most byte comparisons. Single and batched lookups both end in intern_tagged, which
 * adds new names and lets the index grow.
 */
#include "calledby/name_table.h"

#include <new>

#include "calledby/prefetch.h"

namespace calledby {

namespace {

#ifdef CALLTOOLS_SMALL_BUFFERS
// Fuzzing builds: tiny blocks and tables make every block boundary and
// every growth reachable.
constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kFirstSlotCount = 4;
#else
constexpr std::size_t kBlockSize = 1 << 20;
// Must be a power of two: size minus one serves as the probe mask, and growing only doubles it.
constexpr std::size_t kFirstSlotCount = 1 << 12;
#endif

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
    // The last one to seven bytes are padded with zeros; the length in the starting value sets "a"
    // apart from "a" plus a zero byte.
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

// Where a name with this tag is looked for first: its tag spread over the
// whole table, so that a table can grow without hashing any name again.
std::size_t home_of(std::uint32_t tag, std::size_t mask) {
  return static_cast<std::size_t>((std::uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> 16) & mask;
}

}  // namespace

const char* NameArena::store_record(std::string_view bytes) {
  std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  std::size_t size = sizeof length + bytes.size();
  if (size > room_) start_block(size);
  char* record = free_;
  std::memcpy(record, &length, sizeof length);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (length > 0) std::memcpy(record + sizeof length, bytes.data(), length);
  free_ += size;
  room_ -= size;
  return record;
}

void NameArena::start_block(std::size_t at_least) {
  // A record larger than a block gets a block of exactly its size. What was left of the former
  // block stays unused.
  std::size_t size = at_least > kBlockSize ? at_least : kBlockSize;
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  free_ = blocks_.back().get();
  room_ = size;
}

NameId NameTable::intern(std::string_view name) {
  if (slots_.empty()) slots_.assign(kFirstSlotCount, Slot{0, 0});
  return intern_tagged(name, tag_of(hash_name(name)));
}

// Needs a non-empty slots_, which both callers provide. Probing ends because at least half the
// slots are free.
NameId NameTable::intern_tagged(std::string_view name, std::uint32_t tag) {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = home_of(tag, mask);
  for (;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id_or_end == 0) break;
    if (slot.tag == tag && this->name(slot.id_or_end - 1) == name) return slot.id_or_end - 1;
  }
  if (records_.size() >= kMaxNames) throw std::bad_alloc();  // the numbers are used up
  NameId id = static_cast<NameId>(records_.size());
  // The record comes before the slot, so a failed allocation here leaves no slot pointing to a
  // missing name.
  records_.push_back(arena_.store_record(name));
  slots_[at] = Slot{tag, id + 1};
  // With 4096 slots, the 2049th name doubles the index to 8192.
  if (2 * records_.size() > slots_.size()) grow();
  return id;
}

void NameTable::intern_all(const std::string_view* names, std::size_t count, NameId* ids) {
  constexpr std::size_t kAhead = 64;
  if (slots_.empty()) slots_.assign(kFirstSlotCount, Slot{0, 0});
  std::uint32_t tags[kAhead];
  for (std::size_t first = 0; first < count; first += kAhead) {
    std::size_t n = count - first < kAhead ? count - first : kAhead;
    // Used for the fetches alone: intern_tagged may grow the index within the batch and takes its
    // own mask.
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
      tags[i] = tag_of(hash_name(names[first + i]));
      prefetch(&slots_[home_of(tags[i], mask)]);
    }
    // Each step fetches what the next one reads: slot, number, record.
    for (std::size_t i = 0; i < n; ++i) {
      const Slot& slot = slots_[home_of(tags[i], mask)];
      if (slot.id_or_end != 0) prefetch(&records_[slot.id_or_end - 1]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Slot& slot = slots_[home_of(tags[i], mask)];
      if (slot.id_or_end != 0) prefetch(records_[slot.id_or_end - 1]);
    }
    for (std::size_t i = 0; i < n; ++i) ids[first + i] = intern_tagged(names[first + i], tags[i]);
  }
}

void NameTable::grow() {
  std::vector<Slot> larger(2 * slots_.size(), Slot{0, 0});
  std::size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.id_or_end == 0) continue;
    std::size_t at = home_of(slot.tag, mask);
    while (larger[at].id_or_end != 0) at = (at + 1) & mask;
    // Names are already distinct, so the first free slot will do without comparing any.
    larger[at] = slot;
  }
  slots_.swap(larger);
}

}  // namespace calledby
