#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;
using e2e::with_small_stack;
using e2e::with_stdin;
using e2e::with_stdin_closed;
using e2e::with_stdout_full;
using namespace std::string_literals;

// Every graph opens and closes the same way; the body lies between. The
// charset is UTF-8 unless some name or file name is not valid UTF-8.
std::string graph(const std::string& body, const std::string& charset = "UTF-8") {
  // The body goes in as it is, with the closing brace right behind it, so it has to end in a line
  // feed and bring its own tab before each statement. Nothing is escaped here: names with quotes
  // or backslashes have to arrive in their DOT form.
  return "digraph calls {\n\tcharset=\"" + charset + "\";\n\tnode [shape=box];\n" + body + "}\n";
}

const std::string kEmptyGraph = graph("");
const std::string kUsage = "usage: calldot [-x] [-f] [-p] [-r NAME]... [-d N] [-L URL] [CALL-LIST]...\n";

// What callscan writes for examples/wordfreq.c.
const char* const kWordfreqList =
    "*examples/wordfreq.c\nMIN\ncopy_text\ncompare_counts\nfind_word\n\tstrcmp\nadd_word\n\tfind_word\n"
    "\tfprintf\n\tcopy_text\ncopy_text\n\tmalloc\n\tstrlen\n\tperror\n\tstrcpy\nread_word\n\tgetc\n\tisalpha\n"
    "\tisalpha\n\ttolower\n\tgetc\ncompare_counts\nreport\n\tqsort\n\tMIN\n\tprintf\nmain\n\tatoi\n\tread_word\n"
    "\tadd_word\n\treport\n";

// Worked out from kWordfreqList. copy_text and compare_counts have two definition lines each and
// still one node. read_word calls getc and isalpha twice each, which gives one edge apiece.
// compare_counts neither calls nor is called, so it appears as a node alone. MIN comes first
// because upper case sorts before lower case, and it is solid because the list has a definition
// line for it.
const std::string kWordfreqGraph = graph(
    "\t\"MIN\";\n\t\"add_word\";\n\t\"atoi\" [style=dashed];\n\t\"compare_counts\";\n\t\"copy_text\";\n"
    "\t\"find_word\";\n\t\"fprintf\" [style=dashed];\n\t\"getc\" [style=dashed];\n\t\"isalpha\" [style=dashed];\n"
    "\t\"main\";\n\t\"malloc\" [style=dashed];\n\t\"perror\" [style=dashed];\n\t\"printf\" [style=dashed];\n"
    "\t\"qsort\" [style=dashed];\n\t\"read_word\";\n\t\"report\";\n\t\"strcmp\" [style=dashed];\n"
    "\t\"strcpy\" [style=dashed];\n\t\"strlen\" [style=dashed];\n\t\"tolower\" [style=dashed];\n"
    "\t\"add_word\" -> \"copy_text\";\n\t\"add_word\" -> \"find_word\";\n\t\"add_word\" -> \"fprintf\";\n"
    "\t\"copy_text\" -> \"malloc\";\n\t\"copy_text\" -> \"perror\";\n\t\"copy_text\" -> \"strcpy\";\n"
    "\t\"copy_text\" -> \"strlen\";\n\t\"find_word\" -> \"strcmp\";\n\t\"main\" -> \"add_word\";\n"
    "\t\"main\" -> \"atoi\";\n\t\"main\" -> \"read_word\";\n\t\"main\" -> \"report\";\n"
    "\t\"read_word\" -> \"getc\";\n\t\"read_word\" -> \"isalpha\";\n\t\"read_word\" -> \"tolower\";\n"
    "\t\"report\" -> \"MIN\";\n\t\"report\" -> \"printf\";\n\t\"report\" -> \"qsort\";\n");

// Two sources, b.c named first: main and helper are the uncalled
// definitions; work and step call each other; the orphans form a cycle
// that nothing else calls; printf and puts have no definition.
const char* const kSmallList =
    "*b.c\nhelper\n\tputs\norphan_a\n\torphan_b\norphan_b\n\torphan_a\n"
    "*a.c\nmain\n\tinit\n\twork\n\tprintf\n\twork\nwork\n\tstep\n\tprintf\nstep\n\twork\ninit\n";

// f calls g, which has no definition.
const std::string kSmallEdgeGraph = graph("\t\"f\";\n\t\"g\" [style=dashed];\n\t\"f\" -> \"g\";\n");

// All nine names of kSmallList in byte order, which mixes the two files: helper from b.c stands
// before init from a.c. A node is dashed when no definition line names it. The string fits only
// runs that draw everything without clusters; cases cut by root, depth or -x spell out their own
// nodes.
const std::string kSmallNodes =
    "\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"orphan_a\";\n\t\"orphan_b\";\n\t\"printf\" [style=dashed];\n"
    "\t\"puts\" [style=dashed];\n\t\"step\";\n\t\"work\";\n";
// Nine distinct calls, sorted by caller and then by callee; main calls work on two lines of the
// list and gets one edge. Counting from the root main, init, printf and work are at depth 1 and
// step is at depth 2. With -d 2 the edge from step back to work is therefore missing although both
// ends are drawn, and a larger depth brings it in.
const std::string kSmallEdges =
    "\t\"helper\" -> \"puts\";\n\t\"main\" -> \"init\";\n\t\"main\" -> \"printf\";\n\t\"main\" -> \"work\";\n"
    "\t\"orphan_a\" -> \"orphan_b\";\n\t\"orphan_b\" -> \"orphan_a\";\n\t\"step\" -> \"work\";\n"
    "\t\"work\" -> \"printf\";\n\t\"work\" -> \"step\";\n";

