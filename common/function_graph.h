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
//
// Macros. A macro definition line makes a node of kind macro (kind()),
// which calls reach as they reach functions: a macro in a header file is
// seen from every file, like a static function there, and one in any other
// file only from its own file. The calls of its body are its calls, so a
// call of a macro reaches what the macro calls. Where one file defines a
// name both as a macro and as a function, they are one node, a function.
//
// Includes. Where a file has include lines (callscan -l), what it sees of
// the headers follows them (include_links.h): a static or a macro of a
// header is seen only from the files whose include closure holds that
// header, and where such a file sees a macro of the name, the call goes to
// the macros it sees and to no function. A file without include lines
// sees as told above, so that a list without them links as it always has.
//
// References. A reference line (a function's name used as a value) is
// linked as a call is, except that it never makes a library name: a
// reference that reaches no defined function or macro is dropped. The
// kept ones stand apart from the calls: references() and references_of()
// are their lines, referenced_nodes() and referrers() their distinct pairs
// (as Edge, caller being the referring function). A reference at file
// scope (a file-scope initialiser) has no referrer: it stands among the
// lines but in no pair. A referenced node is no root, also when only a
// file-scope initialiser names it; referenced() tells it and
// referenced_in_body() whether a function's body does.
//
// Calls through fields. The field records of a list (callscan -f) link a
// call such as dev->driver->probe() to the functions stored into that
// field (field_links.h): field_links() holds those calls and their pairs,
// apart from the calls. A function that such a call reaches counts as
// called, so it is no root. A builder links them unless it is told not to
// (set_field_links); a list without field records gives none.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/block_vector.h"
#include "common/field_links.h"
#include "common/include_links.h"
#include "common/keyed_hash.h"
#include "common/located_list.h"
#include "common/name_table.h"
#include "common/prefetch.h"

namespace function_graph {

using common::NameId;
using located_list::LineNumber;
using FileId = std::uint32_t;
using NodeId = std::uint32_t;
constexpr FileId kNoFile = UINT32_MAX;
constexpr NodeId kNoNode = UINT32_MAX;
// Functions by (name id, file id): the ids come in input order, so the
// table's hash is keyed.
using FunctionsByKey = std::unordered_map<std::uint64_t, NodeId, common::KeyedNumberHash>;

// A function, or a name called where no function of it can be seen.
struct Node {
  NameId name;
  FileId file;      // kNoFile for a library name, or a definition before any file line
  LineNumber line;  // of the first definition; kNoLine for a library name
  bool defined;
  bool is_static;
  bool is_macro = false;   // every definition of it in its file is a macro's
  bool qualified = false;  // shown with its file: a function whose name has other nodes
  common::NameTable::Place name_place = 0;  // where the name's text is kept
};

// What a node stands for.
enum class Kind : std::uint8_t { kFunction, kMacro, kLibrary };

// One definition line.
struct Definition {
  NameId name;
  FileId file;
  LineNumber line;
  bool is_static;
  bool is_macro = false;
  NodeId function = kNoNode;
};

// One call line (or reference line), linked: the nodes it may go to (one,
// or the candidates of an ambiguous call).
struct Call {
  NodeId caller;  // kNoNode before the first definition of a section, or at file scope
  LineNumber line;
  std::uint32_t first_target;  // into targets()
  std::uint32_t target_count;
  bool ambiguous() const { return target_count > 1; }
};

// A distinct caller and callee pair with the lines of its calls.
struct Edge {
  NodeId caller;
  NodeId callee;
  std::uint32_t first_line;  // into lines()
  std::uint32_t line_count : 31;
  bool ambiguous : 1;  // some call of the pair may go elsewhere too
};
static_assert(sizeof(Edge) == 16);

// The calls (or references) of one name in one caller, which all go to the
// same nodes: its distinct pairs are the caller with each of those nodes,
// all with the same lines. An ambiguous call is held once so, however
// many candidates it has.
struct CallGroup {
  NodeId caller;
  std::uint32_t first_target;  // into the graph's targets
  std::uint32_t target_count;
  std::uint32_t first_line;    // into the lines of the pairs
  std::uint32_t line_count;
};

class Graph;

// A caller's distinct pairs by callee rank, made from its call groups as
// they are walked.
class CalleeEdges {
 public:
  class iterator {
   public:
    using value_type = Edge;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    Edge operator*() const {
      return {group_->caller, targets_[group_->first_target + target_], group_->first_line, group_->line_count,
              group_->target_count > 1};
    }
    iterator& operator++() {
      if (++target_ == group_->target_count) {
        ++group_;
        target_ = 0;
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return group_ == other.group_ && target_ == other.target_; }

   private:
    friend class CalleeEdges;
    iterator(const CallGroup* group, const NodeId* targets) : group_(group), targets_(targets) {}
    const CallGroup* group_ = nullptr;
    std::uint32_t target_ = 0;
    const NodeId* targets_ = nullptr;
  };

