// Pairs of ids, such as (caller, callee), gathered as they come and given
// at the end as pairs of ranks: sorted, each distinct pair once. The pairs
// are kept in blocks, so that growing never copies them, and sorted with a
// radix sort, so that neither ascending input nor one id in very many
// pairs costs more than a few linear passes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/name_table.h"

namespace common {

// Pairs of ranks (first, second), ascending by first and then by second,
// each pair once.
class RankedPairs {
 public:
  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  Rank first(std::size_t i) const { return static_cast<Rank>(keys_[i] >> second_bits_); }
  Rank second(std::size_t i) const { return static_cast<Rank>(keys_[i] & second_mask_); }

 private:
  friend class PairList;

  std::vector<std::uint64_t> keys_;  // first << second_bits_ | second
  unsigned second_bits_ = 0;
  std::uint64_t second_mask_ = 0;
};

class PairList {
 public:
  static constexpr std::size_t kNoCompaction = SIZE_MAX;
  // Where the programs start compacting: late enough that honest input
  // rarely pays for it, early enough that repeats cannot pile up.
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kUsualFirstCompaction = 5;  // fuzzing builds: compacted often
#else
  static constexpr std::size_t kUsualFirstCompaction = 1 << 20;
#endif

  // From first_compaction pairs on, repeats are removed while pairs still
  // come, and again each time the list has doubled since, so that it stays
  // near the number of distinct pairs; after a compaction that found few
  // repeats, only once it has grown fourfold. kNoCompaction: only at the end.
  explicit PairList(std::size_t first_compaction = kNoCompaction)
      : first_compaction_(first_compaction), compact_at_(first_compaction) {}

  void add(NameId first, NameId second) {
    std::uint64_t pair = std::uint64_t{first} << 32 | second;
    // One pair often comes several times in a row (a body that calls one
    // name again and again): one record will do.
    if (pair == last_) return;
    last_ = pair;
    if (used_in_last_ == last_capacity_) start_block();
    blocks_.back()[used_in_last_++] = pair;
    if (++count_ >= compact_at_) compact();
  }
  std::size_t size() const { return count_; }

  // Every distinct pair with each id replaced by its rank: first_rank[id]
  // and second_rank[id]. The list is emptied.
  RankedPairs take_ranked(std::span<const Rank> first_rank, std::span<const Rank> second_rank);
  // The same with rank[id] for both ids of a pair; the ranks are freed
  // before the pairs are sorted, so the two are never held beside the
  // sort's own storage.
  RankedPairs take_ranked(std::vector<Rank> rank);

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  // Fuzzing builds: tiny blocks make every block boundary reachable.
  static constexpr std::size_t kBlockPairs = 4;
  static constexpr std::size_t kFirstBlockPairs = kBlockPairs;
#else
  static constexpr std::size_t kBlockPairs = std::size_t{1} << 17;
  // The first blocks are smaller, each twice the one before, so that a
  // short list takes little storage.
  static constexpr std::size_t kFirstBlockPairs = std::size_t{1} << 12;
#endif
  static constexpr std::size_t kGrowingBlocks = std::bit_width(kBlockPairs / kFirstBlockPairs) - 1;
  static std::size_t block_pairs(std::size_t block) {
    return kFirstBlockPairs << std::min(block, kGrowingBlocks);
  }
  // From this many pairs on, they are taken out of their blocks in parts,
  // on threads of their own.
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kPairsForParts = 16 * kBlockPairs;  // fuzzing builds: parts often
#else
  static constexpr std::size_t kPairsForParts = 4 * kBlockPairs;
#endif

  void start_block();
  void compact();
  // Replaces every pair by convert(pair), a key, where it lies; convert
  // may run on several threads at once.
  template <typename Convert>
  void convert_all(Convert convert);
  // The keys left by convert_all, each below 2^key_bits, in ascending
  // order, each once; the list is left empty.
  std::vector<std::uint64_t> take_sorted(unsigned key_bits);
  // The ranks' width of the second id, and the conversion to ranked keys.
  RankedPairs rank_all(std::span<const Rank> first_rank, std::span<const Rank> second_rank);

  std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
  std::size_t used_in_last_ = 0;
  std::size_t last_capacity_ = 0;  // of the last block
  std::size_t count_ = 0;
  std::uint64_t last_ = UINT64_MAX;  // no pair of ids is all ones
  std::size_t first_compaction_;
  std::size_t compact_at_;
};

}  // namespace common
