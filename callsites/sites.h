// The jump list: places in the sources as "FILE:LINE: text" lines, the
// form that editors read as a list of places to go to (Vim's quickfix
// list, Emacs' compilation buffer). FILE is the path as the file line of
// the call list gives it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_graph.h"
#include "common/output.h"

namespace callsites {

// One line of the jump list.
struct Site {
  std::string_view file;
  located_list::LineNumber line;
  std::string caller;  // the order among sites of one line; empty where there is none
  std::string text;
};

// Every call line that may go to one of the picked nodes: "CALLER calls
// CALLEE", or "CALLEE called outside any function" for a call before the
// first definition of its section, with " (ambiguous)" after a call that
// may go to several functions. Then every reference line that may go to
// one of them: "CALLER references CALLEE", or "CALLEE referenced outside
// any function" for one in a file-scope initialiser, marked alike. Lines
// without a place are left out.
std::vector<Site> call_sites(const function_graph::Graph& graph, std::span<const function_graph::NodeId> picked);

// Every call line in the bodies of the picked functions, "CALLER calls
// CALLEE", where CALLEE is the name alone for a call that may go to
// several functions, and " (ambiguous)" follows; then every reference
// line in them, "CALLER references CALLEE", marked alike (write_sites puts
// them in order). Lines without a place are left out.
std::vector<Site> callee_sites(const function_graph::Graph& graph, std::span<const function_graph::NodeId> picked);

// Every definition line of the picked functions: "definition of NAME",
// with " (static)" after a static one and " (macro)" after a macro's. Lines without a place are left out.
std::vector<Site> definition_sites(const function_graph::Graph& graph,
                                   std::span<const function_graph::NodeId> picked);

// Writes the sites by file in byte order, then by line, then by caller.
void write_sites(common::Output& out, std::vector<Site> sites);

}  // namespace callsites
