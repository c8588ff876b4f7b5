// The call graph of functions, read from located call lists: a function is
// a name defined in one file, with the line of its first definition there.
// Every call is linked as C links it:
//
// 1. a call in file F of the name N goes to F's own function N, static or
//    not;
// 2. else to the one function N that F can see: a function that is not
//    static, or a static one in a header file (".h"), which is meant to be
//    included;
// 3. where F can see several, to the one whose file shares the longest
//    directory prefix with F; where several share it, the call is
//    ambiguous and goes to each of them, marked as such;
// 4. where F can see none, to N as a library name: a node of its own
//    without definition.
//
// A name with one node is shown as the name alone; the nodes of a name
// with several are shown with their files, as "name (file)".
//
// A file line ends the current function: call lines before the first
// definition line of a section have no caller. Lines of a plain list have
// no line number (kNoLine) and every definition in them is external.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/located_list.h"
#include "common/name_table.h"

namespace function_graph {

using common::NameId;
using located_list::LineNumber;
using FileId = std::uint32_t;
using NodeId = std::uint32_t;
constexpr FileId kNoFile = UINT32_MAX;
constexpr NodeId kNoNode = UINT32_MAX;

// A function, or a name called where no function of it can be seen.
struct Node {
  NameId name;
  FileId file;      // kNoFile for a library name, or a definition before any file line
  LineNumber line;  // of the first definition; kNoLine for a library name
  bool defined;
  bool is_static;
};

// One definition line.
struct Definition {
  NameId name;
  FileId file;
  LineNumber line;
  bool is_static;
  NodeId function;
};

// One call line, linked: the nodes it may go to (one, or the candidates of
// an ambiguous call).
struct Call {
  NodeId caller;  // kNoNode before the first definition of a section
  FileId file;
  LineNumber line;
  std::uint32_t first_target;  // into targets()
  std::uint32_t target_count;
  bool ambiguous() const { return target_count > 1; }
};

// A distinct caller and callee pair with the lines of its calls.
struct Edge {
  NodeId caller;
  NodeId callee;
  std::uint32_t first_line;  // into edge_lines()
  std::uint32_t line_count;
  bool ambiguous;  // some call of the pair may go elsewhere too
};

class Graph;

// Builds the graph from the lines of located (or plain) lists, in input
// order.
class Builder final : public located_list::LineSink {
 public:
  void file_line(std::string_view path) override;
  void definition_line(const located_list::Fields& fields) override;
  void call_line(const located_list::Fields& fields) override;
  // Links the calls and sorts the edges; the builder is empty afterwards.
  Graph build();

 private:
  friend class Graph;
  struct Pending {
    NodeId caller;
    NameId callee;
    FileId file;
    LineNumber line;
  };
  NodeId function_of(NameId name, FileId file, LineNumber line, bool is_static);

  common::NameTable names_;
  common::NameTable files_;
  std::vector<Node> nodes_;
  std::vector<Definition> definitions_;
  std::vector<Pending> calls_;
  std::unordered_map<std::uint64_t, NodeId> functions_;  // by name id above file id
  FileId current_file_ = kNoFile;
  NodeId current_function_ = kNoNode;
};

class Graph {
 public:
  Graph() = default;

  std::size_t node_count() const { return nodes_.size(); }
  const Node& node(NodeId id) const { return nodes_[id]; }
  std::string_view name(NodeId id) const { return names_.text(nodes_[id].name); }
  std::string_view name_text(NameId name) const { return names_.text(name); }
  // The node's file; empty for a library name.
  std::string_view file(NodeId id) const { return file_text(nodes_[id].file); }
  std::string_view file_text(FileId file) const { return file == kNoFile ? std::string_view{} : files_.text(file); }
  // Every file line's text has an id below this.
  std::size_t file_count() const { return files_.size(); }
  // Whether the node is shown with its file: its name has other nodes.
  bool qualified(NodeId id) const { return nodes_of_name(nodes_[id].name).size() > 1; }
  // "name", or "name (file)" for a qualified node.
  std::string display(NodeId id) const;
  // "file:line", or the file alone without a line; empty for a library name.
  std::string place(NodeId id) const;

  // Every node in report order: by name in byte order, the nodes of one
  // name by file in byte order, a library name first.
  std::span<const NodeId> in_byte_order() const { return byte_order_; }
  // The rank of a node in that order.
  std::uint32_t rank(NodeId id) const { return rank_[id]; }
  // The nodes of a name in report order; empty for a name not in the graph.
  std::span<const NodeId> nodes_of_name(NameId name) const;
  // The nodes that a name as a user writes it picks: "name (file)" picks
  // that node, "name" every node of the name; none when it picks nothing.
  std::vector<NodeId> find(std::string_view query) const;
  // The id of a name, or kNoName.
  NameId find_name(std::string_view name) const;

  std::span<const Definition> definitions() const { return definitions_; }
  // Every call line: grouped by caller in node order, each caller's in
  // input order, the calls without caller last.
  std::span<const Call> calls() const { return calls_; }
  // The call lines of a node's bodies, in input order.
  std::span<const Call> calls_of(NodeId caller) const;
  std::span<const NodeId> targets(const Call& call) const { return {&targets_[call.first_target], call.target_count}; }

  // Distinct pairs: a node's callees in report order of the callees, and
  // its callers in report order of the callers.
  std::span<const Edge> callees(NodeId caller) const;
  std::span<const Edge> callers(NodeId callee) const;
  std::span<const LineNumber> lines(const Edge& edge) const { return {&edge_lines_[edge.first_line], edge.line_count}; }
  // Whether some call line, from any caller, may go to the node.
  bool called(NodeId id) const { return !callers(id).empty(); }
  // Functions that no call goes to, in the order of their first definitions.
  std::vector<NodeId> roots() const;

 private:
  friend class Builder;

  common::NameTable names_;
  common::NameTable files_;
  std::vector<Node> nodes_;
  std::vector<Definition> definitions_;
  std::vector<Call> calls_;                  // grouped by caller
  std::vector<std::uint32_t> caller_starts_;  // node id -> its first call; one more at the end
  std::vector<NodeId> targets_;
  std::vector<Edge> out_edges_;  // by caller rank, callee rank
  std::vector<Edge> in_edges_;   // by callee rank, caller rank
  std::vector<std::uint32_t> out_starts_;  // by rank of the caller; one more at the end
  std::vector<std::uint32_t> in_starts_;   // by rank of the callee; one more at the end
  std::vector<LineNumber> edge_lines_;
  std::vector<NodeId> byte_order_;
  std::vector<std::uint32_t> rank_;          // by node id
  std::vector<common::Rank> name_rank_;      // by name id
  std::vector<std::uint32_t> name_starts_;   // by name rank: its first node in byte_order_; one more at the end
};

}  // namespace function_graph
