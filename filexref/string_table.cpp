#include "filexref/string_table.h"

#include <algorithm>
#include <new>

#include "common/name_order.h"

namespace filexref {

namespace {

#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kFirstSlotCount = 4;  // fuzzing builds: tables grow often
#else
constexpr std::size_t kFirstSlotCount = 1024;
#endif

// How many records ahead a walk in sorted order asks for them.
constexpr std::size_t kLookAhead = 16;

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

std::uint32_t tag_of(std::uint64_t text_hash) { return static_cast<std::uint32_t>(text_hash >> 32); }
std::uint32_t tag_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::uint32_t unit_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

// Eight bytes of a text from offset on as a big-endian number, zeros after
// its end: comparing two of these compares the texts' bytes there.
std::uint64_t bytes_at(std::string_view text, std::size_t offset) {
  unsigned char bytes[8] = {};
  if (offset < text.size()) std::memcpy(bytes, text.data() + offset, std::min<std::size_t>(text.size() - offset, 8));
  std::uint64_t key = 0;
  for (unsigned char byte : bytes) key = key << 8 | byte;
  return key;
}

}  // namespace

std::uint32_t RecordArena::allocate(std::size_t bytes) {
  std::size_t units = (bytes + kUnit - 1) / kUnit;
  if (blocks_.empty() || units > kBlockUnits - next_unit_) {
    // Unit numbers are 32 bits wide; the last block number stays unused so
    // that no slot can look empty.
    if (blocks_.size() + 1 >= (std::size_t{1} << (32 - kBlockShift))) throw std::bad_alloc();
    // A record larger than a block gets a block of its own, filled at once.
    std::size_t block_units = std::max<std::size_t>(units, kBlockUnits);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_units * kUnit));
    next_unit_ = 0;
  }
  std::uint32_t unit = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockShift) | next_unit_;
  next_unit_ = units >= kBlockUnits ? kBlockUnits : next_unit_ + static_cast<std::uint32_t>(units);
  return unit;
}

std::uint64_t StringTable::hash(std::string_view text) {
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

void StringTable::prefetch_slot(std::uint64_t text_hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[home_slot(tag_of(text_hash))]);
}

void StringTable::prefetch_record(std::uint64_t text_hash) const {
  if (slots_.empty()) return;
  std::uint64_t slot = slots_[home_slot(tag_of(text_hash))];
  if (slot != kEmptySlot && tag_in(slot) == tag_of(text_hash)) __builtin_prefetch(arena_.at(unit_in(slot)));
}

std::uint32_t StringTable::intern(std::string_view text, std::uint64_t text_hash) {
  if (too_full(size(), slots_.size())) grow();
  std::uint32_t tag = tag_of(text_hash);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = home_slot(tag);
  for (; slots_[at] != kEmptySlot; at = (at + 1) & mask) {
    if (tag_in(slots_[at]) != tag) continue;
    std::uint32_t unit = unit_in(slots_[at]);
    std::string_view kept = text_at(unit);
    if (kept.size() == text.size() && std::memcmp(kept.data(), text.data(), text.size()) == 0)
      return header_at(unit).id;
  }
  return add(text, tag, at);
}

std::uint32_t StringTable::add(std::string_view text, std::uint32_t tag, std::size_t slot) {
  if (size() >= kNoId) throw std::bad_alloc();  // ids are 32 bits wide
  RecordHeader header{size(), static_cast<std::uint32_t>(text.size())};
  std::uint32_t unit = arena_.allocate(sizeof header + text.size());
  char* record = arena_.at(unit);
  std::memcpy(record, &header, sizeof header);
  if (!text.empty()) std::memcpy(record + sizeof header, text.data(), text.size());
  record_of_id_.push_back(unit);
  payload_.push_back(kNoId);
  slots_[slot] = static_cast<std::uint64_t>(tag) << 32 | unit;
  return header.id;
}

void StringTable::grow() {
  std::vector<std::uint64_t> old(std::max(kFirstSlotCount, slots_.size() * 2), kEmptySlot);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t slot : old) {
    if (slot == kEmptySlot) continue;
    std::size_t at = home_slot(tag_in(slot));
    while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void StringTable::release_lookup() { std::vector<std::uint64_t>().swap(slots_); }

std::vector<std::uint32_t> StringTable::ids_in_byte_order() const {
  // Sorted eight bytes at a time: first on bytes 0 to 7, kept in the keys so
  // that most comparisons touch no text; then each group of keys that agree
  // on all bytes so far is given its next eight bytes and sorted again.
  // Groups are refined depth first, so the stack of levels is only as deep
  // as the longest text has eight-byte steps.
  std::vector<SortKey> keys(size());
  for (std::uint32_t id = 0; id < size(); ++id) {
    std::uint32_t unit = record_of_id_[id];
    keys[id] = {0, unit, static_cast<std::uint32_t>(text_at(unit).size())};
  }
  struct Level {
    std::size_t begin, end, offset, next;  // next: where the search for groups goes on
  };
  std::vector<Level> levels;
  sort_level(keys, 0, keys.size(), 0);
  levels.push_back({0, keys.size(), 0, 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.end) {
      levels.pop_back();
      continue;
    }
    std::size_t from = level.next;
    std::size_t to = from + 1;
    std::size_t horizon = level.offset + 8;
    while (to < level.end && keys[to].bytes == keys[from].bytes && reach(keys[to], horizon) == reach(keys[from], horizon)) ++to;
    level.next = to;
    // Distinct texts that agree so far all go on past these eight bytes.
    if (to - from > 1) {
      sort_level(keys, from, to, horizon);
      levels.push_back({from, to, horizon, from});  // level is not used after this
    }
  }
  std::vector<std::uint32_t> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kLookAhead < keys.size()) __builtin_prefetch(arena_.at(keys[i + kLookAhead].unit));
    ids[i] = header_at(keys[i].unit).id;
  }
  return ids;
}

void StringTable::sort_level(std::vector<SortKey>& keys, std::size_t begin, std::size_t end, std::size_t offset) const {
  for (std::size_t i = begin; i < end; ++i) {
    if (i + kLookAhead < end) __builtin_prefetch(arena_.at(keys[i + kLookAhead].unit) + offset);
    keys[i].bytes = bytes_at(text_at(keys[i].unit), offset);
  }
  std::size_t horizon = offset + 8;
  std::sort(keys.begin() + static_cast<std::ptrdiff_t>(begin), keys.begin() + static_cast<std::ptrdiff_t>(end),
            [horizon](const SortKey& a, const SortKey& b) {
              if (a.bytes != b.bytes) return a.bytes < b.bytes;
              return reach(a, horizon) < reach(b, horizon);
            });
}

void StringTable::prefetch_entry(std::uint32_t id) const {
  __builtin_prefetch(&record_of_id_[id]);
  __builtin_prefetch(&payload_[id]);
}

void StringTable::prefetch_text(std::uint32_t id) const { __builtin_prefetch(arena_.at(record_of_id_[id])); }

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
