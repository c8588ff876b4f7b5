// The located reader and the function graph on arbitrary bytes. Every call
// and every reference must go where a brute-force model of the linking
// rules says, every pair of the graph must stand once, in report order,
// with its lines ascending, and the same bytes must give the same graph.
// Field records (callscan -f) are no lines of the model: a call through a
// field goes only to defined nodes, and each of its pairs stands once. Where
// include lines (callscan -l) make the headers' names visible by the include
// closure, the model, which knows no closure, is not asked.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_graph.h"
#include "common/located_list.h"
#include "common/text_stream.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;
using function_graph::Graph;
using function_graph::NodeId;

Graph graph_of(std::string_view list) {
  common::TextStream in;
  in.attach_memory(list);
  function_graph::Builder builder;
  located_list::read(in, builder);
  return builder.build();
}

// The list read the plain way: whole lines, a line ends at a NUL byte.
struct ModelLine {
  char kind;  // 'f', 'd', 'c', 'r' (a reference in a body), 'R' (one at file scope) or 'i' (an include)
  located_list::Fields fields;
  std::string path;
};

std::vector<ModelLine> model_lines(const std::string& text, bool& has_includes) {
  std::vector<ModelLine> lines;
  has_includes = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    line = line.substr(0, line.find('\0'));
    at = end + 1;
    if (located_list::field_record_kind(line) != located_list::Line::kFile) continue;
    if (line.starts_with(located_list::kIncludeMark)) {
      // An include line ends the body before it; one without its line number is no line.
      located_list::Fields fields{};
      if (located_list::detail::split_number(line.substr(located_list::kIncludeMark.size()), fields)) {
        lines.push_back({'i', fields, ""});
        has_includes = true;
      }
      continue;
    }
    if (!line.empty() && line[0] == '*') {
      lines.push_back({'f', {}, std::string(line.substr(1))});
    } else if (!line.empty() && line[0] == '\t') {
      located_list::Fields fields = located_list::split_fields(line.substr(1), false);
      lines.push_back({fields.is_reference ? 'r' : 'c', fields, ""});
    } else if (line != located_list::kHeader) {
      located_list::Fields fields = located_list::split_fields(line, true);
      lines.push_back({fields.is_reference ? 'R' : 'd', fields, ""});
    }
  }
  return lines;
}

