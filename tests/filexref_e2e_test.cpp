/*
 * Runs the program filexref on small and very large call lists and compares its output, error text
 * and exit status with texts written or built here. The functions at the top build the large
 * inputs and, beside them, the reports expected for them, so the two halves of a pair have to
 * change together. The table of cases then brings together arguments, files, standard input and
 * limits with the expected results, and E2E_TABLE hands it to the shared harness. The run that
 * exhausts memory goes to e2e::check from a test of its own, because some builds have to skip it.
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
using e2e::File;
using namespace std::string_literals;

// The call list of a file a.c in which main calls foo and printf, and foo
// calls printf.
const char* kList = "*a.c\nmain\n\tfoo\n\tprintf\nfoo\n\tprintf\n";
// A name of up to 7 bytes is followed by three tabs, a longer one by two. printf is called but not
// defined in the list, so its line ends with the tabs. The line feed comes before a name and not
// after the files, which is why the report ends without one.
const char* kReport = "\nfoo\t\t\ta.c\nmain\t\t\ta.c\nprintf\t\t\t";
// Under -d a name that is merely called gets no line, so printf is gone. foo stays although it is
// called too, because the list also defines it.
const char* kDefinitionsOnly = "\nfoo\t\t\ta.c\nmain\t\t\ta.c";

// Puts a carriage return before each line feed and leaves other bytes alone, so "foo\n" becomes
// "foo\r\n". The program has to give the same report for both forms of a list.
std::string with_cr_lf(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Pads the number with zeros to 7 digits, so that byte order is also number order: n0000009 sorts
// before n0000010, while n9 would sort after n10. The report builders below rely on this when they
// simply count upwards. The buffer holds 63 characters and the final NUL, and snprintf would cut a
// longer text without notice, so prefix and suffix must stay short.
std::string numbered(const char* prefix, int i, const char* suffix = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%s%07d%s", prefix, i, suffix);
  return text;
}

// A million names of 8 bytes, all defined in big.c, in the given order.
constexpr int kManyNames = 1000000;

// The descending list runs from n0999999 down to n0000000, as kManyNames - 1 - i is 999999 for the
// first i and 0 for the last. Both orders hold the same names, so one expected report serves both.
std::string many_definitions(bool ascending) {
  std::string list = "*big.c\n";
  for (int i = 0; i < kManyNames; ++i) list += numbered("n", ascending ? i : kManyNames - 1 - i, "\n");
  return list;
}

// A name such as n0000042 has 8 bytes and is therefore followed by two tabs. A prefix of another
// length could change the number of tabs needed here.
std::string many_definitions_report() {
  std::string report;
  for (int i = 0; i < kManyNames; ++i) report += numbered("\nn", i, "\t\tbig.c");
  return report;
}

// There is no file line and no definition in this list. The names are known from calls alone,
// which makes the list a test of the index without any file sets.
std::string many_calls(bool ascending) {
  std::string list;
  for (int i = 0; i < kManyNames; ++i) list += numbered("\tn", ascending ? i : kManyNames - 1 - i, "\n");
  return list;
}

// Called names have no file, so a line stops after its two tabs. Under -d the same input has to
// give an empty report, and that case does not use this function.
std::string many_calls_report() {
  std::string report;
  for (int i = 0; i < kManyNames; ++i) report += numbered("\nn", i, "\t\t");
  return report;
}

// More files than the 512 file lines a fixed table would hold: each
// defines a name of its own and the name common.
constexpr int kManyFiles = 1100;

std::string list_file_name(int i) { return numbered("f", i, ".lst"); }
std::string source_name(int i) { return numbered("f", i, ".c"); }

// File 3 reads "*f0000003.c", "common", "unique0000003", one to a line. common thus gathers 1100
// files in a single set, while a unique name has just one.
std::vector<File> many_files() {
  std::vector<File> files;
  for (int i = 0; i < kManyFiles; ++i)
    files.push_back({list_file_name(i), "*" + source_name(i) + "\ncommon\n" + numbered("unique", i, "\n")});
  return files;
}

// The arguments run from f0001099.lst down to f0000000.lst. The expected report lists the sources
// upwards, so a program that kept the order of reading would fail.
std::vector<std::string> many_file_args() {
  std::vector<std::string> args;
  for (int i = kManyFiles - 1; i >= 0; --i) args.push_back(list_file_name(i));  // read in descending order
  return args;
}

// common sorts before the unique names, so its line comes first. It has 6 bytes and takes three
// tabs; unique0000000 has 13 and takes two. The blank is put before each file but the first, which
// leaves none at the end of the line.
std::string many_files_report() {
  std::string report = "\ncommon\t\t\t";
  for (int i = 0; i < kManyFiles; ++i) report += (i ? " " : "") + source_name(i);
  for (int i = 0; i < kManyFiles; ++i) report += numbered("\nunique", i, "\t\t") + source_name(i);
  return report;
}

// A million distinct names: their copies and index need more than the
// address space limit of 32 MiB.
std::string names_beyond_memory() {
  // A name takes 5 + 7 + 1 + 16 = 29 bytes, so a million of them need 29,000,000 bytes. The limit
  // of 33,554,432 leaves less than 5 bytes a name for the index and the program itself. A shorter
  // padding could let the run succeed and the test fail.
  std::string list = "*big.c\n";
  std::string padding(16, 'p');
  for (int i = 0; i < 1000000; ++i) list += numbered("name_", i, "_") + padding + "\n";
  return list;
}

// The length of the longest piece that is read as one line. A definition of 600 bytes is therefore
// read as 511 and 89 bytes, and both count as names; the shorter one is a prefix of the longer and
// sorts first.
const std::string kX511(511, 'x');

// The reports of the located tree, alone and under -d.
const std::string kTreeReport =
    "\ndeep\t\t\t" + located_tree::kLongPath + ":5"
    "\nearly\t\t\t"
    "\nhelper\t\t\ta/one.c:3 b/two.c:4"
    "\ninfo\t\t\ta/log/info.c:20 b/info.c:30 c/info.c:40"
    "\nmain\t\t\tmain.c:2"
    "\nprintf\t\t\t"
    "\nrun_a\t\t\ta/one.c:8"
    "\nrun_b\t\t\tb/two.c:9"
    "\nshow\t\t\tinc/util.h:2";
// early and printf are missing here because the tree calls them without defining them. The other
// lines are the same as in the full report, so a change to the tree usually touches both texts.
const std::string kTreeDefinitions =
    "\ndeep\t\t\t" + located_tree::kLongPath + ":5"
    "\nhelper\t\t\ta/one.c:3 b/two.c:4"
    "\ninfo\t\t\ta/log/info.c:20 b/info.c:30 c/info.c:40"
    "\nmain\t\t\tmain.c:2"
    "\nrun_a\t\t\ta/one.c:8"
    "\nrun_b\t\t\tb/two.c:9"
    "\nshow\t\t\tinc/util.h:2";
// The plain list joined before the tree: its definitions have files alone.
const std::string kJoinedReport =
    "\ndeep\t\t\t" + located_tree::kLongPath + ":5"
    "\nearly\t\t\t"
    "\nhelper\t\t\ta/one.c:3 b/two.c:4"
    "\ninfo\t\t\ta/log/info.c:20 b/info.c:30 c/info.c c/info.c:40"
    "\nmain\t\t\tmain.c:2"
    "\nprintf\t\t\t"
    "\nrun_a\t\t\ta/one.c:8"
    "\nrun_b\t\t\tb/two.c:9"
    "\nshow\t\t\tinc/util.h:2"
    "\nuse\t\t\tx/p.c";

// The strings used below have to be defined above this table, since objects of one file are
// initialised in the order of their definition. Inputs with NUL bytes need the s suffix: a plain
// literal would end at the first NUL when turned into a string. In "\x1ag" the g is a letter of
// its own, as it is no hexadecimal digit. The 65536 letters d are 2 to the 16th, where a 16-bit
// counter would be back at 0. Large inputs and reports are given as functions that return the
// text.
const std::vector<Case> kFilexrefCases = {
    // The two reports of the documented example.
    {.name = "worked example", .program = "filexref", .in = kList, .out = kReport},
    {.name = "worked example under -d", .program = "filexref", .args = {"-d"}, .in = kList,
     .out = kDefinitionsOnly},

    // The command line.
    {.name = "named file, standard input not read", .program = "filexref", .args = {"a.lst"},
     .files = {{"a.lst", kList}}, .in = "*stdin.c\nstdin_name\n", .out = kReport},
    {.name = "lone dash is an option argument without effect", .program = "filexref", .args = {"-"}, .in = kList,
     .out = kReport},
    {.name = "-xd ignores calls", .program = "filexref", .args = {"-xd", "a.lst"}, .files = {{"a.lst", kList}},
     .out = kDefinitionsOnly},
    {.name = "-D ignores nothing", .program = "filexref", .args = {"-D", "a.lst"}, .files = {{"a.lst", kList}},
     .out = kReport},
    {.name = "d anywhere in the option argument", .program = "filexref", .args = {"-x-yd", "a.lst"},
     .files = {{"a.lst", kList}}, .out = kDefinitionsOnly},
    {.name = "65536 letters d still mean -d", .program = "filexref", .args = {"-" + std::string(65536, 'd')},
     .in = kList, .out = kDefinitionsOnly},
    {.name = "a later -d is a file name", .program = "filexref", .args = {"a.lst", "-d"},
     .files = {{"a.lst", kList}}, .err = "Cannot open -d\n"},
    {.name = "a file name beginning with a dash after the option", .program = "filexref",
     .args = {"--", "-x.lst"}, .files = {{"-x.lst", kList}}, .out = kReport},
    {.name = "empty argument is a file name", .program = "filexref", .args = {""}, .in = kList,
     .err = "Cannot open \n"},

    // A file that cannot be opened stops the run with status 0.
    {.name = "stops at the first file that cannot be opened", .program = "filexref",
     .args = {"a.lst", "missing.lst", "b.lst", "gone.lst"}, .files = {{"a.lst", kList}, {"b.lst", kList}},
     .err = "Cannot open missing.lst\n"},
    {.name = "a directory cannot be opened", .program = "filexref", .args = {"a.lst", "dir"},
     .files = {{"a.lst", kList}, {"dir", "", 0755, true}}, .err = "Cannot open dir\n"},

    // Empty reports.
    {.name = "empty input writes nothing", .program = "filexref"},
    {.name = "only file lines write nothing", .program = "filexref", .in = "*a.c\n*b.c\n"},
    {.name = "under -d only file and call lines write nothing", .program = "filexref", .args = {"-d"},
     .in = "*a.c\n\tf\n\tg\n*b.c\n\tf\n"},

    // Layout and order.
    {.name = "column tabs by name length", .program = "filexref",
     .in = "*f.c\nabcdefg\nabcdefgh\n\nabcdefghijklmno\nabcdefghijklmnop\nabc\n",
     .out = "\n\t\t\tf.c\nabc\t\t\tf.c\nabcdefg\t\t\tf.c\nabcdefgh\t\tf.c\nabcdefghijklmno\t\tf.c"
            "\nabcdefghijklmnop\t\tf.c"},
    {.name = "unsigned byte order", .program = "filexref",
     .in = "\talpha2\n\talpha\n\tZeta\n\t_x\n\ta\x80\n\ta\x7f\n\tab\n\ta\n\t\xff\n\tZ\n\talph\n\tA\n\t x\n\t9\n",
     .out = "\n x\t\t\t\n9\t\t\t\nA\t\t\t\nZ\t\t\t\nZeta\t\t\t\n_x\t\t\t\na\t\t\t\nab\t\t\t\nalph\t\t\t"
            "\nalpha\t\t\t\nalpha2\t\t\t\na\x7f\t\t\t\na\x80\t\t\t\n\xff\t\t\t"},
    {.name = "file sets: each file once, in byte order, one blank between", .program = "filexref",
     .in = "*b.c\nf\ng\n*a.c\nf\nf\n*c.c\nf\n*a.c\nf\ng\n*B.c\ng\n*b.c\nh\n",
     .out = "\nf\t\t\ta.c b.c c.c\ng\t\t\tB.c a.c b.c\nh\t\t\tb.c"},
    {.name = "called first, defined later", .program = "filexref",
     .in = "*a.c\nmain\n\thelper\n\tnever_defined\n*b.c\nhelper\n",
     .out = "\nhelper\t\t\tb.c\nmain\t\t\ta.c\nnever_defined\t\t"},
    {.name = "nothing is trimmed", .program = "filexref", .in = "* a.c\nfoo bar\n\t\tfoo\n",
     .out = "\n\tfoo\t\t\t\nfoo bar\t\t\t a.c"},

    // Lines before the first file line, and several inputs.
    {.name = "definition before the first file line has no file", .program = "filexref",
     .in = "orphan\n\tcalled\n*a.c\nf\n", .out = "\ncalled\t\t\t\nf\t\t\ta.c\norphan\t\t\t"},
    {.name = "current file carries over to the next input", .program = "filexref",
     .args = {"one.lst", "two.lst"}, .files = {{"one.lst", "*a.c\nf\n"}, {"two.lst", "g\n*b.c\nh\n\tf\n"}},
     .out = "\nf\t\t\ta.c\ng\t\t\ta.c\nh\t\t\tb.c"},
    {.name = "joined input reads as the separate files", .program = "filexref",
     .in = "*a.c\nf\ng\n\tf\n*b.c\ng\n*a.c\ng\n", .out = "\nf\t\t\ta.c\ng\t\t\ta.c b.c"},
    {.name = "separate files read as the joined input", .program = "filexref", .args = {"x.lst", "y.lst"},
     .files = {{"x.lst", "*a.c\nf\ng\n\tf\n"}, {"y.lst", "*b.c\ng\n*a.c\ng\n"}},
     .out = "\nf\t\t\ta.c\ng\t\t\ta.c b.c"},
    {.name = "more than 512 file lines and files", .program = "filexref", .args = many_file_args(),
     .files = many_files(), .out = many_files_report},

    // Pieces of 511 bytes, each classified by its own first byte.
    {.name = "long definition line is two names", .program = "filexref",
     .in = "*f.c\n" + kX511 + std::string(89, 'x') + "\n",
     .out = "\n" + std::string(89, 'x') + "\t\tf.c\n" + kX511 + "\t\tf.c"},
    {.name = "511 bytes and the line feed give the empty name too", .program = "filexref",
     .in = "*f.c\n" + kX511 + "\n", .out = "\n\t\t\tf.c\n" + kX511 + "\t\tf.c"},
    {.name = "rest of a long call line is a definition", .program = "filexref",
     .in = "*f.c\n\t" + std::string(519, 'y') + "\n",
     .out = "\nyyyyyyyyy\t\tf.c\n" + std::string(510, 'y') + "\t\t"},
    {.name = "long file line is cut, its rest defined under it", .program = "filexref",
     .in = "*" + std::string(600, 'p') + "\nmain\n",
     .out = "\nmain\t\t\t" + std::string(510, 'p') + "\n" + std::string(90, 'p') + "\t\t" + std::string(510, 'p')},

    // Text rules of the input.
    {.name = "CR LF reads as LF", .program = "filexref", .in = with_cr_lf(kList), .out = kReport},
    {.name = "carriage return dropped inside a name", .program = "filexref", .in = "*a.\rc\nma\rin\r\n",
     .out = "\nmain\t\t\ta.c"},
    {.name = "text ends at a NUL byte", .program = "filexref",
     .in = "*a.c\0junk\n\tfoo\0bar\n\0abc\nf\0\n"s, .out = "\n\t\t\ta.c\nf\t\t\ta.c\nfoo\t\t\t"},
    {.name = "byte 0x1A ends the input", .program = "filexref", .in = "*a.c\nf\n\x1ag\n", .out = "\nf\t\t\ta.c"},
    {.name = "last line without line feed", .program = "filexref", .in = "*a.c\nf", .out = "\nf\t\t\ta.c"},
    {.name = "closed standard input is a read error", .program = "filexref", .stdin_mode = Attach::Closed,
     .err = "filexref: read error on standard input: Bad file descriptor\n", .status = 1},

    // Scale: a million names in ascending and descending order, with a small
    // stack, so that neither indexing nor printing follows the input's order.
    {.name = "million ascending definitions", .program = "filexref",
     .in = [] { return many_definitions(true); }, .stack_limit = 256 * 1024, .out = many_definitions_report},
    {.name = "million descending definitions", .program = "filexref",
     .in = [] { return many_definitions(false); }, .stack_limit = 256 * 1024, .out = many_definitions_report},
    {.name = "million ascending calls", .program = "filexref", .in = [] { return many_calls(true); },
     .stack_limit = 256 * 1024, .out = many_calls_report},
    {.name = "million descending calls under -d write nothing", .program = "filexref", .args = {"-d"},
     .in = [] { return many_calls(false); }},

    // Located call lists: the places of the definition lines.
    {.name = "located list", .program = "filexref", .args = {"tree.lst"},
     .files = {{"tree.lst", located_tree::kTree}}, .out = kTreeReport},
    {.name = "located list under -d", .program = "filexref", .args = {"-d", "tree.lst"},
     .files = {{"tree.lst", located_tree::kTree}}, .out = kTreeDefinitions},
    {.name = "located list on standard input", .program = "filexref", .in = located_tree::kTree,
     .out = kTreeReport},
    {.name = "plain file, then located file", .program = "filexref", .args = {"plain.lst", "tree.lst"},
     .files = {{"plain.lst", located_tree::kPlain}, {"tree.lst", located_tree::kTree}}, .out = kJoinedReport},
    {.name = "plain lines, then a located list in one file", .program = "filexref", .args = {"both.lst"},
     .files = {{"both.lst", located_tree::kPlain + located_tree::kTree}}, .out = kJoinedReport},
    {.name = "plain lines, then a located list on a pipe are refused", .program = "filexref",
     .in = located_tree::kPlain + located_tree::kTree, .stdin_mode = Attach::Bursts,
     .err = "filexref: standard input holds a located call list after plain lines, and cannot be read again: "
            "name the lists as files, or put the located list first\n",
     .status = 1},
    {.name = "plain lines, then a located list in a named pipe are refused", .program = "filexref",
     .args = {"/dev/stdin"}, .in = located_tree::kPlain + located_tree::kTree, .stdin_mode = Attach::Bursts,
     .err = "filexref: /dev/stdin holds a located call list after plain lines, and cannot be read again: "
            "name the lists as files, or put the located list first\n",
     .status = 1},
    {.name = "plain lines in a named pipe, then a located file are refused", .program = "filexref",
     .args = {"/dev/stdin", "tree.lst"}, .files = {{"tree.lst", located_tree::kTree}},
     .in = located_tree::kPlain, .stdin_mode = Attach::Bursts,
     .err = "filexref: /dev/stdin holds plain lines before a located call list, and cannot be read again: "
            "name the lists as files, or put the located list first\n",
     .status = 1},
    {.name = "located run stops at a file that cannot be opened", .program = "filexref",
     .args = {"tree.lst", "missing.lst", "plain.lst"},
     .files = {{"tree.lst", located_tree::kTree}, {"plain.lst", located_tree::kPlain}},
     .err = "Cannot open missing.lst\n"},
    {.name = "located places: each once, by file in byte order, then by line", .program = "filexref",
     .in = located_tree::kHeader + "*b.c\nf 10\nf 9\n*a.c\nf 100\n*B.c\nf 7\n*b.c\nf 10\nf 9 static\nf\n",
     .out = "\nf\t\t\tB.c:7 a.c:100 b.c b.c:9 b.c:10"},
    {.name = "located definition before any file line has no place", .program = "filexref",
     .in = located_tree::kHeader + "orphaned 3\n\tcalled 4\n*a.c\nf 1\n",
     .out = "\ncalled\t\t\t\nf\t\t\ta.c:1\norphaned\t\t"},
    {.name = "header alone writes nothing", .program = "filexref", .in = located_tree::kHeader},

    // Failures of the system.
    {.name = "write error", .program = "filexref", .in = kList, .stdout_mode = Attach::Full,
     .err = "filexref: write error: No space left on device\n", .status = 1},
};

// The suite name is what a test filter selects; the separate test below has a suite name of its
// own with the same beginning.
E2E_TABLE(FilexrefEndToEnd, kFilexrefCases);

// Stands outside the table because it depends on the build, and a row of the table cannot be
// skipped by a preprocessor condition inside the test body.
TEST(FilexrefEndToEndLimits, OutOfMemory) {
#ifdef SANITIZED_BUILD
  // GTEST_SKIP returns from the test body, so in such a build the check below is compiled but not
  // run.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // The run has to end with a message and status 1 when memory gives out, not with a signal. No
  // output is named in this case, so a partial report does not belong to the expected result.
  e2e::check({.name = "out of memory", .program = "filexref", .in = names_beyond_memory,
              .address_space_limit = 32 * 1024 * 1024, .err = "filexref: out of memory\n", .status = 1});
}

}  // namespace
