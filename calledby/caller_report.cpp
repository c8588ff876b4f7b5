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
constexpr std::string_view kReference = "(reference)";

// A call in no file, read before any file line, has no place to go to.
void append_places(const Graph& graph, const function_graph::Edge& edge, bool reference, std::string& text) {
  std::string_view file = graph.file(edge.caller);
  if (file.empty() || edge.line_count == 0) return;
  text += '\t';
  text += file;
  char separator = ':';
  for (located_list::LineNumber line : reference ? graph.reference_lines(edge) : graph.lines(edge)) {
    text += separator;
    separator = ',';
    char number[16];
    text.append(number, std::to_chars(number, std::end(number), line).ptr);
  }
}

void append_caller(const Graph& graph, const function_graph::Edge& edge, bool reference, std::string& text) {
  text += '\t';
  graph.append_display(edge.caller, text);
  std::size_t before_places = text.size();
  append_places(graph, edge, reference, text);
  bool no_places = text.size() == before_places;
  if (edge.ambiguous) {
    if (no_places) text += '\t';
    no_places = false;
    text += '\t';
    text += kAmbiguous;
  }
  if (reference) {
    if (no_places) text += '\t';
    text += '\t';
    text += kReference;
  }
  text += '\n';
}

// The report with references: each referenced node's callers, then its
// referrers, the nodes in report order. Made on one thread; lists without
// references take the threaded way below.
void print_with_references(const Graph& graph, common::Output& out) {
  std::span<const function_graph::Edge> calls = graph.all_callers();
  std::span<const function_graph::Edge> references = graph.all_referrers();
  std::string text;
  std::size_t c = 0, r = 0;
  while (c < calls.size() || r < references.size()) {
    function_graph::NodeId callee = c == calls.size() ? references[r].callee
                                    : r == references.size() || graph.rank(calls[c].callee) <= graph.rank(references[r].callee)
                                        ? calls[c].callee
                                        : references[r].callee;
    graph.append_display(callee, text);
    text += '\n';
    for (; c < calls.size() && calls[c].callee == callee; ++c) append_caller(graph, calls[c], false, text);
    for (; r < references.size() && references[r].callee == callee; ++r) append_caller(graph, references[r], true, text);
    if (text.size() >= (std::size_t{1} << 16)) {
      out.write(text);
      text.clear();
    }
  }
  out.write(text);
}

}  // namespace

void print_callers(const Graph& graph, common::Output& out) {
  graph.forget_lookups();
  graph.keep_only_callers();
  if (graph.has_references()) return print_with_references(graph, out);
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
      append_caller(graph, pairs[i], false, text);
    }
  });
}

}  // namespace calledby
