// calldot's graph worked out the plain way, for tests and the fuzz target
// to compare the real program with: ordered maps and sets, no hashing, no
// sorting of its own, the walk one distance at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plain_text.h"

namespace calldot_reference {

struct Options {
  std::vector<std::string> roots;      // -r
  std::optional<std::uint64_t> depth;  // -d
  bool defined_only = false;           // -x
  bool clusters = false;               // -f
};

struct Drawing {
  std::string out, err;
};

inline std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// std::string orders by unsigned bytes, so ordered maps give the output's
// order directly.
inline Drawing draw(std::string input, const Options& options) {
  input = plain_text::as_text(input);
  std::map<std::string, std::optional<std::string>> home;  // defined name -> file of its first definition
  std::set<std::string> names;
  std::map<std::string, std::set<std::string>> callees;  // std::string order is unsigned byte order
  std::optional<std::string> file, caller;
  std::string text;
  for (std::size_t at = 0; plain_text::next_piece(input, at, 512, text);) {
    if (!text.empty() && text[0] == '\t') {
      if (!caller) continue;
      names.insert(text.substr(1));
      callees[*caller].insert(text.substr(1));
    } else if (!text.empty() && text[0] == '*') {
      file = text.substr(1);
    } else {
      caller = text;
      names.insert(text);
      if (!home.count(text)) home[text] = file;
    }
  }

  Drawing drawing;
  std::set<std::string> drawn, expanded;
  if (options.roots.empty() && !options.depth) {
    drawn = expanded = names;
  } else {
    std::vector<std::string> frontier;
    if (options.roots.empty()) {
      std::set<std::string> called;
      for (const auto& [name, its_callees] : callees) called.insert(its_callees.begin(), its_callees.end());
      for (const auto& [name, where] : home)
        if (!called.count(name)) frontier.push_back(name);
    }
    for (const std::string& root : options.roots) {
      if (names.count(root)) {
        frontier.push_back(root);
      } else {
        drawing.err += "Unknown name " + root + "\n";
      }
    }
    drawn.insert(frontier.begin(), frontier.end());
    // The names at distance d from the roots are expanded while d < depth.
    for (std::uint64_t distance = 0; !frontier.empty() && (!options.depth || distance < *options.depth); ++distance) {
      std::vector<std::string> next;
      for (const std::string& name : frontier) {
        expanded.insert(name);
        for (const std::string& callee : callees[name])
          if (drawn.insert(callee).second) next.push_back(callee);
      }
      frontier = next;
    }
  }
  if (options.defined_only)
    std::erase_if(drawn, [&](const std::string& name) { return !home.count(name); });

  auto node_line = [&](const std::string& name, const char* indent) {
    return indent + quoted(name) + (home.count(name) ? "" : " [style=dashed]") + ";\n";
  };
  std::string& dot = drawing.out;
  dot = "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n";
  std::set<std::string> in_cluster;
  if (options.clusters) {
    std::map<std::string, std::vector<std::string>> members;  // file -> names
    for (const std::string& name : drawn) {
      auto where = home.find(name);
      if (where != home.end() && where->second) {
        members[*where->second].push_back(name);
        in_cluster.insert(name);
      }
    }
    int number = 0;
    for (const auto& [cluster_file, cluster_names] : members) {
      dot += "\tsubgraph \"cluster_" + std::to_string(++number) + "\" {\n\t\tlabel=" + quoted(cluster_file) + ";\n";
      for (const std::string& name : cluster_names) dot += node_line(name, "\t\t");
      dot += "\t}\n";
    }
  }
  for (const std::string& name : drawn)
    if (!in_cluster.count(name)) dot += node_line(name, "\t");
  for (const auto& [name, its_callees] : callees) {
    if (!expanded.count(name)) continue;
    for (const std::string& callee : its_callees)
      if (drawn.count(callee)) dot += "\t" + quoted(name) + " -> " + quoted(callee) + ";\n";
  }
  dot += "}\n";
  return drawing;
}

}  // namespace calldot_reference
