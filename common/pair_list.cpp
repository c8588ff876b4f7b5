#include "common/pair_list.h"

#include <algorithm>
#include <bit>

#include "common/parts.h"
#include "common/radix_sort.h"

namespace common {

void PairList::start_block() {
  const std::size_t capacity = block_pairs(blocks_.size());
  blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(capacity));
  last_capacity_ = capacity;
  used_in_last_ = 0;
}

// The pairs are converted where they lie, many of them in parts, each
// block by one part.
template <typename Convert>
void PairList::convert_all(Convert convert) {
  unsigned parts = part_count(count_, kPairsForParts);
  std::size_t blocks = blocks_.size();
  run_parts(parts, [&](unsigned part) {
    for (std::size_t b = part; b < blocks; b += parts) {
      std::size_t used = b + 1 == blocks ? used_in_last_ : block_pairs(b);
      std::uint64_t* pairs = blocks_[b].get();
      for (std::size_t i = 0; i < used; ++i) pairs[i] = convert(pairs[i]);
    }
  });
}

// The sort reads the keys from their blocks, and each block goes once it
// has been read.
std::vector<std::uint64_t> PairList::take_sorted(unsigned key_bits) {
  std::size_t blocks = blocks_.size();
  std::vector<std::span<const std::uint64_t>> pieces(blocks);
  for (std::size_t b = 0; b < blocks; ++b)
    pieces[b] = {blocks_[b].get(), b + 1 == blocks ? used_in_last_ : block_pairs(b)};
  std::vector<std::uint64_t> keys = radix_sort_pieces(pieces, key_bits, [this](std::size_t b) { blocks_[b].reset(); });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  blocks_.clear();
  used_in_last_ = last_capacity_ = 0;
  count_ = 0;
  last_ = UINT64_MAX;
  return keys;
}

void PairList::compact() {
  std::size_t before = count_;
  // Ids are far below 2^32: the pairs are sorted as keys only as wide as
  // the ids they hold, which spares whole passes of the sort.
  std::uint64_t all_bits = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    std::size_t used = b + 1 == blocks_.size() ? used_in_last_ : block_pairs(b);
    for (std::size_t i = 0; i < used; ++i) all_bits |= blocks_[b][i];
  }
  auto second_bits = static_cast<unsigned>(std::bit_width(static_cast<std::uint32_t>(all_bits)));
  auto first_bits = static_cast<unsigned>(std::bit_width(all_bits >> 32));
  std::uint64_t second_mask = (std::uint64_t{1} << second_bits) - 1;
  convert_all([&](std::uint64_t pair) { return (pair >> 32) << second_bits | (pair & second_mask); });
  std::vector<std::uint64_t> pairs = take_sorted(first_bits + second_bits);
  for (std::uint64_t key : pairs) {
    if (used_in_last_ == last_capacity_) start_block();
    blocks_.back()[used_in_last_++] = (key >> second_bits) << 32 | (key & second_mask);
  }
  count_ = pairs.size();
  // A list of nearly distinct pairs, as honest input gives, would pay for
  // the next compaction and gain little: it waits longer.
  std::size_t growth = count_ > before - before / 4 ? 4 : 2;
  compact_at_ = std::max(growth * count_, first_compaction_);
}

RankedPairs PairList::rank_all(std::span<const Rank> first_rank, std::span<const Rank> second_rank) {
  RankedPairs ranked;
  ranked.second_bits_ = static_cast<unsigned>(std::bit_width(second_rank.size()));
  ranked.second_mask_ = (std::uint64_t{1} << ranked.second_bits_) - 1;
  convert_all([&](std::uint64_t pair) {
    return std::uint64_t{first_rank[pair >> 32]} << ranked.second_bits_ | second_rank[static_cast<std::uint32_t>(pair)];
  });
  return ranked;
}

RankedPairs PairList::take_ranked(std::span<const Rank> first_rank, std::span<const Rank> second_rank) {
  RankedPairs ranked = rank_all(first_rank, second_rank);
  ranked.keys_ = take_sorted(static_cast<unsigned>(std::bit_width(first_rank.size())) + ranked.second_bits_);
  return ranked;
}

RankedPairs PairList::take_ranked(std::vector<Rank> rank) {
  RankedPairs ranked = rank_all(rank, rank);
  auto first_bits = static_cast<unsigned>(std::bit_width(rank.size()));
  std::vector<Rank>().swap(rank);
  ranked.keys_ = take_sorted(first_bits + ranked.second_bits_);
  return ranked;
}

}  // namespace common
