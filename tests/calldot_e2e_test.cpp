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
using e2e::with_stdin_closed;
using e2e::with_stdout_full;
using namespace std::string_literals;

// Every graph opens and closes the same way; the body lies between. The
// charset is UTF-8 unless some name or file name is not valid UTF-8.
std::string graph(const std::string& body, const std::string& charset = "UTF-8") {
  return "digraph calls {\n\tcharset=\"" + charset + "\";\n\tnode [shape=box];\n" + body + "}\n";
}

const std::string kEmptyGraph = graph("");
const std::string kUsage = "usage: calldot [-x] [-f] [-r name]... [-d depth] [file]...\n";

// What callscan writes for examples/wordfreq.c.
const char* const kWordfreqList =
    "*examples/wordfreq.c\nMIN\ncopy_text\ncompare_counts\nfind_word\n\tstrcmp\nadd_word\n\tfind_word\n"
    "\tfprintf\n\tcopy_text\ncopy_text\n\tmalloc\n\tstrlen\n\tperror\n\tstrcpy\nread_word\n\tgetc\n\tisalpha\n"
    "\tisalpha\n\ttolower\n\tgetc\ncompare_counts\nreport\n\tqsort\n\tMIN\n\tprintf\nmain\n\tatoi\n\tread_word\n"
    "\tadd_word\n\treport\n";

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

const std::string kSmallNodes =
    "\t\"helper\";\n\t\"init\";\n\t\"main\";\n\t\"orphan_a\";\n\t\"orphan_b\";\n\t\"printf\" [style=dashed];\n"
    "\t\"puts\" [style=dashed];\n\t\"step\";\n\t\"work\";\n";
const std::string kSmallEdges =
    "\t\"helper\" -> \"puts\";\n\t\"main\" -> \"init\";\n\t\"main\" -> \"printf\";\n\t\"main\" -> \"work\";\n"
    "\t\"orphan_a\" -> \"orphan_b\";\n\t\"orphan_b\" -> \"orphan_a\";\n\t\"step\" -> \"work\";\n"
    "\t\"work\" -> \"printf\";\n\t\"work\" -> \"step\";\n";

Case calldot(std::string name, std::vector<std::string> args, std::vector<e2e::File> files, e2e::Bytes in,
         e2e::Bytes out, e2e::Bytes err = "", int status = 0) {
  return e2e::make_case("calldot", std::move(name), std::move(args), std::move(files), std::move(in), std::move(out),
                        std::move(err), status);
}

// The small graph, named after the options.
Case small(std::string name, std::vector<std::string> options, std::string out, std::string err = "",
           int status = 0) {
  options.push_back("g.lst");
  return calldot(std::move(name), std::move(options), {{"g.lst", kSmallList}}, "", std::move(out), std::move(err),
                 status);
}

// A bad command line: nothing is read, nothing is written.
Case usage(std::string name, std::vector<std::string> args, const std::string& reason) {
  return calldot(std::move(name), std::move(args), {{"g.lst", kSmallList}}, kSmallList, "", reason + kUsage, 2);
}

// A call list on standard input.
Case list(std::string name, std::string input, std::string out) {
  return calldot(std::move(name), {}, {}, std::move(input), std::move(out));
}

// f000000 calls f000001, which calls f000002, and so on: zero-padded
// numbers keep byte order equal to the order of the chain.
std::string chain_name(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "f%06d", i);
  return text;
}

constexpr int kChainLength = 200000;

std::string chain_list() {
  std::string text = "*chain.c\n";
  for (int i = 0; i < kChainLength; ++i) {
    text.append(chain_name(i)).append("\n");
    if (i + 1 < kChainLength) text.append("\t").append(chain_name(i + 1)).append("\n");
  }
  return text;
}

// The graph of the chain cut after the given number of calls.
std::string chain_graph(int calls) {
  std::string body;
  for (int i = 0; i <= calls; ++i) body += "\t\"" + chain_name(i) + "\";\n";
  for (int i = 0; i < calls; ++i) body += "\t\"" + chain_name(i) + "\" -> \"" + chain_name(i + 1) + "\";\n";
  return graph(body);
}

// One caller of many names that arrive in descending order.
constexpr int kWideCount = 200000;

std::string wide_list() {
  std::string text = "*wide.c\nhub\n";
  for (int i = kWideCount - 1; i >= 0; --i) {
    for (int repeat = 0; repeat < 2; ++repeat) text.append("\t").append(chain_name(i)).append("\n");
  }
  return text;
}

std::string wide_graph() {
  std::string nodes, edges;
  for (int i = 0; i < kWideCount; ++i) {
    nodes += "\t\"" + chain_name(i) + "\" [style=dashed];\n";
    edges += "\t\"hub\" -> \"" + chain_name(i) + "\";\n";
  }
  return graph(nodes + "\t\"hub\";\n" + edges);
}

std::string large_graph_hint(std::size_t nodes, std::size_t edges) {
  return "calldot: the graph has " + std::to_string(nodes) + " nodes and " + std::to_string(edges) +
         " edges, more than dot lays out quickly; draw a part of it with -r NAME -d N\n";
}

// main calls g10001, g10002 ...: a graph of the given number of nodes.
// With defined, each g has a definition line, and main calls "library"
// besides, which has none.
std::string star_list(std::size_t nodes, bool defined = false) {
  std::string list = "main\n", definitions;
  for (std::size_t i = 1; i < nodes; ++i) {
    list += "\tg" + std::to_string(10000 + i) + "\n";
    definitions += "g" + std::to_string(10000 + i) + "\n";
  }
  return defined ? list + "\tlibrary\n" + definitions : list;
}

// The graph of star_list, under -x when defined.
std::string star_graph(std::size_t nodes, bool defined = false) {
  std::string body, edges;
  for (std::size_t i = 1; i < nodes; ++i) {
    std::string name = "\"g" + std::to_string(10000 + i) + "\"";
    body += "\t" + name + (defined ? ";\n" : " [style=dashed];\n");
    edges += "\t\"main\" -> " + name + ";\n";
  }
  return graph(body + "\t\"main\";\n" + edges);
}

// A graph whose one callee is not valid UTF-8: latin1.
Case not_utf8(std::string name, std::string bytes) {
  return list("not UTF-8: " + std::move(name), "f\n\t" + bytes + "\n",
              graph("\t\"f\";\n\t\"" + bytes + "\" [style=dashed];\n\t\"f\" -> \"" + bytes + "\";\n", "latin1"));
}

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
      list("long lines are taken in pieces of 511 bytes",
           "f\n\t" + std::string(600, 'c') + "\n\tg\n" + std::string(511, 'd') + "\n\th\n",
           graph("\t\"\";\n\t\"" + std::string(90, 'c') + "\";\n\t\"" + std::string(510, 'c') +
                 "\" [style=dashed];\n\t\"" + std::string(511, 'd') + "\";\n\t\"f\";\n\t\"g\" [style=dashed];\n"
                 "\t\"h\" [style=dashed];\n\t\"\" -> \"h\";\n\t\"" + std::string(90, 'c') + "\" -> \"g\";\n"
                 "\t\"f\" -> \"" + std::string(510, 'c') + "\";\n")),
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
      calldot("many callees in descending order", {"-d", "1"}, {}, wide_list, wide_graph),
  };
  return cases;
}

const std::vector<Case> kCalldotCases = calldot_cases();

E2E_TABLE(CalldotEndToEnd, kCalldotCases);

}  // namespace
