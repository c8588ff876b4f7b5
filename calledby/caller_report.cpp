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
  text += file;
  char separator = ':';
  for (located_list::LineNumber line : graph.lines(edge)) {
    text += separator;
    separator = ',';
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
  // Every pair in report order, callers' nodes and names asked for from
  // memory some pairs ahead.
  constexpr std::size_t kNodeAhead = 16, kNameAhead = 8;
  graph.keep_only_callers();
  std::span<const function_graph::Edge> pairs = graph.all_callers();
  std::string text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kNodeAhead < pairs.size()) graph.prefetch_node(pairs[i + kNodeAhead].caller);
    if (i + kNameAhead < pairs.size()) graph.prefetch_name(pairs[i + kNameAhead].caller);
    if (i == 0 || pairs[i].callee != pairs[i - 1].callee) {
      out.write(text);
      text.clear();
      graph.append_display(pairs[i].callee, text);
      text += '\n';
    }
    append_caller(graph, pairs[i], text);
  }
  out.write(text);
}

}  // namespace calledby
