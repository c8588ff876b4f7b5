#include "common/name_table.h"

#include <algorithm>
#include <bit>
#include <new>

#include "common/parts.h"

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
  if (blocks_.empty() || bytes > last_capacity_ - used_.back()) {
    // Places are 32 bits wide; the last block number stays unused so that
    // no place is all ones.
    if (blocks_.size() + 1 >= (std::size_t{1} << (32 - kBlockShift))) throw std::bad_alloc();
    // Room for the block's count first, so that a failure leaves no block
    // without one; doubling, so that adding blocks stays linear.
    if (used_.size() == used_.capacity()) used_.reserve(2 * used_.size() + 1);
    // Room larger than a block gets a block of its own, filled at once.
    const std::uint32_t capacity = block_bytes(blocks_.size());
    const bool own = bytes > capacity;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(own ? bytes : capacity));
    used_.push_back(0);
    last_capacity_ = capacity;
    if (own) {
      used_.back() = last_capacity_ = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, kBlockBytes));
      return static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockShift);
    }
  }
  std::uint32_t place = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockShift) | used_.back();
  used_.back() += static_cast<std::uint32_t>(bytes);
  return place;
}

// The slot that holds the name, or the free slot where its probe run ends.
// The index always has free slots, so every run ends.
std::size_t NameTable::slot_of(std::string_view name, std::uint64_t name_hash) const {
  std::uint8_t tag = tag_of(name_hash);
  std::size_t mask = slot_count_ - 1;
  for (std::size_t at = home_slot(name_hash);; at = (at + 1) & mask) {
    std::uint8_t slot_tag = tags_[at];
    if (slot_tag == kEmptySlot || (slot_tag == tag && text_at(places_[at]) == name)) return at;
  }
}

NameId NameTable::intern(std::string_view name, std::uint64_t name_hash) {
  if (too_full(size() + 1, slot_count_)) grow_index(size() + 1);
  if (!made_by_this_key(name_hash)) name_hash = hash(name);
  std::size_t at = slot_of(name, name_hash);
  if (tags_[at] != kEmptySlot) return id_at(places_[at]);
  // Honest names make runs this long about never; names chosen to share a
  // hash under an old key share none under the new one.
  if (((at - home_slot(name_hash)) & (slot_count_ - 1)) > kLongRun && rehashed_at_size_ != slot_count_) {
    rehash_with_fresh_key();
    name_hash = hash(name);
    at = slot_of(name, name_hash);
  }
  return add(name, name_hash, at);
}

NameId NameTable::add(std::string_view name, std::uint64_t name_hash, std::size_t slot) {
  // Ids and lengths are 32 bits wide, and kNoName is no id.
  if (size() >= kNoName || name.size() > UINT32_MAX) throw std::bad_alloc();
  auto id = static_cast<NameId>(size());
  Place place = arena_.allocate(record_size(name.size()));
  char* record = arena_.at(place);
  std::memcpy(record, &id, sizeof id);
  char* text = record + kIdBytes + 1;
  if (name.size() < kLongLength) {
    record[kIdBytes] = static_cast<char>(name.size());
  } else {
    record[kIdBytes] = static_cast<char>(kLongLength);
    auto length = static_cast<std::uint32_t>(name.size());
    std::memcpy(text, &length, sizeof length);
    text += sizeof length;
  }
  if (!name.empty()) std::memcpy(text, name.data(), name.size());
  tags_[slot] = tag_of(name_hash);
  places_[slot] = place;
  ++count_;
  return id;
}

void NameTable::intern_all(std::span<const std::string_view> names, NameId* ids) {
  std::uint64_t none[kLookupBatch];
  std::fill(none, none + kLookupBatch, kNoHash);
  for (std::size_t first = 0; first < names.size(); first += kLookupBatch)
    intern_all(names.subspan(first, std::min(kLookupBatch, names.size() - first)), none, ids + first);
}

