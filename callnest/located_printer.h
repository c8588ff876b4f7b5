// The hierarchy report of a located run: the trees of the plain report, of
// functions instead of names. Below a function stand its call lines in
// input order, each going to the function that the graph links it to; a
// call that may go to several functions stands once for each of them,
// marked kAmbiguousMark. A defined function's line tells its place.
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

class LocatedPrinter {
 public:
  using NodeId = function_graph::NodeId;

  LocatedPrinter(const function_graph::Graph& graph, const NoteTable& notes, ReportSettings settings,
                 common::Output& out);

  // Every root, in the order of first definition.
  void print_all();
  // The tree of one function.
  void print_callees(NodeId function);
  // The callers' tree of a node: below each node the distinct functions
  // whose calls may go to it, in report order. Short mode keeps apart the
  // nodes printed in callers' trees and those printed in normal trees.
  void print_callers(NodeId node);

 private:
  // One list being printed, under the node that owns it: its call lines
  // (next, and the target of that call), or its callers' edges (next).
  struct Frame {
    NodeId owner;
    std::uint32_t next;
    std::uint32_t end;
    std::uint32_t target;
  };
  // One line of a list: the node, and whether the line stands for one of
  // several candidates.
  struct Item {
    NodeId node;
    bool ambiguous;
  };

  void print_tree(NodeId root, bool upside_down);
  std::uint32_t list_size(NodeId owner) const;
  Item next_item(Frame& frame) const;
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
  std::vector<std::uint16_t> flags_;   // by node: kPrinted, kOnPath, kPrintedUpsideDown
  std::vector<std::uint32_t> note_of_;  // by node, when notes are on
  // The path stack: the ancestors of the line being written.
  std::vector<Frame> path_;
};

}  // namespace callnest
