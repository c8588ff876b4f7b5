#include "calldot/dot_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/name_order.h"

namespace calldot {

namespace {

// The ids of a string table sorted by their texts, and the position of
// each id in that order.
struct ByteOrder {
  std::vector<std::uint32_t> sorted;
  std::vector<std::uint32_t> rank;

  template <typename TextOf>
  ByteOrder(std::size_t count, TextOf text_of) : sorted(count), rank(count) {
    for (std::uint32_t id = 0; id < count; ++id) sorted[id] = id;
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      return common::compare_names(text_of(a), text_of(b)) < 0;
    });
    for (std::uint32_t position = 0; position < count; ++position) rank[sorted[position]] = position;
  }
};

void write_node(common::Output& out, const CallGraph& graph, NameId id, std::string_view indent) {
  out.write(indent);
  write_quoted(out, graph.name(id));
  // A name that no definition line gives is a library function or one
  // whose source was not scanned.
  if (!graph.is_defined(id)) out.write(" [style=dashed]");
  out.write(";\n");
}

// One subgraph per source file, in byte order of the file names, holding
// the drawn names whose first definition stood under that file line.
void write_clusters(common::Output& out, const CallGraph& graph, const ByteOrder& names, const Selection& selection) {
  std::vector<std::vector<NameId>> members(graph.file_count());
  for (NameId id : names.sorted) {
    FileId file = graph.home_file(id);
    if (selection.drawn[id] && file != kNoFile) members[file].push_back(id);
  }
  ByteOrder files(graph.file_count(), [&](FileId id) { return graph.file_name(id); });
  std::size_t number = 0;
  for (FileId file : files.sorted) {
    if (members[file].empty()) continue;
    out.write("\tsubgraph \"cluster_");
    out.write(std::to_string(++number));
    out.write("\" {\n\t\tlabel=");
    write_quoted(out, graph.file_name(file));
    out.write(";\n");
    for (NameId id : members[file]) write_node(out, graph, id, "\t\t");
    out.write("\t}\n");
  }
}

void write_edges(common::Output& out, const CallGraph& graph, const std::vector<Edge>& edges, const ByteOrder& names,
                 const Selection& selection) {
  std::vector<std::uint64_t> ranked;
  for (const Edge& edge : edges)
    if (selection.expanded[edge.caller] && selection.drawn[edge.callee])
      ranked.push_back(std::uint64_t{names.rank[edge.caller]} << 32 | names.rank[edge.callee]);
  std::sort(ranked.begin(), ranked.end());
  for (std::uint64_t pair : ranked) {
    out.put('\t');
    write_quoted(out, graph.name(names.sorted[pair >> 32]));
    out.write(" -> ");
    write_quoted(out, graph.name(names.sorted[pair & UINT32_MAX]));
    out.write(";\n");
  }
}

}  // namespace

void write_quoted(common::Output& out, std::string_view text) {
  out.put('"');
  while (!text.empty()) {
    std::size_t special = text.find_first_of("\"\\");
    if (special == std::string_view::npos) {
      out.write(text);
      break;
    }
    out.write(text.substr(0, special));
    out.put('\\');
    out.put(text[special]);
    text.remove_prefix(special + 1);
  }
  out.put('"');
}

void write_dot(common::Output& out, const CallGraph& graph, const std::vector<Edge>& edges,
               const Selection& selection, bool clusters) {
  ByteOrder names(graph.name_count(), [&](NameId id) { return graph.name(id); });
  out.write("digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n");
  if (clusters) write_clusters(out, graph, names, selection);
  for (NameId id : names.sorted) {
    bool in_cluster = clusters && graph.home_file(id) != kNoFile;
    if (selection.drawn[id] && !in_cluster) write_node(out, graph, id, "\t");
  }
  write_edges(out, graph, edges, names, selection);
  out.write("}\n");
}

}  // namespace calldot
