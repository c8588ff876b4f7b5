/*
 * Keeps each call as one 64-bit number in blocks of fixed size, the callee's id in the high half
 * and the caller's in the low, and finally turns them into keys made of ranks.
 */
#include "calledby/call_records.h"

namespace calledby {

void CallRecords::start_block() {
  blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kBlockPairs));
  used_in_last_ = 0;
}

std::vector<std::uint64_t> CallRecords::take_keys(const std::vector<NameId>& rank_of, unsigned rank_bits) {
  std::vector<std::uint64_t> keys;
  keys.reserve(size());
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    // Every block but the last is full; entries past used_in_last_ were never set.
    std::size_t used = b + 1 == blocks_.size() ? used_in_last_ : kBlockPairs;
    const std::uint64_t* pairs = blocks_[b].get();
    for (std::size_t i = 0; i < used; ++i) {
      NameId callee = static_cast<NameId>(pairs[i] >> 32);
      NameId caller = static_cast<NameId>(pairs[i]);
      // The caller's rank must fit in rank_bits: with 20 bits, ranks 3 and 5 give 3 * 1048576 + 5
      // = 3145733.
      keys.push_back(std::uint64_t{rank_of[callee]} << rank_bits | rank_of[caller]);
    }
    // Freed as soon as it is copied, so the blocks shrink while the keys fill.
    blocks_[b].reset();
  }
  blocks_.clear();
  used_in_last_ = kBlockPairs;
  return keys;
}

}  // namespace calledby