void NameTable::intern_all(std::span<const std::string_view> names, const std::uint64_t* made_ahead, NameId* ids) {
  // Memory, not arithmetic, sets the pace: a name's slot and record are
  // rarely in cache. Asking for all of a batch first lets the waits overlap.
  std::uint64_t hashes[kLookupBatch];
  for (std::size_t first = 0; first < names.size(); first += kLookupBatch) {
    std::span<const std::string_view> batch = names.subspan(first, std::min(kLookupBatch, names.size() - first));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      hashes[i] = hash(batch[i], made_ahead[first + i]);
      prefetch_slot(hashes[i]);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) prefetch_record(hashes[i]);
    for (std::size_t i = 0; i < batch.size(); ++i) ids[first + i] = intern(batch[i], hashes[i]);
  }
}

NameId NameTable::find(std::string_view name, std::uint64_t name_hash) const {
  if (slot_count_ == 0) return kNoName;
  if (!made_by_this_key(name_hash)) name_hash = hash(name);
  std::size_t at = slot_of(name, name_hash);
  return tags_[at] == kEmptySlot ? kNoName : id_at(places_[at]);
}

// A name is most often in its home slot or a few slots after it, which
// share the home slot's cache line or the next one.
void NameTable::prefetch_record(std::uint64_t name_hash) const {
  if (slot_count_ == 0) return;
  std::uint8_t tag = tag_of(name_hash);
  std::size_t mask = slot_count_ - 1;
  std::size_t at = home_slot(name_hash);
  for (std::size_t probe = 0; probe < kPrefetchProbes; ++probe, at = (at + 1) & mask) {
    if (tags_[at] == kEmptySlot) return;
    if (tags_[at] == tag) return prefetch(arena_.at(places_[at]));
  }
}

void NameTable::reserve(std::size_t count) {
  if (count > kNoName) throw std::bad_alloc();
  if (too_full(count, slot_count_)) grow_index(count);
}

void NameTable::grow_index(std::size_t count) {
  std::size_t slot_count = std::max(kFirstSlotCount, slot_count_ * 2);
  while (too_full(count, slot_count)) slot_count *= 2;
  build_index(slot_count);
}

// The slots keep too little of a hash to find a name's place in a larger
// index, so every name is hashed again, in the order of the records. The
// old index goes first: the two are never held at once.
void NameTable::build_index(std::size_t slot_count) {
  tags_.reset();
  places_.reset();
  slot_count_ = 0;
  auto tags = std::make_unique<std::uint8_t[]>(slot_count);  // all kEmptySlot
  places_ = std::make_unique_for_overwrite<Place[]>(slot_count);
  tags_ = std::move(tags);
  slot_count_ = slot_count;
  std::size_t mask = slot_count - 1;
  // In batches, the slots of a batch asked for before the first is filled.
  std::uint64_t hashes[kLookupBatch];
  Place places[kLookupBatch];
  std::size_t batch = 0;
  auto fill_batch = [&] {
    for (std::size_t i = 0; i < batch; ++i) {
      std::size_t at = home_slot(hashes[i]);
      while (tags_[at] != kEmptySlot) at = (at + 1) & mask;
      tags_[at] = tag_of(hashes[i]);
      places_[at] = places[i];
    }
    batch = 0;
  };
  for_each_place([&](NameId, Place place) {
    hashes[batch] = hash(text_at(place));
    places[batch] = place;
    prefetch_slot(hashes[batch++]);
    if (batch == kLookupBatch) fill_batch();
  });
  fill_batch();
}

void NameTable::rehash_with_fresh_key() {
  key_ = fresh_hash_key();
  ++key_number_;
  rehashed_at_size_ = slot_count_;
  if (slot_count_ != 0) build_index(slot_count_);
}

void NameTable::release_index() {
  tags_.reset();
  places_.reset();
  slot_count_ = 0;
}

void NameTable::learn_places() const {
  // Doubling, so that learning one more place at a time stays linear.
  if (place_of_id_.capacity() < count_) place_of_id_.reserve(std::max(count_, 2 * place_of_id_.capacity()));
  if (place_of_id_.size() == count_) return;
  Place place = place_of_id_.empty() ? 0 : next_record(place_of_id_.back());
  for (;;) {
    place_of_id_.push_back(place);
    if (place_of_id_.size() == count_) return;
    place = next_record(place);
  }
}

