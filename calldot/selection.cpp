#include "calldot/selection.h"

#include <deque>

namespace calldot {

namespace {

// The callees of each name, as offsets into one array.
struct Adjacency {
  std::vector<std::size_t> first;  // per name, and one past the last
  std::vector<NameId> callees;

  Adjacency(std::size_t name_count, const std::vector<Edge>& edges) : first(name_count + 1, 0), callees(edges.size()) {
    for (const Edge& edge : edges) ++first[edge.caller + 1];
    for (std::size_t i = 1; i <= name_count; ++i) first[i] += first[i - 1];
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (const Edge& edge : edges) callees[next[edge.caller]++] = edge.callee;
  }
};

std::vector<NameId> default_roots(const CallGraph& graph, const std::vector<Edge>& edges) {
  std::vector<bool> called(graph.name_count(), false);
  for (const Edge& edge : edges) called[edge.callee] = true;
  std::vector<NameId> roots;
  for (NameId id = 0; id < graph.name_count(); ++id)
    if (graph.is_defined(id) && !called[id]) roots.push_back(id);
  return roots;
}

std::vector<NameId> named_roots(const CallGraph& graph, const std::vector<std::string>& names,
                                std::vector<std::string>& unknown) {
  std::vector<NameId> roots;
  for (const std::string& name : names) {
    NameId id = graph.find_name(name);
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
void walk(const Adjacency& adjacency, const std::vector<NameId>& roots, std::optional<std::uint64_t> depth,
          Selection& selection) {
  std::vector<std::uint64_t> distance(selection.drawn.size(), 0);
  std::deque<NameId> queue;
  for (NameId root : roots) {
    if (selection.drawn[root]) continue;
    selection.drawn[root] = true;
    queue.push_back(root);
  }
  while (!queue.empty()) {
    NameId caller = queue.front();
    queue.pop_front();
    if (depth && distance[caller] >= *depth) continue;
    selection.expanded[caller] = true;
    for (std::size_t i = adjacency.first[caller]; i < adjacency.first[caller + 1]; ++i) {
      NameId callee = adjacency.callees[i];
      if (selection.drawn[callee]) continue;
      selection.drawn[callee] = true;
      distance[callee] = distance[caller] + 1;
      queue.push_back(callee);
    }
  }
}

}  // namespace

Selection select(const CallGraph& graph, const std::vector<Edge>& edges, const SelectionRules& rules) {
  std::size_t count = graph.name_count();
  Selection selection;
  bool whole_graph = rules.roots.empty() && !rules.depth;
  selection.drawn.assign(count, whole_graph);
  selection.expanded.assign(count, whole_graph);
  if (!whole_graph) {
    std::vector<NameId> roots = rules.roots.empty() ? default_roots(graph, edges)
                                                    : named_roots(graph, rules.roots, selection.unknown_roots);
    walk(Adjacency(count, edges), roots, rules.depth, selection);
  }
  if (rules.defined_only) {
    for (NameId id = 0; id < count; ++id)
      if (!graph.is_defined(id)) selection.drawn[id] = false;
  }
  return selection;
}

}  // namespace calldot
