#include "calledby/name_sort.h"

#include <algorithm>
#include <cstdint>

#include "calledby/prefetch.h"

namespace calledby {

namespace {

constexpr std::size_t kWindow = 8;
constexpr std::uint32_t kGoesOn = kWindow + 1;
constexpr std::size_t kFetchAhead = 16;

// A name seen through a window of eight bytes at some depth: those bytes as
// one number, padded with zero bytes past its end, and how many bytes of the
// name are left from the depth on, with kGoesOn for more than the window
// holds. Names in order of (window, left) are in name order as far as the
// window reaches: a name that ends inside it comes before one that goes on
// with the same bytes, and of two that end, the shorter comes first.
struct Key {
  std::uint64_t window;
  const char* record;  // where the name lives, to look deeper without a detour
  NameId id;
  std::uint32_t left;
};

bool operator<(const Key& a, const Key& b) {
  if (a.window != b.window) return a.window < b.window;
  return a.left < b.left;
}

bool same_view(const Key& a, const Key& b) { return a.window == b.window && a.left == b.left; }

Key key_at(const char* record, std::size_t depth, NameId id) {
  std::string_view name = NameArena::record_text(record);
  std::size_t left = name.size() > depth ? name.size() - depth : 0;
  std::size_t seen = left < kWindow ? left : kWindow;
  std::uint64_t window = 0;
  for (std::size_t i = 0; i < kWindow; ++i)
    window = window << 8 | (i < seen ? static_cast<unsigned char>(name[depth + i]) : 0u);
  return {window, record, id, static_cast<std::uint32_t>(left < kWindow ? left : kGoesOn)};
}

void look_deeper(Key* begin, Key* end, std::size_t depth) {
  for (Key* key = begin; key != end; ++key) {
    if (end - key > static_cast<std::ptrdiff_t>(kFetchAhead)) prefetch(key[kFetchAhead].record);
    *key = key_at(key->record, depth, key->id);
  }
}

}  // namespace

// Sorts by the first window, then sorts again each run of names that agree
// on it and go on, by their next window, and so on: a name is looked at once
// per window that it shares with another, and the runs still to be sorted
// wait on a list of their own instead of a deep call stack.
std::vector<NameId> names_in_order(const NameTable& names) {
  std::vector<Key> keys(names.size());
  for (std::size_t id = 0; id < keys.size(); ++id)
    keys[id] = key_at(names.record(static_cast<NameId>(id)), 0, static_cast<NameId>(id));

  struct Run {
    std::size_t begin, end, depth;
  };
  std::vector<Run> runs = {{0, keys.size(), 0}};
  while (!runs.empty()) {
    Run run = runs.back();
    runs.pop_back();
    Key* first = keys.data() + run.begin;
    Key* last = keys.data() + run.end;
    // Names that share a long beginning often agree on a whole window.
    bool all_same = std::all_of(first, last, [first](const Key& key) { return same_view(key, *first); });
    if (!all_same) std::sort(first, last);
    for (Key* same = first; same != last;) {
      Key* after = same + 1;
      while (after != last && same_view(*after, *same)) ++after;
      if (after - same > 1 && same->left == kGoesOn) {
        look_deeper(same, after, run.depth + kWindow);
        runs.push_back({static_cast<std::size_t>(same - keys.data()), static_cast<std::size_t>(after - keys.data()),
                        run.depth + kWindow});
      }
      same = after;
    }
  }

  std::vector<NameId> ordered(keys.size());
  for (std::size_t rank = 0; rank < keys.size(); ++rank) ordered[rank] = keys[rank].id;
  return ordered;
}

}  // namespace calledby