// What calldot tells of a line longer than a piece: kCut, the number of
// lines, the kind of name and its first 60 bytes, kCutEnd.
const std::string kCut = "calldot: a line longer than 511 bytes was read as ";
const std::string kCutEnd = "...\" is its first piece only\n";
// A character of four bytes in UTF-8 (U+1F600).
const std::string kFourBytes = "\xf0\x9f\x98\x80";

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Both in and out take either text or a function that makes it, as the scale cases show by passing
// chain_list and lambdas. With the last two arguments left out, a case expects an empty standard
// error and status 0, so a stray warning on a good run is a mismatch.
Case calldot(std::string name, std::vector<std::string> args, std::vector<e2e::File> files, e2e::Bytes in,
         e2e::Bytes out, e2e::Bytes err = "", int status = 0) {
  // Standard input, output and error share one type, so two of them swapped here or in a row of
  // the table would still compile. The order is input, expected output, expected error.
  return e2e::make_case("calldot", std::move(name), std::move(args), std::move(files), std::move(in), std::move(out),
                        std::move(err), status);
}

// The small graph, named after the options.
Case small(std::string name, std::vector<std::string> options, std::string out, std::string err = "",
           int status = 0) {
  // The list has to come after the options, because the first file name ends them: one case in the
  // table shows -x after g.lst being taken as a file name. Standard input stays empty, so a graph
  // can come from g.lst alone.
  options.push_back("g.lst");
  return calldot(std::move(name), std::move(options), {{"g.lst", kSmallList}}, "", std::move(out), std::move(err),
                 status);
}

// A bad command line: nothing is read, nothing is written.
Case usage(std::string name, std::vector<std::string> args, const std::string& reason) {
  // The same list is offered as g.lst and on standard input, though some of these command lines
  // name no file. A tool that went on after the bad option would thus have something to draw, and
  // the empty output tells that it stopped first. Status 2 sets these runs apart from status 1,
  // which the table expects where inputs, names or writes fail.
  return calldot(std::move(name), std::move(args), {{"g.lst", kSmallList}}, kSmallList, "", reason + kUsage, 2);
}

// A call list on standard input.
Case list(std::string name, std::string input, std::string out) {
  // Without arguments the tool reads standard input. Rows built here expect no message and status
  // 0, so input that should bring a warning has to go through calldot() instead.
  return calldot(std::move(name), {}, {}, std::move(input), std::move(out));
}

// f000000 calls f000001, which calls f000002, and so on: zero-padded
// numbers keep byte order equal to the order of the chain.
std::string chain_name(int i) {
  // Enough for f, the eleven characters a 32-bit int can take and the closing NUL, 13 bytes in
  // all; the names in use need 8.
  char text[16];
  // Number 42 becomes f000042. Without the padding f10 would sort before f9, and the generators
  // below, which count upwards, would no longer list their nodes in byte order. Six digits last up
  // to 999999.
  std::snprintf(text, sizeof text, "f%06d", i);
  return text;
}

// Keeps every number within six digits: the last name is f199999. It also has to stay above
// 150001, or the case that cuts the chain after 150000 calls would have nothing left to cut.
constexpr int kChainLength = 200000;

// Definitions and calls alternate, since a call belongs to the definition seen last. Every name
// gets a definition line, so chain_graph dashes none, and f000000 is the one name that nothing
// calls.
std::string chain_list() {
  std::string text = "*chain.c\n";
  for (int i = 0; i < kChainLength; ++i) {
    text.append(chain_name(i)).append("\n");
    // The last name calls nothing, so 200000 definitions give 199999 calls. Without this test the
    // list would end in a call of f200000, which has no definition and would appear as one more
    // node, dashed.
    if (i + 1 < kChainLength) text.append("\t").append(chain_name(i + 1)).append("\n");
  }
  return text;
}

// The graph of the chain cut after the given number of calls.
std::string chain_graph(int calls) {
  std::string body;
  // Cutting after a number of calls leaves one node more than that, hence the different ends of
  // the two loops: chain_graph(2) has f000000, f000001 and f000002 but two edges. The last node is
  // solid even where its own call is cut off, because its definition line is in the list all the
  // same.
  for (int i = 0; i <= calls; ++i) body += "\t\"" + chain_name(i) + "\";\n";
  // A loop of its own, because all nodes are written before the first edge.
  for (int i = 0; i < calls; ++i) body += "\t\"" + chain_name(i) + "\" -> \"" + chain_name(i + 1) + "\";\n";
  return graph(body);
}

// One caller of many names that arrive in descending order.
constexpr int kWideCount = 200000;

std::string wide_list() {
  // hub has the only definition line, so every call below belongs to it and it is the sole root
  // when -d is given.
  std::string text = "*wide.c\nhub\n";
  // Counting down brings the callees in the reverse of their output order, so a tool that kept the
  // order of arrival would not match wide_graph.
  for (int i = kWideCount - 1; i >= 0; --i) {
    // Each call stands twice, 400000 lines in all, while the graph has one edge for each name.
    for (int repeat = 0; repeat < 2; ++repeat) text.append("\t").append(chain_name(i)).append("\n");
  }
  return text;
}

std::string wide_graph() {
  // Both strings grow in the same upward loop and are joined afterwards, so each comes out in byte
  // order and the nodes stay ahead of the edges.
  std::string nodes, edges;
  for (int i = 0; i < kWideCount; ++i) {
    nodes += "\t\"" + chain_name(i) + "\" [style=dashed];\n";
    edges += "\t\"hub\" -> \"" + chain_name(i) + "\";\n";
  }
  // hub goes behind the callees because h sorts after f. That makes 200001 nodes, far more than
  // the 2000 that pass without the hint on standard error; the case gives -d 1, which keeps the
  // hint away and still reaches every callee.
  return graph(nodes + "\t\"hub\";\n" + edges);
}

// The counts are handed in, so a case has to work them out itself: a star of 2001 nodes has 2000
// edges, and the whole chain has 200000 nodes and 199999 edges. What counts is what is drawn, not
// what the list holds.
std::string large_graph_hint(std::size_t nodes, std::size_t edges) {
  return "calldot: the graph has " + std::to_string(nodes) + " nodes and " + std::to_string(edges) +
         " edges, more than dot lays out quickly; draw a part of it with -r NAME -d N\n";
}

