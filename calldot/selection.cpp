#include "calldot/selection.h"

#include <deque>

namespace calldot {

namespace {

std::vector<Rank> default_roots(const CallGraph& graph) {
  std::vector<bool> called(graph.name_count(), false);
  for (std::size_t i = 0; i < graph.edge_count(); ++i) called[graph.callee(i)] = true;
  std::vector<Rank> roots;
  for (Rank id = 0; id < graph.name_count(); ++id)
    if (graph.is_defined(id) && !called[id]) roots.push_back(id);
  return roots;
}

std::vector<Rank> named_roots(const CallGraph& graph, const std::vector<std::string>& names,
                                std::vector<std::string>& unknown) {
  std::vector<Rank> roots;
  for (const std::string& name : names) {
    Rank id = graph.find_name(name);
    if (id == kNoName) {
      unknown.push_back(name);
    } else {
      roots.push_back(id);
    }
  }
  return roots;
}

// Breadth first from the roots: a name is expanded while it is fewer than
// depth calls away, so every drawn name has its shortest distance.
void walk(const CallGraph& graph, const std::vector<Rank>& roots, std::optional<std::uint64_t> depth,
          Selection& selection) {
  std::vector<std::uint64_t> distance(graph.name_count(), 0);
  std::deque<Rank> queue;
  for (Rank root : roots) {
    if (selection.drawn[root]) continue;
    selection.drawn[root] = true;
    queue.push_back(root);
  }
  while (!queue.empty()) {
    Rank caller = queue.front();
    queue.pop_front();
    if (depth && distance[caller] >= *depth) continue;
    selection.expanded[caller] = true;
    for (std::size_t i = graph.first_edge(caller); i < graph.first_edge(caller + 1); ++i) {
      Rank callee = graph.callee(i);
      if (selection.drawn[callee]) continue;
      selection.drawn[callee] = true;
      distance[callee] = distance[caller] + 1;
      queue.push_back(callee);
    }
  }
}

}  // namespace

Selection select_drawn(const CallGraph& graph, const SelectionRules& rules) {
  std::size_t count = graph.name_count();
  Selection selection;
  bool whole_graph = rules.roots.empty() && !rules.depth;
  selection.drawn.assign(count, whole_graph);
  selection.expanded.assign(count, whole_graph);
  if (!whole_graph) {
    std::vector<Rank> roots =
        rules.roots.empty() ? default_roots(graph) : named_roots(graph, rules.roots, selection.unknown_roots);
    walk(graph, roots, rules.depth, selection);
  }
  if (rules.defined_only) {
    for (Rank id = 0; id < count; ++id)
      if (!graph.is_defined(id)) selection.drawn[id] = false;
  }
  return selection;
}

}  // namespace calldot
