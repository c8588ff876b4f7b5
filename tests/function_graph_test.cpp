// The function graph of located call lists: calls linked as C links them,
// against a plain model on random lists, and the reading of mixed inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/call_list.h"
#include "common/function_graph.h"
#include "common/located_list.h"
#include "common/report_inputs.h"
#include "common/text_stream.h"

namespace {

using function_graph::Graph;
using function_graph::NodeId;

Graph graph_of(const std::string& list, std::size_t refill_size = 0) {
  common::TextStream in;
  in.attach_memory(list, refill_size);
  function_graph::Builder builder;
  located_list::read(in, builder);
  return builder.build();
}

// "caller -> callee" for every distinct pair, with the lines and "?" for an
// ambiguous one, in report order.
std::vector<std::string> edges_of(const Graph& graph) {
  std::vector<std::string> edges;
  for (NodeId caller : graph.in_byte_order()) {
    for (const auto& edge : graph.callees(caller)) {
      std::string text = graph.display(caller) + " -> " + graph.display(edge.callee);
      for (auto line : graph.lines(edge)) text += " " + std::to_string(line);
      if (edge.ambiguous) text += " ?";
      edges.push_back(text);
    }
  }
  return edges;
}

// The tree of the problem: two directories with a static helper each, a
// header with a static inline used from two files, three external infos in
// three directories, a call before any definition, a long path.
const std::string kTree = std::string(located_list::kHeader) +
                          "\n"
                          "*a/one.c\n"
                          "\tinit_table 2\n"
                          "helper 4 static\n"
                          "\tinfo 5\n"
                          "run_a 8\n"
                          "\thelper 9\n"
                          "\tshared_min 10\n"
                          "\thelper 11\n"
                          "*b/two.c\n"
                          "helper 3 static\n"
                          "run_b 7\n"
                          "\thelper 8\n"
                          "\tshared_min 9\n"
                          "\tinfo 10\n"
                          "*include/util.h\n"
                          "shared_min 12 static\n"
                          "*a/log/info.c\n"
                          "info 20\n"
                          "*b/info.c\n"
                          "info 30\n"
                          "*c/info.c\n"
                          "info 40\n"
                          "*main.c\n"
                          "main 1\n"
                          "\tinfo 2\n"
                          "\tprintf 3\n"
                          "\t" +
                          std::string(300, 'x') +
                          " 4\n"
                          "*" +
                          std::string(600, 'd') +
                          "/deep.c\n"
                          "deep 9\n";

TEST(FunctionGraph, LinksCallsAsCLinksThem) {
  Graph graph = graph_of(kTree);
  std::vector<std::string> expected = {
      "helper (a/one.c) -> info (a/log/info.c) 5",
      "main -> info (a/log/info.c) 2 ?",
      "main -> info (b/info.c) 2 ?",
      "main -> info (c/info.c) 2 ?",
      "main -> printf 3",
      "main -> " + std::string(300, 'x') + " 4",
      "run_a -> helper (a/one.c) 9 11",
      "run_a -> shared_min 10",
      "run_b -> helper (b/two.c) 8",
      "run_b -> info (b/info.c) 10",
      "run_b -> shared_min 9",
  };
  EXPECT_EQ(edges_of(graph), expected);
}

TEST(FunctionGraph, GivesPlacesRootsAndNames) {
  Graph graph = graph_of(kTree);
  std::vector<std::string> roots;
  for (NodeId id : graph.roots()) roots.push_back(graph.display(id) + " " + graph.place(id));
  std::vector<std::string> expected = {"run_a a/one.c:8", "run_b b/two.c:7", "main main.c:1",
                                       "deep " + std::string(600, 'd') + "/deep.c:9"};
  EXPECT_EQ(roots, expected);
  EXPECT_EQ(graph.find("info").size(), 3u);
  ASSERT_EQ(graph.find("info (b/info.c)").size(), 1u);
  EXPECT_EQ(graph.place(graph.find("info (b/info.c)")[0]), "b/info.c:30");
  EXPECT_TRUE(graph.find("info (d/info.c)").empty());
  EXPECT_TRUE(graph.find("nothing").empty());
  ASSERT_EQ(graph.find("printf").size(), 1u);
  EXPECT_FALSE(graph.node(graph.find("printf")[0]).defined);
  // The call before any definition has no caller and makes no edge.
  ASSERT_FALSE(graph.calls().empty());
  EXPECT_EQ(graph.calls().back().caller, function_graph::kNoNode);
  EXPECT_EQ(graph.calls().back().line, 2u);
}

TEST(FunctionGraph, ReadsTheSameAcrossEveryBufferBoundary) {
  std::vector<std::string> whole = edges_of(graph_of(kTree));
  for (std::size_t refill : {1, 2, 3, 7, 64}) EXPECT_EQ(edges_of(graph_of(kTree, refill)), whole) << refill;
}

TEST(FunctionGraph, TakesPlainLinesAsExternalDefinitionsWithoutPlaces) {
  Graph graph = graph_of("*p.c\nf\n\tg\ng\n\tg\n");
  EXPECT_EQ(edges_of(graph), (std::vector<std::string>{"f -> g", "g -> g"}));
  EXPECT_EQ(graph.place(graph.find("f")[0]), "p.c");
}

TEST(FunctionGraph, SplitsFieldsFromTheEnd) {
  struct Case {
    std::string text;
    bool with_static;
    std::string name;
    located_list::LineNumber line;
    bool is_static;
  } cases[] = {
      {"main 12", true, "main", 12, false},
      {"helper 52 static", true, "helper", 52, true},
      {"helper 52 static", false, "helper 52 static", 0, false},
      {"f 0", true, "f 0", 0, false},
      {"f 4294967295", true, "f", 4294967295u, false},
      {"f 4294967296", true, "f 4294967296", 0, false},
      {"f 12345678901", true, "f 12345678901", 0, false},
      {"12", true, "12", 0, false},
      {" 12", true, "", 12, false},
      {"f12", true, "f12", 0, false},
      {"f static", true, "f static", 0, false},
  };
  for (const Case& c : cases) {
    located_list::Fields fields = located_list::split_fields(c.text, c.with_static);
    EXPECT_EQ(fields.name, c.name) << c.text;
    EXPECT_EQ(fields.line, c.line) << c.text;
    EXPECT_EQ(fields.is_static, c.is_static) << c.text;
  }
}

// A plain model of the rules, written for the test: for each call, the
// candidates by brute force.
struct ModelDefinition {
  std::string name, file;
  bool is_static;
};

std::size_t shared_directory(const std::string& a, const std::string& b) {
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  std::size_t slash = a.substr(0, same).rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::set<std::string> model_targets(const std::vector<ModelDefinition>& definitions, const std::string& name,
                                    const std::string& file) {
  std::set<std::string> visible;
  for (const auto& d : definitions) {
    if (d.name != name) continue;
    if (d.file == file) return {d.file};
    if (!d.is_static || d.file.ends_with(".h")) visible.insert(d.file);
  }
  if (visible.empty()) return {""};
  std::size_t longest = 0;
  for (const auto& v : visible) longest = std::max(longest, shared_directory(file, v));
  std::set<std::string> best;
  for (const auto& v : visible)
    if (shared_directory(file, v) == longest) best.insert(v);
  return best;
}

TEST(FunctionGraph, LinksLikeAPlainModelOnRandomLists) {
  std::mt19937 random(20261220);
  const std::vector<std::string> dirs = {"", "a/", "a/b/", "a/c/", "d/", "d/a/"};
  const std::vector<std::string> files = {"x.c", "y.c", "z.h"};
  const std::vector<std::string> names = {"f", "g", "h", "k"};
  for (int round = 0; round < 400; ++round) {
    std::string list = std::string(located_list::kHeader) + "\n";
    std::vector<ModelDefinition> definitions;
    struct ModelCall {
      std::string caller_file, caller, callee;
    };
    std::vector<ModelCall> calls;
    std::set<std::pair<std::string, std::string>> defined;  // (name, file)
    int sections = 1 + static_cast<int>(random() % 6);
    for (int s = 0; s < sections; ++s) {
      std::string file = dirs[random() % dirs.size()] + files[random() % files.size()];
      list += "*" + file + "\n";
      std::string caller;
      int lines = static_cast<int>(random() % 8);
      for (int l = 0; l < lines; ++l) {
        const std::string& name = names[random() % names.size()];
        if (random() % 3 == 0) {
          bool is_static = random() % 2 == 0;
          list += name + " " + std::to_string(l + 1) + (is_static ? " static" : "") + "\n";
          definitions.push_back({name, file, is_static});
          defined.insert({name, file});
          caller = name;
        } else {
          list += "\t" + name + " " + std::to_string(l + 1) + "\n";
          if (!caller.empty()) calls.push_back({file, caller, name});
        }
      }
    }
    // A function is static where any of its definitions is.
    for (auto& d : definitions)
      for (const auto& e : definitions)
        if (e.name == d.name && e.file == d.file && e.is_static) d.is_static = true;
    Graph graph = graph_of(list);
    std::set<std::string> expected;
    for (const ModelCall& call : calls) {
      std::set<std::string> targets = model_targets(definitions, call.callee, call.caller_file);
      for (const std::string& target : targets)
        expected.insert(call.caller + "@" + call.caller_file + " -> " + call.callee + "@" + target +
                        (targets.size() > 1 ? " ?" : ""));
    }
    std::set<std::string> actual;
    for (NodeId caller : graph.in_byte_order())
      for (const auto& edge : graph.callees(caller))
        actual.insert(std::string(graph.name(caller)) + "@" + std::string(graph.file(caller)) + " -> " +
                      std::string(graph.name(edge.callee)) + "@" + std::string(graph.file(edge.callee)) +
                      (edge.ambiguous ? " ?" : ""));
    ASSERT_EQ(actual, expected) << list;
  }
}

// The inputs of a run: plain until a located list shows up.
struct RecordingSink : call_list::LineSink {
  void add_lines(std::span<const call_list::Line> lines) override { count += lines.size(); }
  std::size_t count = 0;
};

TEST(ReportInputs, TurnsLocatedWhereAHeaderStandsAndReadsWhatCameBefore) {
  struct Case {
    std::string input;
    common::InputsRead read;
    std::size_t functions;
  } cases[] = {
      {"*a.c\nf\n\tg\n", common::InputsRead::kPlain, 0},
      {std::string(located_list::kHeader) + "\n*a.c\nf 1\n\tg 2\n", common::InputsRead::kLocated, 1},
      {"*a.c\nf\n\tg\n" + std::string(located_list::kHeader) + "\n*b.c\nh 1\n", common::InputsRead::kLocated, 2},
  };
  for (const Case& c : cases) {
    common::TextStream in;
    in.attach_memory(c.input);
    std::string out, err;
    common::Console console(&out, &err);
    RecordingSink plain;
    function_graph::Builder builder;
    auto result = common::read_inputs({}, in, console, {.program = "test"},
                                      [&](common::TextStream& s) {
                                        call_list::read(s, {.piece_length = 511}, plain);
                                      },
                                      builder);
    EXPECT_EQ(result.read, c.read) << c.input;
    Graph graph = builder.build();
    std::size_t functions = 0;
    for (NodeId id = 0; id < graph.node_count(); ++id) functions += graph.node(id).defined;
    EXPECT_EQ(functions, c.functions) << c.input;
  }
}

}  // namespace
