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

// Builds function graphs from call lists in memory and checks how calls and references are linked,
// named, ordered and looked up. Hand-written lists pin down single rules, while random lists are
// compared with a brute-force model and with the same graph read from the other end. Linking
// happens in build(), after the whole list is read, so a call may come before the definition it
// reaches. The refill size sets where the reader's buffer ends and must not change the result.
Graph graph_of(const std::string& list, std::size_t refill_size = 0) {
  common::TextStream in;
  in.attach_memory(list, refill_size);
  function_graph::Builder builder;
  located_list::read(in, builder);
  return builder.build();
}

// "caller -> callee" for every distinct pair, with the lines and "?" for an
// ambiguous one, in report order; with references, "referrer =>
// referenced" for every distinct referring pair.
std::vector<std::string> edges_of(const Graph& graph, bool references = false) {
  std::vector<std::string> edges;
  for (NodeId caller : graph.in_byte_order()) {
    for (const auto& edge : references ? graph.referenced_nodes(caller) : graph.callees(caller)) {
      std::string text = graph.display(caller) + (references ? " => " : " -> ") + graph.display(edge.callee);
      for (auto line : references ? graph.reference_lines(edge) : graph.lines(edge)) text += " " + std::to_string(line);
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

// A file after a name, as people write it, against the paths of the list:
// the place it picks, or "" for none; the message for one that picks none.
TEST(FunctionGraph, FindsANameByTheFileAsWritten) {
  // Three paths end in mgmt.c, and one is exactly that, so a short way of writing the file has to
  // choose between a whole path and the end of a longer one. The path with brackets in it checks
  // where the file begins and ends in the text.
  Graph graph = graph_of(std::string(located_list::kHeader) + "\n" +
                         "*./src/shared/mgmt.c\nf 1\n*./src/other/mgmt.c\nf 2\n*mgmt.c\nf 3\n"
                         "*lib/a (x).c\nf 4\n*lib/two.c\ng 5\n");
  struct Query {
    std::string written;
    std::string place;
  };
  const std::vector<Query> queries = {
      {"f (./src/shared/mgmt.c)", "./src/shared/mgmt.c:1"},
      {"f (src/shared/mgmt.c)", "./src/shared/mgmt.c:1"},
      {"f (shared/mgmt.c)", "./src/shared/mgmt.c:1"},
      {"f (other/mgmt.c)", "./src/other/mgmt.c:2"},
      {"f (mgmt.c)", "mgmt.c:3"},
      {"f (./mgmt.c)", "mgmt.c:3"},
      {"f (a (x).c)", "lib/a (x).c:4"},
      {"f (x).c)", ""},
      {"f (red/mgmt.c)", ""},
      {"f (hared/mgmt.c)", ""},
      {"f (/mgmt.c)", ""},
      {"f ()", ""},
      {"g (two.c)", "lib/two.c:5"},
      {"g (mgmt.c)", ""},
  };
  for (const Query& query : queries) {
    std::vector<NodeId> found = graph.find(query.written);
    EXPECT_EQ(found.empty() ? "" : graph.place(found[0]), query.place) << query.written;
    // The result must also be a single node, since the check above looks at the first one alone.
    EXPECT_LE(found.size(), 1u) << query.written;
  }
  // The second line appears because f exists in other files. It gives them in byte order, not list
  // order, so other comes before shared although the list has them the other way round.
  EXPECT_EQ(graph.unknown_name("f (red/mgmt.c)"),
            "Unknown name f (red/mgmt.c)\n"
            "f is defined in ./src/other/mgmt.c, ./src/shared/mgmt.c, lib/a (x).c, mgmt.c\n");
  // No file defines h, so there is nothing to suggest, although mgmt.c itself is in the list.
  EXPECT_EQ(graph.unknown_name("h (mgmt.c)"), "Unknown name h (mgmt.c)\n");
  EXPECT_EQ(graph.unknown_name("nothing"), "Unknown name nothing\n");

  // The path "./" is a file of its own, not the lack of one.
  Graph dot = graph_of(std::string(located_list::kHeader) + "\nh 1\n*./\nh 2\n");
  // Dropping the leading "./" from this path would leave an empty one, the same as for the first
  // h, which stands before any file line. Then the two could not be told apart.
  std::vector<NodeId> found = dot.find("h (./)");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(dot.place(found[0]), "./:2");
  // Where a list holds a path both with and without ./, each is found as
  // written.
  Graph both = graph_of(std::string(located_list::kHeader) + "\n*./s\nf 1\n*s\nf 2\n");
  // Both paths are equal once "./" is dropped, so the text as written has to be compared first, or
  // one of the two functions could not be reached.
  for (const auto& [written, place] : {std::pair{"f (./s)", "./s:1"}, std::pair{"f (s)", "s:2"}}) {
    found = both.find(written);
    ASSERT_EQ(found.size(), 1u) << written;
    EXPECT_EQ(both.place(found[0]), place) << written;
  }
}

TEST(FunctionGraph, GivesPlacesRootsAndNames) {
  Graph graph = graph_of(kTree);
  std::vector<std::string> roots;
  // Roots come in the order of the list, not by name, so deep stands last. The info in c/info.c is
  // no root either: an ambiguous call from main is enough to count as a caller.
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
  // A function that is called but not defined still has a node, so that reports can show it. The
  // defined flag is what tells it from the others.
  EXPECT_FALSE(graph.node(graph.find("printf")[0]).defined);
  // The call before any definition has no caller and makes no edge.
  ASSERT_FALSE(graph.calls().empty());
  // This call stands first in the list but comes last here, as calls are ordered by caller and
  // those without one go to the end.
  EXPECT_EQ(graph.calls().back().caller, function_graph::kNoNode);
  EXPECT_EQ(graph.calls().back().line, 2u);
}

TEST(FunctionGraph, ReadsTheSameAcrossEveryBufferBoundary) {
  std::vector<std::string> whole = edges_of(graph_of(kTree));
  // At a refill of one byte every name, number and mark is split somewhere. The names of 300 and
  // 600 bytes in kTree are longer than even the largest size here, so they have to be put together
  // from several refills.
  for (std::size_t refill : {1, 2, 3, 7, 64}) EXPECT_EQ(edges_of(graph_of(kTree, refill)), whole) << refill;
}

TEST(FunctionGraph, TakesPlainLinesAsExternalDefinitionsWithoutPlaces) {
  // Without the header the lines carry no numbers, so the edges have none and the place of f is
  // its file alone, with no colon. The call of g to itself is kept as an edge.
  Graph graph = graph_of("*p.c\nf\n\tg\ng\n\tg\n");
  EXPECT_EQ(edges_of(graph), (std::vector<std::string>{"f -> g", "g -> g"}));
  EXPECT_EQ(graph.place(graph.find("f")[0]), "p.c");
}

TEST(FunctionGraph, SplitsFieldsFromTheEnd) {
  // A number counts only after a space and from 1 to 4294967295, the most that 32 bits hold. If it
  // fails, the whole text stays the name and the line is 0: "f 4294967296" is one too many. One
  // mark may follow the number, so "f 3 static ref" is a name as a whole. The static mark is taken
  // off only where with_static is set, while ref is taken off either way.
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
      {"helper 52 macro", false, "helper 52 macro", 0, false},
      {"f 3 ref", false, "f", 3, false},
      {"f 3 ref", true, "f", 3, false},
      {"f ref", true, "f ref", 0, false},
      {"f 3 static ref", true, "f 3 static ref", 0, false},
      {"f 3 ref static", true, "f 3 ref static", 0, false},
  };
  for (const Case& c : cases) {
    // The flag tells a definition line from a call line, which is why the same text can split in
    // two ways.
    located_list::Fields fields = located_list::split_fields(c.text, c.with_static);
    EXPECT_EQ(fields.name, c.name) << c.text;
    EXPECT_EQ(fields.line, c.line) << c.text;
    EXPECT_EQ(fields.is_static, c.is_static) << c.text;
  }
}

TEST(FunctionGraph, SplitsTheMacroAndReferenceMarks) {
  struct Case {
    std::string text;
    bool definition;
    std::string name;
    located_list::LineNumber line;
    bool is_macro, is_reference;
  } cases[] = {
      {"new0 40 macro", true, "new0", 40, false, false},
      {"new0 macro", true, "new0 macro", 0, false, false},
      {"new0 0 macro", true, "new0 0 macro", 0, false, false},
      {"new0 40 static macro", true, "new0 40 static macro", 0, false, false},
      {"probe 7 ref", true, "probe", 7, false, true},
      {"probe 7 ref", false, "probe", 7, false, true},
      {"probe 7 macro", false, "probe 7 macro", 0, false, false},
      {"ref 7", false, "ref", 7, false, false},
      {" 7 ref", false, "", 7, false, true},
  };
  // The macro field is checked apart: the table's is_macro column holds
  // only where a definition ends in the mark.
  cases[0].is_macro = true;
  for (const Case& c : cases) {
    located_list::Fields fields = located_list::split_fields(c.text, c.definition);
    EXPECT_EQ(fields.name, c.name) << c.text;
    EXPECT_EQ(fields.line, c.line) << c.text;
    EXPECT_EQ(fields.is_macro, c.is_macro) << c.text;
    EXPECT_EQ(fields.is_reference, c.is_reference) << c.text;
    // The row with "static macro" must not set this flag either, since a text that fails to split
    // gives up all its marks.
    EXPECT_FALSE(fields.is_static) << c.text;
  }
}

// Keeps the order of the ids, so a test can compare the order of a result as well as its content.
std::vector<std::string> displays(const Graph& graph, const std::vector<NodeId>& ids) {
  std::vector<std::string> texts;
  for (NodeId id : ids) texts.push_back(graph.display(id));
  return texts;
}

// A header macro seen from every file, a macro in a .c file seen only
// there, a macro and a function of one name in one file, and a call
// through a macro that reaches what the macro calls.
const std::string kMacros = std::string(located_list::kHeader) +
                            "\n"
                            "*inc/util.h\n"
                            "new0 3 macro\n"
                            "\tutil_malloc 3\n"
                            "*lib/util.c\n"
                            "util_malloc 10\n"
                            "*src/a.c\n"
                            "LOCAL 2 macro\n"
                            "\tprintf 2\n"
                            "both 4 macro\n"
                            "both 6\n"
                            "run_a 8\n"
                            "\tnew0 9\n"
                            "\tLOCAL 10\n"
                            "\tboth 11\n"
                            "*src/b.c\n"
                            "run_b 1\n"
                            "\tLOCAL 2\n"
                            "\tnew0 3\n";

TEST(FunctionGraph, LinksCallsToMacrosAsToFunctions) {
  Graph graph = graph_of(kMacros);
  // The macro in util.h is seen from both .c files, as a static function in a header would be.
  // LOCAL belongs to src/a.c, so the call in src/b.c finds no definition and gets a library node
  // without a file, shown as plain LOCAL beside "LOCAL (src/a.c)".
  EXPECT_EQ(edges_of(graph), (std::vector<std::string>{"LOCAL (src/a.c) -> printf 2", "new0 -> util_malloc 3",
                                                       "run_a -> LOCAL (src/a.c) 10", "run_a -> both 11",
                                                       "run_a -> new0 9", "run_b -> LOCAL 2", "run_b -> new0 3"}));
  using function_graph::Kind;
  // Takes the first node of the name, so the name must exist in the graph. Where several nodes
  // share it, the file has to be written with it to pick one.
  auto kind = [&](const std::string& name) { return graph.kind(graph.find(name)[0]); };
  EXPECT_EQ(kind("new0"), Kind::kMacro);
  EXPECT_EQ(kind("LOCAL (src/a.c)"), Kind::kMacro);
  EXPECT_EQ(kind("LOCAL"), Kind::kLibrary);  // the first node of the name: b.c's call sees no macro
  EXPECT_EQ(kind("both"), Kind::kFunction);
  EXPECT_EQ(kind("util_malloc"), Kind::kFunction);
  EXPECT_EQ(kind("printf"), Kind::kLibrary);
  EXPECT_EQ(displays(graph, graph.roots()), (std::vector<std::string>{"run_a", "run_b"}));
  std::vector<bool> macro_lines;
  for (const auto& definition : graph.definitions()) macro_lines.push_back(definition.is_macro);
  // The definitions stay apart where the nodes are merged: seven of them, in list order, with both
  // once as a macro and once as a function.
  EXPECT_EQ(macro_lines, (std::vector<bool>{true, false, true, true, false, false, false}));
}

// References in bodies and at file scope: kept where they reach a defined
// function or macro (by the call rules), dropped elsewhere, never a
// library name; a file-scope reference ends the body before it.
const std::string kReferences = std::string(located_list::kHeader) +
                                "\n"
                                "*a/ops.c\n"
                                "probe 3 static\n"
                                "\tprintf 4\n"
                                "remove 6 static\n"
                                "setup 10\n"
                                "\tg_idle_add 11\n"
                                "\tprobe 11 ref\n"
                                "\tdata 11 ref\n"
                                "\tprobe 12 ref\n"
                                "\tshared 13 ref\n"
                                "remove 20 ref\n"
                                "\tafter 21\n"
                                "*b/main.c\n"
                                "shared 1\n"
                                "main 5\n"
                                "\tsetup 6\n"
                                "\tprobe 7 ref\n"
                                "\tHANDLER 8 ref\n"
                                "*b/h.h\n"
                                "HANDLER 2 macro\n";

TEST(FunctionGraph, KeepsReferencesApartFromCalls) {
  // The marks at the line ends are new places for a buffer to break, so the whole test is repeated
  // with refills of 1 and 7 bytes.
  for (std::size_t refill : {0, 1, 7}) {
    Graph graph = graph_of(kReferences, refill);
    EXPECT_TRUE(graph.has_references());
    EXPECT_EQ(edges_of(graph),
              (std::vector<std::string>{"main -> setup 6", "probe -> printf 4", "setup -> g_idle_add 11"}));
    // HANDLER and shared are defined after the lines that refer to them, so references too must
    // wait for the whole list. The reference from main to probe is gone, because probe is static
    // in a/ops.c and b/main.c cannot see it.
    EXPECT_EQ(edges_of(graph, true), (std::vector<std::string>{"main => HANDLER 8", "setup => probe 11 12",
                                                              "setup => shared 13"}));
    // data and b.c's probe (static elsewhere) make no node; the call
    // after the file-scope reference has no caller.
    EXPECT_TRUE(graph.find("data").empty());
    EXPECT_FALSE(graph.called(graph.find("after")[0]));
    // One node means that the dropped reference left no library node behind, as a call to probe
    // from b/main.c would have done.
    EXPECT_EQ(graph.find("probe").size(), 1u);
    // remove is referenced at file scope only: no root, no referrer.
    NodeId remove = graph.find("remove")[0];
    // The two questions differ here: remove is used somewhere, but no function's body uses it, so
    // there is nobody to list as its referrer.
    EXPECT_TRUE(graph.referenced(remove));
    EXPECT_FALSE(graph.referenced_in_body(remove));
    EXPECT_TRUE(graph.referrers(remove).empty());
    EXPECT_TRUE(graph.referenced_in_body(graph.find("probe")[0]));
    // A reference keeps a function from being a root as a call does. So probe, shared and remove
    // are missing here, remove although its one reference is at file scope.
    EXPECT_EQ(displays(graph, graph.roots()), (std::vector<std::string>{"main"}));
    std::vector<std::string> referrers;
    for (const auto& edge : graph.referrers(graph.find("probe")[0])) referrers.push_back(graph.display(edge.caller));
    EXPECT_EQ(referrers, (std::vector<std::string>{"setup"}));
    // The reference lines, by referrer, the one at file scope last with
    // its file.
    std::vector<std::string> lines;
    // The reference at file scope has no caller to take a file from, so the file is asked of the
    // reference itself. Taking the first target needs no check, because a reference that reaches
    // nothing was dropped when the graph was built.
    for (const auto& reference : graph.references())
      lines.push_back(std::string(graph.file_text(graph.file_of_reference(reference))) + ":" +
                      std::to_string(reference.line) + " " + graph.display(graph.targets(reference)[0]));
    EXPECT_EQ(lines, (std::vector<std::string>{"a/ops.c:11 probe", "a/ops.c:12 probe", "a/ops.c:13 shared",
                                               "b/main.c:8 HANDLER", "a/ops.c:20 remove"}));
  }
}

TEST(FunctionGraph, ReportsThatAskForPairsOnlyKeepTheReferencePairs) {
  Graph graph = graph_of(kReferences);
  // Leaves the edges as seen from the callee and gives up the single references, so pairs must be
  // read through referrers() from here on. The result is therefore ordered by the referenced name,
  // HANDLER before probe before shared.
  graph.keep_only_callers();
  std::vector<std::string> pairs;
  for (function_graph::NodeId node : graph.in_byte_order())
    for (const auto& edge : graph.referrers(node))
      pairs.push_back(graph.display(edge.caller) + " => " + graph.display(edge.callee));
  EXPECT_EQ(pairs, (std::vector<std::string>{"main => HANDLER", "setup => probe", "setup => shared"}));
  EXPECT_TRUE(graph.references().empty());
}

TEST(FunctionGraph, ReferencesCostNothingWhereOnlyNamesAreAsked) {
  // Neither content keeps references, though the list is full of them. They differ in names that
  // are called but not defined: printf is found with kNames and missing with kDefinitions, which
  // the comparison below checks for both at once.
  for (auto content : {function_graph::Builder::Content::kDefinitions, function_graph::Builder::Content::kNames}) {
    common::TextStream in;
    in.attach_memory(kReferences);
    function_graph::Builder builder(content);
    located_list::read(in, builder);
    Graph graph = builder.build();
    EXPECT_FALSE(graph.has_references());
    EXPECT_TRUE(graph.find("data").empty());
    EXPECT_EQ(graph.find("printf").empty(), content == function_graph::Builder::Content::kDefinitions);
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
  // The common start is cut back to a slash, as equal letters inside a name are no shared
  // directory: ab/x.c and ac/x.c agree in one byte but give 0.
  std::size_t slash = a.substr(0, same).rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::set<std::string> model_targets(const std::vector<ModelDefinition>& definitions, const std::string& name,
                                    const std::string& file) {
  std::set<std::string> visible;
  for (const auto& d : definitions) {
    if (d.name != name) continue;
    // Returns at once and forgets what was gathered, so a definition in the caller's file leaves
    // no room for ambiguity, whether it is static or not.
    if (d.file == file) return {d.file};
    if (!d.is_static || d.file.ends_with(".h")) visible.insert(d.file);
  }
  // The empty path stands for a library node. It matches the empty file that the graph gives for a
  // function without a definition, so both sides write such a target as "f@".
  if (visible.empty()) return {""};
  std::size_t longest = 0;
  // From a/b/x.c, definitions in a/y.c and d/y.c share 2 and 0 bytes, so a/y.c is taken. On a tie
  // every file with the longest share stays, and more than one target makes the call ambiguous.
  for (const auto& v : visible) longest = std::max(longest, shared_directory(file, v));
  std::set<std::string> best;
  for (const auto& v : visible)
    if (shared_directory(file, v) == longest) best.insert(v);
  return best;
}

TEST(FunctionGraph, LinksLikeAPlainModelOnRandomLists) {
  // The fixed seed gives the same lists on each run of a build, so a failing round can be
  // repeated.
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
      // The same file can be drawn for several sections, and then its functions belong together
      // across them. This is also how one function comes to have both static and plain
      // definitions.
      std::string file = dirs[random() % dirs.size()] + files[random() % files.size()];
      list += "*" + file + "\n";
      // Starts empty in each section, because a file line ends the function before it. Calls that
      // come before the section's first definition are written to the list but not expected as
      // edges.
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
    // Sets are enough because this test is about which pairs exist and whether they are ambiguous;
    // repeated calls of a pair fall together on both sides.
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

// Every pair that callees() gives, as "caller -> callee lines ?", in
// report order of the caller; the same pairs that callers() gives, each
// node's callers checked to come in report order of the caller.
std::vector<std::string> pair_texts(const Graph& graph, bool references, bool by_callee) {
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::string>> pairs;
  auto add = [&](const function_graph::Edge& edge) {
    std::string text = graph.display(edge.caller) + " -> " + graph.display(edge.callee);
    for (auto line : references ? graph.reference_lines(edge) : graph.lines(edge)) text += " " + std::to_string(line);
    if (edge.ambiguous) text += " ?";
    // The ranks of caller and callee go first in the key, so the texts gathered from the callers
    // and those gathered from the callees end up in the same order after sorting and can be
    // compared directly.
    pairs.push_back({{graph.rank(edge.caller), graph.rank(edge.callee)}, text});
  };
  for (NodeId node : graph.in_byte_order()) {
    if (!by_callee) {
      auto edges = references ? graph.referenced_nodes(node) : graph.callees(node);
      std::size_t count = 0;
      for (const auto& edge : edges) add(edge), ++count;
      // The size of the range is worked out apart from walking it, so it is compared with the
      // edges that really came.
      EXPECT_EQ(edges.size(), count);
      continue;
    }
    auto edges = references ? graph.referrers(node) : graph.callers(node);
    std::size_t first = pairs.size();
    for (const auto& edge : edges) add(edge);
    EXPECT_EQ(edges.size(), pairs.size() - first);
    // All pairs of this node have the same callee, so the keys compare the callers' ranks.
    // Less-than, not less-or-equal, also rules out a caller that is given twice.
    for (std::size_t i = first + 1; i < pairs.size(); ++i) EXPECT_LT(pairs[i - 1].first, pairs[i].first);
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::string> texts;
  for (const auto& pair : pairs) texts.push_back(pair.second);
  return texts;
}

TEST(FunctionGraph, GivesTheSamePairsFromBothEndsOnRandomLists) {
  std::mt19937 random(20270103);
  const std::vector<std::string> dirs = {"", "a/", "a/b/", "a/c/", "d/", "d/a/", "a/b/e/"};
  const std::vector<std::string> names = {"f", "g", "h", "k"};
  for (int round = 0; round < 300; ++round) {
    std::string list = std::string(located_list::kHeader) + "\n";
    int sections = 1 + static_cast<int>(random() % 12);
    for (int s = 0; s < sections; ++s) {
      // The section number in the file name makes each path unique, so no file is continued later,
      // unlike in the test against the model. About one file in four is a header, whose static
      // functions are seen from other files.
      list += "*" + dirs[random() % dirs.size()] + "s" + std::to_string(s) + (random() % 4 == 0 ? ".h" : ".c") + "\n";
      int lines = static_cast<int>(random() % 10);
      for (int l = 1; l <= lines; ++l) {
        const std::string& name = names[random() % names.size()];
        // Only six line numbers are used and in no order, so pairs get repeated and unsorted
        // lines, and both ends must treat those alike.
        std::string line = std::to_string(1 + random() % 6);
        // Half of the lines are calls; the rest are definitions, references at file scope and
        // references in bodies in equal parts. A reference at file scope also ends the body, so
        // calls without a caller turn up in the middle of a file.
        switch (random() % 6) {
          case 0: list += name + " " + line + (random() % 2 ? " static" : "") + "\n"; break;
          case 1: list += name + " " + line + " ref\n"; break;
          case 2: list += "\t" + name + " " + line + " ref\n"; break;
          default: list += "\t" + name + " " + line + "\n"; break;
        }
      }
    }
    for (bool references : {false, true}) {
      Graph graph = graph_of(list);
      std::vector<std::string> from_callers = pair_texts(graph, references, false);
      ASSERT_EQ(pair_texts(graph, references, true), from_callers) << list;
      // A second graph is needed because keep_only_callers() changes the one it is called on. Only
      // the callee's side is read from it afterwards, and it must still give the line numbers.
      Graph kept = graph_of(list);
      kept.keep_only_callers();
      ASSERT_EQ(pair_texts(kept, references, true), from_callers) << list;
    }
  }
}

// The inputs of a run: plain until a located list shows up.
struct RecordingSink : call_list::LineSink {
  void add_lines(std::span<const call_list::Line> lines) override { count += lines.size(); }
  std::size_t count = 0;
};

TEST(ReportInputs, TurnsLocatedWhereAHeaderStandsAndReadsWhatCameBefore) {
  struct Case {
    // The third input starts plain and turns located halfway. Its f, read before the header, must
    // still reach the graph, so it counts two functions with h. For the first input the builder
    // stays empty and the count is 0, although f is defined there.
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
    // Adds 1 for each defined node, so g, which is called but not defined, has a node without
    // being counted.
    for (NodeId id = 0; id < graph.node_count(); ++id) functions += graph.node(id).defined;
    EXPECT_EQ(functions, c.functions) << c.input;
  }
}

}  // namespace
