#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calldot/driver.h"

namespace {

// --- The graph of a call list by a plain model: ordered maps and sets,
// no hashing, no sorting of our own. Lines hold no CR, LF, NUL or 0x1A
// and are short enough to be read whole.

struct Model {
  std::map<std::string, std::string> home;  // defined name -> file, "" before any file line
  std::set<std::string> names;
  std::set<std::pair<std::string, std::string>> edges;  // std::string order is unsigned byte order
  std::set<std::string> files_with_home;
  bool has_file = false;
};

Model model_of(const std::vector<std::string>& lines) {
  Model model;
  std::string file;
  bool have_file = false;
  std::string caller;
  bool have_caller = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '\t') {
      if (!have_caller) continue;
      model.names.insert(line.substr(1));
      model.edges.insert({caller, line.substr(1)});
    } else if (!line.empty() && line[0] == '*') {
      file = line.substr(1);
      have_file = true;
    } else {
      caller = line;
      have_caller = true;
      model.names.insert(line);
      if (!model.home.count(line)) model.home[line] = have_file ? "\x01" + file : "";
    }
  }
  return model;
}

std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string node_line(const Model& model, const std::string& name, const char* indent) {
  return indent + quoted(name) + (model.home.count(name) ? "" : " [style=dashed]") + ";\n";
}

std::string expected_dot(const Model& model, bool defined_only, bool clusters) {
  auto drawn = [&](const std::string& name) { return !defined_only || model.home.count(name); };
  std::string dot = "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n";
  std::set<std::string> in_cluster;
  if (clusters) {
    std::map<std::string, std::vector<std::string>> members;  // file -> names
    for (const std::string& name : model.names) {
      auto home = model.home.find(name);
      if (home != model.home.end() && !home->second.empty() && drawn(name)) {
        members[home->second.substr(1)].push_back(name);
        in_cluster.insert(name);
      }
    }
    int number = 0;
    for (const auto& [file, names] : members) {
      dot += "\tsubgraph \"cluster_" + std::to_string(++number) + "\" {\n\t\tlabel=" + quoted(file) + ";\n";
      for (const std::string& name : names) dot += node_line(model, name, "\t\t");
      dot += "\t}\n";
    }
  }
  for (const std::string& name : model.names)
    if (drawn(name) && !in_cluster.count(name)) dot += node_line(model, name, "\t");
  for (const auto& [caller, callee] : model.edges)
    if (drawn(callee)) dot.append("\t").append(quoted(caller)).append(" -> ").append(quoted(callee)).append(";\n");
  return dot + "}\n";
}

std::string draw(const std::string& input, const calldot::Options& options) {
  std::string out, err;
  common::Console console(&out, &err);
  common::TextStream in;
  in.attach_memory(input);
  calldot::draw_stream(in, options, console);
  console.out().flush();
  EXPECT_EQ(err, "");
  return out;
}

// Names from a small alphabet, so that many share their first eight bytes
// and the index sees long runs of near-equal texts; quotes, backslashes,
// blanks, tabs and high bytes among them.
std::string random_name(std::mt19937& random) {
  static const std::string alphabet = std::string("ab\"\\ \t") + '\x80' + '\xff';
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, 12)(random);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
  return name;
}

std::vector<std::string> random_lines(std::mt19937& random, std::size_t count) {
  std::vector<std::string> lines;
  std::vector<std::string> known;
  for (std::size_t i = 0; i < count; ++i) {
    // Names seen before come back often, as they do in real call lists.
    std::string name = !known.empty() && random() % 2 ? known[random() % known.size()] : random_name(random);
    known.push_back(name);
    switch (random() % 8) {
      case 0: lines.push_back(std::string("*").append(name.substr(0, 3)).append(".c")); break;
      case 1:
      case 2: lines.push_back(!name.empty() && name[0] == '\t' ? std::string("d").append(name) : name); break;
      default: lines.push_back(std::string("\t").append(name)); break;
    }
  }
  return lines;
}

TEST(CalldotGraph, MatchesAPlainModelOnRandomCallLists) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines = random_lines(random, 1 + random() % (round < 250 ? 60 : 6000));
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    Model model = model_of(lines);
    for (int variant = 0; variant < 4; ++variant) {
      calldot::Options options;
      options.rules.defined_only = variant & 1;
      options.clusters = variant & 2;
      ASSERT_EQ(draw(input, options), expected_dot(model, options.rules.defined_only, options.clusters))
          << "round " << round << ", variant " << variant;
    }
  }
}

TEST(CalldotGraph, OrderOfSectionsDoesNotMatterWithoutClusters) {
  // Joined call lists in either order draw the same graph: the output
  // depends on the set of names and pairs only.
  std::string one = "*a.c\nmain\n\tzeta\n\talpha\n\tmain\n";
  std::string two = "*b.c\nalpha\n\tzeta\n\tputs\nzeta\n";
  calldot::Options options;
  EXPECT_EQ(draw(one + two, options), draw(two + one, options));
}

struct OptionCase {
  std::vector<std::string_view> args;
  std::vector<std::string> roots;
  std::optional<std::uint64_t> depth;
  bool defined_only, clusters;
  std::vector<std::string> files;
};

TEST(CalldotOptions, UsualForms) {
  const OptionCase cases[] = {
      {{}, {}, {}, false, false, {}},
      {{"-xf", "a"}, {}, {}, true, true, {"a"}},
      {{"-rmain", "-r", "-x", "b"}, {"main", "-x"}, {}, false, false, {"b"}},
      {{"-xd3", "--", "-f"}, {}, 3, true, false, {"-f"}},
      {{"-d", "1", "-d", "07", "-", "-x"}, {}, 7, false, false, {"-", "-x"}},
      {{"-fr", "", "a", "-d", "1"}, {""}, {}, false, true, {"a", "-d", "1"}},
      {{"-d", "99999999999999999999999"}, {}, UINT64_MAX, false, false, {}},
  };
  for (const OptionCase& c : cases) {
    calldot::Options options;
    std::string reason;
    ASSERT_TRUE(calldot::parse_options(c.args, options, reason)) << reason;
    EXPECT_EQ(options.rules.roots, c.roots);
    EXPECT_EQ(options.rules.depth, c.depth);
    EXPECT_EQ(options.rules.defined_only, c.defined_only);
    EXPECT_EQ(options.clusters, c.clusters);
    EXPECT_EQ(options.files, c.files);
  }
}

}  // namespace
