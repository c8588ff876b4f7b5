// How much of the call graph each function reaches through its calls: the
// number of other nodes on some call path from it, exact up to a point
// and estimated beyond it, for every node in one pass over the graph.
#pragma once

#include <cstdint>
#include <vector>

#include "common/function_graph.h"

namespace callview {

struct Reach {
  std::uint64_t nodes = 0;  // other nodes reached
  bool estimated = false;   // more than kReachExact: an estimate
};

// Below this many nodes in reach (the node itself counted) the count is exact.
constexpr std::size_t kReachExact = 32;

// By node id. The strongly connected parts of the graph are found without
// recursion; each part keeps the smallest hashes of the nodes it reaches
// (its own and its callees' parts'), from which the count is estimated.
std::vector<Reach> reach_of_nodes(const function_graph::Graph& graph);

}  // namespace callview
