#include "callnest/callers.h"

#include <cstdint>

namespace callnest {

namespace {

// Definitions whose calls the normal tree prints somewhere: the first of a
// name, and every one of a name that no call reaches.
bool is_live(const CallGraph& graph, const NameEntries& names, std::size_t def) {
  const NameEntry& entry = names[graph.definition_name(def)];
  return entry.first_def == def || !(entry.flags & kCalled);
}

// Per name: some root reaches it. A breadth-first walk over definitions
// from every root, with a queue of its own.
std::vector<bool> reached_from_roots(const CallGraph& graph, const NameEntries& names) {
  std::vector<bool> reached(names.size());
  std::vector<std::size_t> queue;
  for (std::size_t def = 0; def < graph.definition_count(); ++def) {
    NameId name = graph.definition_name(def);
    if (names[name].flags & kCalled) continue;
    reached[name] = true;
    queue.push_back(def);
  }
  for (std::size_t next = 0; next < queue.size(); ++next) {
    CalleeList calls = graph.own_callees(queue[next]);
    for (std::size_t at = calls.begin; at < calls.end; ++at) {
      NameId callee = graph.call(at);
      if (reached[callee]) continue;
      reached[callee] = true;
      if (names[callee].first_def != kNone) queue.push_back(names[callee].first_def);
    }
  }
  return reached;
}

}  // namespace

CallerIndex::CallerIndex(const CallGraph& graph, const NameEntries& names)
    : begin_(names.size() + 1), end_(names.size()) {
  std::vector<bool> reached = reached_from_roots(graph, names);
  auto counts = [&](std::size_t def) { return is_live(graph, names, def) && reached[graph.definition_name(def)]; };

  // Count the calls per callee, lay the lists out one after the other, then
  // fill them in input order.
  for (std::size_t def = 0; def < graph.definition_count(); ++def) {
    if (!counts(def)) continue;
    CalleeList calls = graph.own_callees(def);
    for (std::size_t at = calls.begin; at < calls.end; ++at) ++begin_[graph.call(at) + 1];
  }
  for (std::size_t id = 1; id < begin_.size(); ++id) begin_[id] += begin_[id - 1];
  callers_.resize(begin_.back());
  for (std::size_t id = 0; id < end_.size(); ++id) end_[id] = begin_[id];
  for (std::size_t def = 0; def < graph.definition_count(); ++def) {
    if (!counts(def)) continue;
    NameId caller = graph.definition_name(def);
    CalleeList calls = graph.own_callees(def);
    for (std::size_t at = calls.begin; at < calls.end; ++at) callers_[end_[graph.call(at)]++] = caller;
  }

  // Keep each caller once per list, where its first call stands.
  std::vector<NameId> seen_for(names.size(), kNone);
  for (NameId callee = 0; callee < end_.size(); ++callee) {
    std::size_t kept = begin_[callee];
    for (std::size_t at = begin_[callee]; at < end_[callee]; ++at) {
      NameId caller = callers_[at];
      if (seen_for[caller] == callee) continue;
      seen_for[caller] = callee;
      callers_[kept++] = caller;
    }
    end_[callee] = kept;
  }
}

}  // namespace callnest
