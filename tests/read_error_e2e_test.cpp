// Read errors on every kind of input stream, told with the stream's name
// at their place among the other messages and ending the run with status
// 1; and a standard input in non-blocking mode, which is read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;

const char kList[] = "*prog.c\nmain\n\tsetup\n\tprintf\nsetup\n\tprintf\n";
const char kNest[] = "main\n\tsetup\n\t\tprintf\n\tprintf\n";
const char kCalledby[] = "printf\n\tmain\n\tsetup\nsetup\n\tmain\n";
const char kXref[] = "main\t\t\tprog.c\nprintf\t\t\t\nsetup\t\t\tprog.c";
const char kEmptyGraph[] = "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n}\n";
const char kSource[] = "int main() { setup(); printf(\"x\"); }\n";
const char kScanned[] = "*prog.c\nmain\n\tsetup\n\tprintf\n";

std::string on_stdin(const std::string& program, const std::string& reason) {
  return program + ": read error on standard input: " + reason + "\n";
}
std::string on_mem(const std::string& program) { return program + ": read error on /proc/self/mem: Input/output error\n"; }

const std::string kIsDirectory = "Is a directory";
const std::string kBadDescriptor = "Bad file descriptor";

const std::vector<Case> kCases = {
    // Standard input that opens but cannot be read: the report of an empty
    // input, then status 1.
    with_stdin({.name = "callnest directory as standard input", .program = "callnest",
                .err = on_stdin("callnest", kIsDirectory), .status = 1},
               Attach::Directory),
    with_stdin({.name = "filexref directory as standard input", .program = "filexref",
                .err = on_stdin("filexref", kIsDirectory), .status = 1},
               Attach::Directory),
    with_stdin({.name = "calledby directory as standard input", .program = "calledby",
                .err = on_stdin("calledby", kIsDirectory), .status = 1},
               Attach::Directory),
    with_stdin({.name = "calldot directory as standard input", .program = "calldot", .out = kEmptyGraph,
                .err = on_stdin("calldot", kIsDirectory), .status = 1},
               Attach::Directory),
    with_stdin({.name = "callnest write-only standard input", .program = "callnest", .in = kList,
                .err = on_stdin("callnest", kBadDescriptor), .status = 1},
               Attach::WriteOnly),
    with_stdin({.name = "filexref write-only standard input", .program = "filexref", .args = {"-d"}, .in = kList,
                .err = on_stdin("filexref", kBadDescriptor), .status = 1},
               Attach::WriteOnly),
    with_stdin({.name = "calledby write-only standard input", .program = "calledby", .in = kList,
                .err = on_stdin("calledby", kBadDescriptor), .status = 1},
               Attach::WriteOnly),
    with_stdin({.name = "calldot write-only standard input", .program = "calldot", .in = kList, .out = kEmptyGraph,
                .err = on_stdin("calldot", kBadDescriptor), .status = 1},
               Attach::WriteOnly),
    with_stdin({.name = "calldot closed standard input", .program = "calldot", .out = kEmptyGraph,
                .err = on_stdin("calldot", kBadDescriptor), .status = 1},
               Attach::Closed),

    // Named inputs: the message stands between those of the inputs around
    // it, and the run goes on after it as after the input's end.
    {.name = "calledby read error among files that cannot be opened", .program = "calledby",
     .args = {"missing", "/proc/self/mem", "l", "gone"}, .files = {{"l", kList}}, .out = kCalledby,
     .err = "Cannot open missing\n" + on_mem("calledby") + "Cannot open gone\n", .status = 1},
    {.name = "callnest read error among files that cannot be opened", .program = "callnest",
     .args = {"missing", "/proc/self/mem", "l"}, .files = {{"l", kList}}, .out = kNest,
     .err = "cannot open missing\n" + on_mem("callnest"), .status = 1},
    {.name = "calldot read error before a file", .program = "calldot", .args = {"/proc/self/mem", "l"},
     .files = {{"l", kList}},
     .out = "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n\t\"main\";\n"
            "\t\"printf\" [style=dashed];\n\t\"setup\";\n\t\"main\" -> \"printf\";\n"
            "\t\"main\" -> \"setup\";\n\t\"setup\" -> \"printf\";\n}\n",
     .err = on_mem("calldot"), .status = 1},
    // filexref goes on after a read error but still stops at a file that
    // cannot be opened, without its report; the read error keeps status 1.
    {.name = "filexref read error, then a file that cannot be opened", .program = "filexref",
     .args = {"/proc/self/mem", "l", "missing"}, .files = {{"l", kList}},
     .err = on_mem("filexref") + "Cannot open missing\n", .status = 1},
    {.name = "callnest read error in a notes file", .program = "callnest", .args = {"-e", "/proc/self/mem", "l"},
     .files = {{"l", kList}}, .out = kNest, .err = on_mem("callnest"), .status = 1},
    {.name = "callscan read error in an ignore file", .program = "callscan",
     .args = {"-i", "/proc/self/mem", "missing.c", "prog.c"}, .files = {{"prog.c", kSource}}, .out = kScanned,
     .err = on_mem("callscan") + "Cannot open missing.c\n", .status = 1},
    // On several threads a source's read error is told by the thread that
    // read it, at its place, and still ends the run with status 1.
    {.name = "callscan read error in a source on four threads", .program = "callscan",
     .args = {"-j4", "prog.c", "/proc/self/mem", "missing.c", "prog.c"}, .files = {{"prog.c", kSource}},
     .out = std::string(kScanned) + "*/proc/self/mem\n" + kScanned,
     .err = on_mem("callscan") + "Cannot open missing.c\n", .status = 1},
};

E2E_TABLE(ReadErrorEndToEnd, kCases);

// A call list of some hundred kilobytes, so that it comes in many bursts:
// definitions that each call five names out of a thousand.
std::string large_list() {
  std::string list;
  for (int def = 0; def < 5000; ++def) {
    list += "f" + std::to_string(def) + "\n";
    for (int call = 1; call <= 5; ++call) list += "\tg" + std::to_string((def * 7 + call * 13) % 1000) + "\n";
  }
  return list;
}

struct BurstCase {
  std::string program;
  std::vector<std::string> args;
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.program; }

class NonBlockingInput : public ::testing::TestWithParam<BurstCase> {};

// The same report, messages and status as from a file given as standard
// input.
TEST_P(NonBlockingInput, IsReadWhole) {
  Case c{.name = GetParam().program, .program = GetParam().program, .args = GetParam().args, .in = large_list()};
  e2e::Result from_file = e2e::run(c);
  ASSERT_EQ(from_file.status, 0);
  ASSERT_FALSE(from_file.out.empty());
  c.stdin_mode = Attach::Bursts;
  e2e::Result from_pipe = e2e::run(c);
  EXPECT_EQ(from_pipe.out, from_file.out);
  EXPECT_EQ(from_pipe.err, from_file.err);
  EXPECT_EQ(from_pipe.status, from_file.status);
}

INSTANTIATE_TEST_SUITE_P(, NonBlockingInput,
                         ::testing::Values(BurstCase{"callnest", {}}, BurstCase{"filexref", {}},
                                           BurstCase{"calledby", {}}, BurstCase{"calldot", {}}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) { return info.param.program; });

}  // namespace
