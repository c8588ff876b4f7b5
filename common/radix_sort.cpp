#include "common/radix_sort.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <span>

#include "common/parts.h"

namespace common {

namespace {

constexpr unsigned kMaxDigitBits = 11;  // a count table of 2048 entries stays in the first-level cache
constexpr std::size_t kSmall = 256;     // below this, a comparison sort is quicker
// From this many keys on, the keys are first spread by their top digit in
// parts, on threads of their own, and the ranges of one top digit are then
// sorted, several at once.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kKeysForParts = 1000;  // fuzzing builds: parts often
#else
constexpr std::size_t kKeysForParts = std::size_t{1} << 17;
#endif

// Sorts keys below 2^key_bits by their digits from the lowest up, moving
// them between keys and scratch (of the same size) at each pass; the
// sorted keys end in keys.
void sort_by_low_digits(std::span<std::uint64_t> keys, std::span<std::uint64_t> scratch, unsigned key_bits) {
  if (keys.size() < kSmall || key_bits == 0) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  unsigned passes = (key_bits + kMaxDigitBits - 1) / kMaxDigitBits;
  unsigned digit_bits = (key_bits + passes - 1) / passes;
  std::size_t buckets = std::size_t{1} << digit_bits;
  std::uint64_t digit_mask = buckets - 1;

  // The counts of every pass come from one look at the keys.
  std::vector<std::size_t> counts(passes * buckets, 0);
  for (std::uint64_t key : keys)
    for (unsigned pass = 0; pass < passes; ++pass)
      ++counts[pass * buckets + ((key >> (pass * digit_bits)) & digit_mask)];

  std::uint64_t* from = keys.data();
  std::uint64_t* to = scratch.data();
  for (unsigned pass = 0; pass < passes; ++pass) {
    std::size_t* starts = &counts[pass * buckets];
    std::size_t total = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      std::size_t n = starts[b];
      starts[b] = total;
      total += n;
    }
    unsigned shift = pass * digit_bits;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::uint64_t key = from[i];
      to[starts[(key >> shift) & digit_mask]++] = key;
    }
    std::swap(from, to);
  }
  if (from != keys.data()) std::memcpy(keys.data(), from, keys.size() * sizeof *from);
}

// Whether more than half the keys have one top digit, as the parts would
// spread them by it.
bool most_share_top_digit(std::span<const std::uint64_t> keys, unsigned key_bits) {
  unsigned low_bits = key_bits - kMaxDigitBits;
  std::vector<std::size_t> counts(std::size_t{1} << kMaxDigitBits, 0);
  for (std::uint64_t key : keys) ++counts[key >> low_bits];
  return *std::max_element(counts.begin(), counts.end()) > keys.size() / 2;
}

}  // namespace

void radix_sort(std::vector<std::uint64_t>& keys, unsigned key_bits) {
  // When most keys share their top digit, one part would sort nearly all
  // of them in room of its own, beside the keys and their spread copy.
  if (keys.size() < kKeysForParts || key_bits <= kMaxDigitBits || most_share_top_digit(keys, key_bits)) {
    // On one thread the keys are sorted where they lie.
    std::vector<std::uint64_t> scratch(keys.size() < kSmall ? 0 : keys.size());
    sort_by_low_digits(keys, scratch, key_bits);
    return;
  }
  // In as many pieces as there are parts, so that every part counts and
  // moves a share of the keys.
  std::span<const std::uint64_t> all = keys;
  std::span<const std::uint64_t> pieces[kMostParts];
  for (unsigned part = 0; part < kMostParts; ++part) {
    std::size_t begin = part_begin(all.size(), kMostParts, part);
    pieces[part] = all.subspan(begin, part_begin(all.size(), kMostParts, part + 1) - begin);
  }
  keys = radix_sort_pieces(pieces, key_bits, [&](std::size_t) {});
}

// The top digit spreads the keys into ranges, each part of the pieces
// counted and moved by one thread; then each range is sorted on its lower
// digits alone, several ranges at once. Few keys, or narrow ones, are put
// together and sorted on one thread.
std::vector<std::uint64_t> radix_sort_pieces(std::span<const std::span<const std::uint64_t>> pieces, unsigned key_bits,
                                             const std::function<void(std::size_t)>& released) {
  std::size_t n = 0;
  for (std::span<const std::uint64_t> piece : pieces) n += piece.size();
  std::vector<std::uint64_t> sorted;
  sorted.reserve(n);
  if (n < kKeysForParts || key_bits <= kMaxDigitBits) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      sorted.insert(sorted.end(), pieces[i].begin(), pieces[i].end());
      released(i);
    }
    std::vector<std::uint64_t> scratch(n < kSmall ? 0 : n);
    sort_by_low_digits(sorted, scratch, key_bits);
    return sorted;
  }
  unsigned top_bits = kMaxDigitBits;
  unsigned low_bits = key_bits - top_bits;
  std::size_t buckets = std::size_t{1} << top_bits;
  unsigned parts = part_count(n, kKeysForParts);
  // Part p reads pieces p, p + parts, p + 2 * parts and so on.
  std::vector<std::size_t> counts(parts * buckets, 0);
  run_parts(parts, [&](unsigned part) {
    std::size_t* count = &counts[part * buckets];
    for (std::size_t i = part; i < pieces.size(); i += parts)
      for (std::uint64_t key : pieces[i]) ++count[key >> low_bits];
  });
  std::vector<std::size_t> range_start(buckets + 1);
  std::size_t total = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    range_start[b] = total;
    for (unsigned part = 0; part < parts; ++part) {
      std::size_t& count = counts[part * buckets + b];
      std::size_t here = count;
      count = total;
      total += here;
    }
  }
  range_start[buckets] = total;
  sorted.resize(n);
  run_parts(parts, [&](unsigned part) {
    std::size_t* starts = &counts[part * buckets];
    for (std::size_t i = part; i < pieces.size(); i += parts) {
      for (std::uint64_t key : pieces[i]) sorted[starts[key >> low_bits]++] = key;
      released(i);
    }
  });
  // The ranges are handed out one at a time to whichever part is free;
  // each part keeps room as large as the largest range it has sorted.
  std::atomic<std::size_t> next_range{0};
  run_parts(parts, [&](unsigned) {
    std::vector<std::uint64_t> scratch;
    for (std::size_t b; (b = next_range.fetch_add(1, std::memory_order_relaxed)) < buckets;) {
      std::size_t begin = range_start[b], size = range_start[b + 1] - begin;
      if (size >= kSmall && scratch.size() < size) scratch.resize(size);
      sort_by_low_digits({sorted.data() + begin, size}, scratch, low_bits);
    }
  });
  return sorted;
}

}  // namespace common
