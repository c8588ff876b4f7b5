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

}  // namespace

void print_callers(const Graph& graph, common::Output& out) {
  graph.forget_lookups();
  graph.keep_only_callers();
  bool references = graph.has_references();
  const field_links::Links& links = graph.field_links();
  // Each node with callers (or referrers) in report order: its callers,
  // then its referrers, then its callers through fields. The report is made in pieces of about kPiecePairs
  // pairs, each ending where a node's pairs end, on several threads at
  // once; the pairs are made as they are written.
  constexpr std::size_t kPiecePairs = 8 * 1024;
  std::span<const function_graph::NodeId> order = graph.in_byte_order();
  std::vector<std::size_t> starts = {0};
  for (std::size_t rank = 0, in_piece = 0; rank < order.size(); ++rank) {
    in_piece += graph.callers(order[rank]).size() + (references ? graph.referrers(order[rank]).size() : 0) +
                links.callers(order[rank]).size();
    if (in_piece >= kPiecePairs) {
      starts.push_back(rank + 1);
      in_piece = 0;
    }
  }
  if (starts.back() != order.size()) starts.push_back(order.size());
  common::write_in_parts(out, starts.size() - 1, [&](std::size_t piece, std::string& text) {
    for (std::size_t rank = starts[piece]; rank < starts[piece + 1]; ++rank) {
      function_graph::NodeId node = order[rank];
      function_graph::CallerEdges callers = graph.callers(node);
      function_graph::CallerEdges referrers = references ? graph.referrers(node) : function_graph::CallerEdges{};
      std::span<const field_links::FieldEdge> through_fields = links.callers(node);
      if (callers.empty() && referrers.empty() && through_fields.empty()) continue;
      graph.append_display(node, text);
      text += '\n';
      for (const function_graph::Edge& edge : callers) append_caller(graph, edge, false, text);
      for (const function_graph::Edge& edge : referrers) append_caller(graph, edge, true, text);
      for (const field_links::FieldEdge& edge : through_fields)
        append_caller(graph, edge.caller, links.lines(edge), false,
                      edge.by_name ? kThroughFieldName : kThroughField, text);
    }
  });
}

}  // namespace calledby
