#include "common/name_table.h"

#include <algorithm>
#include <new>


namespace common {

namespace {

#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kFirstSlotCount = 4;  // fuzzing builds: the index grows often
#else
constexpr std::size_t kFirstSlotCount = 1024;
#endif

// How many slots of a probe run a prefetch looks at for the name's record.
constexpr std::size_t kPrefetchProbes = 4;

// The index grows before more than 7 slots in 10 are used.
bool too_full(std::size_t count, std::size_t slot_count) { return count * 10 > slot_count * 7; }

std::uint32_t tag_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::uint32_t unit_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

// The byte-order sort looks at a name through a window of seven bytes at a
// time. Its key is those bytes as a big-endian number, zeros past the name's
// end, above one byte that tells how many bytes of the name are left from
// the window's start: 0 to 7 when it ends inside the window, kGoesOn when
// it goes on past it. Keys in numeric order are names in byte order as far
// as the window reaches: a name that ends there comes before the longer
// ones that agree with it up to its end.
constexpr std::size_t kWindow = 7;
constexpr std::uint64_t kGoesOn = kWindow + 1;

std::uint64_t window_at(std::string_view name, std::size_t depth) {
  std::size_t left = name.size() > depth ? name.size() - depth : 0;
  std::size_t seen = std::min(left, kWindow);
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kWindow; ++i) key = key << 8 | (i < seen ? static_cast<unsigned char>(name[depth + i]) : 0u);
  return key << 8 | (left > kWindow ? kGoesOn : left);
}

bool goes_on(std::uint64_t window) { return (window & 0xFF) == kGoesOn; }

}  // namespace

std::uint32_t RecordArena::allocate(std::size_t bytes) {
  std::size_t units = (bytes + kUnit - 1) / kUnit;
  if (blocks_.empty() || units > kBlockUnits - next_unit_) {
    // Unit numbers are 32 bits wide; the last block number stays unused so
    // that no unit number is all ones.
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

// The slot that holds the name, or the free slot where its probe run ends.
// The index always has free slots, so every run ends.
std::size_t NameTable::slot_of(std::string_view name, std::uint32_t tag) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home_slot(tag);; at = (at + 1) & mask) {
    std::uint64_t slot = slots_[at];
    if (slot == kEmptySlot || (tag_in(slot) == tag && text_at(unit_in(slot)) == name)) return at;
  }
}

NameId NameTable::intern(std::string_view name, std::uint64_t name_hash) {
  if (too_full(size() + 1, slots_.size())) grow_index(size() + 1);
  if (!made_by_this_key(name_hash)) name_hash = hash(name);
  std::uint32_t tag = tag_of(name_hash);
  std::size_t at = slot_of(name, tag);
  if (slots_[at] != kEmptySlot) return header_at(unit_in(slots_[at])).id;
  // Honest names make runs this long about never; names chosen to share a
  // hash under an old key share none under the new one.
  if (((at - home_slot(tag)) & (slots_.size() - 1)) > kLongRun && rehashed_at_size_ != slots_.size()) {
    rehash_with_fresh_key();
    tag = tag_of(hash(name));
    at = slot_of(name, tag);
  }
  return add(name, tag, at);
}

NameId NameTable::add(std::string_view name, std::uint32_t tag, std::size_t slot) {
  // Ids and lengths are 32 bits wide, and kNoName is no id.
  if (size() >= kNoName || name.size() > UINT32_MAX) throw std::bad_alloc();
  RecordHeader header{static_cast<NameId>(size()), static_cast<std::uint32_t>(name.size())};
  Place place = arena_.allocate(sizeof header + name.size());
  char* record = arena_.at(place);
  std::memcpy(record, &header, sizeof header);
  if (!name.empty()) std::memcpy(record + sizeof header, name.data(), name.size());
  record_of_id_.push_back(place);
  slots_[slot] = static_cast<std::uint64_t>(tag) << 32 | place;
  return header.id;
}

void NameTable::intern_all(std::span<const std::string_view> names, NameId* ids) {
  // Memory, not arithmetic, sets the pace: a name's slot and record are
  // rarely in cache. Asking for all of a batch first lets the waits overlap.
  std::uint64_t hashes[kLookupBatch];
  for (std::size_t first = 0; first < names.size(); first += kLookupBatch) {
    std::span<const std::string_view> batch = names.subspan(first, std::min(kLookupBatch, names.size() - first));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      hashes[i] = hash(batch[i]);
      prefetch_slot(hashes[i]);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) prefetch_record(hashes[i]);
    for (std::size_t i = 0; i < batch.size(); ++i) ids[first + i] = intern(batch[i], hashes[i]);
  }
}

