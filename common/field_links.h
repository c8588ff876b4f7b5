// Calls through fields, linked to the functions stored in those fields
// (the field records of a located list, callscan -f).
//
// A chain "TYPE.a.b.f" is followed from TYPE (its typedefs undone) through
// the field types that the records give: TYPE's field a has type A, A's
// field b type B, so the chain names B's field f. A call through B.f goes
// to the functions stored into B.f wherever a store's own chain leads to
// it. Where the chain cannot be followed (an unknown type, a field without
// a type record) or no function is stored into that field of that type,
// the call goes to the functions stored into any field named f, and is
// marked as linked by field name only. A call that reaches none is kept,
// without targets, for counting. A member "#N" of a chain (an item of an
// initialiser without a designator) is the type's field at place N, in
// the order of the first member list of that type; of a type without one
// (an array), it is passed over where it ends the chain.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace field_links {

using NodeId = std::uint32_t;
using LineNumber = std::uint32_t;
constexpr NodeId kNoCaller = UINT32_MAX;

// One call through a field, linked.
struct FieldCall {
  NodeId caller;  // kNoCaller outside any function
  LineNumber line;
  std::uint32_t first_target;  // into Links::targets
  std::uint32_t target_count;
  bool by_name;  // linked by the field's name alone
};

// A distinct caller and target pair with the lines of its calls.
struct FieldEdge {
  NodeId caller;
  NodeId callee;
  std::uint32_t first_line;
  std::uint32_t line_count;
  bool by_name;  // every call of the pair is linked by field name only
};

class Links {
 public:
  bool empty() const { return calls_.empty(); }
  // Every call through a field, by caller in node order, each caller's in
  // input order; those without a caller last.
  std::span<const FieldCall> calls() const { return calls_; }
  std::span<const NodeId> targets(const FieldCall& call) const {
    return {targets_.data() + call.first_target, call.target_count};
  }
  // A function's pairs by the callee's rank, and a node's callers by the
  // caller's rank.
  std::span<const FieldEdge> callees(NodeId caller) const { return slice(out_, out_starts_, caller); }
  std::span<const FieldEdge> callers(NodeId callee) const { return slice(in_, in_starts_, callee); }
  std::span<const LineNumber> lines(const FieldEdge& edge) const {
    return {lines_.data() + edge.first_line, edge.line_count};
  }
  // Whether a call through a field of some function may go to the node.
  bool called(NodeId id) const { return id < called_.size() && called_[id]; }

 private:
  friend class Records;
  static std::span<const FieldEdge> slice(const std::vector<FieldEdge>& edges, const std::vector<std::uint32_t>& starts,
                                          NodeId id) {
    if (id + std::size_t{1} >= starts.size()) return {};
    return {edges.data() + starts[id], starts[id + 1] - starts[id]};
  }
  void make_edges(std::span<const std::uint32_t> rank);

  std::vector<FieldCall> calls_;
  std::vector<NodeId> targets_;
  std::vector<FieldEdge> out_, in_;
  std::vector<std::uint32_t> out_starts_, in_starts_;  // by node id; one more at the end
  std::vector<LineNumber> lines_;
  std::vector<bool> called_;
};

// The field records of the lists, gathered while they are read.
class Records {
 public:
  bool empty() const { return calls_.empty(); }
  // The texts of the records, as the located reader gives them.
  void field_type(std::string_view text);
  void type_alias(std::string_view text);
  // A store: the record's text, and a key that resolve (below) turns into
  // the stored function's nodes.
  void store(std::string_view text, std::uint64_t key);
  // The name that a store's text stores.
  static std::string_view stored_name(std::string_view text);
  void call(std::string_view chain, NodeId caller, LineNumber line);

  // Finds the functions of the stores: resolve(key) gives the nodes that
  // a store's function is.
  template <typename Resolve>
  void resolve_stores(Resolve resolve) {
    for (Store& store : stores_) {
      std::span<const NodeId> nodes = resolve(store.key);
      store.first = static_cast<std::uint32_t>(stored_.size());
      stored_.insert(stored_.end(), nodes.begin(), nodes.end());
      store.count = static_cast<std::uint32_t>(nodes.size());
    }
  }
  // Then links the calls; rank is the report rank of each node. The
  // records are let go.
  Links link_calls(std::span<const std::uint32_t> rank);

 private:
  struct Store {
    std::string chain;
    std::uint64_t key;
    std::uint32_t first = 0, count = 0;  // into stored_
  };
  struct Call {
    std::string chain;
    NodeId caller;
    LineNumber line;
  };
  // The field that a chain names: "TYPE.field" where its types are known,
  // and the field's name.
  struct Named {
    std::string typed;  // empty where the chain cannot be followed
    std::string_view field;
  };
  Named follow(std::string_view chain) const;
  std::string_view undo_typedefs(std::string_view type) const;
  std::string_view field_at(const std::string& type, std::string_view place) const;

  std::unordered_map<std::string, std::string> field_types_;  // "TYPE.field" -> its type
  std::unordered_map<std::string, std::vector<std::string>> field_order_;  // TYPE -> its fields
  std::string listed_type_;  // the type whose member list the last records gave
  bool listing_ = false;     // and that list is the first of the type
  std::unordered_map<std::string, std::string> aliases_;      // typedef name -> type
  std::vector<Store> stores_;
  std::vector<Call> calls_;
  std::vector<NodeId> stored_;
};

}  // namespace field_links
