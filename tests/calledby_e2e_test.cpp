/*
 * Runs the calledby program from the outside: each Case states the arguments, files and standard
 * input of one run, and the output, error text and exit status expected of it. Calledby fills in a
 * Case by chained calls, and kCases collects them for E2E_TABLE. Small inputs stand in the table
 * as literals; the large ones come from pairs of functions, one for the list and one for the
 * report it must give, so the two halves of a pair have to change together. Running out of memory
 * is a test of its own, since it is skipped in some builds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e.h"
#include "located_tree.h"

namespace {

using e2e::Attach;
using e2e::Case;

// A case of calledby, filled in field by field.
struct Calledby {
  explicit Calledby(std::string name) {
    c.name = std::move(name);
    c.program = "calledby";
  }
  // The comma operator does the assignment first and then yields *this, so the calls chain on one
  // object and may come in any order. Setting the same field twice keeps the last value.
  Calledby& args(std::vector<std::string> v) { return c.args = std::move(v), *this; }
  Calledby& files(std::vector<e2e::File> v) { return c.files = std::move(v), *this; }
  // The argument may be text or a function that makes it: kCases passes ascending_callees_list
  // without calling it, and that function's text is ten million bytes long.
  Calledby& in(e2e::Bytes v) { return c.in = std::move(v), *this; }
  Calledby& stdin_closed() { return c.stdin_mode = Attach::Closed, *this; }
  Calledby& stdout_full() { return c.stdout_mode = Attach::Full, *this; }
  Calledby& stack_limit(rlim_t v) { return c.stack_limit = v, *this; }
  Calledby& address_space_limit(rlim_t v) { return c.address_space_limit = v, *this; }
  Calledby& out(e2e::Bytes v) { return c.out = std::move(v), *this; }
  Calledby& err(e2e::Bytes v) { return c.err = std::move(v), *this; }
  // The cases with files that cannot be opened expect a message but set no status, so passing over
  // such a file must leave the exit status of a normal run. Read errors, write errors and a
  // refused list set 1.
  Calledby& status(int v) { return c.status = v, *this; }
  // Implicit, so that a whole chain can stand as an element of kCases. It returns a copy, as the
  // Calledby at the head of the chain is a temporary.
  operator Case() const { return c; }

  Case c;
};

// Bytes of a literal that holds NUL bytes.
template <std::size_t N>
std::string with_nuls(const char (&text)[N]) {
  // N counts the closing NUL of the literal, which is left off: for "a\0b" N is 4 and the string
  // has 3 bytes. Building the string from the pointer alone would stop at the first NUL and lose
  // the rest.
  return std::string(text, N - 1);
}

const char* kWorkedExample = "*one.c\nmain\n\tparse\n\treport\n\tparse\nparse\n\treport\n";
// The example turned upside down. main calls parse twice but stands under it once, report has two
// callers in byte order, and main has no group because nothing calls it.
const char* kWorkedReport = "parse\n\tmain\nreport\n\tmain\n\tparse\n";

// Gives names of an exact length for the cases about pieces of 511 bytes: 510 bytes and the line
// feed fill one piece, while 511 bytes leave the line feed over as an empty definition.
std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A name with a fixed number of digits, so that numeric and byte order agree.
std::string numbered(const char* stem, int i) {
  // Without the leading zeros f10 would sort before f2, and the reports built by counting upward
  // would be in the wrong order. The largest number used is 999999, written as 0999999, so every
  // name has seven digits.
  char text[32];
  std::snprintf(text, sizeof text, "%s%07d", stem, i);
  return text;
}

constexpr int kAscendingCallees = 1000000;
constexpr int kManyCallers = 100000;

// One caller that calls a million names in ascending order.
std::string ascending_callees_list() {
  std::string list = "*big.c\nmain\n";
  for (int i = 0; i < kAscendingCallees; ++i) list.append("\t").append(numbered("f", i)).append("\n");
  return list;
}
std::string ascending_callees_report() {
  std::string report;
  // Each name has the one caller main and so takes two lines. Counting upward already gives the
  // sorted order, thanks to the padding in numbered.
  for (int i = 0; i < kAscendingCallees; ++i) report += numbered("f", i) + "\n\tmain\n";
  return report;
}

// A hundred thousand callers of one name, each defined twice: once in
// ascending order, then again in descending order.
std::string many_callers_list() {
  std::string list = "*up.c\n";
  for (int i = 0; i < kManyCallers; ++i) list += numbered("c", i) + "\n\ttarget\n";
  list += "*down.c\n";
  // Gives the same 100000 pairs again, backwards and under another file line. many_callers_report
  // still names each caller once, so repeats must be dropped even when they lie far apart in the
  // input.
  for (int i = kManyCallers - 1; i >= 0; --i) list += numbered("c", i) + "\n\ttarget\n";
  return list;
}
std::string many_callers_report() {
  std::string report = "target\n";
  for (int i = 0; i < kManyCallers; ++i) report.append("\t").append(numbered("c", i)).append("\n");
  return report;
}

// More definition lines than a 16-bit count holds, and a call under each of
// the last few.
std::string many_definitions_list() {
  std::string list;
  for (int i = 0; i < 70000; ++i) list += numbered("d", i) + "\n";
  // Defines the last three names a second time, now with a call. A definition number cut to 16
  // bits would turn 69997 into 4461, and the report would name d0004461 as a caller in place of
  // d0069997.
  for (int i = 69997; i < 70000; ++i) list += numbered("d", i) + "\n\tlate\n";
  return list;
}

// The report of the located tree: the calls of early, before any
// definition of b/two.c, have no caller.
const std::string kTreeReport =
    "helper (a/one.c)\n"
    "\trun_a\ta/one.c:9,11\n"
    "helper (b/two.c)\n"
    "\trun_b\tb/two.c:11,13\n"
    "info (a/log/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "\trun_a\ta/one.c:10\n"
    "info (b/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "\trun_b\tb/two.c:10\n"
    "info (c/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "printf\n"
    "\tdeep\t" + located_tree::kLongPath + ":7\n"
    "\tmain\tmain.c:6\n"
    "run_a\n"
    "\tmain\tmain.c:4\n"
    "run_b\n"
    "\tmain\tmain.c:5\n"
    "show\n"
    "\tdeep\t" + located_tree::kLongPath + ":6\n"
    "\trun_a\ta/one.c:12\n"
    "\trun_b\tb/two.c:12\n";

// The plain list joined before the tree: use's calls have no lines, and
// the one of info may go to any of the three.
const std::string kJoinedReport =
    "helper (a/one.c)\n"
    "\trun_a\ta/one.c:9,11\n"
    "helper (b/two.c)\n"
    "\trun_b\tb/two.c:11,13\n"
    "info (a/log/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "\trun_a\ta/one.c:10\n"
    "\tuse\t\t(ambiguous)\n"
    "info (b/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "\trun_b\tb/two.c:10\n"
    "\tuse\t\t(ambiguous)\n"
    "info (c/info.c)\n"
    "\tmain\tmain.c:3,7\t(ambiguous)\n"
    "\tuse\t\t(ambiguous)\n"
    "printf\n"
    "\tdeep\t" + located_tree::kLongPath + ":7\n"
    "\tmain\tmain.c:6\n"
    "run_a\n"
    "\tmain\tmain.c:4\n"
    "run_b\n"
    "\tmain\tmain.c:5\n"
    "show\n"
    "\tdeep\t" + located_tree::kLongPath + ":6\n"
    "\trun_a\ta/one.c:12\n"
    "\trun_b\tb/two.c:12\n"
    "\tuse\n";

// Must stay below kTreeReport and kJoinedReport, since objects at namespace scope in one file are
// initialized in order and the cases copy from them. In the case of long lines, the TAB and 600
// a's split into a call of 510 a's and a definition of the other 90, which is why z is called by
// 90 a's. The 1100 b's split into 511, 511 and 78, and the last piece is the caller of q.
const std::vector<Case> kCases = {
    Calledby("worked example").in(kWorkedExample).out(kWorkedReport),
    Calledby("worked example from a file").args({"one.list"}).files({{"one.list", kWorkedExample}}).out(kWorkedReport),
    Calledby("empty input").in("").out(""),
    Calledby("no call lines").in("*a.c\nmain\nhelper\n*b.c\n").out(""),
    Calledby("standard input closed is a read error")
        .stdin_closed()
        .out("")
        .err("calledby: read error on standard input: Bad file descriptor\n")
        .status(1),
    Calledby("self call").in("f\n\tf\n\tg\n").out("f\n\tf\ng\n\tf\n"),
    Calledby("repeated calls stand once").in("main\n\ta\n\tb\n\ta\n\ta\n\tb\n").out("a\n\tmain\nb\n\tmain\n"),
    Calledby("a name defined twice stands once")
        .in("*a.c\nf\n\tg\nh\n\tg\n*b.c\nf\n\tg\n\tk\n")
        .out("g\n\tf\n\th\nk\n\tf\n"),
    Calledby("defined but never called is no group").in("main\n\tused\nlonely\nused\n").out("used\n\tmain\n"),
    Calledby("empty called name and empty caller").in("main\n\t\n\n\tx\n\t\n").out("\n\t\n\tmain\nx\n\t\n"),
    Calledby("ordering of called names and callers")
        .in("zed\n\tgetc\n\tget\n\talpha\n\tZeta\n\t_u\n\t\xe9t\xe9\n\t9x\n"
            "main_\n\tget\nmain\n\tget\nMain\n\tget\n\xe9t\xe9\n\tget\n")
        .out("9x\n\tzed\nZeta\n\tzed\n_u\n\tzed\nalpha\n\tzed\n"
             "get\n\tMain\n\tmain\n\tmain_\n\tzed\n\t\xe9t\xe9\ngetc\n\tzed\n\xe9t\xe9\n\tzed\n"),
    Calledby("blanks and inner tabs belong to the names").in("main \n\tf \n\t\tg\n").out("\tg\n\tmain \nf \n\tmain \n"),
    Calledby("file lines do not end the current caller")
        .in("*a.c\nf\n\tg\n*b.c\n\th\n*\n\tk\n")
        .out("g\n\tf\nh\n\tf\nk\n\tf\n"),
    Calledby("the caller carries over to the next file")
        .args({"a.list", "b.list"})
        .files({{"a.list", "*a.c\nf\n"}, {"b.list", "*b.c\n\th\ng\n\th\n"}})
        .out("h\n\tf\n\tg\n"),
    Calledby("calls before the first definition are skipped")
        .in("*a.c\n\tearly\n\tboth\nmain\n\tboth\n\tlate\n")
        .out("both\n\tmain\nlate\n\tmain\n"),
    Calledby("arguments beginning with a dash are files")
        .args({"-s", "--", "-"})
        .files({{"-s", "f\n\tg\n"}, {"--", "h\n\tg\n"}})
        .in("stdin\n\tg\n")
        .out("g\n\tf\n\th\n")
        .err("Cannot open -\n"),
    Calledby("only unopenable files")
        .args({"missing.list", "folder", ""})
        .files({{"folder", "", 0755, true}})
        .in("stdin\n\tg\n")
        .out("")
        .err("Cannot open missing.list\nCannot open folder\nCannot open \n"),
    Calledby("an unopenable file among readable ones")
        .args({"a.list", "missing.list", "b.list"})
        .files({{"a.list", "f\n\tx\n"}, {"b.list", "g\n\tx\n"}})
        .out("x\n\tf\n\tg\n")
        .err("Cannot open missing.list\n"),
    Calledby("a long unopenable name is told whole")
        .args({repeat('n', 3000)})
        .out("")
        .err("Cannot open " + repeat('n', 3000) + "\n"),
    Calledby("a definition line of 510 bytes is one piece")
        .in(repeat('d', 510) + "\n\tx\n")
        .out("x\n\t" + repeat('d', 510) + "\n"),
    Calledby("a line of exactly 511 bytes leaves an empty definition").in(repeat('c', 511) + "\n\tx\n").out("x\n\t\n"),
    Calledby("long lines are read in pieces of 511 bytes")
        .in("main\n\t" + repeat('a', 600) + "\n\tz\n" + repeat('b', 1100) + "\n\tq\n")
        .out(repeat('a', 510) + "\n\tmain\nq\n\t" + repeat('b', 78) + "\nz\n\t" + repeat('a', 90) + "\n"),
    Calledby("a later piece is told by its own first byte")
        .in("main\n\t" + repeat('x', 510) + "\tsecond\n" + repeat('y', 511) + "*file\n\tthird\n")
        .out("second\n\tmain\nthird\n\t" + repeat('y', 511) + "\n" + repeat('x', 510) + "\n\tmain\n"),
    Calledby("CR LF line ends read as line feeds")
        .in("*one.c\r\nmain\r\n\tparse\r\n\trep\rort\r\n\tparse\r\nparse\r\n\treport\r\n")
        .out(kWorkedReport),
    Calledby("0x1A ends the input").in(std::string("main\n\tf\n\x1a\tg\n")).out("f\n\tmain\n"),
    Calledby("NUL ends the text of a line")
        .in(with_nuls("main\0junk\n\tf\0g\n\t\0\n\0\tnot a call\n\ty\n"))
        .out("\n\tmain\nf\n\tmain\ny\n\t\n"),
    Calledby("a last line without a line feed").in("main\n\tf").out("f\n\tmain\n"),
    Calledby("separate lists")
        .args({"a.list", "b.list"})
        .files({{"a.list", "*a.c\nmain\n\tsetup\n\tprintf\nsetup\n"}, {"b.list", "*b.c\nrun\n\tprintf\n\tmain\n"}})
        .out("main\n\trun\nprintf\n\tmain\n\trun\nsetup\n\tmain\n"),
    Calledby("the same lists joined")
        .args({"ab.list"})
        .files({{"ab.list", "*a.c\nmain\n\tsetup\n\tprintf\nsetup\n*b.c\nrun\n\tprintf\n\tmain\n"}})
        .out("main\n\trun\nprintf\n\tmain\n\trun\nsetup\n\tmain\n"),
    // Located call lists: the places of the calls.
    Calledby("located list").args({"tree.lst"}).files({{"tree.lst", located_tree::kTree}}).out(kTreeReport),
    Calledby("located list on standard input").in(located_tree::kTree).out(kTreeReport),
    Calledby("plain file, then located file")
        .args({"plain.lst", "tree.lst"})
        .files({{"plain.lst", located_tree::kPlain}, {"tree.lst", located_tree::kTree}})
        .out(kJoinedReport),
    Calledby("plain lines, then a located list in one file")
        .args({"both.lst"})
        .files({{"both.lst", located_tree::kPlain + located_tree::kTree}})
        .out(kJoinedReport),
    Calledby("a located file that cannot be opened is passed over")
        .args({"missing.lst", "tree.lst"})
        .files({{"tree.lst", located_tree::kTree}})
        .out(kTreeReport)
        .err("Cannot open missing.lst\n"),
    Calledby("a file line ends the caller in a located list")
        .in(located_tree::kHeader + "*a.c\nf 1\n\tg 2\n*b.c\n\th 1\ng 3\n\tg 4\n")
        .out("g\n\tf\ta.c:2\n\tg\tb.c:4\n"),
    Calledby("located calls: each line once, ascending")
        .in(located_tree::kHeader + "*a.c\nf 1\n\tg 12\n\tg 9\n\tg 12\nf 20\n\tg 100\n\tg\n")
        .out("g\n\tf\ta.c:9,12,100\n"),
    Calledby("located call before any file line has no place")
        .in(located_tree::kHeader + "f 1\n\tg 2\n")
        .out("g\n\tf\n"),
    Calledby("header alone writes nothing").in(located_tree::kHeader).out(""),
    [] {
      Case c = Calledby("plain lines, then a located list on a pipe are refused")
                   .in(located_tree::kPlain + located_tree::kTree)
                   .err("calledby: standard input holds a located call list after plain lines, and cannot be "
                        "read again: name the lists as files, or put the located list first\n")
                   .status(1);
      // Set on the finished Case because Calledby has no call for this mode. The same bytes are
      // accepted from a file in the case before on both.lst; here they are expected to be refused,
      // as a pipe cannot be read a second time.
      c.stdin_mode = Attach::Bursts;
      return c;
    }(),
    Calledby("a write error is told")
        .in(kWorkedExample)
        .stdout_full()
        .err("calledby: write error: No space left on device\n")
        .status(1),
    Calledby("a million called names in ascending order")
        .in(ascending_callees_list)
        .stack_limit(1 << 20)
        .out(ascending_callees_report),
    Calledby("one name with a hundred thousand callers")
        .in(many_callers_list)
        .stack_limit(1 << 20)
        .out(many_callers_report),
    Calledby("more definitions than 16 bits count")
        .in(many_definitions_list)
        .out("late\n\td0069997\n\td0069998\n\td0069999\n"),
};

E2E_TABLE(CalledbyEndToEnd, kCases);

TEST(CalledbyEndToEndLimits, OutOfMemoryIsToldAndEndsTheRun) {
#ifdef SANITIZED_BUILD
  // GTEST_SKIP returns from the test, so the run below is compiled in such a build but not
  // started.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  Case c = Calledby("out of memory")
               .in([] {
                 std::string list = "main\n";
                 // All the names differ, so dropping repeats saves nothing. The list is 10000005
                 // bytes long, less than a third of the limit of 33554432, so it is the work on
                 // the list and not its plain size that has to exceed the limit.
                 for (int i = 0; i < 1000000; ++i) list.append("\t").append(numbered("n", i)).append("\n");
                 return list;
               })
               .address_space_limit(32 << 20)
               .err("calledby: out of memory\n")
               .status(1);
  e2e::check(c);
}

}  // namespace
