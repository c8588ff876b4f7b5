#include "calledby/caller_report.h"

#include <charconv>
#include <iterator>
#include <string>
#include <vector>

#include "common/parts.h"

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
  graph.forget_lookups();
  graph.keep_only_callers();
  std::span<const function_graph::Edge> pairs = graph.all_callers();
  // The report is made in pieces of about kPiecePairs pairs, each ending
  // where a callee's pairs end, on several threads at once.
  constexpr std::size_t kPiecePairs = 8 * 1024;
  std::vector<std::size_t> starts = {0};
  while (starts.back() < pairs.size()) {
    std::size_t end = std::min(pairs.size(), starts.back() + kPiecePairs);
    while (end < pairs.size() && pairs[end].callee == pairs[end - 1].callee) ++end;
    starts.push_back(end);
  }
  common::write_in_parts(out, starts.size() - 1, [&](std::size_t piece, std::string& text) {
    // Callers' nodes and names are asked for from memory some pairs ahead.
    constexpr std::size_t kNodeAhead = 16, kNameAhead = 8;
    std::size_t end = starts[piece + 1];
    for (std::size_t i = starts[piece]; i < end; ++i) {
      if (i + kNodeAhead < end) graph.prefetch_node(pairs[i + kNodeAhead].caller);
      if (i + kNameAhead < end) graph.prefetch_name(pairs[i + kNameAhead].caller);
      if (i == starts[piece] || pairs[i].callee != pairs[i - 1].callee) {
        graph.append_display(pairs[i].callee, text);
        text += '\n';
      }
      append_caller(graph, pairs[i], text);
    }
  });
}

}  // namespace calledby
