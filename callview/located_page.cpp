#include "callview/located_page.h"

#include "common/link_paths.h"
#include "common/link_template.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "callview/deflate.h"
#include "callview/page_script.h"
#include "callview/page_writer.h"
#include "callview/reach.h"
#include "callview/sha256.h"

namespace callview {

namespace {

using function_graph::Edge;
using function_graph::FileId;
using function_graph::Graph;
using function_graph::NodeId;

// File ids in byte order of their paths, and the place of each id there.
struct FileOrder {
  std::vector<FileId> ids;
  std::vector<std::uint32_t> places;  // by id
};

FileOrder file_order(const Graph& graph) {
  FileOrder order;
  order.ids.resize(graph.file_count());
  std::iota(order.ids.begin(), order.ids.end(), FileId{0});
  // string_view compares its bytes as unsigned: byte order.
  std::sort(order.ids.begin(), order.ids.end(),
            [&](FileId a, FileId b) { return graph.file_text(a) < graph.file_text(b); });
  order.places.resize(order.ids.size());
  for (std::uint32_t place = 0; place < order.ids.size(); ++place) order.places[order.ids[place]] = place;
  return order;
}

// A node has a file when it is a function defined under a file line.
bool has_file(const Graph& graph, NodeId id) {
  const function_graph::Node& node = graph.node(id);
  return node.defined && node.file != function_graph::kNoFile;
}

// The lines of each node's definitions in input order:
// lines[starts[id], starts[id + 1]).
struct DefinitionLines {
  std::vector<std::size_t> starts;
  std::vector<located_list::LineNumber> lines;
};

DefinitionLines definition_lines(const Graph& graph) {
  DefinitionLines out;
  out.starts.assign(graph.node_count() + 1, 0);
  for (const function_graph::Definition& definition : graph.definitions()) ++out.starts[definition.function + 1];
  std::partial_sum(out.starts.begin(), out.starts.end(), out.starts.begin());
  out.lines.resize(graph.definitions().size());
  std::vector<std::size_t> next(out.starts.begin(), out.starts.end() - 1);
  for (const function_graph::Definition& definition : graph.definitions())
    out.lines[next[definition.function]++] = definition.line;
  return out;
}

// The number of edges, then each edge's callee as a rise from -1 in rank,
// followed by what more(edge) appends.
template <typename More>
void append_callees(std::string& data, const Graph& graph, const function_graph::CalleeEdges& edges, More more) {
  append_number(data, edges.size());
  std::int64_t last = -1;
  for (const Edge& edge : edges) {
    std::int64_t rank = graph.rank(edge.callee);
    append_number(data, static_cast<std::uint64_t>(rank - last - 1));
    more(edge);
    last = rank;
  }
}

// Names, files, files of each name, edges and notes, as a plain page holds
// them.
void append_plain_part(std::string& data, const LocatedPage& page, const FileOrder& files) {
  const Graph& graph = page.graph;
  std::span<const NodeId> nodes = graph.in_byte_order();
  append_texts(data, nodes.size(), [&](std::size_t i) { return graph.display(nodes[i]); });
  append_texts(data, files.ids.size(), [&](std::size_t i) { return graph.file_text(files.ids[i]); });

  std::size_t places = 0;
  for (NodeId id : nodes) places += has_file(graph, id);
  append_number(data, places);
  for (NodeId id : nodes) {
    bool file = has_file(graph, id);
    append_number(data, (file ? 2 : 0) + (graph.node(id).defined ? 1 : 0));
    if (file) append_number(data, files.places[graph.node(id).file]);  // its rise from -1
  }

  std::size_t edges = 0;
  for (NodeId id : nodes) edges += graph.callees(id).size();
  append_number(data, edges);
  // The call lines of each callee, also those without a line number.
  std::vector<std::uint64_t> call_lines(graph.node_count());
  for (NodeId id : nodes) {
    for (const function_graph::Call& call : graph.calls_of(id))
      for (NodeId target : graph.targets(call)) ++call_lines[target];
    append_callees(data, graph, graph.callees(id), [&](const Edge& edge) {
      append_number(data, call_lines[edge.callee]);
      call_lines[edge.callee] = 0;
    });
  }

  std::vector<std::string_view> notes(nodes.size());
  std::vector<bool> noted(nodes.size());
  for (const auto& [name, text] : page.notes)
    for (NodeId id : graph.find(name)) {
      notes[graph.rank(id)] = text;
      noted[graph.rank(id)] = true;
    }
  std::vector<std::uint32_t> noted_ranks;
  for (std::uint32_t rank = 0; rank < nodes.size(); ++rank)
    if (noted[rank]) noted_ranks.push_back(rank);
  append_texts(data, noted_ranks.size(), [&](std::size_t i) { return notes[noted_ranks[i]]; });
  std::int64_t last = -1;
  for (std::uint32_t rank : noted_ranks) {
    append_number(data, static_cast<std::uint64_t>(rank - last - 1));
    last = rank;
  }
}

// The template and the paths to put in it; the absolute ones only for a
// template that asks for them; then how each file's links are made safe.
void append_link_part(std::string& data, const LocatedPage& page, const FileOrder& files) {
  bool linked = page.link_template.has_value();
  append_texts(data, linked ? 1 : 0, [&](std::size_t) { return *page.link_template; });
  bool absolute = linked && page.link_template->find("{abspath}") != std::string_view::npos;
  std::vector<std::string> paths, absolute_paths;
  for (FileId id : files.ids) {
    std::string_view path = page.graph.file_text(id);
    if (linked) common::append_url_path(paths.emplace_back(), path);
    if (absolute) common::append_url_path(absolute_paths.emplace_back(), common::absolute_link_path(page.directory, path));
  }
  append_texts(data, paths.size(), [&](std::size_t i) { return paths[i]; });
  append_texts(data, absolute_paths.size(), [&](std::size_t i) { return absolute_paths[i]; });
  if (!linked) return;
  // What each file's links need to be safe (see common::LinkTemplate): the
  // line number, digits, changes none of it.
  const common::LinkTemplate links(*page.link_template, page.directory);
  for (FileId id : files.ids) {
    std::string_view path = page.graph.file_text(id);
    append_number(data, static_cast<std::uint64_t>(links.safety(links.filled(path, ""))));
  }
}

// The lines of places, definitions and calls, and the ambiguous edges.
void append_line_part(std::string& data, const Graph& graph) {
  std::span<const NodeId> nodes = graph.in_byte_order();
  DefinitionLines definitions = definition_lines(graph);
  for (NodeId id : nodes) {
    append_number(data, graph.node(id).line);
    append_number(data, definitions.starts[id + 1] - definitions.starts[id]);
    for (std::size_t i = definitions.starts[id]; i < definitions.starts[id + 1]; ++i)
      append_number(data, definitions.lines[i]);
  }
  for (NodeId id : nodes)
    for (const Edge& edge : graph.callees(id)) {
      append_number(data, std::uint64_t{edge.line_count} * 2 + (edge.ambiguous ? 1 : 0));
      for (located_list::LineNumber line : graph.lines(edge)) append_number(data, line);
    }
}

// The roots (defined functions that no function calls) with how much
// they reach.
void append_reach_part(std::string& data, const Graph& graph) {
  std::vector<Reach> reach = reach_of_nodes(graph);
  std::span<const NodeId> nodes = graph.in_byte_order();
  // A function passed as a value in a body is reached through it; one that
  // only a file-scope table names is entered from outside.
  // A macro that nothing calls is no entry point.
  auto root = [&](NodeId id) {
    return graph.kind(id) == function_graph::Kind::kFunction && !graph.called(id) && !graph.referenced_in_body(id);
  };
  append_number(data, static_cast<std::uint64_t>(std::count_if(nodes.begin(), nodes.end(), root)));
  std::int64_t last = -1;
  for (std::int64_t rank = 0; rank < static_cast<std::int64_t>(nodes.size()); ++rank) {
    NodeId id = nodes[rank];
    if (!root(id)) continue;
    append_number(data, static_cast<std::uint64_t>(rank - last - 1));
    append_number(data, reach[id].nodes * 2 + (reach[id].estimated ? 1 : 0));
    last = rank;
  }
}

// The macros, and what each node references (the nodes it uses as values)
// with the lines.
void append_kind_part(std::string& data, const Graph& graph) {
  std::span<const NodeId> nodes = graph.in_byte_order();
  std::vector<std::uint32_t> macros;
  for (std::uint32_t rank = 0; rank < nodes.size(); ++rank)
    if (graph.kind(nodes[rank]) == function_graph::Kind::kMacro) macros.push_back(rank);
  append_number(data, macros.size());
  std::int64_t last = -1;
  for (std::uint32_t rank : macros) {
    append_number(data, static_cast<std::uint64_t>(rank - last - 1));
    last = rank;
  }
  for (NodeId id : nodes)
    append_callees(data, graph, graph.referenced_nodes(id), [&](const Edge& edge) {
      std::span<const located_list::LineNumber> lines = graph.reference_lines(edge);
      append_number(data, lines.size());
      for (located_list::LineNumber line : lines) append_number(data, line);
    });
}

}  // namespace

std::string located_page_data(const LocatedPage& page) {
  FileOrder files = file_order(page.graph);
  std::string data;
  append_plain_part(data, page, files);
  append_link_part(data, page, files);
  append_line_part(data, page.graph);
  append_reach_part(data, page.graph);
  append_kind_part(data, page.graph);
  append_sources_part(data, page.sources ? *page.sources : PageSources());
  return data;
}

std::vector<std::string_view> page_file_paths(const Graph& graph) {
  FileOrder files = file_order(graph);
  std::vector<std::string_view> paths;
  paths.reserve(files.ids.size());
  for (FileId id : files.ids) paths.push_back(graph.file_text(id));
  return paths;
}

void write_located_page(common::Output& out, const LocatedPage& page) {
  static const std::string script_hash = csp_hash(kLocatedPageScript);
  static const std::string style_hash = csp_hash(kLocatedPageStyle);
  static const std::string none;
  write_page(out, {kLocatedPageScript, script_hash, kLocatedPageStyle, style_hash,
                   page.sources ? &page.sources->base64 : &none},
             deflate_raw(located_page_data(page), 6));
}

}  // namespace callview
