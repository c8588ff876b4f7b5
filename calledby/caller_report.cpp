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
constexpr std::string_view kThroughField = "(through field)";
constexpr std::string_view kThroughFieldName = "(through field name)";

// A call in no file, read before any file line, has no place to go to.
void append_places(const Graph& graph, function_graph::NodeId caller, std::span<const located_list::LineNumber> lines,
                   std::string& text) {
  std::string_view file = graph.file(caller);
  if (file.empty() || lines.empty()) return;
  text += '\t';
  text += file;
  char separator = ':';
  for (located_list::LineNumber line : lines) {
    text += separator;
    separator = ',';
    char number[16];
    text.append(number, std::to_chars(number, std::end(number), line).ptr);
  }
}

// The caller's line: its name, its places, then the ambiguity mark and the
// mark of its kind of pair (none for a call).
void append_caller(const Graph& graph, function_graph::NodeId caller, std::span<const located_list::LineNumber> lines,
                   bool ambiguous, std::string_view kind_mark, std::string& text) {
  text += '\t';
  graph.append_display(caller, text);
  std::size_t before_places = text.size();
  append_places(graph, caller, lines, text);
  bool no_places = text.size() == before_places;
  if (ambiguous) {
    if (no_places) text += '\t';
    no_places = false;
    text += '\t';
    text += kAmbiguous;
  }
  if (!kind_mark.empty()) {
    if (no_places) text += '\t';
    text += '\t';
    text += kind_mark;
  }
  text += '\n';
}

void append_caller(const Graph& graph, const function_graph::Edge& edge, bool reference, std::string& text) {
  append_caller(graph, edge.caller, reference ? graph.reference_lines(edge) : graph.lines(edge), edge.ambiguous,
                reference ? kReference : std::string_view(), text);
}

// The report with calls through fields: each node's callers, referrers and
// callers through fields, the nodes in report order, on one thread.
void print_with_field_calls(const Graph& graph, common::Output& out) {
  const field_links::Links& links = graph.field_links();
  std::string text;
  for (function_graph::NodeId node : graph.in_byte_order()) {
    std::span<const function_graph::Edge> calls = graph.callers(node);
    std::span<const function_graph::Edge> references = graph.referrers(node);
    std::span<const field_links::FieldEdge> fields = links.callers(node);
    if (calls.empty() && references.empty() && fields.empty()) continue;
    graph.append_display(node, text);
    text += '\n';
    for (const function_graph::Edge& edge : calls) append_caller(graph, edge, false, text);
    for (const function_graph::Edge& edge : references) append_caller(graph, edge, true, text);
    for (const field_links::FieldEdge& edge : fields)
      append_caller(graph, edge.caller, links.lines(edge), false, edge.by_name ? kThroughFieldName : kThroughField,
                    text);
    out.write(text);
    text.clear();
  }
}

// Where a piece of the report with references begins: in the callers'
// pairs and in the referrers' pairs.
struct PieceStart {
  std::size_t call;
  std::size_t reference;
};

// The report with references: each node's callers, then its referrers, the
// nodes in report order, in pieces of about piece_pairs pairs that end
// where a node's pairs end, made on several threads at once.
void print_with_references(const Graph& graph, common::Output& out, std::size_t piece_pairs) {
  std::span<const function_graph::Edge> calls = graph.all_callers();
  std::span<const function_graph::Edge> references = graph.all_referrers();
  // The node whose pairs come next, from either list: the lower in rank.
  auto next_node = [&](std::size_t c, std::size_t r) {
    if (c == calls.size()) return references[r].callee;
    if (r == references.size()) return calls[c].callee;
    return graph.rank(calls[c].callee) <= graph.rank(references[r].callee) ? calls[c].callee : references[r].callee;
  };
  std::vector<PieceStart> starts = {{0, 0}};
  for (std::size_t c = 0, r = 0, in_piece = 0; c < calls.size() || r < references.size();) {
    function_graph::NodeId node = next_node(c, r);
    std::size_t before = c + r;
    while (c < calls.size() && calls[c].callee == node) ++c;
    while (r < references.size() && references[r].callee == node) ++r;
    in_piece += c + r - before;
    if (in_piece >= piece_pairs || (c == calls.size() && r == references.size())) {
      starts.push_back({c, r});
      in_piece = 0;
    }
  }
  common::write_in_parts(out, starts.size() - 1, [&](std::size_t piece, std::string& text) {
    std::size_t c = starts[piece].call, r = starts[piece].reference;
    while (c < starts[piece + 1].call || r < starts[piece + 1].reference) {
      function_graph::NodeId node = next_node(c, r);
      graph.append_display(node, text);
      text += '\n';
      for (; c < calls.size() && calls[c].callee == node; ++c) append_caller(graph, calls[c], false, text);
      for (; r < references.size() && references[r].callee == node; ++r)
        append_caller(graph, references[r], true, text);
    }
  });
}

}  // namespace

void print_callers(const Graph& graph, common::Output& out) {
  graph.forget_lookups();
  graph.keep_only_callers();
  // The report is made in pieces of about kPiecePairs pairs, each ending
  // where a callee's pairs end, on several threads at once.
  constexpr std::size_t kPiecePairs = 8 * 1024;
  if (!graph.field_links().empty()) return print_with_field_calls(graph, out);
  if (graph.has_references()) return print_with_references(graph, out, kPiecePairs);
  std::span<const function_graph::Edge> pairs = graph.all_callers();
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
