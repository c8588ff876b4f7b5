// Writes the function graph of a located run as a Graphviz digraph: one
// node per function or library name, labelled with its display name, with
// its place as a tooltip and, given a link template, as a URL.
#pragma once

#include "calldot/dot_writer.h"
#include "calldot/selection.h"
#include "common/function_graph.h"
#include "common/link_template.h"
#include "common/output.h"

namespace calldot {

GraphSize drawn_size(const function_graph::Graph& graph, const Selection& selection);

// Nodes are named n0, n1, ... by their place in report order, so that no
// two share a name whatever their labels; links may be null.
void write_dot(common::Output& out, const function_graph::Graph& graph, const Selection& selection, bool clusters,
               const common::LinkTemplate* links);

}  // namespace calldot
