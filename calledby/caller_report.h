// The report of a located run: every node that a call goes to, in report
// order, each followed by its distinct callers with the places of their
// calls.
#pragma once

#include "common/function_graph.h"
#include "common/output.h"

namespace calledby {

// For each called node a line with its display name; then for each caller
// a tab and the caller's display name, then, where the calls have lines,
// a tab and their places "file:line" with one blank between, then, where
// some call of the pair may go elsewhere too, a tab and "(ambiguous)".
// A node that is referenced gets an entry too: after its callers come the
// functions that reference it, each in the same form with the places of
// its references and a last tab and "(reference)". Calls and references
// without a caller are left out.
void print_callers(const function_graph::Graph& graph, common::Output& out);

}  // namespace calledby
