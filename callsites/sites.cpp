#include "callsites/sites.h"

#include <algorithm>

namespace callsites {

using function_graph::Graph;
using function_graph::NodeId;

namespace {

// Marks by node id.
std::vector<bool> marked(const Graph& graph, std::span<const NodeId> picked) {
  std::vector<bool> marks(graph.node_count(), false);
  for (NodeId id : picked) marks[id] = true;
  return marks;
}

bool has_place(const Graph& graph, function_graph::FileId file, located_list::LineNumber line) {
  return line != located_list::kNoLine && !graph.file_text(file).empty();
}

// A function by its display name; a library name alone, since it has no
// file to tell it by.
std::string shown(const Graph& graph, NodeId id) {
  return graph.node(id).defined ? graph.display(id) : std::string(graph.name(id));
}

// What a call goes to among the picked nodes: the one, or the name itself
// where it may go to several of them. Empty where it goes to none.
std::string picked_callee(const Graph& graph, std::span<const NodeId> targets, const std::vector<bool>& marks) {
  NodeId callee = function_graph::kNoNode;
  std::size_t count = 0;
  for (NodeId target : targets) {
    if (!marks[target]) continue;
    callee = target;
    ++count;
  }
  if (count == 0) return {};
  return count == 1 ? shown(graph, callee) : std::string(graph.name(callee));
}

}  // namespace

namespace {

// The site of a call or reference line that may go to a picked node.
void add_site(const Graph& graph, const function_graph::Call& line, function_graph::FileId file,
              const std::vector<bool>& marks, bool reference, std::vector<Site>& sites) {
  if (!has_place(graph, file, line.line)) return;
  std::string callee = picked_callee(graph, graph.targets(line), marks);
  if (callee.empty()) return;
  Site site{graph.file_text(file), line.line, {}, {}};
  if (line.caller == function_graph::kNoNode) {
    site.text = callee + (reference ? " referenced outside any function" : " called outside any function");
  } else {
    site.caller = shown(graph, line.caller);
    site.text = site.caller + (reference ? " references " : " calls ") + callee;
  }
  if (line.ambiguous()) site.text += " (ambiguous)";
  sites.push_back(std::move(site));
}

const char* field_mark(const field_links::FieldCall& call) {
  return call.by_name ? " (through field name)" : " (through field)";
}

// The sites of calls through fields that may go to a picked node.
void add_field_call_sites(const Graph& graph, const std::vector<bool>& marks, std::vector<Site>& sites) {
  const field_links::Links& links = graph.field_links();
  for (const field_links::FieldCall& call : links.calls()) {
    if (call.caller == field_links::kNoCaller) continue;
    const function_graph::FileId file = graph.node(call.caller).file;
    if (!has_place(graph, file, call.line)) continue;
    std::string callee = picked_callee(graph, links.targets(call), marks);
    if (callee.empty()) continue;
    Site site{graph.file_text(file), call.line, shown(graph, call.caller), {}};
    site.text = site.caller + " calls " + callee + field_mark(call);
    sites.push_back(std::move(site));
  }
}

// The calls through fields in the bodies of the picked functions, a line
// for each function that one may go to.
void add_field_callee_sites(const Graph& graph, std::span<const NodeId> picked, std::vector<Site>& sites) {
  const std::vector<bool> marks = marked(graph, picked);
  const field_links::Links& links = graph.field_links();
  for (const field_links::FieldCall& call : links.calls()) {
    if (call.caller == field_links::kNoCaller || !marks[call.caller]) continue;
    const function_graph::FileId file = graph.node(call.caller).file;
    if (!has_place(graph, file, call.line)) continue;
    for (NodeId target : links.targets(call)) {
      Site site{graph.file_text(file), call.line, shown(graph, call.caller), {}};
      site.text = site.caller + " calls " + shown(graph, target) + field_mark(call);
      sites.push_back(std::move(site));
    }
  }
}

}  // namespace

std::vector<Site> call_sites(const Graph& graph, std::span<const NodeId> picked) {
  std::vector<bool> marks = marked(graph, picked);
  std::vector<Site> sites;
  for (const function_graph::Call& call : graph.calls()) add_site(graph, call, graph.file_of(call), marks, false, sites);
  for (const function_graph::Call& reference : graph.references())
    add_site(graph, reference, graph.file_of_reference(reference), marks, true, sites);
  add_field_call_sites(graph, marks, sites);
  return sites;
}

namespace {

// What a line of a picked function goes to: the one node, or the name
// alone where it may go to several.
std::string callee_of(const Graph& graph, std::span<const NodeId> targets) {
  return targets.size() == 1 ? shown(graph, targets[0]) : std::string(graph.name(targets[0]));
}

void add_callee_site(const Graph& graph, const function_graph::Call& line, function_graph::FileId file, bool reference,
                     std::vector<Site>& sites) {
  std::span<const NodeId> targets = graph.targets(line);
  if (!has_place(graph, file, line.line) || targets.empty()) return;
  Site site{graph.file_text(file), line.line, shown(graph, line.caller), {}};
  site.text = site.caller + (reference ? " references " : " calls ") + callee_of(graph, targets);
  if (line.ambiguous()) site.text += " (ambiguous)";
  sites.push_back(std::move(site));
}

}  // namespace

std::vector<Site> callee_sites(const Graph& graph, std::span<const NodeId> picked) {
  std::vector<Site> sites;
  for (NodeId caller : picked) {
    for (const function_graph::Call& call : graph.calls_of(caller))
      add_callee_site(graph, call, graph.file_of(call), false, sites);
    for (const function_graph::Call& reference : graph.references_of(caller))
      add_callee_site(graph, reference, graph.file_of_reference(reference), true, sites);
  }
  add_field_callee_sites(graph, picked, sites);
  return sites;
}

std::vector<Site> definition_sites(const Graph& graph, std::span<const NodeId> picked) {
  std::vector<bool> marks = marked(graph, picked);
  std::vector<Site> sites;
  for (const function_graph::Definition& definition : graph.definitions()) {
    if (!marks[definition.function] || !has_place(graph, definition.file, definition.line)) continue;
    std::string text = "definition of " + std::string(graph.name_text(definition.name));
    if (definition.is_static) text += " (static)";
    if (definition.is_macro) text += " (macro)";
    sites.push_back({graph.file_text(definition.file), definition.line, {}, std::move(text)});
  }
  return sites;
}

void write_sites(common::Output& out, std::vector<Site> sites) {
  // Stable: calls of one caller on one line stay in input order.
  std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    if (int order = a.file.compare(b.file)) return order < 0;
    if (a.line != b.line) return a.line < b.line;
    return a.caller < b.caller;
  });
  for (const Site& site : sites) {
    out.write(site.file);
    out.put(':');
    out.write(std::to_string(site.line));
    out.write(": ");
    out.write(site.text);
    out.put('\n');
  }
}

}  // namespace callsites
