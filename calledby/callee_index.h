// The callee index: for every called name, the distinct names of the
// functions that call it.
//
// Names are interned once; every call is kept as a pair of numbers (callee,
// caller). The report sorts the names once, turns each pair into one key of
// the two ranks in name order and sorts the keys, so neither ascending input
// nor a name with very many callers costs more than n log n, and nothing
// recurses.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "calledby/call_records.h"
#include "common/name_table.h"
#include "common/output.h"

namespace calledby {

// The index in report order: every distinct pair of called name and caller,
// by called name in byte order, then by caller name in byte order.
class PairWalk {
 public:
  // The next pair; new_callee tells that its called name is not the one of
  // the pair before. False when every pair has been given.
  bool next(std::string_view& callee, std::string_view& caller, bool& new_callee);

 private:
  friend class CalleeIndex;

  common::NameTable::Place callee_of(std::uint64_t key) const { return place_by_rank_[key >> rank_bits_]; }
  common::NameTable::Place caller_of(std::uint64_t key) const { return place_by_rank_[key & caller_mask_]; }

  // Each call as the called name's rank above rank_bits_ bits that hold the
  // caller's rank, sorted; a pair may stand several times.
  std::vector<std::uint64_t> keys_;
  std::vector<common::NameTable::Place> place_by_rank_;  // where each name lives, by rank
  common::NameTable names_;                              // which keeps the names
  unsigned rank_bits_ = 0;
  std::uint64_t caller_mask_ = 0;
  std::size_t at_ = 0;
};

// A definition or call line, as the index takes them in bulk.
struct ListLine {
  enum Kind : std::uint8_t { kDefinition, kCall } kind;
  std::string_view name;  // a call line's without its tab
};

class CalleeIndex {
 public:
  // A definition line: its name becomes the current caller.
  void add_def(std::string_view name);
  // A call line: the current caller calls name. Before the first definition
  // of the run there is no caller, and the call is skipped.
  void add_call(std::string_view name);
  // The same as add_def and add_call for each line in turn, but faster.
  void add_lines(const ListLine* lines, std::size_t count);
  // Writes each called name in byte order, each followed by a tab line for
  // every distinct caller in byte order, and empties the index.
  void print_callees(common::Output& out);
  // The pairs in report order; empties the index.
  PairWalk take_pairs();

 private:
  static constexpr NameId kNoCaller = 0xFFFFFFFFu;

  void record_call(NameId callee) {
    // A body often calls one name several times in a row; one record will do.
    if (callee == last_callee_ && cur_def_ == last_caller_) return;
    calls_.add(callee, cur_def_);
    last_callee_ = callee;
    last_caller_ = cur_def_;
  }

  common::NameTable names_;
  NameId cur_def_ = kNoCaller;  // the current caller
  NameId last_callee_ = kNoCaller;
  NameId last_caller_ = kNoCaller;
  CallRecords calls_;
  std::vector<std::string_view> batch_names_;
  std::vector<NameId> batch_ids_;
};

}  // namespace calledby
