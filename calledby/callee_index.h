// The callee index: for every called name, the distinct names of the
// functions that call it.
//
// Names are interned once; every call is kept as a pair of numbers (callee,
// caller). The report sorts the names once and the pairs of their ranks
// once, so neither ascending input nor a name with very many callers costs
// more than n log n, and nothing recurses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/call_list.h"
#include "common/name_table.h"
#include "common/output.h"
#include "common/pair_list.h"

namespace calledby {

using common::NameId;

// The index in report order: every distinct pair of called name and caller,
// by called name in byte order, then by caller name in byte order.
class PairWalk {
 public:
  // The next pair; new_callee tells that its called name is not the one of
  // the pair before. False when every pair has been given.
  bool next(std::string_view& callee, std::string_view& caller, bool& new_callee);
  std::size_t size() const { return pairs_.size(); }
  // Puts the report's lines of the pairs from begin up to end into text:
  // the called name's line before its first pair, a tab line for each.
  void write(std::size_t begin, std::size_t end, std::string& text) const;

 private:
  friend class CalleeIndex;

  // The pair at i, with the fetches for pairs ahead of it asked for.
  void pair_at(std::size_t i, std::string_view& callee, std::string_view& caller, bool& new_callee) const;

  common::NameTable::Place callee_of(std::size_t i) const { return place_by_rank_[pairs_.first(i)]; }
  common::NameTable::Place caller_of(std::size_t i) const { return place_by_rank_[pairs_.second(i)]; }

  common::RankedPairs pairs_;                            // (called name, caller) as ranks
  std::vector<common::NameTable::Place> place_by_rank_;  // where each name lives, by rank
  common::NameTable names_;                              // which keeps the names
  std::size_t at_ = 0;
};

class CalleeIndex : public call_list::LineSink {
 public:
  // Lines in input order. A definition line's name becomes the current
  // caller; a call line says that the current caller calls its name. Before
  // the first definition of the run there is no caller, and a call is
  // skipped. File lines are passed over.
  void add_lines(std::span<const call_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return names_.hasher(); }
  // Writes each called name in byte order, each followed by a tab line for
  // every distinct caller in byte order, and empties the index.
  void print_callees(common::Output& out);
  // The pairs in report order; empties the index.
  PairWalk take_pairs();

 private:
  static constexpr NameId kNoCaller = common::NameTable::kNoName;

  common::NameTable names_;
  NameId cur_def_ = kNoCaller;  // the current caller
  // (callee, caller), compacted now and then, so that repeats do not pile up.
  common::PairList calls_{common::PairList::kUsualFirstCompaction};
};

}  // namespace calledby