  CalleeEdges() = default;
  CalleeEdges(std::span<const CallGroup> groups, const NodeId* targets) : groups_(groups), targets_(targets) {}
  iterator begin() const { return {groups_.data(), targets_}; }
  iterator end() const { return {groups_.data() + groups_.size(), targets_}; }
  std::size_t size() const;
  bool empty() const { return groups_.empty(); }

 private:
  std::span<const CallGroup> groups_;
  const NodeId* targets_ = nullptr;
};

// A node's distinct callers (or referrers) by caller rank: those whose
// calls go to it alone, merged as they are walked with the callers of each
// shared candidate set that holds it.
class CallerEdges {
 public:
  // Where the callers of the sets stand: set_callers[set_starts[set],
  // set_starts[set + 1]), edges without their callee.
  struct Sets {
    std::span<const Edge> set_callers;
    std::span<const std::uint32_t> set_starts;
    std::span<const std::uint32_t> holding;  // the sets that hold the node
  };

  class iterator {
   public:
    using value_type = Edge;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const Edge& operator*() const { return edge_; }
    iterator& operator++() {
      step();
      return *this;
    }
    void operator++(int) { step(); }
    bool operator==(std::default_sentinel_t) const { return done_; }

   private:
    friend class CallerEdges;
    struct Run {
      const Edge* at;
      const Edge* end;
    };
    void step();
    const std::vector<std::uint32_t>* rank_ = nullptr;
    NodeId callee_ = kNoNode;
    Run direct_{};            // the callers whose calls go to the node alone
    std::vector<Run> sets_;   // those of the sets; none for most nodes
    Edge edge_{};
    bool done_ = true;
  };

  CallerEdges() = default;
  CallerEdges(const std::vector<std::uint32_t>& rank, NodeId callee, std::span<const Edge> direct, Sets sets)
      : rank_(&rank), callee_(callee), direct_(direct), sets_(sets) {}
  iterator begin() const;
  std::default_sentinel_t end() const { return {}; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  const std::vector<std::uint32_t>* rank_ = nullptr;  // by node id
  NodeId callee_ = kNoNode;
  std::span<const Edge> direct_;
  Sets sets_;
};

// Builds the graph from the lines of located (or plain) lists, in input
// order.
class Builder final : public located_list::LineSink {
 public:
  // What a report needs of the lines: each level holds the one before.
  enum class Content {
    kDefinitions,  // the functions and their definition lines
    kNames,        // also every called name, as a library name where no function has it; no calls
    kCalls,        // also every call, linked
  };
  explicit Builder(Content content = Content::kCalls) : content_(content) {}

