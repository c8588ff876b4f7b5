// Writes the selected part of a call graph as a Graphviz digraph. Names and
// file names are written in byte order, each as a quoted DOT string.
#pragma once

#include <cstddef>
#include <string_view>

#include "calldot/call_graph.h"
#include "calldot/selection.h"
#include "common/output.h"

namespace calldot {

// Writes text between double quotes, with every '"' and '\' escaped by a
// backslash; any other byte is written as it is.
void write_quoted(common::Output& out, std::string_view text);

// The same for a tooltip: Graphviz takes the backslashes of a tooltip away
// twice, expanding \N, \G, \L, \E, \T and \H in between (a file a\N.c
// would show the node's id), so each '\' is written as four.
void write_quoted_tooltip(common::Output& out, std::string_view text);

// How much of the graph the selection draws: nodes, and edges between them.
struct GraphSize {
  std::size_t nodes = 0;
  std::size_t edges = 0;
};
GraphSize drawn_size(const CallGraph& graph, const Selection& selection);

// True when the text is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate and nothing above U+10FFFF.
bool is_utf8(std::string_view text);

// The graph declares charset="UTF-8" when every name and file name of the
// graph is UTF-8, and "latin1" otherwise. clusters: the defined names of each source file go in a subgraph of
// their own.
void write_dot(common::Output& out, const CallGraph& graph, const Selection& selection, bool clusters);

}  // namespace calldot
