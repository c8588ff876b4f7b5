// Writes the selected part of a call graph as a Graphviz digraph. Names and
// file names are written in byte order, each as a quoted DOT string.
#pragma once

#include <string_view>

#include "calldot/call_graph.h"
#include "calldot/selection.h"
#include "common/output.h"

namespace calldot {

// Writes text between double quotes, with every '"' and '\' escaped by a
// backslash; any other byte is written as it is.
void write_quoted(common::Output& out, std::string_view text);

// clusters: the defined names of each source file go in a subgraph of
// their own.
void write_dot(common::Output& out, const CallGraph& graph, const Selection& selection, bool clusters);

}  // namespace calldot
