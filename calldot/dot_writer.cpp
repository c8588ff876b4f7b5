#include "calldot/dot_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/name_order.h"

namespace calldot {

namespace {

void write_node(common::Output& out, const CallGraph& graph, Rank id, std::string_view indent) {
  out.write(indent);
  write_quoted(out, graph.name(id));
  // A name that no definition line gives is a library function or one
  // whose source was not scanned.
  if (!graph.is_defined(id)) out.write(" [style=dashed]");
  out.write(";\n");
}

std::vector<FileId> files_in_byte_order(const CallGraph& graph) {
  std::vector<FileId> files(graph.file_count());
  for (FileId id = 0; id < files.size(); ++id) files[id] = id;
  std::sort(files.begin(), files.end(), [&](FileId a, FileId b) {
    return common::compare_names(graph.file_name(a), graph.file_name(b)) < 0;
  });
  return files;
}

// One subgraph per source file, in byte order of the file names, holding
// the drawn names whose first definition stood under that file line.
void write_clusters(common::Output& out, const CallGraph& graph, const Selection& selection) {
  std::vector<std::vector<Rank>> members(graph.file_count());
  for (Rank id = 0; id < graph.name_count(); ++id) {
    FileId file = graph.home_file(id);
    if (selection.drawn[id] && file != kNoFile) members[file].push_back(id);
  }
  std::size_t number = 0;
  for (FileId file : files_in_byte_order(graph)) {
    if (members[file].empty()) continue;
    out.write("\tsubgraph \"cluster_");
    out.write(std::to_string(++number));
    out.write("\" {\n\t\tlabel=");
    write_quoted(out, graph.file_name(file));
    out.write(";\n");
    for (Rank id : members[file]) write_node(out, graph, id, "\t\t");
    out.write("\t}\n");
  }
}

bool edge_drawn(const Edge& edge, const Selection& selection) {
  return selection.expanded[edge.caller] && selection.drawn[edge.callee];
}

bool all_text_utf8(const CallGraph& graph) {
  for (Rank id = 0; id < graph.name_count(); ++id)
    if (!is_utf8(graph.name(id))) return false;
  for (FileId file = 0; file < graph.file_count(); ++file)
    if (!is_utf8(graph.file_name(file))) return false;
  return true;
}

void write_edges(common::Output& out, const CallGraph& graph, const Selection& selection) {
  for (const Edge& edge : graph.edges()) {
    if (!edge_drawn(edge, selection)) continue;
    out.put('\t');
    write_quoted(out, graph.name(edge.caller));
    out.write(" -> ");
    write_quoted(out, graph.name(edge.callee));
    out.write(";\n");
  }
}

}  // namespace

GraphSize drawn_size(const CallGraph& graph, const Selection& selection) {
  GraphSize size;
  for (Rank id = 0; id < graph.name_count(); ++id) size.nodes += selection.drawn[id];
  for (const Edge& edge : graph.edges()) size.edges += edge_drawn(edge, selection);
  return size;
}

bool is_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The length of the sequence, and the range its second byte must lie
    // in, which rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - at < length) return false;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return false;
    for (std::size_t i = 2; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

void write_quoted(common::Output& out, std::string_view text) {
  out.put('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"' && text[i] != '\\') continue;
    out.write(text.substr(plain_from, i - plain_from));
    out.put('\\');
    plain_from = i;  // the special byte itself goes out with the next plain run
  }
  out.write(text.substr(plain_from));
  out.put('"');
}

void write_dot(common::Output& out, const CallGraph& graph, const Selection& selection, bool clusters) {
  out.write(all_text_utf8(graph) ? "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n"
                                 : "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n");
  if (clusters) write_clusters(out, graph, selection);
  for (Rank id = 0; id < graph.name_count(); ++id) {
    bool in_cluster = clusters && graph.home_file(id) != kNoFile;
    if (selection.drawn[id] && !in_cluster) write_node(out, graph, id, "\t");
  }
  write_edges(out, graph, selection);
  out.write("}\n");
}

}  // namespace calldot
