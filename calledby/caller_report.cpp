#include "calledby/caller_report.h"

#include <charconv>
#include <iterator>
#include <string>

namespace calledby {

namespace {

using function_graph::Graph;

constexpr std::string_view kAmbiguous = "(ambiguous)";

// A call in no file, read before any file line, has no place to go to.
void append_places(const Graph& graph, const function_graph::Edge& edge, std::string& text) {
  std::string_view file = graph.file(edge.caller);
  if (file.empty() || edge.line_count == 0) return;
  text += '\t';
  bool first = true;
  for (located_list::LineNumber line : graph.lines(edge)) {
    if (!first) text += ' ';
    first = false;
    text += file;
    text += ':';
    char number[16];
    text.append(number, std::to_chars(number, std::end(number), line).ptr);
  }
}

void append_caller(const Graph& graph, const function_graph::Edge& edge, std::string& text) {
  text += '\t';
  graph.append_display(edge.caller, text);
  std::size_t before_places = text.size();
  append_places(graph, edge, text);
  if (edge.ambiguous) {
    if (text.size() == before_places) text += '\t';
    text += '\t';
    text += kAmbiguous;
  }
  text += '\n';
}

}  // namespace

void print_callers(const Graph& graph, common::Output& out) {
  std::string text;
  for (function_graph::NodeId callee : graph.in_byte_order()) {
    if (!graph.called(callee)) continue;
    text.clear();
    graph.append_display(callee, text);
    text += '\n';
    for (const function_graph::Edge& edge : graph.callers(callee)) append_caller(graph, edge, text);
    out.write(text);
  }
}

}  // namespace calledby