NameId NameTable::find(std::string_view name, std::uint64_t name_hash) const {
  if (slots_.empty()) return kNoName;
  if (!made_by_this_key(name_hash)) name_hash = hash(name);
  std::uint64_t slot = slots_[slot_of(name, tag_of(name_hash))];
  return slot == kEmptySlot ? kNoName : header_at(unit_in(slot)).id;
}

// A name is most often in its home slot or a few slots after it, which
// share the home slot's cache line or the next one.
void NameTable::prefetch_record(std::uint64_t name_hash) const {
  if (slots_.empty()) return;
  std::uint32_t tag = tag_of(name_hash);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = home_slot(tag);
  for (std::size_t probe = 0; probe < kPrefetchProbes; ++probe, at = (at + 1) & mask) {
    std::uint64_t slot = slots_[at];
    if (slot == kEmptySlot) return;
    if (tag_in(slot) == tag) return prefetch(arena_.at(unit_in(slot)));
  }
}

void NameTable::reserve(std::size_t count) {
  if (count > kNoName) throw std::bad_alloc();
  if (too_full(count, slots_.size())) grow_index(count);
  // Doubling, so that reserving one more name at a time stays linear.
  if (count > record_of_id_.capacity()) record_of_id_.reserve(std::max(count, 2 * record_of_id_.capacity()));
}

void NameTable::grow_index(std::size_t count) {
  std::size_t slot_count = std::max(kFirstSlotCount, slots_.size() * 2);
  while (too_full(count, slot_count)) slot_count *= 2;
  std::vector<std::uint64_t> old(slot_count, kEmptySlot);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t slot : old) {
    if (slot == kEmptySlot) continue;
    std::size_t at = home_slot(tag_in(slot));
    while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void NameTable::rehash_with_fresh_key() {
  key_ = fresh_hash_key();
  ++key_number_;
  rehashed_at_size_ = slots_.size();
  if (slots_.empty()) return;
  std::fill(slots_.begin(), slots_.end(), kEmptySlot);
  std::size_t mask = slots_.size() - 1;
  for (Place place : record_of_id_) {
    std::uint32_t tag = tag_of(hash(text_at(place)));
    std::size_t at = home_slot(tag);
    while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint64_t>(tag) << 32 | place;
  }
}

void NameTable::release_index() { std::vector<std::uint64_t>().swap(slots_); }

std::vector<NameId> NameTable::ids_in_byte_order() const {
  struct SortKey {
    std::uint64_t window;
    Place place;
    NameId id;
  };
  auto same_window = [](const SortKey& a, const SortKey& b) { return a.window == b.window; };
  // Names that share a long beginning often agree on a whole window.
  auto sort_on_windows = [&](SortKey* first, SortKey* last) {
    if (std::all_of(first, last, [&](const SortKey& key) { return same_window(key, *first); })) return;
    std::sort(first, last, [](const SortKey& a, const SortKey& b) { return a.window < b.window; });
  };
  auto look_deeper = [&](SortKey* first, SortKey* last, std::size_t depth) {
    for (SortKey* key = first; key != last; ++key) {
      if (last - key > static_cast<std::ptrdiff_t>(kPrefetchAhead)) prefetch(arena_.at(key[kPrefetchAhead].place));
      key->window = window_at(text_at(key->place), depth);
    }
  };

  std::vector<SortKey> keys(size());
  for (NameId id = 0; id < size(); ++id) keys[id] = {window_at(text(id), 0), record_of_id_[id], id};
  sort_on_windows(keys.data(), keys.data() + keys.size());
  // A level is a range of keys sorted on their windows at its depth, searched
  // from next on for groups of names that agree on the whole window and go
  // on. Each such group is sorted on its next window as a level of its own
  // before the search goes on, so there are only as many levels at a time as
  // the longest shared beginning has windows, and no machine stack is used.
  struct Level {
    std::size_t next, end, depth;
  };
  std::vector<Level> levels = {{0, keys.size(), 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.end) {
      levels.pop_back();
      continue;
    }
    SortKey* same = keys.data() + level.next;
    SortKey* after = std::find_if_not(same + 1, keys.data() + level.end, [&](const SortKey& key) { return same_window(key, *same); });
    level.next = static_cast<std::size_t>(after - keys.data());
    // Distinct names that agree this far all go on past the window.
    if (after - same > 1 && goes_on(same->window)) {
      std::size_t depth = level.depth + kWindow;
      look_deeper(same, after, depth);
      sort_on_windows(same, after);
      levels.push_back({static_cast<std::size_t>(same - keys.data()), level.next, depth});
    }
  }
  std::vector<NameId> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) ids[i] = keys[i].id;
  return ids;
}

NameTable::ByteOrder NameTable::byte_order() const {
  ByteOrder order{ids_in_byte_order(), std::vector<Rank>(size())};
  for (Rank rank = 0; rank < order.ids.size(); ++rank) order.ranks[order.ids[rank]] = rank;
  return order;
}

}  // namespace common
