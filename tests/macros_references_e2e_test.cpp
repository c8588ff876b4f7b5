// The report programs on a located list with macros and references: a
// macro in a header seen from every file, one in a .c file seen only there,
// callbacks in a file-scope table and passed as arguments, and references
// that name no function, which every report drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Case;

// Gives five report programs, callnest, calledby, filexref, calldot and callsites, the same call
// list and sets down the whole text that each must print. The list goes through run, which turns a
// program, its options and the expected text into one entry of kCases, and the table at the end
// turns the entries into tests. Two entries go round run: one brings a small list of its own, the
// other expects an error text and status 1. Names and line numbers of the list return in kNest and
// in nearly every entry, so a change here must be carried through all of them.
const std::string kList =
    "#calltools located call list 1\n"
    "*inc/util.h\n"
    "new0 3 macro\n"
    "\tutil_malloc 3\n"
    "*lib/util.c\n"
    "util_malloc 5\n"
    "\tmalloc 6\n"
    "*src/dev.c\n"
    "DBG 2 macro\n"
    "\tprintf 2\n"
    "dev_probe 10 static\n"
    "\tDBG 11\n"
    "\tnew0 12\n"
    "dev_remove 20 static\n"
    "\tDBG 21\n"
    "dev_probe 31 ref\n"
    "dev_remove 32 ref\n"
    "dev_init 40\n"
    "\tregister_ops 41\n"
    "\tdev_probe 41 ref\n"
    "\tdata 42 ref\n"
    "*src/main.c\n"
    "main 5\n"
    "\tdev_init 6\n"
    "\tg_idle_add 7\n"
    "\ttick 7 ref\n"
    "\tDBG 8\n"
    "tick 12 static\n"
    "\tnew0 13\n";

// Builds a case that reads kList and is expected to succeed with the given output. It leaves out
// the two last arguments of make_case, the error text and the status, so a case that must fail
// calls make_case itself, as the one for the unknown name data does. The strings are taken by
// value and moved on, because each call hands over temporaries or, for kNest, a copy.
Case run(std::string program, std::string name, std::vector<std::string> options, std::string out) {
  // The list comes after the options, so that an option keeps its argument beside it and a name
  // asked of callsites stands before the file: {"-d", "1", "-u", "util_malloc"} becomes -d 1 -u
  // util_malloc mr.lst, and {"dev_probe"} becomes dev_probe mr.lst. The file name must be the one
  // under which the next statement supplies kList.
  options.push_back("mr.lst");
  // The program goes into the title too, giving for example "callnest short mode", which tells
  // apart cases of different programs with similar names. It is copied, not moved, because it is
  // read twice in this one call and the order in which arguments are evaluated is not fixed: a
  // move could leave the title without its program.
  return e2e::make_case(program, program + " " + std::move(name), std::move(options), {{"mr.lst", kList}}, "",
                        std::move(out));
}

// The tree of main follows the references (marked) as it follows calls;
// dev_remove, which only the table at file scope names, follows the roots.
const std::string kNest =
    "main at src/main.c:5\n"
    "\tdev_init at src/dev.c:40\n"
    "\t\tregister_ops\n"
    "\t\tdev_probe at src/dev.c:10 (referenced)\n"
    "\t\t\tDBG at src/dev.c:2 (macro)\n"
    "\t\t\t\tprintf\n"
    "\t\t\tnew0 at inc/util.h:3 (macro)\n"
    "\t\t\t\tutil_malloc at lib/util.c:5\n"
    "\t\t\t\t\tmalloc\n"
    "\tg_idle_add\n"
    "\tDBG\n"
    "\ttick at src/main.c:12 (referenced)\n"
    "\t\tnew0 at inc/util.h:3 (macro)\n"
    "\t\t\tutil_malloc at lib/util.c:5\n"
    "\t\t\t\tmalloc\n"
    "dev_remove at src/dev.c:20 (referenced)\n"
    "\tDBG at src/dev.c:2 (macro)\n"
    "\t\tprintf\n";

