/*
 * Writes a located function graph as DOT text, drawing what the selection marks. Nodes come first,
 * those with a known file inside their cluster when clusters are asked for and the rest after
 * them, and then the edges of each expanded node. Both passes name a node by its rank, which ties
 * an edge to its nodes although the labels may repeat. Counting the graph's size follows the same
 * rule for edges as writing it.
 */
#include "calldot/located_dot.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/name_order.h"

namespace calldot {

namespace {

using function_graph::Graph;
using function_graph::NodeId;

// The rank, not the NodeId, goes into the name, so the names follow report order. Node and edge
// statements must both use this function to refer to the same node.
void write_id(common::Output& out, const Graph& graph, NodeId id) {
  out.write("n");
  out.write(std::to_string(graph.rank(id)));
}

void write_node(common::Output& out, const Graph& graph, NodeId id, const common::LinkTemplate* links) {
  write_id(out, graph, id);
  out.write(" [label=");
  write_quoted(out, graph.display(id));
  const function_graph::Node& node = graph.node(id);
  // A name without a definition ends here: it has a label and a dashed outline, but no tooltip or
  // URL.
  if (!node.defined) {
    out.write(", style=dashed];\n");
    return;
  }
  if (node.is_macro) out.write(", shape=hexagon");
  std::string place = graph.place(id);
  if (!place.empty()) {
    out.write(", tooltip=");
    write_quoted_tooltip(out, place);
  }
  std::optional<std::string> url;
  // A link needs both a file and a line; a defined node that lacks either is written without a
  // URL.
  if (links && node.file != function_graph::kNoFile && node.line != located_list::kNoLine)
    url = links->link(graph.file(id), node.line);
  if (url) {
    out.write(", URL=");
    write_quoted(out, *url);
  }
  out.write("];\n");
}

// One subgraph per source file, in byte order of the file names, holding
// the drawn functions of that file in report order.
std::vector<bool> write_clusters(common::Output& out, const Graph& graph, const Selection& selection,
                                 const common::LinkTemplate* links) {
  std::vector<NodeId> members;
  for (NodeId id : graph.in_byte_order())
    if (selection.drawn[id] && graph.node(id).defined && graph.node(id).file != function_graph::kNoFile)
      members.push_back(id);
  // The sort must be stable: members were gathered in report order, and that order has to survive
  // within each file.
  std::stable_sort(members.begin(), members.end(), [&](NodeId a, NodeId b) {
    return common::compare_names(graph.file(a), graph.file(b)) < 0;
  });
  std::vector<bool> in_cluster(graph.node_count(), false);
  std::size_t number = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    function_graph::FileId file = graph.node(members[i]).file;
    // A change of file closes the open subgraph and starts the next. Members from a.c, a.c and b.c
    // give cluster_1 with two nodes and cluster_2 with one; the last one is closed after the loop.
    if (i == 0 || graph.node(members[i - 1]).file != file) {
      if (i > 0) out.write("\t}\n");
      // Graphviz draws a box round a subgraph only when its name begins with "cluster", so the
      // prefix must stay.
      out.write("\tsubgraph \"cluster_");
      out.write(std::to_string(++number));
      out.write("\" {\n\t\tlabel=");
      write_quoted(out, graph.file_text(file));
      out.write(";\n");
    }
    out.write("\t\t");
    write_node(out, graph, members[i], links);
    in_cluster[members[i]] = true;
  }
  if (!members.empty()) out.write("\t}\n");
  return in_cluster;
}

// The two flags differ at the depth limit: a node there is drawn but not expanded, so its calls
// are left out even when the callee is drawn.
bool edge_drawn(const function_graph::Edge& edge, const Selection& selection) {
  return selection.expanded[edge.caller] && selection.drawn[edge.callee];
}

// One name or file name that is not UTF-8 is enough to turn the declaration for the whole output
// to latin1. The template counts too, as its text is copied into the URLs.
bool all_text_utf8(const Graph& graph, std::string_view link_template) {
  for (NodeId id = 0; id < graph.node_count(); ++id)
    if (!is_utf8(graph.name(id))) return false;
  for (function_graph::FileId file = 0; file < graph.file_count(); ++file)
    if (!is_utf8(graph.file_text(file))) return false;
  return is_utf8(link_template);
}

}  // namespace

GraphSize drawn_size(const Graph& graph, const Selection& selection) {
  GraphSize size;
  for (NodeId id = 0; id < graph.node_count(); ++id) {
    // The flags are added as 0 or 1. The three edge lists below are the ones write_dot goes
    // through, so a change to what is written there must be made here too.
    size.nodes += selection.drawn[id];
    // Only an expanded node's edges are drawn: the others are not walked.
    if (!selection.expanded[id]) continue;
    for (const function_graph::Edge& edge : graph.callees(id)) size.edges += edge_drawn(edge, selection);
    for (const function_graph::Edge& edge : graph.referenced_nodes(id)) size.edges += edge_drawn(edge, selection);
    for (const field_links::FieldEdge& edge : graph.field_links().callees(id))
      size.edges += selection.expanded[edge.caller] && selection.drawn[edge.callee];
  }
  return size;
}

void write_dot(common::Output& out, const Graph& graph, const Selection& selection, bool clusters,
               const common::LinkTemplate* links) {
  out.write(all_text_utf8(graph, links ? links->text() : std::string_view{})
                ? "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n"
                : "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n");
  std::vector<bool> in_cluster;
  if (clusters) in_cluster = write_clusters(out, graph, selection, links);
  for (NodeId id : graph.in_byte_order()) {
    // in_cluster is filled only with clusters on, so the test of clusters must come first;
    // otherwise the index would run past an empty vector.
    if (!selection.drawn[id] || (clusters && in_cluster[id])) continue;
    out.write("\t");
    write_node(out, graph, id, links);
  }
  // A call that may go to another function of the name as well is
  // labelled; a reference is dashed.
  auto write_edges = [&](NodeId caller, const function_graph::CalleeEdges& edges, std::string_view plain,
                         std::string_view ambiguous) {
    for (const function_graph::Edge& edge : edges) {
      if (!edge_drawn(edge, selection)) continue;
      out.write("\t");
      write_id(out, graph, caller);
      out.write(" -> ");
      write_id(out, graph, edge.callee);
      out.write(edge.ambiguous ? ambiguous : plain);
    }
  };
  // A pair of functions may be joined by several lines, since calls, references and field calls
  // are written from separate lists.
  for (NodeId caller : graph.in_byte_order()) {
    if (!selection.expanded[caller]) continue;
    write_edges(caller, graph.callees(caller), ";\n", " [label=\"(ambiguous)\"];\n");
    write_edges(caller, graph.referenced_nodes(caller), " [style=dashed];\n", " [style=dashed, label=\"(ambiguous)\"];\n");
    // A call through a field is dotted, and labelled where it is linked by
    // the field's name alone.
    for (const field_links::FieldEdge& edge : graph.field_links().callees(caller)) {
      if (!selection.expanded[edge.caller] || !selection.drawn[edge.callee]) continue;
      out.write("\t");
      write_id(out, graph, caller);
      out.write(" -> ");
      write_id(out, graph, edge.callee);
      out.write(edge.by_name ? " [style=dotted, label=\"(field name)\"];\n" : " [style=dotted];\n");
    }
  }
  out.write("}\n");
}

}  // namespace calldot