  void add_lines(std::span<const located_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return names_.hasher(); }
  bool wants_calls() const override { return content_ != Content::kDefinitions; }
  bool wants_fields() const override { return content_ == Content::kCalls && link_fields_; }
  // Whether calls through fields are linked (field_links.h); they are by
  // default, in a graph that links calls.
  void set_field_links(bool on) { link_fields_ = on; }
  // The same for one line at a time. A definition line's fields with the
  // reference mark are a reference at file scope; a call line's, a
  // reference in the body.
  void file_line(std::string_view path);
  void definition_line(const located_list::Fields& fields);
  void call_line(const located_list::Fields& fields);
  // Links the calls and sorts the edges; the builder is empty afterwards.
  Graph build();

 private:
  friend class Graph;
  NodeId function_of(NameId name, FileId file, LineNumber line, bool is_static, bool is_macro);
  void add_definition(NameId name, LineNumber line, bool is_static, bool is_macro);
  void add_call(NameId name, LineNumber line) {
    calls_.push_back({current_function_, line, name, 0});
    if (current_function_ == kNoNode) orphan_files_.push_back(current_file_);
  }
  void add_reference(NameId name, LineNumber line) {
    references_.push_back({current_function_, line, name, 0});
    if (current_function_ == kNoNode) reference_orphan_files_.push_back(current_file_);
  }

  Content content_;
  common::NameTable names_;
  common::NameTable files_;
  std::vector<Node> nodes_;
  std::vector<Definition> definitions_;
  // Until the graph is built, a call's first_target holds the called name.
  common::BlockVector<Call> calls_;
  // The file of each call without a caller, in input order; a call with a
  // caller is made in its caller's file.
  std::vector<FileId> orphan_files_;
  // The reference lines as the calls, and the files of those without a
  // referrer.
  common::BlockVector<Call> references_;
  std::vector<FileId> reference_orphan_files_;
  // The function of each name made last, and where a name has functions
  // in several files, every one of them by name id above file id.
  std::vector<NodeId> last_function_;
  FunctionsByKey functions_;
  IncludeLines includes_;
  FileId current_file_ = kNoFile;
  NodeId current_function_ = kNoNode;
  bool link_fields_ = true;
  field_links::Records field_records_;
};

// The message for a name that picks nothing: "Unknown name NAME\n".
std::string unknown_name(std::string_view name);

class Graph {
 public:
  Graph() = default;

  std::size_t node_count() const { return nodes_.size(); }
  const Node& node(NodeId id) const { return nodes_[id]; }
  std::string_view name(NodeId id) const { return names_.text_at(nodes_[id].name_place); }
  std::string_view name_text(NameId name) const { return names_.text(name); }
  // The node's file; empty for a library name.
  std::string_view file(NodeId id) const { return file_text(nodes_[id].file); }
  std::string_view file_text(FileId file) const { return file == kNoFile ? std::string_view{} : files_.text(file); }
  // Every file that a file line names, as ids 0 up to file_count().
  std::size_t file_count() const { return files_.size(); }
  // The rank of a file among them in byte order.
  std::uint32_t file_rank(FileId file) const { return file_rank_[file]; }
  // A hint that the node's name is wanted soon: a walk in an order of its
  // own asks for it some nodes ahead.
  // A walk asks for the node first, and for its name once the node is at
  // hand.
  void prefetch_node(NodeId id) const { common::prefetch(&nodes_[id]); }
  void prefetch_name(NodeId id) const { names_.prefetch_at(nodes_[id].name_place); }
  // A function, a macro or a library name.
  Kind kind(NodeId id) const {
    return !nodes_[id].defined ? Kind::kLibrary : nodes_[id].is_macro ? Kind::kMacro : Kind::kFunction;
  }
  // Whether the node is shown with its file: a function whose name has
  // other nodes. A library name is always shown alone.
  bool qualified(NodeId id) const { return nodes_[id].qualified; }
  // "name", or "name (file)" for a qualified node.
  std::string display(NodeId id) const;
  // The same, put at the end of text.
  void append_display(NodeId id, std::string& text) const;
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
  // the function of the name in that file, "name" every node of the name;
  // none when it picks nothing. The file may be written as the call list
  // gives it, without a leading "./", or as any trailing part of the path
  // that only one of the name's files ends in (mgmt.c, shared/mgmt.c for
  // ./src/shared/mgmt.c).
  std::vector<NodeId> find(std::string_view query) const;
  // The message for a name as a user writes it that find gives nothing
  // for: unknown_name(query), then, for a "name (file)" whose name has
  // functions, "NAME is defined in FILE, FILE\n", the files in report order.
  std::string unknown_name(std::string_view query) const;
  // The id of a name, or kNoName.
  NameId find_name(std::string_view name) const;