// main calls g10001, g10002 ...: a graph of the given number of nodes.
// With defined, each g has a definition line, and main calls "library"
// besides, which has none.
std::string star_list(std::size_t nodes, bool defined = false) {
  // main is one of the nodes, so star_list(2001) has 2000 callees, g10001 to g12000. The
  // definitions are gathered apart because each definition line changes the caller: placed among
  // the calls, the one for g10001 would make it the caller of g10002.
  std::string list = "main\n", definitions;
  for (std::size_t i = 1; i < nodes; ++i) {
    // Numbers from 10001 on all have five digits at these sizes, so counting up is also byte
    // order, which star_graph relies on.
    list += "\tg" + std::to_string(10000 + i) + "\n";
    definitions += "g" + std::to_string(10000 + i) + "\n";
  }
  // library has to come before the definitions, while main is still the caller. It lifts
  // star_list(2000, true) to 2001 names, one over the limit for the hint, and only leaving it out
  // under -x brings the drawn nodes back to 2000.
  return defined ? list + "\tlibrary\n" + definitions : list;
}

// The graph of star_list, under -x when defined.
std::string star_graph(std::size_t nodes, bool defined = false) {
  std::string body, edges;
  for (std::size_t i = 1; i < nodes; ++i) {
    std::string name = "\"g" + std::to_string(10000 + i) + "\"";
    // With definitions the callees are solid. library is not written at all in this function, so
    // the result for a defined star fits a run with -x and no other.
    body += "\t" + name + (defined ? ";\n" : " [style=dashed];\n");
    edges += "\t\"main\" -> " + name + ";\n";
  }
  // main sorts after every g name, so its node closes the list of nodes.
  return graph(body + "\t\"main\";\n" + edges);
}

// A graph whose one callee is not valid UTF-8: latin1.
Case not_utf8(std::string name, std::string bytes) {
  // The bytes come back unchanged as a node and as the end of an edge; only the charset line
  // differs from a valid graph, and the run still ends with status 0 and no message. They have to
  // sort after f, as any sequence does that begins with 0x80 or above, and must hold no quote or
  // backslash, since nothing here escapes them.
  return list("not UTF-8: " + std::move(name), "f\n\t" + bytes + "\n",
              graph("\t\"f\";\n\t\"" + bytes + "\" [style=dashed];\n\t\"f\" -> \"" + bytes + "\";\n", "latin1"));
}

// A located tree: two directories with a static helper each, a header
// with a static inline used from two files, three external infos in three
// directories (main.c shares no directory with any: its call is
// ambiguous), a call before any definition, and a path of 600 bytes.
const std::string kDeep = std::string(600, 'd') + "/deep.c";
const std::string kTree =
    "#calltools located call list 1\n"
    "*a/one.c\n\tinit_table 2\nhelper 4 static\n\tinfo 5\nrun_a 8\n\thelper 9\n\tshared_min 10\n\thelper 11\n"
    "*b/two.c\nhelper 3 static\nrun_b 7\n\thelper 8\n\tshared_min 9\n\tinfo 10\n"
    "*include/util.h\nshared_min 12 static\n"
    "*a/log/info.c\ninfo 20\n*b/info.c\ninfo 30\n*c/info.c\ninfo 40\n"
    "*main.c\nmain 1\n\tinfo 2\n\tprintf 3\n\trun_a 4\n\trun_b 5\n"
    "*" + kDeep + "\ndeep 9\n\tprintf 10\n";

// The nodes of the tree are n0 to n11 by report order; init_table (n6) is
// only called before any definition, so it is never drawn.
const std::string kDeepNode = "n0 [label=\"deep\", tooltip=\"" + kDeep + ":9\"];\n";
// Numbers go by name and then by file, over all names of the list, drawn or not. So options that
// leave nodes out do not renumber the rest: with run_a as a root its node is still n9. The lines
// are ordered by number and not as text, which puts n10 after n9. Only names with several
// functions carry their file in the label, and printf, defined nowhere, has no tooltip.
const std::string kTreeNodes =
    "\t" + kDeepNode +
    "\tn1 [label=\"helper (a/one.c)\", tooltip=\"a/one.c:4\"];\n"
    "\tn2 [label=\"helper (b/two.c)\", tooltip=\"b/two.c:3\"];\n"
    "\tn3 [label=\"info (a/log/info.c)\", tooltip=\"a/log/info.c:20\"];\n"
    "\tn4 [label=\"info (b/info.c)\", tooltip=\"b/info.c:30\"];\n"
    "\tn5 [label=\"info (c/info.c)\", tooltip=\"c/info.c:40\"];\n"
    "\tn7 [label=\"main\", tooltip=\"main.c:1\"];\n"
    "\tn8 [label=\"printf\", style=dashed];\n"
    "\tn9 [label=\"run_a\", tooltip=\"a/one.c:8\"];\n"
    "\tn10 [label=\"run_b\", tooltip=\"b/two.c:7\"];\n"
    "\tn11 [label=\"shared_min\", tooltip=\"include/util.h:12\"];\n";
// The string stops where main's call of printf, n8, would come next. kTreeGraph puts that edge in,
// and kTreeClusters, which is for -x, goes straight on to n9. An ambiguous call has an edge to
// each candidate, and every one of them is labelled.
const std::string kTreeEdgesToFunctions =
    "\tn1 -> n3;\n"
    "\tn7 -> n3 [label=\"(ambiguous)\"];\n\tn7 -> n4 [label=\"(ambiguous)\"];\n\tn7 -> n5 [label=\"(ambiguous)\"];\n";
// The two runs reach different helpers, n1 and n2, but the same shared_min, n11. No edge here ends
// at printf, so the string serves with and without -x.
const std::string kTreeEdgesFromRuns =
    "\tn9 -> n1;\n\tn9 -> n11;\n\tn10 -> n2;\n\tn10 -> n4;\n\tn10 -> n11;\n";
// Edges are sorted by the caller's number and then the callee's, so the two that end at printf, n0
// -> n8 and n7 -> n8, have to be slotted in between the shared strings and cannot simply be
// appended.
const std::string kTreeGraph =
    graph(kTreeNodes + "\tn0 -> n8;\n" + kTreeEdgesToFunctions + "\tn7 -> n8;\n\tn7 -> n9;\n\tn7 -> n10;\n" +
          kTreeEdgesFromRuns);

