// Ambiguous calls with many candidates: every report gives each candidate
// its pair, while the graph holds the call once. Callers that see nested
// candidate sets of one name, merged with callers that see one function;
// callers and candidates by the thousand, beyond what 32-bit pair counts
// and a small address space would hold if each pair took room.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e.h"

namespace {

using e2e::Case;

std::string numbered(const char* format, int i) {
  char text[64];
  std::snprintf(text, sizeof text, format, i);
  return text;
}

// Four g in four folders. A file in a/ sees the two of a/, one in b/ the
// two of b/, one elsewhere all four; a/x/m.c sees its folder's own. A
// reference goes as a call does.
const std::string kNested =
    "#calltools located call list 1\n"
    "*a/x/g.c\ng 1\n*a/y/g.c\ng 1\n*b/g.c\ng 1\n*b/z/g.c\ng 1\n"
    "*a/p.c\np 1\n\tg 2\n"
    "*a/q/r.c\nr 1\n\tg 3\n\tg 4\n\tg 3\n"
    "*a/x/m.c\nm 1\n\tg 2\n"
    "*b/k.c\nk 1 static\n\tg 2\n"
    "*main.c\nmain 1\n\tg 2\n\tp 3\n\tk 4\n\tg 5\n"
    "*b/z/u.c\nuse 5\n\tg 6 ref\n"
    "*c/v.c\nv 1\n\tg 2 ref\nw 3\n\tg 4\n";

const std::string kNestedCallers =
    "g (a/x/g.c)\n"
    "\tm\ta/x/m.c:2\n"
    "\tmain\tmain.c:2,5\t(ambiguous)\n"
    "\tp\ta/p.c:2\t(ambiguous)\n"
    "\tr\ta/q/r.c:3,4\t(ambiguous)\n"
    "\tw\tc/v.c:4\t(ambiguous)\n"
    "\tv\tc/v.c:2\t(ambiguous)\t(reference)\n"
    "g (a/y/g.c)\n"
    "\tmain\tmain.c:2,5\t(ambiguous)\n"
    "\tp\ta/p.c:2\t(ambiguous)\n"
    "\tr\ta/q/r.c:3,4\t(ambiguous)\n"
    "\tw\tc/v.c:4\t(ambiguous)\n"
    "\tv\tc/v.c:2\t(ambiguous)\t(reference)\n"
    "g (b/g.c)\n"
    "\tk (b/k.c)\tb/k.c:2\t(ambiguous)\n"
    "\tmain\tmain.c:2,5\t(ambiguous)\n"
    "\tw\tc/v.c:4\t(ambiguous)\n"
    "\tv\tc/v.c:2\t(ambiguous)\t(reference)\n"
    "g (b/z/g.c)\n"
    "\tk (b/k.c)\tb/k.c:2\t(ambiguous)\n"
    "\tmain\tmain.c:2,5\t(ambiguous)\n"
    "\tw\tc/v.c:4\t(ambiguous)\n"
    "\tuse\tb/z/u.c:6\t(reference)\n"
    "\tv\tc/v.c:2\t(ambiguous)\t(reference)\n"
    "k\n"
    "\tmain\tmain.c:4\n"
    "p\n"
    "\tmain\tmain.c:3\n";

const std::string kNestedTree =
    "g at a/x/g.c:1\n"
    "\tm at a/x/m.c:1\n"
    "\tmain at main.c:1 (ambiguous)\n"
    "\tp at a/p.c:1 (ambiguous)\n"
    "\t\tmain at main.c:1\n"
    "\tr at a/q/r.c:1 (ambiguous)\n"
    "\tw at c/v.c:3 (ambiguous)\n"
    "\tv at c/v.c:1 (ambiguous) (referenced)\n";

const std::string kNestedDrawing =
    "digraph calls {\n"
    "\tcharset=\"UTF-8\";\n"
    "\tnode [shape=box];\n"
    "\tn0 [label=\"g (a/x/g.c)\", tooltip=\"a/x/g.c:1\"];\n"
    "\tn1 [label=\"g (a/y/g.c)\", tooltip=\"a/y/g.c:1\"];\n"
    "\tn2 [label=\"g (b/g.c)\", tooltip=\"b/g.c:1\"];\n"
    "\tn3 [label=\"g (b/z/g.c)\", tooltip=\"b/z/g.c:1\"];\n"
    "\tn4 [label=\"k\", style=dashed];\n"
    "\tn7 [label=\"main\", tooltip=\"main.c:1\"];\n"
    "\tn8 [label=\"p\", tooltip=\"a/p.c:1\"];\n"
    "\tn11 [label=\"v\", tooltip=\"c/v.c:1\"];\n"
    "\tn7 -> n0 [label=\"(ambiguous)\"];\n"
    "\tn7 -> n1 [label=\"(ambiguous)\"];\n"
    "\tn7 -> n2 [label=\"(ambiguous)\"];\n"
    "\tn7 -> n3 [label=\"(ambiguous)\"];\n"
    "\tn7 -> n4;\n"
    "\tn7 -> n8;\n"
    "\tn11 -> n0 [style=dashed, label=\"(ambiguous)\"];\n"
    "\tn11 -> n1 [style=dashed, label=\"(ambiguous)\"];\n"
    "\tn11 -> n2 [style=dashed, label=\"(ambiguous)\"];\n"
    "\tn11 -> n3 [style=dashed, label=\"(ambiguous)\"];\n"
    "}\n";

// callers files c/cNNNNNN.c each define a static f calling g, which
// candidates files dNNNNNN/g.c in other folders define: every f's call may
// go to every g.
std::string spread_list(int callers, int candidates) {
  std::string list = "#calltools located call list 1\n";
  for (int i = 0; i < callers; ++i) list += numbered("*c/c%06d.c\nf 1 static\n\tg 2\n", i);
  for (int i = 0; i < candidates; ++i) list += numbered("*d%06d/g.c\ng 1\n", i);
  return list;
}

// The drawing of the first f and its callees: the f are n0 up to
// n<callers - 1>, the g follow.
std::string first_caller_drawing(int callers, int candidates) {
  std::string dot = "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n";
  dot += "\tn0 [label=\"f (c/c000000.c)\", tooltip=\"c/c000000.c:1\"];\n";
  for (int i = 0; i < candidates; ++i)
    dot += "\tn" + std::to_string(callers + i) + numbered(" [label=\"g (d%06d/g.c)\", ", i) +
           numbered("tooltip=\"d%06d/g.c:1\"];\n", i);
  for (int i = 0; i < candidates; ++i) dot += "\tn0 -> n" + std::to_string(callers + i) + " [label=\"(ambiguous)\"];\n";
  return dot + "}\n";
}

// The callers' tree of the first g: every f.
std::string first_candidate_tree(int callers) {
  std::string tree = "g at d000000/g.c:1\n";
  for (int i = 0; i < callers; ++i) tree += numbered("\tf at c/c%06d.c:1 (ambiguous)\n", i);
  return tree;
}

const std::string kSpreadCallers =
    "g (d000000/g.c)\n"
    "\tf (c/c000000.c)\tc/c000000.c:2\t(ambiguous)\n"
    "\tf (c/c000001.c)\tc/c000001.c:2\t(ambiguous)\n"
    "g (d000001/g.c)\n"
    "\tf (c/c000000.c)\tc/c000000.c:2\t(ambiguous)\n"
    "\tf (c/c000001.c)\tc/c000001.c:2\t(ambiguous)\n"
    "g (d000002/g.c)\n"
    "\tf (c/c000000.c)\tc/c000000.c:2\t(ambiguous)\n"
    "\tf (c/c000001.c)\tc/c000001.c:2\t(ambiguous)\n";

// 65,537 callers by 65,536 candidates: 2^32 + 2^16 pairs.
constexpr int kManyCallers = 65537, kManyCandidates = 65536;

const Case kCases[] = {
    e2e::make_case("calledby", "nested candidate sets merged with a sole callee's callers", {"n.lst"},
                   {{"n.lst", kNested}}, "", kNestedCallers),
    e2e::make_case("callnest", "callers' tree of one of nested candidates", {"-a", "-u", "g (a/x/g.c)", "n.lst"},
                   {{"n.lst", kNested}}, "", kNestedTree),
    e2e::make_case("calldot", "drawing of callers of nested candidates", {"-r", "main", "-r", "v", "-d", "1", "n.lst"},
                   {{"n.lst", kNested}}, "", kNestedDrawing),
    e2e::make_case("calledby", "two callers by three candidates", {}, {}, spread_list(2, 3), kSpreadCallers),
    e2e::make_case("calldot", "one caller of 65,536 candidates among 2^32 pairs",
                   {"-r", "f (c/c000000.c)", "-d", "1", "s.lst"},
                   {{"s.lst", [] { return spread_list(kManyCallers, kManyCandidates); }}}, "",
                   [] { return first_caller_drawing(kManyCallers, kManyCandidates); }),
    e2e::make_case("callnest", "callers' tree of one of 65,536 candidates among 2^32 pairs",
                   {"-u", "g (d000000/g.c)", "s.lst"},
                   {{"s.lst", [] { return spread_list(kManyCallers, kManyCandidates); }}}, "",
                   [] { return first_candidate_tree(kManyCallers); }),
};

E2E_TABLE(AmbiguousCallsEndToEnd, kCases);

// 4,000 callers by 4,000 candidates, in 64 MiB of address space: 16 million
// pairs would not fit if each took room.
TEST(AmbiguousCallsEndToEndLimits, PairsTakeNoRoomPerCandidate) {
#ifdef SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  constexpr int kSide = 4000;
  for (Case c : {e2e::make_case("calldot", "drawing", {"-r", "f (c/c000000.c)", "-d", "1", "s.lst"},
                                {{"s.lst", [] { return spread_list(kSide, kSide); }}}, "",
                                [] { return first_caller_drawing(kSide, kSide); }),
                 e2e::make_case("callnest", "callers' tree", {"-u", "g (d000000/g.c)", "s.lst"},
                                {{"s.lst", [] { return spread_list(kSide, kSide); }}}, "",
                                [] { return first_candidate_tree(kSide); })}) {
    c.address_space_limit = 64 << 20;
    e2e::check(c);
  }
}

}  // namespace
