// The callee index: for every called name, the distinct names of the
// functions that call it.
//
// Names are interned once; every call is kept as a pair of numbers (callee,
// caller). The report sorts the names once, turns each pair into a pair of
// ranks in name order and sorts the pairs, so neither ascending input nor a
// name with very many callers costs more than n log n, and nothing recurses.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "calledby/name_table.h"
#include "common/output.h"

namespace calledby {

class CalleeIndex {
 public:
  // A definition line: its name becomes the current caller.
  void add_def(std::string_view name);
  // A call line: the current caller calls name. Before the first definition
  // of the run there is no caller, and the call is skipped.
  void add_call(std::string_view name);
  // Writes each called name in byte order, each followed by a tab line for
  // every distinct caller in byte order, and empties the index.
  void print_callees(common::Output& out);

 private:
  static constexpr NameId kNoCaller = 0xFFFFFFFFu;

  std::vector<NameId> ranks_in_name_order();
  void print_callers(common::Output& out, const std::vector<NameId>& by_rank, const std::uint64_t* begin,
                     const std::uint64_t* end);

  NameTable names_;
  NameId cur_def_ = kNoCaller;  // the current caller
  std::vector<std::uint64_t> calls_;  // callee << 32 | caller, in input order
};

}  // namespace calledby