  std::span<const Definition> definitions() const { return definitions_; }
  // Every call line: grouped by caller in node order, each caller's in
  // input order, the calls without caller last.
  std::span<const Call> calls() const { return {calls_.get(), call_count_}; }
  // The call lines of a node's bodies, in input order.
  std::span<const Call> calls_of(NodeId caller) const;
  // The file that a call is made in.
  FileId file_of(const Call& call) const {
    return call.caller != kNoNode ? nodes_[call.caller].file
                                  : orphan_files_[static_cast<std::size_t>(&call - calls_.get()) - first_orphan_];
  }
  std::span<const NodeId> targets(const Call& call) const { return {targets_.data() + call.first_target, call.target_count}; }

  // Distinct pairs: a node's callees in report order of the callees, and
  // its callers in report order of the callers. They are made as they are
  // walked, so that the candidates of an ambiguous call take no room per
  // caller.
  CalleeEdges callees(NodeId caller) const;
  CallerEdges callers(NodeId callee) const;
  // For a report that asks only for callees, or only for callers: the
  // pairs it asks for are made, and the calls, the definition lines (and
  // the other pairs) let go, so that they never take room at the same
  // time. calls_of, calls and definitions, and callees after
  // keep_only_callers, give nothing afterwards; the targets stay, as the
  // pairs are made of them.
  void keep_only_callees() const;
  void keep_only_callers() const;
  // For a report that looks up no more names: the index of the names goes;
  // find and find_name give nothing afterwards.
  void forget_lookups() const;
  std::span<const LineNumber> lines(const Edge& edge) const {
    return {call_pairs_.lines.data() + edge.first_line, edge.line_count};
  }
  // Whether some call line of a function may go to the node.
  bool called(NodeId id) const { return called_[id]; }
  // Functions and macros that no call goes to and nothing references, in
  // the order of their first definitions.
  std::vector<NodeId> roots() const;
  // Functions and macros that nothing calls and only file-scope
  // initialisers reference (such as the callbacks of a table of
  // operations), in the order of their first definitions: the entries a
  // report shows after the roots, as nothing else reaches them.
  std::vector<NodeId> file_scope_entries() const;

  // The reference lines that were kept, as calls() holds the call lines:
  // grouped by referrer in node order, each referrer's in input order,
  // those without a referrer (at file scope) last. Their targets are
  // defined nodes only.
  std::span<const Call> references() const { return references_; }
  std::span<const Call> references_of(NodeId referrer) const;
  FileId file_of_reference(const Call& reference) const {
    return reference.caller != kNoNode
               ? nodes_[reference.caller].file
               : reference_orphan_files_[static_cast<std::size_t>(&reference - references_.data()) - first_reference_orphan_];
  }
  // Distinct referring pairs, as callees() and callers() give the calling
  // ones (Edge::caller the referring function, Edge::callee the referenced
  // node): the nodes that a function references, by their rank, and the
  // functions that reference a node, in report order; reference_lines()
  // gives the lines of such an edge. keep_only_callees and
  // keep_only_callers keep these pairs as they keep the calling ones.
  CalleeEdges referenced_nodes(NodeId referrer) const;
  CallerEdges referrers(NodeId node) const;
  // Whether any reference line goes to the node; whether one in a body
  // does.
  bool referenced(NodeId id) const { return !referenced_.empty() && referenced_[id] != 0; }
  bool referenced_in_body(NodeId id) const { return !referenced_.empty() && (referenced_[id] & kInBody) != 0; }
  // Whether the graph holds any reference (also after the lines are let
  // go).
  bool has_references() const { return has_references_; }
  // The calls through fields, linked to the functions stored in them;
  // empty unless the lists have field records and the builder linked them.
  const field_links::Links& field_links() const { return field_links_; }
  std::span<const LineNumber> reference_lines(const Edge& edge) const {
    return {reference_pairs_.lines.data() + edge.first_line, edge.line_count};
  }

