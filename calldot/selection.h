// Which part of the call graph is drawn: the names that the roots reach,
// how far, and whether names without a definition stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calldot/call_graph.h"
#include "common/function_graph.h"

namespace calldot {

struct SelectionRules {
  std::vector<std::string> roots;      // -r; none: the uncalled definitions (under -d)
  std::optional<std::uint64_t> depth;  // -d: calls away from the roots
  bool defined_only = false;           // -x
};

// Per name of a plain run, per node of a located one.
struct Selection {
  std::vector<bool> drawn;     // it gets a node
  std::vector<bool> expanded;  // its calls to drawn names get edges
  std::vector<std::string> unknown_roots;  // the message for each -r name that picks nothing, in the order given
};

// Without -r and -d every name is drawn and expanded; otherwise the walk
// goes breadth first from the roots, with an explicit queue.
Selection select_drawn(const CallGraph& graph, const SelectionRules& rules);

// The same over the nodes of a located run: a -r name "name (file)" picks
// that function, a plain name every node of the name.
Selection select_drawn(const function_graph::Graph& graph, const SelectionRules& rules);

}  // namespace calldot
