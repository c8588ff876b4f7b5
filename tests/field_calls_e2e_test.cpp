// Calls through fields end to end: callscan -f writes the records, and
// each report marks the calls that the graph links through fields, or
// leaves them out with -p.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Case;

// Runs the scanner and the report programs over one small C program whose calls go through struct
// fields, and compares whole outputs. The first case gives the sources to callscan and expects
// kList; the later cases give kList itself to one report each as fe.list. So one text is both the
// scanner's expected output and the reports' input, and a change to the list format has to hold at
// both ends.
const std::string kOps =
    "struct ops { int (*open)(int); void (*close)(void); };\n"
    "struct dev { struct ops *ops; };\n";
const std::string kDisk =
    "static int disk_open(int n) { return spin(n); }\n"
    "static void disk_close(void) { }\n"
    "const struct ops disk_ops = { .open = disk_open, .close = disk_close };\n";
// The two calls take different ways. The type of d is known, so the first is written as
// dev.ops.open and leads through the type of dev.ops to ops.open and disk_open. Nothing declares
// lookup, so the second has no type to start from, is written as ?.close, and can be linked by the
// field's name only.
const std::string kCore = "int start(struct dev *d) {\n"
                          "  d->ops->open(1);\n"
                          "  return lookup()->close();\n"
                          "}\n"
                          "int main(void) { return start(0); }\n";
// A field whose type is a struct names it, as dev.ops does with ops, and the function pointers
// have "-" there. A chain can go on only through a field that names a type.
const std::string kList = "#calltools located call list 1\n"
                          "*ops.h\n"
                          "{ops.open - 1\n"
                          "{ops.close - 1\n"
                          "{dev.ops ops 2\n"
                          "*disk.c\n"
                          "disk_open 1 static\n"
                          "\tspin 1\n"
                          "disk_close 2 static\n"
                          "=ops.open disk_open 3\n"
                          "=ops.close disk_close 3\n"
                          "*core.c\n"
                          "start 1\n"
                          "\t>dev.ops.open 2\n"
                          "\tlookup 3\n"
                          "\t>?.close 3\n"
                          "main 5\n"
                          "\tstart 5\n";

// The drawing of the list up to its edges through fields.
const std::string kDrawingHead =
    "digraph calls {\n"
    "\tcharset=\"UTF-8\";\n"
    "\tnode [shape=box];\n"
    "\tn0 [label=\"disk_close\", tooltip=\"disk.c:2\"];\n"
    "\tn1 [label=\"disk_open\", tooltip=\"disk.c:1\"];\n"
    "\tn2 [label=\"lookup\", style=dashed];\n"
    "\tn3 [label=\"main\", tooltip=\"core.c:5\"];\n"
    "\tn4 [label=\"spin\", style=dashed];\n"
    "\tn5 [label=\"start\", tooltip=\"core.c:1\"];\n"
    "\tn1 -> n4;\n"
    "\tn3 -> n5;\n"
    "\tn5 -> n2;\n";

// Builds a case that reads kList as its one input file, so args must name fe.list. The strings and
// the vector are taken by value and moved on into the case.
Case report(std::string name, std::string program,
            std::vector<std::string> args, std::string out) {
  return {.name = std::move(name),
          .program = std::move(program),
          .args = std::move(args),
          .files = {{"fe.list", kList}},
          .out = std::move(out)};
}

// The strings above must stay above this table, since its cases copy them while it is initialized
// and one file's variables are initialized in order. With the links, start reaches both disk
// functions and main is the one root of the tree; with -p they have no caller left, so they become
// roots of their own.
const std::vector<Case> kCases = {
    {.name = "callscan -f writes the field records",
     .program = "callscan",
     .args = {"-m", "-n", "-f", "ops.h", "disk.c", "core.c"},
     .files = {{"ops.h", kOps}, {"disk.c", kDisk}, {"core.c", kCore}},
     .out = kList},
    report("callnest marks the calls through fields", "callnest", {"fe.list"},
           "main at core.c:5\n"
           "\tstart at core.c:1\n"
           "\t\tlookup\n"
           "\t\tdisk_close at disk.c:2 (through field name)\n"
           "\t\tdisk_open at disk.c:1 (through field)\n"
           "\t\t\tspin\n"),
    report("callnest -p leaves them out", "callnest", {"-p", "fe.list"},
           "disk_open at disk.c:1\n"
           "\tspin\n"
           "disk_close at disk.c:2\n"
           "main at core.c:5\n"
           "\tstart at core.c:1\n"
           "\t\tlookup\n"),
    report("callnest callers through fields", "callnest",
           {"-u", "disk_close", "fe.list"},
           "disk_close at disk.c:2\n"
           "\tstart at core.c:1 (through field name)\n"
           "\t\tmain at core.c:5\n"),
    report("calledby marks the callers through fields", "calledby", {"fe.list"},
           "disk_close\n"
           "\tstart\tcore.c:3\t(through field name)\n"
           "disk_open\n"
           "\tstart\tcore.c:2\t(through field)\n"
           "lookup\n"
           "\tstart\tcore.c:3\n"
           "spin\n"
           "\tdisk_open\tdisk.c:1\n"
           "start\n"
           "\tmain\tcore.c:5\n"),
    report("callsites of a function called through a field", "callsites",
           {"disk_close", "fe.list"},
           "core.c:3: start calls disk_close (through field name)\n"),
    report("callsites -p leaves them out", "callsites",
           {"-p", "disk_close", "fe.list"}, ""),
    report("callsites -c of a function that calls through fields", "callsites", {"-c", "start", "fe.list"},
           "core.c:2: start calls disk_open (through field)\n"
           "core.c:3: start calls lookup\n"
           "core.c:3: start calls disk_close (through field name)\n"),
    report("calldot draws calls through fields dotted", "calldot", {"fe.list"},
           kDrawingHead + "\tn5 -> n0 [style=dotted, label=\"(field name)\"];\n"
                          "\tn5 -> n1 [style=dotted];\n"
                          "}\n"),
    report("calldot -p leaves them out", "calldot", {"-p", "fe.list"},
           kDrawingHead + "}\n"),
};

E2E_TABLE(FieldCallsEndToEnd, kCases);

} // namespace
