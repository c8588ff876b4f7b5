/*
 * Decides which nodes of a graph are drawn and which are expanded, meaning that their outgoing
 * edges are followed. Both kinds of graph use the same two templates: select sets the flags and
 * applies -x, and walk spreads them from the roots. Each overload of select_drawn supplies the
 * roots, the callees of a node and the test for a definition. Names given with -r that match
 * nothing are collected in the selection for the caller to report.
 */
#include "calldot/selection.h"

#include <deque>

namespace calldot {

namespace {

std::vector<Rank> default_roots(const CallGraph& graph) {
  std::vector<bool> called(graph.name_count(), false);
  // An edge from a function to itself counts as well, so a function that has one is not a root by
  // default.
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
    // An unknown name is only recorded, and the remaining names still become roots.
    if (id == kNoName) {
      unknown.push_back(function_graph::unknown_name(name));
    } else {
      roots.push_back(id);
    }
  }
  return roots;
}

// Breadth first from the roots: a node is expanded while it is fewer than
// depth calls away, so every drawn node has its shortest distance.
// for_each_callee(caller, visit) calls visit(callee) for each callee.
template <typename ForEachCallee>
void walk(std::size_t count, const std::vector<std::uint32_t>& roots, std::optional<std::uint64_t> depth,
          Selection& selection, ForEachCallee for_each_callee) {
  std::vector<std::uint64_t> distance(count, 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t root : roots) {
    // The same root given twice is queued once. The drawn flags must all be false when the walk
    // starts, because they also serve as its visited marks.
    if (selection.drawn[root]) continue;
    selection.drawn[root] = true;
    queue.push_back(root);
  }
  while (!queue.empty()) {
    std::uint32_t caller = queue.front();
    queue.pop_front();
    // With a depth of 1 a root, at distance 0, is expanded, and its callees, at distance 1, are
    // drawn but go no further. A depth of 0 draws the roots alone.
    if (depth && distance[caller] >= *depth) continue;
    selection.expanded[caller] = true;
    for_each_callee(caller, [&](std::uint32_t callee) {
      // Marking a node when it is queued, not when it is taken out, keeps it from being queued
      // again and ends the walk on cycles. The first visit is along a shortest path, so the
      // distance needs no later update.
      if (selection.drawn[callee]) return;
      selection.drawn[callee] = true;
      distance[callee] = distance[caller] + 1;
      queue.push_back(callee);
    });
  }
}

// Everything is drawn and expanded without -r and -d; -x leaves out what
// has no definition.
template <typename Walk, typename IsDefined>
Selection select(std::size_t count, const SelectionRules& rules, Walk walk_from_roots, IsDefined is_defined) {
  Selection selection;
  bool whole_graph = rules.roots.empty() && !rules.depth;
  selection.drawn.assign(count, whole_graph);
  selection.expanded.assign(count, whole_graph);
  if (!whole_graph) walk_from_roots(selection);
  // Applied after the walk, so leaving a name out of the drawing does not change what was reached.
  // Only drawn is cleared; expanded stays as it was.
  if (rules.defined_only) {
    for (std::uint32_t id = 0; id < count; ++id)
      if (!is_defined(id)) selection.drawn[id] = false;
  }
  return selection;
}

// A library name that only calls without a caller give is left out, as
// those calls are.
bool is_shown(const function_graph::Graph& graph, function_graph::NodeId id) {
  return graph.node(id).defined || graph.called(id);
}

std::vector<function_graph::NodeId> named_nodes(const function_graph::Graph& graph,
                                                const std::vector<std::string>& names,
                                                std::vector<std::string>& unknown) {
  std::vector<function_graph::NodeId> roots;
  for (const std::string& name : names) {
    // One name may stand for several nodes, and each that is shown becomes a root. If the size has
    // not grown, the name found nothing or only nodes that are not shown, and both count as
    // unknown.
    std::size_t before = roots.size();
    for (function_graph::NodeId id : graph.find(name))
      if (is_shown(graph, id)) roots.push_back(id);
    if (roots.size() == before) unknown.push_back(graph.unknown_name(name));
  }
  return roots;
}

}  // namespace

Selection select_drawn(const CallGraph& graph, const SelectionRules& rules) {
  auto walk_from_roots = [&](Selection& selection) {
    std::vector<Rank> roots =
        rules.roots.empty() ? default_roots(graph) : named_roots(graph, rules.roots, selection.unknown_roots);
    walk(graph.name_count(), roots, rules.depth, selection, [&](Rank caller, auto visit) {
      // The edges of a caller lie side by side, up to where those of the next begin. For the last
      // name this asks for first_edge(name_count()), which must be the end of the edges.
      for (std::size_t i = graph.first_edge(caller); i < graph.first_edge(caller + 1); ++i) visit(graph.callee(i));
    });
  };
  return select(graph.name_count(), rules, walk_from_roots, [&](Rank id) { return graph.is_defined(id); });
}

Selection select_drawn(const function_graph::Graph& graph, const SelectionRules& rules) {
  using function_graph::NodeId;
  auto walk_from_roots = [&](Selection& selection) {
    std::vector<NodeId> roots =
        rules.roots.empty() ? graph.roots() : named_nodes(graph, rules.roots, selection.unknown_roots);
    // Entries from file scope are roots only when no name is given. One that is already in the
    // list does no harm, as walk skips a root it has marked.
    if (rules.roots.empty()) {
      std::vector<NodeId> entries = graph.file_scope_entries();
      roots.insert(roots.end(), entries.begin(), entries.end());
    }
    // A reference, and a call through a field, leads on as a call does.
    walk(graph.node_count(), roots, rules.depth, selection, [&](NodeId caller, auto visit) {
      for (const function_graph::Edge& edge : graph.callees(caller)) visit(edge.callee);
      for (const function_graph::Edge& edge : graph.referenced_nodes(caller)) visit(edge.callee);
      for (const field_links::FieldEdge& edge : graph.field_links().callees(caller)) visit(edge.callee);
    });
  };
  Selection selection =
      select(graph.node_count(), rules, walk_from_roots, [&](NodeId id) { return graph.node(id).defined; });
  // This pass is needed for the whole graph too, where select marks every node as drawn without a
  // walk.
  for (NodeId id = 0; id < graph.node_count(); ++id)
    if (!is_shown(graph, id)) selection.drawn[id] = false;
  return selection;
}

}  // namespace calldot
