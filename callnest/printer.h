// The hierarchy report: every definition whose name nothing calls, in input
// order, at the left margin, and below each name its callee list one TAB
// further in, depth first. A name already on the current path is not
// expanded again; in short mode each name is expanded only where it is
// printed first and marked "*" everywhere after.
#pragma once

#include <cstddef>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "common/output.h"

namespace callnest {

struct ReportSettings {
  bool short_mode = false;
  bool with_notes = false;
};

class Printer {
 public:
  Printer(const CallGraph& graph, NameEntries& names, const NoteTable& notes, ReportSettings settings,
          common::Output& out)
      : graph_(graph), names_(names), notes_(notes), settings_(settings), out_(out) {}

  void print_all();

 private:
  // One callee list being printed, under the name that owns it.
  struct Frame {
    NameId owner;
    std::size_t next;
    std::size_t end;
  };

  void print_tree(std::size_t root_def);
  bool write_line(NameId name, std::size_t level);
  void enter(NameId owner, CalleeList callees);
  void leave();
  void write_tabs(std::size_t count);

  const CallGraph& graph_;
  NameEntries& names_;
  const NoteTable& notes_;
  ReportSettings settings_;
  common::Output& out_;
  // The path stack: the ancestors of the line being written.
  std::vector<Frame> path_;
};

}  // namespace callnest
