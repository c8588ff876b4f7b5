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
#include <string_view>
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

// Decodes each sequence to its code point and checks that it is the
// shortest form of a value up to U+10FFFF that is not a surrogate.
inline bool is_utf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next >> 6) != 2) return false;
      point = point << 6 | (next & 0x3F);
    }
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// The lines longer than a piece (511 bytes), each read as several: the
// message for each of the first ten, its first piece shown up to 60 bytes
// without splitting a UTF-8 sequence, and a count of the rest.
class LongLines {
 public:
  // Each piece as read, without its line feed.
  void add(const std::string& text) {
    const bool goes_on = text.size() == kPiece;
    if (pieces_ != 0) {
      ++pieces_;
    } else if (goes_on) {
      first_ = text;
      pieces_ = 1;
    }
    if (pieces_ != 0 && !goes_on) end_cut();
  }
  std::string messages() {
    if (pieces_ > 1) end_cut();
    const std::string longest = std::to_string(kPiece);
    if (count_ > told_) messages_ += "calldot: and " + std::to_string(count_ - told_) + " more lines longer than " +
                                     longest + " bytes, each read as several lines\n";
    return messages_;
  }

 private:
  static constexpr std::size_t kPiece = 511;
  void end_cut() {
    if (++count_ <= 10) {
      ++told_;
      const bool file = first_[0] == '*';
      std::string_view first = first_;
      if (first[0] == '*' || first[0] == '\t') first.remove_prefix(1);
      std::size_t end = 60;
      std::string shown(first);
      if (first.size() > end) {
        for (int back = 0; back < 3 && (static_cast<unsigned char>(first[end]) & 0xC0) == 0x80; ++back) --end;
        shown = std::string(first.substr(0, end)) + "...";
      }
      messages_ += "calldot: a line longer than " + std::to_string(kPiece) + " bytes was read as " +
                   std::to_string(pieces_) + " lines; the " + (file ? "file name \"" : "name \"") + shown +
                   "\" is its first piece only\n";
    }
    pieces_ = 0;
  }
  std::string first_, messages_;
  std::size_t pieces_ = 0, count_ = 0, told_ = 0;
};

// std::string orders by unsigned bytes, so ordered maps give the output's
// order directly.
inline Drawing draw(std::string input, const Options& options) {
  input = plain_text::as_text(input);
  std::map<std::string, std::optional<std::string>> home;  // defined name -> file of its first definition
  std::set<std::string> names, files;
  std::map<std::string, std::set<std::string>> callees;  // std::string order is unsigned byte order
  std::optional<std::string> file, caller;
  std::string text;
  LongLines long_lines;
  for (std::size_t at = 0; plain_text::next_piece(input, at, 512, text);) {
    long_lines.add(text);
    if (!text.empty() && text[0] == '\t') {
      if (!caller) continue;
      names.insert(text.substr(1));
      callees[*caller].insert(text.substr(1));
    } else if (!text.empty() && text[0] == '*') {
      file = text.substr(1);
      files.insert(*file);
    } else {
      caller = text;
      names.insert(text);
      if (!home.count(text)) home[text] = file;
    }
  }

  Drawing drawing;
  drawing.err = long_lines.messages();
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
  bool utf8 = std::all_of(names.begin(), names.end(), is_utf8) && std::all_of(files.begin(), files.end(), is_utf8);
  std::string& dot = drawing.out;
  dot = std::string("digraph calls {\n\tcharset=\"") + (utf8 ? "UTF-8" : "latin1") + "\";\n\tnode [shape=box];\n";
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
  std::size_t edge_count = 0;
  for (const auto& [name, its_callees] : callees) {
    if (!expanded.count(name)) continue;
    for (const std::string& callee : its_callees) {
      if (!drawn.count(callee)) continue;
      dot += "\t" + quoted(name) + " -> " + quoted(callee) + ";\n";
      ++edge_count;
    }
  }
  dot += "}\n";
  if (options.roots.empty() && !options.depth && drawn.size() > 2000)
    drawing.err += "calldot: the graph has " + std::to_string(drawn.size()) + " nodes and " +
                   std::to_string(edge_count) + " edges, more than dot lays out quickly; draw a part of it with " +
                   "-r NAME -d N\n";
  return drawing;
}

}  // namespace calldot_reference