namespace {

struct SortKey {
  std::uint64_t window;
  NameTable::Place place;
};

// From this many names on, the byte order is sorted in parts.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kNamesForParts = 64;  // fuzzing builds: parts often
#else
constexpr std::size_t kNamesForParts = std::size_t{1} << 16;
#endif

}  // namespace

// The names are first put in buckets by the first bits of their first two
// bytes, in one count and one pass over the records in id order; each
// bucket is then sorted on its own, so that the keys of one bucket at a
// time are held (one in each part). There are about as many buckets as
// names, up to one for each two first bytes, so that a small table does
// not pay for a large count.
std::vector<NameTable::Place> NameTable::places_in_byte_order() const {
  const unsigned bucket_bits = std::clamp(static_cast<unsigned>(std::bit_width(count_)), 1u, 16u);
  const unsigned bucket_shift = 64 - bucket_bits;
  std::vector<Place> order(count_);
  std::vector<std::uint32_t> starts((std::size_t{1} << bucket_bits) + 1, 0);
  auto bucket_of = [&](Place place) { return window_at(text_at(place), 0) >> bucket_shift; };
  for_each_place([&](NameId, Place place) { ++starts[bucket_of(place) + 1]; });
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  for_each_place([&](NameId, Place place) { order[starts[bucket_of(place)]++] = place; });
  // starts[b] is now where bucket b + 1 begins.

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
  // A level is a range of keys sorted on their windows at its depth, searched
  // from next on for groups of names that agree on the whole window and go
  // on. Each such group is sorted on its next window as a level of its own
  // before the search goes on, so there are only as many levels at a time as
  // the longest shared beginning has windows, and no machine stack is used.
  struct Level {
    std::size_t next, end, depth;
  };
  auto sort_buckets = [&](std::size_t first_bucket, std::size_t end_bucket) {
    std::vector<SortKey> keys;
    std::vector<Level> levels;
    for (std::size_t b = first_bucket; b < end_bucket; ++b) {
      std::size_t begin = b == 0 ? 0 : starts[b - 1], end = starts[b];
      if (end - begin < 2) continue;
      keys.resize(end - begin);
      for (std::size_t i = 0; i < keys.size(); ++i) keys[i].place = order[begin + i];
      look_deeper(keys.data(), keys.data() + keys.size(), 0);
      sort_on_windows(keys.data(), keys.data() + keys.size());
      levels.assign(1, {0, keys.size(), 0});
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
      for (std::size_t i = 0; i < keys.size(); ++i) order[begin + i] = keys[i].place;
    }
  };
  // Runs of buckets with about as many names each are sorted at the same
  // time, each part holding the keys of one bucket at a time.
  const std::size_t buckets = starts.size() - 1;
  unsigned parts = part_count(count_, kNamesForParts);
  std::size_t part_start[kMostParts + 1] = {};
  for (unsigned part = 1; part < parts; ++part)
    part_start[part] = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(buckets),
                         part_begin(count_, parts, part)) -
        starts.begin());
  part_start[parts] = buckets;
  run_parts(parts, [&](unsigned part) { sort_buckets(part_start[part], part_start[part + 1]); });
  return order;
}

std::vector<NameId> NameTable::ids_in_byte_order() const {
  std::vector<Place> places = places_in_byte_order();
  std::vector<NameId> ids(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i + kPrefetchAhead < places.size()) prefetch_at(places[i + kPrefetchAhead]);
    ids[i] = id_at(places[i]);
  }
  return ids;
}

NameTable::ByteOrder NameTable::byte_order() const {
  ByteOrder order{ids_in_byte_order(), std::vector<Rank>(size())};
  for (Rank rank = 0; rank < order.ids.size(); ++rank) order.ranks[order.ids[rank]] = rank;
  return order;
}

}  // namespace common