// Under -f -x: each helper in its own file's cluster, the clusters in byte
// order of the file names.
const std::string kTreeClusters = graph(
    "\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a/log/info.c\";\n"
    "\t\tn3 [label=\"info (a/log/info.c)\", tooltip=\"a/log/info.c:20\"];\n\t}\n"
    "\tsubgraph \"cluster_2\" {\n\t\tlabel=\"a/one.c\";\n"
    "\t\tn1 [label=\"helper (a/one.c)\", tooltip=\"a/one.c:4\"];\n"
    "\t\tn9 [label=\"run_a\", tooltip=\"a/one.c:8\"];\n\t}\n"
    "\tsubgraph \"cluster_3\" {\n\t\tlabel=\"b/info.c\";\n"
    "\t\tn4 [label=\"info (b/info.c)\", tooltip=\"b/info.c:30\"];\n\t}\n"
    "\tsubgraph \"cluster_4\" {\n\t\tlabel=\"b/two.c\";\n"
    "\t\tn2 [label=\"helper (b/two.c)\", tooltip=\"b/two.c:3\"];\n"
    "\t\tn10 [label=\"run_b\", tooltip=\"b/two.c:7\"];\n\t}\n"
    "\tsubgraph \"cluster_5\" {\n\t\tlabel=\"c/info.c\";\n"
    "\t\tn5 [label=\"info (c/info.c)\", tooltip=\"c/info.c:40\"];\n\t}\n"
    "\tsubgraph \"cluster_6\" {\n\t\tlabel=\"" + kDeep + "\";\n\t\t" + kDeepNode + "\t}\n"
    "\tsubgraph \"cluster_7\" {\n\t\tlabel=\"include/util.h\";\n"
    "\t\tn11 [label=\"shared_min\", tooltip=\"include/util.h:12\"];\n\t}\n"
    "\tsubgraph \"cluster_8\" {\n\t\tlabel=\"main.c\";\n\t\tn7 [label=\"main\", tooltip=\"main.c:1\"];\n\t}\n" +
    kTreeEdgesToFunctions + "\tn7 -> n9;\n\tn7 -> n10;\n" + kTreeEdgesFromRuns);

// The tree as a file, after the given options.
Case tree(std::string name, std::vector<std::string> options, std::string out, std::string err = "",
          int status = 0) {
  // The file name goes last here too; placed earlier, it would turn the options behind it into
  // file names.
  options.push_back("tree.lst");
  return calldot(std::move(name), std::move(options), {{"tree.lst", kTree}}, "", std::move(out), std::move(err),
                 status);
}

// Paths that would break a URL or a DOT string: a quote, "#", blanks, "%",
// "&", "?" and a Latin-1 byte.
const std::string kHostilePaths =
    "#calltools located call list 1\n*/srv/we\"ird #1/50% \xe9.c\nf 3\n\tg 4\n*rel dir/a&b?.c\ng 7\n";
// There is just one function called g, so the call finds it although the two paths share no
// directory, and the edge carries no ambiguous label.
const std::string kHostileEdge = "\tn0 -> n1;\n";
// Tooltips show a path as it was read, with only the quote escaped for DOT. In the URLs of the -L
// cases the same paths are percent-encoded: the quote becomes %22, a blank %20, # %23, % %25, &
// %26, ? %3F and the byte 0xE9 %E9, while slashes stay.
const std::string kHostileTooltips[] = {"tooltip=\"/srv/we\\\"ird #1/50% \xe9.c:3\"", "tooltip=\"rel dir/a&b?.c:7\""};

// Paths that would give a link a host ("//evil.example") or a scheme
// ("javascript" before ":").
const std::string kHostPaths =
    "#calltools located call list 1\n*//evil.example/share/x.c\nf 1\n*javascript\ng 2\n";