 private:
  friend class Builder;

  // The one function that a "name (file)" query picks, if any.
  std::optional<NodeId> find_in_file(std::string_view query) const;

  mutable common::NameTable names_;
  mutable common::NameTable files_;
  mutable bool lookups_forgotten_ = false;
  std::vector<Node> nodes_;
  mutable std::vector<Definition> definitions_;
  // Grouped by caller; pages of it that are not written yet take no room.
  mutable std::unique_ptr<Call[]> calls_;
  mutable std::size_t call_count_ = 0;
  mutable std::vector<FileId> orphan_files_;  // of the calls without a caller, which come last
  std::size_t first_orphan_ = 0;
  mutable std::vector<std::uint32_t> caller_starts_;  // node id -> its first call; one more at the end
  mutable std::vector<NodeId> targets_;
  void release_calls() const;
  std::vector<bool> called_;  // by node id
  static constexpr std::uint8_t kInBody = 1, kAtFileScope = 2;
  std::vector<std::uint8_t> referenced_;  // by node id; empty without references
  bool has_references_ = false;
  mutable std::vector<Call> references_;
  mutable std::vector<FileId> reference_orphan_files_;
  std::size_t first_reference_orphan_ = 0;
  mutable std::vector<std::uint32_t> references_starts_;  // node id -> its first reference; one more at the end
  // The distinct pairs of calls, and of references, are made when first
  // asked for: not every report needs them.
  // The callers' side holds the pairs of the groups with one target, and
  // once for each shared candidate set (the targets of an ambiguous call)
  // the groups that go to it.
  struct Pairs {
    bool out_made = false;
    bool in_made = false;
    std::vector<CallGroup> groups;            // by caller id, callee rank
    std::vector<std::uint32_t> group_starts;  // by id of the caller; one more at the end
    std::vector<Edge> in_edges;               // the groups with one target, by callee rank, caller rank
    std::vector<std::uint32_t> in_starts;     // by rank of the callee; one more at the end
    std::vector<Edge> set_callers;            // without callee, by candidate set, caller rank
    std::vector<std::uint32_t> set_starts;    // by candidate set; one more at the end
    std::vector<std::uint32_t> node_sets;     // the candidate sets that hold each node, by its rank
    std::vector<std::uint32_t> node_set_starts;  // by rank; one more at the end
    std::vector<LineNumber> lines;
  };
  CalleeEdges callee_edges(const Pairs& pairs, NodeId caller) const;
  CallerEdges caller_edges(const Pairs& pairs, NodeId callee) const;
  template <typename LinesOf>
  void make_out_edges(Pairs& pairs, std::size_t line_count, LinesOf lines_of) const;
  void make_out_edges() const;
  void make_reference_out_edges() const;
  void make_in_edges(Pairs& pairs, void (Graph::*make_out)() const) const;
  mutable Pairs call_pairs_;
  mutable Pairs reference_pairs_;
  field_links::Links field_links_;
  std::vector<common::Rank> file_rank_;  // by file id
  std::vector<NodeId> byte_order_;
  std::vector<std::uint32_t> rank_;          // by node id
  std::vector<common::Rank> name_rank_;      // by name id
  std::vector<std::uint32_t> name_starts_;   // by name rank: its first node in byte_order_; one more at the end
};

}  // namespace function_graph
