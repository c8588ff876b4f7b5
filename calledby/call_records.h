// The calls of a run, each a pair of name numbers (callee, caller), kept in
// blocks so that growing never copies them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/name_table.h"

namespace calledby {

using common::NameId;

class CallRecords {
 public:
  void add(NameId callee, NameId caller) {
    if (used_in_last_ == kBlockPairs) start_block();
    blocks_.back()[used_in_last_++] = std::uint64_t{callee} << 32 | caller;
  }
  std::size_t size() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlockPairs + used_in_last_; }

  // Every pair as one key, the callee's rank above rank_bits bits that hold
  // the caller's rank. The records are emptied, each block as soon as it
  // has been read.
  std::vector<std::uint64_t> take_keys(const std::vector<NameId>& rank_of, unsigned rank_bits);

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  // Fuzzing builds: tiny blocks make every block boundary reachable.
  static constexpr std::size_t kBlockPairs = 4;
#else
  static constexpr std::size_t kBlockPairs = std::size_t{1} << 17;
#endif

  void start_block();

  std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
  std::size_t used_in_last_ = kBlockPairs;
};

}  // namespace calledby