std::vector<Case> calldot_cases() {
  std::vector<Case> cases = {
      // The bundled example, read from standard input as in the pipeline.
      list("wordfreq example", kWordfreqList, kWordfreqGraph),
      small("whole graph without options", {}, graph(kSmallNodes + kSmallEdges)),

      // -d: the uncalled definitions are the roots; a name at the limit is
      // drawn but its calls are not, even to names already drawn.
      small("depth 0 keeps the roots alone", {"-d", "0"}, graph("\t\"helper\";\n\t\"main\";\n")),
      small("depth 1", {"-d", "1"},
            graph("\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"printf\" [style=dashed];\n\t\"puts\" [style=dashed];\n"
                  "\t\"work\";\n\t\"helper\" -> \"puts\";\n\t\"main\" -> \"init\";\n\t\"main\" -> \"printf\";\n"
                  "\t\"main\" -> \"work\";\n")),
      small("depth 2 does not draw the call back from the limit", {"-d2"},
            graph("\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"printf\" [style=dashed];\n\t\"puts\" [style=dashed];\n"
                  "\t\"step\";\n\t\"work\";\n\t\"helper\" -> \"puts\";\n\t\"main\" -> \"init\";\n"
                  "\t\"main\" -> \"printf\";\n\t\"main\" -> \"work\";\n\t\"work\" -> \"printf\";\n"
                  "\t\"work\" -> \"step\";\n")),
      small("a huge depth leaves out only what no root reaches", {"-d", "123456789012345678901234567890"},
            graph("\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"printf\" [style=dashed];\n\t\"puts\" [style=dashed];\n"
                  "\t\"step\";\n\t\"work\";\n\t\"helper\" -> \"puts\";\n\t\"main\" -> \"init\";\n"
                  "\t\"main\" -> \"printf\";\n\t\"main\" -> \"work\";\n\t\"step\" -> \"work\";\n"
                  "\t\"work\" -> \"printf\";\n\t\"work\" -> \"step\";\n")),

      // -r: what the named functions reach, recursion included.
      small("root inside a cycle", {"-r", "work"},
            graph("\t\"printf\" [style=dashed];\n\t\"step\";\n\t\"work\";\n\t\"step\" -> \"work\";\n"
                  "\t\"work\" -> \"printf\";\n\t\"work\" -> \"step\";\n")),
      small("root with depth", {"-rwork", "-d", "1"},
            graph("\t\"printf\" [style=dashed];\n\t\"step\";\n\t\"work\";\n\t\"work\" -> \"printf\";\n"
                  "\t\"work\" -> \"step\";\n")),
      small("repeated roots", {"-r", "orphan_a", "-r", "helper", "-r", "orphan_a"},
            graph("\t\"helper\";\n\t\"orphan_a\";\n\t\"orphan_b\";\n\t\"puts\" [style=dashed];\n"
                  "\t\"helper\" -> \"puts\";\n\t\"orphan_a\" -> \"orphan_b\";\n\t\"orphan_b\" -> \"orphan_a\";\n")),
      small("root without a definition", {"-r", "printf"}, graph("\t\"printf\" [style=dashed];\n")),
      small("root without a definition under -x", {"-x", "-r", "printf"}, kEmptyGraph),
      small("unknown root", {"-r", "nosuch", "-r", "init", "-r", "a.c"}, graph("\t\"init\";\n"),
            "Unknown name nosuch\nUnknown name a.c\n", 1),

      // -x and -f.
      small("without library functions", {"-x"},
            graph("\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"orphan_a\";\n\t\"orphan_b\";\n\t\"step\";\n"
                  "\t\"work\";\n\t\"main\" -> \"init\";\n\t\"main\" -> \"work\";\n\t\"orphan_a\" -> \"orphan_b\";\n"
                  "\t\"orphan_b\" -> \"orphan_a\";\n\t\"step\" -> \"work\";\n\t\"work\" -> \"step\";\n")),
      small("clusters in byte order of file names", {"-f"},
            graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a.c\";\n\t\t\"init\";\n\t\t\"main\";\n\t\t\"step\";\n"
                  "\t\t\"work\";\n\t}\n\tsubgraph \"cluster_2\" {\n\t\tlabel=\"b.c\";\n\t\t\"helper\";\n"
                  "\t\t\"orphan_a\";\n\t\t\"orphan_b\";\n\t}\n\t\"printf\" [style=dashed];\n"
                  "\t\"puts\" [style=dashed];\n" + kSmallEdges)),
      small("clusters only for files with drawn names", {"-xf", "-r", "helper"},
            graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"b.c\";\n\t\t\"helper\";\n\t}\n")),
      small("all options together", {"-f", "-x", "-d", "1"},
            graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a.c\";\n\t\t\"init\";\n\t\t\"main\";\n\t\t\"work\";\n"
                  "\t}\n\tsubgraph \"cluster_2\" {\n\t\tlabel=\"b.c\";\n\t\t\"helper\";\n\t}\n"
                  "\t\"main\" -> \"init\";\n\t\"main\" -> \"work\";\n")),
      calldot("a name defined in two files belongs to the first", {"-f", "one.lst", "two.lst"},
              {{"one.lst", "*z.c\nshared\nlocal\n"}, {"two.lst", "*a.c\nshared\nother\n"}}, "",
              graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a.c\";\n\t\t\"other\";\n\t}\n"
                    "\tsubgraph \"cluster_2\" {\n\t\tlabel=\"z.c\";\n\t\t\"local\";\n\t\t\"shared\";\n\t}\n")),
      calldot("file lines with one text make one cluster; a definition before any file line has none", {"-f"}, {},
              "early\n\tlater\n*a.c\nf\n*b.c\ng\n*a.c\nh\n",
              graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a.c\";\n\t\t\"f\";\n\t\t\"h\";\n\t}\n"
                    "\tsubgraph \"cluster_2\" {\n\t\tlabel=\"b.c\";\n\t\t\"g\";\n\t}\n"
                    "\t\"early\";\n\t\"later\" [style=dashed];\n\t\"early\" -> \"later\";\n")),

      // Options come first and in the usual forms.
      calldot("double hyphen ends the options", {"--", "-x"}, {{"-x", "f\n\tg\n"}}, "", kSmallEdgeGraph),
      calldot("an option after a file name is a file name", {"g.lst", "-x"}, {{"g.lst", "f\n\tg\n"}}, "",
              kSmallEdgeGraph, "Cannot open -x\n", 1),
      calldot("a lone hyphen is a file name", {"-"}, {}, "f\n", kEmptyGraph, "Cannot open -\n", 1),
      usage("unknown option", {"-q", "g.lst"}, "calldot: unknown option -q\n"),
      usage("upper case is another option", {"-X", "g.lst"}, "calldot: unknown option -X\n"),
      usage("unknown letter in a group", {"-xq"}, "calldot: unknown option -q\n"),
      usage("a long option is named whole", {"--verbose", "g.lst"}, "calldot: unknown option --verbose\n"),
      usage("a long option after letters is named whole", {"-x", "--x", "g.lst"}, "calldot: unknown option --x\n"),
      usage("root without its name", {"-r"}, "calldot: option -r needs a value\n"),
      usage("depth without its number", {"-x", "-d"}, "calldot: option -d needs a value\n"),
      usage("depth that is not a number", {"-d", "two", "g.lst"}, "calldot: bad depth two\n"),
      usage("negative depth", {"-d", "-1", "g.lst"}, "calldot: bad depth -1\n"),
      usage("empty depth", {"-d", "", "g.lst"}, "calldot: bad depth \n"),

      // Inputs.
      // A file without read permission opens for root all the same.
      calldot("files that cannot be opened are reported and skipped",
              {"missing.lst", "one.lst", "folder", "locked.lst", "two.lst"},
              {{"one.lst", "*a.c\nf\n"}, {"folder", "", 0755, true}, {"locked.lst", "", 0}, {"two.lst", "\tg\n"}},
              "", kSmallEdgeGraph,
              getuid() == 0 ? "Cannot open missing.lst\nCannot open folder\n"
                            : "Cannot open missing.lst\nCannot open folder\nCannot open locked.lst\n",
              1),
      calldot("only files that cannot be opened: standard input is not read", {"missing.lst", "-r"}, {}, "f\n",
              kEmptyGraph, "Cannot open missing.lst\nCannot open -r\n", 1),
      list("empty input", "", kEmptyGraph),
      with_stdin_closed(calldot("closed standard input: a read error after an empty graph", {}, {}, "", kEmptyGraph,
                                "calldot: read error on standard input: Bad file descriptor\n", 1)),
      with_stdout_full(calldot("a failed write is reported", {}, {}, kWordfreqList, "",
                               "calldot: write error: No space left on device\n", 1)),

      // The line rules of call lists.
      list("one edge per pair, self calls included", "*a.c\nf\n\tg\n\tf\n\tg\nf\n\tg\n",
           graph("\t\"f\";\n\t\"g\" [style=dashed];\n\t\"f\" -> \"f\";\n\t\"f\" -> \"g\";\n")),
      list("calls before the first definition have no caller", "*a.c\n\tearly\nmain\n\tlate\n",
           graph("\t\"late\" [style=dashed];\n\t\"main\";\n\t\"main\" -> \"late\";\n")),
      calldot("file lines and later inputs keep the current caller", {"one.lst", "two.lst"},
              {{"one.lst", "*a.c\nf\n"}, {"two.lst", "*b.c\n\tg\n"}}, "", kSmallEdgeGraph),
      list("carriage returns dropped, 0x1A ends the input, last line without line feed",
           "*a.c\r\nf\r\n\tg\r\r\n\th\x1a\n\tnever\n",
           graph("\t\"f\";\n\t\"g\" [style=dashed];\n\t\"h\" [style=dashed];\n\t\"f\" -> \"g\";\n"
                 "\t\"f\" -> \"h\";\n")),
      list("a NUL ends the text of a line", "m\0ain\n\tg\0x\n"s,
           graph("\t\"g\" [style=dashed];\n\t\"m\";\n\t\"m\" -> \"g\";\n")),
      // Each line cut into pieces is told, by its first piece.
      calldot("long lines are taken in pieces of 511 bytes", {}, {},
              "f\n\t" + std::string(600, 'c') + "\n\tg\n" + std::string(511, 'd') + "\n\th\n",
              graph("\t\"\";\n\t\"" + std::string(90, 'c') + "\";\n\t\"" + std::string(510, 'c') +
                    "\" [style=dashed];\n\t\"" + std::string(511, 'd') + "\";\n\t\"f\";\n\t\"g\" [style=dashed];\n"
                    "\t\"h\" [style=dashed];\n\t\"\" -> \"h\";\n\t\"" + std::string(90, 'c') + "\" -> \"g\";\n"
                    "\t\"f\" -> \"" + std::string(510, 'c') + "\";\n"),
              kCut + "2 lines; the name \"" + std::string(60, 'c') + kCutEnd + kCut + "2 lines; the name \"" +
                  std::string(60, 'd') + kCutEnd),
      // A file name cut, a line of three pieces, a character not split in
      // the message; a whole piece at the very end continues nothing.
      calldot("a cut file name and a line of three pieces are told", {}, {},
              "*" + std::string(520, 'p') + "\nm\n\taa" + repeated(kFourBytes, 200) + "\n" + std::string(1100, 'x') +
                  "\n" + std::string(511, 'e'),
              graph("\t\"aa" + repeated(kFourBytes, 127) + "\" [style=dashed];\n\t\"" + std::string(511, 'e') +
                    "\";\n\t\"m\";\n\t\"" + std::string(10, 'p') + "\";\n\t\"" + std::string(78, 'x') + "\";\n\t\"" +
                    std::string(511, 'x') + "\";\n\t\"" + repeated(kFourBytes, 73) + "\";\n\t\"m\" -> \"aa" +
                    repeated(kFourBytes, 127) + "\";\n"),
              kCut + "2 lines; the file name \"" + std::string(60, 'p') + kCutEnd + kCut + "2 lines; the name \"aa" +
                  repeated(kFourBytes, 14) + kCutEnd + kCut + "3 lines; the name \"" + std::string(60, 'x') + kCutEnd),
      // Ten cuts are told one by one, the rest counted.
      calldot("past ten cut lines the rest are counted", {}, {}, repeated(std::string(600, 'y') + "\n", 12),
              graph("\t\"" + std::string(89, 'y') + "\";\n\t\"" + std::string(511, 'y') + "\";\n"),
              repeated(kCut + "2 lines; the name \"" + std::string(60, 'y') + kCutEnd, 10) +
                  "calldot: and 2 more lines longer than 511 bytes, each read as several lines\n"),
      list("quotes, backslashes, blanks, tabs and high bytes give valid strings",
           "*we\"ird\\dir/x.c\nmain\n\ta\"b\n\tend\\\n\t\\\"\n\tsp ace\ttab\n\t\xe9t\xe9\n\tnode\n\t\n",
           graph("\t\"\" [style=dashed];\n\t\"\\\\\\\"\" [style=dashed];\n\t\"a\\\"b\" [style=dashed];\n"
                 "\t\"end\\\\\" [style=dashed];\n\t\"main\";\n\t\"node\" [style=dashed];\n"
                 "\t\"sp ace\ttab\" [style=dashed];\n\t\"\xe9t\xe9\" [style=dashed];\n"
                 "\t\"main\" -> \"\";\n\t\"main\" -> \"\\\\\\\"\";\n\t\"main\" -> \"a\\\"b\";\n"
                 "\t\"main\" -> \"end\\\\\";\n\t\"main\" -> \"node\";\n\t\"main\" -> \"sp ace\ttab\";\n"
                 "\t\"main\" -> \"\xe9t\xe9\";\n",
                 "latin1")),
      calldot("quoted file name in a cluster label", {"-f"}, {}, "*we\"ird\\x.c\nf\n",
              graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"we\\\"ird\\\\x.c\";\n\t\t\"f\";\n\t}\n")),
      list("byte order of names", "f\n\tb\n\t_u\n\tZ\n\tget\n\tgetc\n\t\x80x\n\t9\n",
           graph("\t\"9\" [style=dashed];\n\t\"Z\" [style=dashed];\n\t\"_u\" [style=dashed];\n"
                 "\t\"b\" [style=dashed];\n\t\"f\";\n\t\"get\" [style=dashed];\n\t\"getc\" [style=dashed];\n"
                 "\t\"\x80x\" [style=dashed];\n\t\"f\" -> \"9\";\n\t\"f\" -> \"Z\";\n\t\"f\" -> \"_u\";\n"
                 "\t\"f\" -> \"b\";\n\t\"f\" -> \"get\";\n\t\"f\" -> \"getc\";\n\t\"f\" -> \"\x80x\";\n",
                 "latin1")),

      // Scale: generated, not stored. The walk keeps no stack of its own
      // frames, so a long chain needs none under a small stack limit.
      with_small_stack(calldot("long chain from a root, cut by depth", {"-r", chain_name(0), "-d", "150000"}, {},
                               chain_list, [] { return chain_graph(150000); })),
      with_small_stack(calldot("long chain whole", {}, {}, chain_list, [] { return chain_graph(kChainLength - 1); },
                               large_graph_hint(kChainLength, kChainLength - 1))),

      // More than 2000 nodes drawn whole get the hint on standard error;
      // the graph and the status stay.
      calldot("2000 nodes get no hint", {}, {}, [] { return star_list(2000); }, [] { return star_graph(2000); }),
      calldot("2001 nodes get the hint", {}, {}, [] { return star_list(2001); }, [] { return star_graph(2001); },
              large_graph_hint(2001, 2000)),
      calldot("hint after an unopened file, status 1", {"missing", "big"}, {{"big", [] { return star_list(2001); }}},
              "", [] { return star_graph(2001); }, "Cannot open missing\n" + large_graph_hint(2001, 2000), 1),
      calldot("no hint with a root", {"-r", "main"}, {}, [] { return star_list(2001); },
              [] { return star_graph(2001); }),
      calldot("no hint with a depth", {"-d9"}, {}, [] { return star_list(2001); }, [] { return star_graph(2001); }),
      calldot("nodes left out by -x do not count", {"-x"}, {}, [] { return star_list(2000, true); },
              [] { return star_graph(2000, true); }),

      // The charset: UTF-8 unless some name or file name is not UTF-8.
      calldot("UTF-8 file name in a cluster", {"-f"}, {}, "*r\xc3\xa9sum\xc3\xa9.c\nf\n",
              graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"r\xc3\xa9sum\xc3\xa9.c\";\n\t\t\"f\";\n\t}\n")),
      list("UTF-8 of every length", "f\n\t\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\n",
           graph("\t\"f\";\n\t\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\" [style=dashed];\n"
                 "\t\"f\" -> \"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\";\n")),
      not_utf8("overlong form", "\xc0\x80"),
      not_utf8("overlong three bytes", "\xe0\x9f\xbf"),
      not_utf8("surrogate", "\xed\xa0\x80"),
      not_utf8("above U+10FFFF", "\xf4\x90\x80\x80"),
      not_utf8("lead byte that never starts a sequence", "\xf8"),
      not_utf8("stray continuation byte", "\x80"),
      not_utf8("sequence cut short", "\xe2\x82"),
      not_utf8("continuation missing inside", "\xe2\x28\xa1"),
      calldot("Latin-1 file name that no node shows", {"-r", "f"}, {}, "*caf\xe9.c\nf\ng\n",
              graph("\t\"f\";\n", "latin1")),
      calldot("Latin-1 file name with no definition under it, clusters of homes only", {"-f"}, {},
              "*caf\xe9.c\n*a.c\nf\n*b.c\n*a.c\ng\n\th\n",
              graph("\tsubgraph \"cluster_1\" {\n\t\tlabel=\"a.c\";\n\t\t\"f\";\n\t\t\"g\";\n\t}\n"
                    "\t\"h\" [style=dashed];\n\t\"g\" -> \"h\";\n",
                    "latin1")),
      calldot("many callees in descending order", {"-d", "1"}, {}, wide_list, wide_graph),

      // Located call lists: one node per function, labelled "name (file)"
      // where the name has several, with its place as a tooltip.
      tree("located run", {}, kTreeGraph),
      calldot("located list on standard input, clusters without library names", {"-x", "-f"}, {}, kTree,
              kTreeClusters),
      tree("located roots: one function by name and file, every function of a name, unknown names",
           {"-r", "helper (b/two.c)", "-r", "run_a", "-d", "1", "-r", "nosuch", "-r", "init_table", "-r",
            "helper (c/three.c)"},
           graph("\tn1 [label=\"helper (a/one.c)\", tooltip=\"a/one.c:4\"];\n"
                 "\tn2 [label=\"helper (b/two.c)\", tooltip=\"b/two.c:3\"];\n"
                 "\tn9 [label=\"run_a\", tooltip=\"a/one.c:8\"];\n"
                 "\tn11 [label=\"shared_min\", tooltip=\"include/util.h:12\"];\n"
                 "\tn9 -> n1;\n\tn9 -> n11;\n"),
           "Unknown name nosuch\nUnknown name init_table\nUnknown name helper (c/three.c)\n"
           "helper is defined in a/one.c, b/two.c\n",
           1),
      tree("located name picks all its functions", {"-r", "helper", "-d", "0"},
           graph("\tn1 [label=\"helper (a/one.c)\", tooltip=\"a/one.c:4\"];\n"
                 "\tn2 [label=\"helper (b/two.c)\", tooltip=\"b/two.c:3\"];\n")),
      tree("located depth from the uncalled functions; an ambiguous call reaches every candidate", {"-d", "1"},
           graph("\t" + kDeepNode +
                 "\tn3 [label=\"info (a/log/info.c)\", tooltip=\"a/log/info.c:20\"];\n"
                 "\tn4 [label=\"info (b/info.c)\", tooltip=\"b/info.c:30\"];\n"
                 "\tn5 [label=\"info (c/info.c)\", tooltip=\"c/info.c:40\"];\n"
                 "\tn7 [label=\"main\", tooltip=\"main.c:1\"];\n\tn8 [label=\"printf\", style=dashed];\n"
                 "\tn9 [label=\"run_a\", tooltip=\"a/one.c:8\"];\n\tn10 [label=\"run_b\", tooltip=\"b/two.c:7\"];\n"
                 "\tn0 -> n8;\n\tn7 -> n3 [label=\"(ambiguous)\"];\n\tn7 -> n4 [label=\"(ambiguous)\"];\n"
                 "\tn7 -> n5 [label=\"(ambiguous)\"];\n\tn7 -> n8;\n\tn7 -> n9;\n\tn7 -> n10;\n")),
      calldot("mixed run: a plain list, then a located one; a place without line gets no link",
              {"-L", "x:{path}:{line}", "-r", "plain_main", "p.lst", "tree.lst"},
              {{"p.lst", "*p.c\nplain_main\n\trun_a\n\tprintf\n"}, {"tree.lst", kTree}}, "",
              graph("\tn1 [label=\"helper (a/one.c)\", tooltip=\"a/one.c:4\", URL=\"x:a/one.c:4\"];\n"
                    "\tn3 [label=\"info (a/log/info.c)\", tooltip=\"a/log/info.c:20\", URL=\"x:a/log/info.c:20\"];\n"
                    "\tn8 [label=\"plain_main\", tooltip=\"p.c\"];\n\tn9 [label=\"printf\", style=dashed];\n"
                    "\tn10 [label=\"run_a\", tooltip=\"a/one.c:8\", URL=\"x:a/one.c:8\"];\n"
                    "\tn12 [label=\"shared_min\", tooltip=\"include/util.h:12\", URL=\"x:include/util.h:12\"];\n"
                    "\tn1 -> n3;\n\tn8 -> n9;\n\tn8 -> n10;\n\tn10 -> n1;\n\tn10 -> n12;\n")),
      calldot("located run after a file that cannot be opened", {"-r", "deep", "missing.lst", "tree.lst"},
              {{"tree.lst", kTree}}, "", graph("\t" + kDeepNode + "\tn8 [label=\"printf\", style=dashed];\n\tn0 -> n8;\n"),
              "Cannot open missing.lst\n", 1),
      with_stdin(calldot("located list after plain lines on a pipe", {}, {}, "f\n\tg\n" + kTree, "",
                         "calldot: standard input holds a located call list after plain lines, and cannot be read "
                         "again: name the lists as files, or put the located list first\n",
                         1),
                 Attach::Bursts),

      // -L: links from the template, paths percent-encoded, the URL quoted.
      // Where {abspath} makes a relative path absolute, the folder of the run
      // shows: calldot_test checks that.
      calldot("links with abspath of an absolute path with hostile bytes",
              {"-L", "vscode://file/{abspath}:{line}", "-r", "f", "-d", "0", "h.lst"}, {{"h.lst", kHostilePaths}}, "",
              graph("\tn0 [label=\"f\", " + kHostileTooltips[0] +
                        ", URL=\"vscode://file//srv/we%22ird%20%231/50%25%20%E9.c:3\"];\n",
                    "latin1")),
      calldot("links with path", {"-L", "https://host/repo/blob/REV/{path}#L{line}\\\"{x}", "h.lst"},
              {{"h.lst", kHostilePaths}}, "",
              graph("\tn0 [label=\"f\", " + kHostileTooltips[0] +
                        ", URL=\"https://host/repo/blob/REV//srv/we%22ird%20%231/50%25%20%E9.c#L3\\\\\\\"{x}\"];\n"
                        "\tn1 [label=\"g\", " + kHostileTooltips[1] +
                        ", URL=\"https://host/repo/blob/REV/rel%20dir/a%26b%3F.c#L7\\\\\\\"{x}\"];\n" + kHostileEdge,
                    "latin1")),
      // No path makes a link's host or scheme: "./" goes before a relative
      // link that a path made begin with "//", and a link whose scheme a
      // path would make, or that would get a host after a scheme without
      // one, is not made.
      calldot("a link whose host a path would make gets ./ in front", {"-L", "{path}#L{line}", "e.lst"},
              {{"e.lst", kHostPaths}}, "",
              graph("\tn0 [label=\"f\", tooltip=\"//evil.example/share/x.c:1\", "
                    "URL=\".///evil.example/share/x.c#L1\"];\n"
                    "\tn1 [label=\"g\", tooltip=\"javascript:2\", URL=\"javascript#L2\"];\n")),
      calldot("a link whose scheme a path would make is not made", {"-L", "{path}:{line}", "e.lst"},
              {{"e.lst", kHostPaths}}, "",
              graph("\tn0 [label=\"f\", tooltip=\"//evil.example/share/x.c:1\", "
                    "URL=\".///evil.example/share/x.c:1\"];\n"
                    "\tn1 [label=\"g\", tooltip=\"javascript:2\"];\n")),
      calldot("a host after the template's scheme is not made", {"-L", "file:{path}", "e.lst"},
              {{"e.lst", kHostPaths}}, "",
              graph("\tn0 [label=\"f\", tooltip=\"//evil.example/share/x.c:1\"];\n"
                    "\tn1 [label=\"g\", tooltip=\"javascript:2\", URL=\"file:javascript\"];\n")),
      // Graphviz takes a tooltip's backslashes away twice and expands \N,
      // \G and the others in between: four stand for one.
      calldot("tooltips keep the backslashes of a path", {"t.lst"},
              {{"t.lst", "#calltools located call list 1\n*a\\N\\G.c\nf 1\n"}}, "",
              graph("\tn0 [label=\"f\", tooltip=\"a\\\\\\\\N\\\\\\\\G.c:1\"];\n")),
      small("a link template changes nothing on a plain run", {"-L", "x:{path}:{line}"},
            graph(kSmallNodes + kSmallEdges)),
      usage("link template without its value", {"-x", "-L"}, "calldot: option -L needs a value\n"),
  };
  return cases;
}

// Objects at namespace scope are initialised in the order they are defined within a source file.
// This one has to stay below kSmallNodes, kTreeGraph and the other std::string constants, because
// calldot_cases() copies from them and would otherwise use strings not yet constructed.
const std::vector<Case> kCalldotCases = calldot_cases();

// Takes the whole table by name, so a row added to calldot_cases() needs no further entry here.
E2E_TABLE(CalldotEndToEnd, kCalldotCases);

}  // namespace
