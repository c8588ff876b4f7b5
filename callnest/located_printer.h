// The hierarchy report of a located run: the trees of the plain report, of
// functions instead of names. Below a function stand its call lines in
// input order, each going to the function that the graph links it to; a
// call that may go to several functions stands once for each of them,
// marked kAmbiguousMark. After the calls come the function's references
// (the functions and macros it names as values), in input order, marked
// kReferencedMark, and the tree goes on below them as below a call; then
// the functions that its calls through fields may go to, by rank, marked
// kThroughFieldMark or kThroughFieldNameMark. A
// defined function's line tells its place, a macro's is marked kMacroMark.
// Recursion is stopped and short mode counts by function; notes are found
// by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "callnest/notes.h"
#include "callnest/printer.h"
#include "common/function_graph.h"
#include "common/output.h"

namespace callnest {

// Stands between a name and its place.
inline constexpr std::string_view kPlaceMark = " at ";
// Ends the name of one candidate of a call that may go to several.
inline constexpr std::string_view kAmbiguousMark = " (ambiguous)";
// Ends the line of a macro.
inline constexpr std::string_view kMacroMark = " (macro)";
// Ends the line of a function that is referenced, not called, by the line
// above it; on a tree's first line, of a function that only file-scope
// initialisers reference.
inline constexpr std::string_view kReferencedMark = " (referenced)";
// Ends the line of a function that the line above may call through a
// field: one stored into that field of that type, or, with the second
// mark, one stored into a field of that name, the type not being known.
inline constexpr std::string_view kThroughFieldMark = " (through field)";
inline constexpr std::string_view kThroughFieldNameMark = " (through field name)";

class LocatedPrinter {
 public:
  using NodeId = function_graph::NodeId;

  LocatedPrinter(const function_graph::Graph& graph, const NoteTable& notes, ReportSettings settings,
                 common::Output& out);

  // Every root, in the order of first definition; then every function
  // that nothing calls and only file-scope initialisers reference, marked,
  // in the same order.
  void print_all();
  // The tree of one function.
  void print_callees(NodeId function);
  // The callers' tree of a node: below each node the distinct functions
  // whose calls may go to it, in report order, then the distinct functions
  // that reference it, marked. Short mode keeps apart the nodes printed in
  // callers' trees and those printed in normal trees.
  void print_callers(NodeId node);
  // Whether some line has been marked "*".
  bool marked_repeats() const { return marked_repeats_; }

 private:
  // One list being printed, under the node that owns it: its call lines,
  // then its reference lines (next, and the target of that line), or its
  // callers' edges, then its referrers' (next, and the walk along them);
  // then its edges through fields. The first `calls` items are calls,
  // those from `fields` on field edges.
  struct Frame {
    NodeId owner;
    std::size_t next;
    std::size_t end;
    std::uint32_t target;
    std::size_t calls;
    std::size_t fields;
    function_graph::CallerEdges::iterator callers = {};
  };
  enum class Through : unsigned char { kNone, kField, kFieldName };
  // One line of a list: the node, whether the line stands for one of
  // several candidates, and whether it is a reference.
  struct Item {
    NodeId node;
    bool ambiguous;
    bool referenced = false;
    Through through = Through::kNone;
  };

  void print_tree(Item root, bool upside_down);
  std::size_t call_count(NodeId owner) const;
  std::size_t reference_count(NodeId owner) const;
  std::size_t list_size(NodeId owner) const;
  std::span<const field_links::FieldEdge> field_edges(NodeId owner) const;
  Item next_item(Frame& frame) const;
  Frame frame_of(NodeId owner) const;
  void visit(Item item, std::size_t level);
  void write_line(Item item, std::size_t level, bool repeated, bool cut);
  void enter(NodeId owner);
  void leave();

  const function_graph::Graph& graph_;
  const NoteTable& notes_;
  ReportSettings settings_;
  common::Output& out_;
  bool upside_down_ = false;
  std::uint16_t printed_flag_ = kPrinted;
  bool marked_repeats_ = false;
  std::vector<std::uint16_t> flags_;   // by node: kPrinted, kOnPath, kPrintedUpsideDown
  std::vector<std::uint32_t> note_of_;  // by node, when notes are on
  // The path stack: the ancestors of the line being written.
  std::vector<Frame> path_;
  std::size_t macros_on_path_ = 0;  // the macros among them
};

}  // namespace callnest