// The entries copy kList and kNest while they are built, so both must be defined above. DBG shows
// the rule for macros of a .c file: src/dev.c sees its own, shown as DBG (src/dev.c), while the
// call at src/main.c:8 stays a name without a place. In short mode the second new0 and the second
// DBG end in * and are not opened again. With -d 1 from tick, new0 costs no level, so util_malloc
// is still printed and the cut, shown as ..., falls before malloc. The partial drawing of calldot
// keeps the node numbers of the full one, hence n1, n2, n4, n6, n11.
const std::vector<Case> kCases = {
    run("callnest", "macros and references", {}, kNest),
    run("callnest", "short mode", {"-s"},
        "main at src/main.c:5\n"
        "\tdev_init at src/dev.c:40\n"
        "\t\tregister_ops\n"
        "\t\tdev_probe at src/dev.c:10 (referenced)\n"
        "\t\t\tDBG at src/dev.c:2 (macro)\n"
        "\t\t\t\tprintf\n"
        "\t\t\tnew0 at inc/util.h:3 (macro)\n"
        "\t\t\t\tutil_malloc at lib/util.c:5\n"
        "\t\t\t\t\tmalloc\n"
        "\tg_idle_add\n"
        "\tDBG\n"
        "\ttick at src/main.c:12 (referenced)\n"
        "\t\tnew0 at inc/util.h:3 (macro)*\n"
        "dev_remove at src/dev.c:20 (referenced)\n"
        "\tDBG at src/dev.c:2 (macro)*\n"),
    // Callers of a macro: the callers, then the referrers of each, marked.
    run("callnest", "callers through a macro and references", {"-a", "-u", "util_malloc"},
        "util_malloc at lib/util.c:5\n"
        "\tnew0 at inc/util.h:3 (macro)\n"
        "\t\tdev_probe at src/dev.c:10\n"
        "\t\t\tdev_init at src/dev.c:40 (referenced)\n"
        "\t\t\t\tmain at src/main.c:5\n"
        "\t\ttick at src/main.c:12\n"
        "\t\t\tmain at src/main.c:5 (referenced)\n"),
    // A macro takes no level of -d: what it calls counts as called from
    // the line above it.
    run("callnest", "depth limit passes through a macro", {"-d", "1", "-r", "tick"},
        "tick at src/main.c:12\n"
        "\tnew0 at inc/util.h:3 (macro)\n"
        "\t\tutil_malloc at lib/util.c:5 ...\n"),
    run("callnest", "depth limit passes through a macro of a callers' tree", {"-d", "1", "-u", "util_malloc"},
        "util_malloc at lib/util.c:5\n"
        "\tnew0 at inc/util.h:3 (macro)\n"
        "\t\tdev_probe at src/dev.c:10 ...\n"
        "\t\ttick at src/main.c:12 ...\n"),
    e2e::make_case("callnest", "callnest depth 0 below a macro that is a root", {"-d", "0", "l"},
                   {{"l", "#calltools located call list 1\n*m.h\nM 1 macro\n\tf 1\n*a.c\nf 3\n\tg 4\n"}}, "",
                   "M at m.h:1 (macro)\n\tf at a.c:3 ...\n"),
    run("callnest", "depth 0 prints the roots alone", {"-d", "0"},
        "main at src/main.c:5 ...\n"
        "dev_remove at src/dev.c:20 (referenced) ...\n"),
    run("callnest", "a macro of a .c file by its place", {"-r", "DBG (src/dev.c)"},
        "DBG at src/dev.c:2 (macro)\n\tprintf\n"),

    run("calledby", "referrers after callers", {},
        "DBG\n"
        "\tmain\tsrc/main.c:8\n"
        "DBG (src/dev.c)\n"
        "\tdev_probe\tsrc/dev.c:11\n"
        "\tdev_remove\tsrc/dev.c:21\n"
        "dev_init\n"
        "\tmain\tsrc/main.c:6\n"
        "dev_probe\n"
        "\tdev_init\tsrc/dev.c:41\t(reference)\n"
        "g_idle_add\n"
        "\tmain\tsrc/main.c:7\n"
        "malloc\n"
        "\tutil_malloc\tlib/util.c:6\n"
        "new0\n"
        "\tdev_probe\tsrc/dev.c:12\n"
        "\ttick\tsrc/main.c:13\n"
        "printf\n"
        "\tDBG (src/dev.c)\tsrc/dev.c:2\n"
        "register_ops\n"
        "\tdev_init\tsrc/dev.c:41\n"
        "tick\n"
        "\tmain\tsrc/main.c:7\t(reference)\n"
        "util_malloc\n"
        "\tnew0\tinc/util.h:3\n"),

    // References name nothing of their own: data and the table stand nowhere.
    run("filexref", "macros with their places", {},
        "\nDBG\t\t\tsrc/dev.c:2 (macro)"
        "\ndev_init\t\tsrc/dev.c:40"
        "\ndev_probe\t\tsrc/dev.c:10"
        "\ndev_remove\t\tsrc/dev.c:20"
        "\ng_idle_add\t\t"
        "\nmain\t\t\tsrc/main.c:5"
        "\nmalloc\t\t\t"
        "\nnew0\t\t\tinc/util.h:3 (macro)"
        "\nprintf\t\t\t"
        "\nregister_ops\t\t"
        "\ntick\t\t\tsrc/main.c:12"
        "\nutil_malloc\t\tlib/util.c:5"),
    run("filexref", "definitions and macros", {"-d"},
        "\nDBG\t\t\tsrc/dev.c:2 (macro)"
        "\ndev_init\t\tsrc/dev.c:40"
        "\ndev_probe\t\tsrc/dev.c:10"
        "\ndev_remove\t\tsrc/dev.c:20"
        "\nmain\t\t\tsrc/main.c:5"
        "\nnew0\t\t\tinc/util.h:3 (macro)"
        "\ntick\t\t\tsrc/main.c:12"
        "\nutil_malloc\t\tlib/util.c:5"),

    run("calldot", "macro nodes and dashed references", {},
        "digraph calls {\n"
        "\tcharset=\"UTF-8\";\n"
        "\tnode [shape=box];\n"
        "\tn0 [label=\"DBG\", style=dashed];\n"
        "\tn1 [label=\"DBG (src/dev.c)\", shape=hexagon, tooltip=\"src/dev.c:2\"];\n"
        "\tn2 [label=\"dev_init\", tooltip=\"src/dev.c:40\"];\n"
        "\tn3 [label=\"dev_probe\", tooltip=\"src/dev.c:10\"];\n"
        "\tn4 [label=\"dev_remove\", tooltip=\"src/dev.c:20\"];\n"
        "\tn5 [label=\"g_idle_add\", style=dashed];\n"
        "\tn6 [label=\"main\", tooltip=\"src/main.c:5\"];\n"
        "\tn7 [label=\"malloc\", style=dashed];\n"
        "\tn8 [label=\"new0\", shape=hexagon, tooltip=\"inc/util.h:3\"];\n"
        "\tn9 [label=\"printf\", style=dashed];\n"
        "\tn10 [label=\"register_ops\", style=dashed];\n"
        "\tn11 [label=\"tick\", tooltip=\"src/main.c:12\"];\n"
        "\tn12 [label=\"util_malloc\", tooltip=\"lib/util.c:5\"];\n"
        "\tn1 -> n9;\n"
        "\tn2 -> n10;\n"
        "\tn2 -> n3 [style=dashed];\n"
        "\tn3 -> n1;\n"
        "\tn3 -> n8;\n"
        "\tn4 -> n1;\n"
        "\tn6 -> n0;\n"
        "\tn6 -> n2;\n"
        "\tn6 -> n5;\n"
        "\tn6 -> n11 [style=dashed];\n"
        "\tn8 -> n12;\n"
        "\tn11 -> n8;\n"
        "\tn12 -> n7;\n"
        "}\n"),
    // The walk from the roots goes on through references; dev_remove,
    // named only at file scope, is a root of the drawing too.
    run("calldot", "one step from the roots", {"-x", "-d", "1"},
        "digraph calls {\n"
        "\tcharset=\"UTF-8\";\n"
        "\tnode [shape=box];\n"
        "\tn1 [label=\"DBG (src/dev.c)\", shape=hexagon, tooltip=\"src/dev.c:2\"];\n"
        "\tn2 [label=\"dev_init\", tooltip=\"src/dev.c:40\"];\n"
        "\tn4 [label=\"dev_remove\", tooltip=\"src/dev.c:20\"];\n"
        "\tn6 [label=\"main\", tooltip=\"src/main.c:5\"];\n"
        "\tn11 [label=\"tick\", tooltip=\"src/main.c:12\"];\n"
        "\tn4 -> n1;\n"
        "\tn6 -> n2;\n"
        "\tn6 -> n11 [style=dashed];\n"
        "}\n"),

    run("callsites", "references, in a body and at file scope", {"dev_probe"},
        "src/dev.c:31: dev_probe referenced outside any function\n"
        "src/dev.c:41: dev_init references dev_probe\n"),
    run("callsites", "calls of a macro", {"new0"},
        "src/dev.c:12: dev_probe calls new0\n"
        "src/main.c:13: tick calls new0\n"),
    run("callsites", "calls and references that a function makes", {"-c", "main"},
        "src/main.c:6: main calls dev_init\n"
        "src/main.c:7: main calls g_idle_add\n"
        "src/main.c:7: main references tick\n"
        "src/main.c:8: main calls DBG\n"),
    run("callsites", "calls that a macro makes", {"-c", "new0"}, "inc/util.h:3: new0 calls util_malloc\n"),
    run("callsites", "a macro's definition", {"-d", "DBG"}, "src/dev.c:2: definition of DBG (macro)\n"),
    e2e::make_case("callsites", "callsites a reference that names no function", {"data", "mr.lst"},
                   {{"mr.lst", kList}}, "", "", "Unknown name data\n", 1),
};

// Stands after kCases because it names the table. Every entry carries the bytes of its own input
// and its own expected text, so entries can be added, moved or removed without touching the
// others, and none counts on a file that another has left behind.
E2E_TABLE(MacrosReferencesEndToEnd, kCases);

}  // namespace
