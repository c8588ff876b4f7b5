#include "common/radix_sort.h"

#include <algorithm>
#include <cstddef>
#include <thread>

#include "common/parts.h"

namespace common {

namespace {

constexpr unsigned kMaxDigitBits = 11;  // a count table of 2048 entries stays in the first-level cache
constexpr std::size_t kSmall = 256;     // below this, a comparison sort is quicker
// From this many keys on, the keys are counted and moved in parts, each on
// a thread of its own.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kKeysForParts = 1000;  // fuzzing builds: parts often
#else
constexpr std::size_t kKeysForParts = std::size_t{1} << 17;
#endif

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

  // Each part of the keys is counted, and moved, by one thread: the keys
  // of a part go, in their order, after those of the parts before with the
  // same digit, so that every pass stays stable.
  unsigned parts = keys.size() < kKeysForParts ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
  std::size_t n = keys.size();
  auto part_begin = [&](unsigned part) { return n / parts * part; };
  auto part_end = [&](unsigned part) { return part + 1 == parts ? n : n / parts * (part + 1); };
  std::vector<std::size_t> counts(parts * buckets);
  std::vector<std::uint64_t> other(n);
  for (unsigned pass = 0; pass < passes; ++pass) {
    unsigned shift = pass * digit_bits;
    run_parts(parts, [&](unsigned part) {
      std::size_t* count = &counts[part * buckets];
      std::fill(count, count + buckets, 0);
      for (std::size_t i = part_begin(part); i < part_end(part); ++i) ++count[(keys[i] >> shift) & digit_mask];
    });
    std::size_t total = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      for (unsigned part = 0; part < parts; ++part) {
        std::size_t& count = counts[part * buckets + b];
        std::size_t here = count;
        count = total;
        total += here;
      }
    }
    run_parts(parts, [&](unsigned part) {
      std::size_t* starts = &counts[part * buckets];
      for (std::size_t i = part_begin(part); i < part_end(part); ++i) {
        std::uint64_t key = keys[i];
        other[starts[(key >> shift) & digit_mask]++] = key;
      }
    });
    keys.swap(other);
  }
}

}  // namespace common
