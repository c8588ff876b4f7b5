// The hierarchy report: every definition whose name nothing calls, in input
// order, at the left margin, and below each name its callee list one TAB
// further in, depth first. A name already on the current path is not
// expanded again; in short mode each name is expanded only where it is
// printed first and marked "*" everywhere after. Trees of chosen names,
// and callers' trees, which list callers below each name instead of
// callees, are printed the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/callers.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "common/output.h"

namespace callnest {

struct ReportSettings {
  bool short_mode = false;
  bool with_notes = false;
  // How many levels below each root are expanded; a name whose list the
  // limit leaves out ends in kCutMark.
  std::uint64_t depth = UINT64_MAX;
};

// Ends the line of a name whose list the depth limit leaves unprinted. A
// blank never stands in a name that callscan writes, so the mark cannot be
// taken for part of one, and a leaf never has it.
inline constexpr std::string_view kCutMark = " ...";

// Stands between a name and its note.
inline constexpr std::string_view kNoteMark = "\t# ";

// Writes count TABs; deep indentation is set out in the output's buffer in
// blocks.
void write_tabs(common::Output& out, std::size_t count);

class Printer {
 public:
  Printer(const CallGraph& graph, NameEntries& names, const NoteTable& notes, ReportSettings settings,
          common::Output& out)
      : graph_(graph), names_(names), notes_(notes), settings_(settings), out_(out) {}

  // Every root, in input order.
  void print_all();
  // The tree of the name's first definition; the name must have one.
  void print_callees(NameId name);
  // The callers' tree of the name. Short mode keeps apart the names
  // printed in callers' trees and those printed in normal trees.
  void print_callers(NameId name, const CallerIndex& callers);
  // Whether some line has been marked "*".
  bool marked_repeats() const { return marked_repeats_; }

 private:
  // One callee list being printed, under the name that owns it.
  struct Frame {
    NameId owner;
    std::size_t next;
    std::size_t end;
  };

  void use_lists(const CallerIndex* callers);
  void print_tree(NameId root, CalleeList list);
  void visit(NameId name, CalleeList list, std::size_t level);
  CalleeList list_of(NameId name) const { return callers_ ? callers_->callers_of(name) : graph_.callees_of(name); }
  void enter(NameId owner, CalleeList callees);
  void leave();

  const CallGraph& graph_;
  NameEntries& names_;
  const NoteTable& notes_;
  ReportSettings settings_;
  common::Output& out_;
  // Where the lists of the tree being printed come from: the call lines,
  // or the callers' index when it is set.
  const CallerIndex* callers_ = nullptr;
  // The name at a place of those lists.
  NameId item(std::size_t at) const { return callers_ ? callers_->callers()[at] : graph_.call(at); }
  std::uint16_t printed_flag_ = kPrinted;
  bool marked_repeats_ = false;
  // The path stack: the ancestors of the line being written.
  std::vector<Frame> path_;
  // A line up to this long is put together in the output's buffer; a
  // longer one is written piece by piece.
  static constexpr std::size_t kLineCapacity = 1024;
};

}  // namespace callnest
