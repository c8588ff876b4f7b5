#include "callview/reach.h"

#include <algorithm>
#include <limits>

namespace callview {

namespace {

using function_graph::Edge;
using function_graph::Graph;
using function_graph::NodeId;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::uint32_t node_hash(NodeId id) {
  std::uint64_t x = id + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((x ^ (x >> 31)) >> 32);
}

// The sketches of the parts: the kReachExact smallest hashes of the nodes
// each part reaches, itself included, ascending.
class Sketches {
 public:
  explicit Sketches(std::size_t nodes) : part_of_(nodes, kNone) {}

  std::uint32_t part_of(NodeId id) const { return part_of_[id]; }

  // A part whose members have all been found and whose callees' parts are
  // all made.
  void add_part(const Graph& graph, std::span<const NodeId> members) {
    std::uint32_t part = static_cast<std::uint32_t>(starts_.size());
    for (NodeId id : members) part_of_[id] = part;
    merged_.clear();
    for (NodeId id : members) {
      std::uint32_t own = node_hash(id);
      merge_in({&own, 1});
      for (const Edge& edge : graph.callees(id)) {
        std::uint32_t other = part_of_[edge.callee];
        if (other != part) merge_in({hashes_.data() + starts_[other], hashes_.data() + ends_[other]});
      }
    }
    starts_.push_back(hashes_.size());
    hashes_.insert(hashes_.end(), merged_.begin(), merged_.end());
    ends_.push_back(hashes_.size());
  }

  Reach reach(NodeId id) const {
    std::uint32_t part = part_of_[id];
    std::size_t count = ends_[part] - starts_[part];
    if (count < kReachExact) return {count - 1, false};
    // The k-th smallest of n evenly spread hashes stands near k / n of the range.
    double kth = (static_cast<double>(hashes_[ends_[part] - 1]) + 1) / 4294967296.0;
    double estimate = (kReachExact - 1) / kth;
    return {static_cast<std::uint64_t>(estimate), true};
  }

 private:
  // The smallest distinct hashes of both, at most kReachExact: a merge of
  // two sorted lists, passed over at once when none of the other's can
  // stay.
  void merge_in(std::span<const std::uint32_t> other) {
    if (other.empty() || (merged_.size() == kReachExact && other.front() >= merged_.back())) return;
    scratch_.clear();
    auto a = merged_.cbegin();
    auto b = other.begin();
    while (scratch_.size() < kReachExact && (a != merged_.cend() || b != other.end())) {
      std::uint32_t next = b == other.end() || (a != merged_.cend() && *a <= *b) ? *a : *b;
      if (a != merged_.cend() && *a == next) ++a;
      if (b != other.end() && *b == next) ++b;
      scratch_.push_back(next);
    }
    merged_.swap(scratch_);
  }

  std::vector<std::uint32_t> part_of_;
  std::vector<std::uint32_t> hashes_;
  std::vector<std::size_t> starts_, ends_;
  std::vector<std::uint32_t> merged_, scratch_;
};

}  // namespace

std::vector<Reach> reach_of_nodes(const Graph& graph) {
  std::size_t n = graph.node_count();
  Sketches sketches(n);
  // Tarjan's walk with a stack of its own: a part is complete, and every
  // part it calls into is made, when the walk leaves its first node.
  std::vector<std::uint32_t> index(n, kNone), low(n, 0);
  std::vector<bool> open(n, false);
  std::vector<NodeId> stack;
  struct Frame {
    NodeId node;
    function_graph::CalleeEdges::iterator next;  // the next callee edge to follow
  };
  std::vector<Frame> walk;
  std::uint32_t counter = 0;
  auto enter = [&](NodeId id) {
    index[id] = low[id] = counter++;
    stack.push_back(id);
    open[id] = true;
    walk.push_back({id, graph.callees(id).begin()});
  };
  for (NodeId root = 0; root < n; ++root) {
    if (index[root] != kNone) continue;
    enter(root);
    while (!walk.empty()) {
      Frame& frame = walk.back();
      NodeId v = frame.node;
      if (frame.next != graph.callees(v).end()) {
        NodeId w = (*frame.next++).callee;
        if (index[w] == kNone)
          enter(w);
        else if (open[w])
          low[v] = std::min(low[v], index[w]);
        continue;
      }
      walk.pop_back();
      if (low[v] == index[v]) {
        std::size_t first = stack.size();
        while (stack[--first] != v) {
        }
        for (std::size_t i = first; i < stack.size(); ++i) open[stack[i]] = false;
        sketches.add_part(graph, std::span<const NodeId>(stack).subspan(first));
        stack.resize(first);
      }
      if (!walk.empty()) low[walk.back().node] = std::min(low[walk.back().node], low[v]);
    }
  }
  std::vector<Reach> reach(n);
  for (NodeId id = 0; id < n; ++id) reach[id] = sketches.reach(id);
  return reach;
}

}  // namespace callview
