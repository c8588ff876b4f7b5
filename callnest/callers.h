// The callers' index for the upside-down tree: for every name, the distinct
// functions that call it, in the order of their first call line to it.
//
// Only the calls that the normal tree can show count: those under the
// first definition of a name, or under any definition of a name that
// nothing calls (each of those is a root), and only when some root reaches
// the caller. So a pair shown upside down is a pair on some path from a
// root down to the name.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/names.h"

namespace callnest {

class CallerIndex {
 public:
  // Built after the link pass.
  CallerIndex(const CallGraph& graph, const NameEntries& names);

  CalleeList callers_of(NameId name) const { return {begin_[name], end_[name]}; }
  // The callers of every name, each name's list standing together.
  std::span<const NameId> callers() const { return callers_; }

 private:
  std::vector<NameId> callers_;
  std::vector<std::size_t> begin_;  // by name id
  std::vector<std::size_t> end_;
};

}  // namespace callnest