std::size_t shared_directory(std::string_view a, std::string_view b) {
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  std::size_t slash = a.substr(0, same).rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The expected pairs as "caller@file -> callee@file", the file "-" for
// none, "!" after an ambiguous one; with references, the referring pairs
// as "caller@file => callee@file" instead, none to a library name.
std::set<std::string> model_pairs(const std::vector<ModelLine>& lines, bool references) {
  const std::string kNone = "\n";  // no line, and so no file name, holds a line feed
  // (name, file) -> (static, every definition a macro's)
  std::map<std::pair<std::string, std::string>, std::pair<bool, bool>> functions;
  std::string file = kNone;
  for (const ModelLine& line : lines) {
    if (line.kind == 'f') file = line.path;
    if (line.kind == 'd') {
      auto [at, added] = functions.try_emplace({std::string(line.fields.name), file}, false, true);
      at->second.first |= line.fields.is_static;
      at->second.second &= line.fields.is_macro;
    }
  }
  std::set<std::string> pairs;
  file = kNone;
  std::string caller;
  bool has_caller = false;
  for (const ModelLine& line : lines) {
    if (line.kind == 'f') {
      file = line.path;
      has_caller = false;
    } else if (line.kind == 'd') {
      caller = line.fields.name;
      has_caller = true;
    } else if (line.kind == 'R' || line.kind == 'i') {
      has_caller = false;
    } else if (has_caller && (line.kind == 'r') == references) {
      std::string callee(line.fields.name);
      std::set<std::string> targets;
      if (functions.contains({callee, file})) {
        targets.insert(file);
      } else {
        std::size_t longest = 0;
        std::vector<std::string> visible;
        for (const auto& [key, kind] : functions)
          if (key.first == callee && ((!kind.first && !kind.second) || (key.second != kNone && key.second.ends_with(".h"))))
            visible.push_back(key.second);
        for (const auto& v : visible)
          longest = std::max(longest, shared_directory(file == kNone ? "" : file, v == kNone ? "" : v));
        for (const auto& v : visible)
          if (shared_directory(file == kNone ? "" : file, v == kNone ? "" : v) == longest) targets.insert(v);
        if (targets.empty() && !references) targets.insert("-");
      }
      for (const std::string& target : targets)
        pairs.insert(caller + "@" + (file == kNone ? "-" : file) + (references ? " => " : " -> ") + callee + "@" +
                     (target == kNone ? "-" : target) + (targets.size() > 1 ? "!" : ""));
    }
  }
  return pairs;
}

std::set<std::string> graph_pairs(const Graph& graph, bool references) {
  std::set<std::string> pairs;
  auto where = [&](NodeId id) {
    return graph.node(id).file == function_graph::kNoFile ? std::string("-") : std::string(graph.file(id));
  };
  std::uint32_t previous_caller = 0, previous_callee = 0;
  bool first = true;
  for (NodeId caller : graph.in_byte_order()) {
    for (const auto& edge : references ? graph.referenced_nodes(caller) : graph.callees(caller)) {
      expect(edge.caller == caller, "an edge under another caller");
      std::uint32_t r = graph.rank(caller), s = graph.rank(edge.callee);
      expect(first || r > previous_caller || (r == previous_caller && s > previous_callee),
             "pairs not in report order, or twice");
      first = false;
      previous_caller = r;
      previous_callee = s;
      auto lines = references ? graph.reference_lines(edge) : graph.lines(edge);
      for (std::size_t i = 1; i < lines.size(); ++i) expect(lines[i - 1] < lines[i], "lines not ascending");
      bool found = false;
      for (const auto& back : references ? graph.referrers(edge.callee) : graph.callers(edge.callee))
        found = found || back.caller == caller;
      expect(found, "a pair missing among the callee's callers");
      expect(!references || graph.node(edge.callee).defined, "a reference to a library name");
      pairs.insert(std::string(graph.name(caller)) + "@" + where(caller) + (references ? " => " : " -> ") +
                   std::string(graph.name(edge.callee)) +
                   "@" + where(edge.callee) + (edge.ambiguous ? "!" : ""));
    }
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  Graph graph = graph_of(list);
  std::set<std::string> pairs = graph_pairs(graph, false);
  const std::string text = fuzz_checks::as_text(list);  // the model's lines point into it
  bool has_includes = false;
  std::vector<ModelLine> lines = model_lines(text, has_includes);
  if (!has_includes) {
    expect(pairs == model_pairs(lines, false), "pairs differ from the model");
    expect(graph_pairs(graph, true) == model_pairs(lines, true), "referring pairs differ from the model");
  } else {
    graph_pairs(graph, true);  // its own checks of order, lines and back edges
  }
  expect(graph_pairs(graph_of(list), false) == pairs, "same input gave another graph");
  std::vector<bool> root(graph.node_count(), false);
  for (NodeId id : graph.roots()) root[id] = true;
  for (NodeId id = 0; id < graph.node_count(); ++id)
    expect(root[id] == (graph.node(id).defined && !graph.called(id) && !graph.referenced(id)),
           "a root that is called or referenced, or a missing root");
  const field_links::Links& links = graph.field_links();
  for (const field_links::FieldCall& call : links.calls())
    for (NodeId target : links.targets(call)) expect(graph.node(target).defined, "a call through a field to no function");
  for (NodeId id = 0; id < graph.node_count(); ++id) {
    std::set<NodeId> callees;
    for (const field_links::FieldEdge& edge : links.callees(id))
      expect(edge.caller == id && callees.insert(edge.callee).second, "a pair through a field twice or misplaced");
  }
  std::map<std::string, int> displays;
  for (NodeId id = 0; id < graph.node_count(); ++id) ++displays[graph.display(id)];
  for (NodeId id = 0; id < graph.node_count(); ++id) {
    expect(graph.rank(graph.in_byte_order()[graph.rank(id)]) == graph.rank(id), "rank and order disagree");
    auto found = graph.find(graph.display(id));
    bool among = false;
    for (NodeId f : found) among = among || f == id;
    // A line without fields gives a name that may hold a blank, and so
    // " (": such a name may be taken for a name and a file.
    bool blank = graph.name(id).find(' ') != std::string_view::npos;
    expect(among || !graph.node(id).defined || displays[graph.display(id)] > 1 || blank,
           "a function not found by its display name", graph.display(id));
  }
  return 0;
}
