#include "common/radix_sort.h"

#include <algorithm>
#include <cstddef>

namespace common {

namespace {

constexpr unsigned kMaxDigitBits = 11;  // a count table of 2048 entries stays in the first-level cache
constexpr std::size_t kSmall = 256;     // below this, a comparison sort is quicker

}  // namespace

void radix_sort(std::vector<std::uint64_t>& keys, unsigned key_bits) {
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

  std::vector<std::uint64_t> other(keys.size());
  for (unsigned pass = 0; pass < passes; ++pass) {
    std::size_t* starts = &counts[pass * buckets];
    std::size_t total = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      std::size_t n = starts[b];
      starts[b] = total;
      total += n;
    }
    unsigned shift = pass * digit_bits;
    for (std::uint64_t key : keys) other[starts[(key >> shift) & digit_mask]++] = key;
    keys.swap(other);
  }
}

}  // namespace common
