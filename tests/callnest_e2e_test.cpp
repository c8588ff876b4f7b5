/*
 * Checks callnest by giving it call lists and stating the exact report, error text and exit status
 * expected back. Cases are built by nest() and sit in two tables, one for plain lists and one for
 * lists with files and line numbers; wrappers such as with_small_stack change the conditions of a
 * run. Short inputs are written out in place, while large ones come in pairs of functions, one
 * making the list and one working out its report from the same size, so a pair must be changed
 * together. The last test builds a case of its own, because it also sets an address space limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;
using e2e::with_stdin;
using e2e::with_small_stack;
using e2e::with_stdin_closed;
using e2e::with_stdout_full;

// The call list of the worked example: main calls init, work and printf;
// work calls step and printf; step calls work back; init calls nothing.
const char* const kExample =
    "*prog.c\n"
    "main\n\tinit\n\twork\n\tprintf\n"
    "work\n\tstep\n\tprintf\n"
    "step\n\twork\n"
    "init\n";

// A case of callnest; err and status are those of a normal run unless given.
Case nest(std::string name, std::vector<std::string> args, std::vector<e2e::File> files, e2e::Bytes in,
         e2e::Bytes out, e2e::Bytes err = "", int status = 0) {
  // Rows give the input and the report either as text or as a function that makes the text, which
  // keeps lists of a million lines out of the table as literals. The parameters are taken by value
  // and moved on, so what a row builds can be handed over without another copy; none of them may
  // be read after this call.
  return e2e::make_case("callnest", std::move(name), std::move(args), std::move(files), std::move(in), std::move(out),
                        std::move(err), status);
}

// The expected reports cut a name after 199 characters, not counting the TAB of a call. A name of
// exactly this length fills the piece, so the newline behind it is read as a line of its own:
// k199, a newline and a call of x give a definition k199 without calls and then an empty
// definition that calls x.
const std::string k199(199, 'a');
// Told after trees asked for by name that short mode by default shortened.
const std::string kShortTreesNote =
    "callnest: each function is expanded once, where it first appears; a later line of it ends in *. "
    "-a expands every line\n";
// The worked example of a call list, with line numbers.
const std::string kLocatedExample =
    "#calltools located call list 1\n*prog.c\nmain 1\n\tinit 2\n\twork 3\n\tprintf 4\n"
    "work 5\n\tstep 6\n\tprintf 7\nstep 8\n\twork 9\ninit 10\n";
// main reaches c twice, through a and through b.
const char kDiamond[] = "main\n\ta\n\tb\na\n\tc\nb\n\tc\nc\n\td\n";
// Long enough to be cut once: the first 199 characters make one name and the other 51 become a
// definition of their own. On a file line the star takes one of the 199 places, so 198 letters go
// with it and the rest is k250.substr(198), which is 52 letters.
const std::string k250(250, 'b');

// Appends one line: TABs, then a name made of a stem and a number.
void add_line(std::string& text, std::size_t tabs, std::string_view stem, std::size_t number) {
  // Lists and reports are both written through here. In a list no TAB makes a definition and one
  // TAB a call; in a report the count is the depth below the root. With 2, "h" and 7 the line is
  // two TABs, h7 and a newline. The parts are appended straight to the text, as the large cases
  // add hundreds of thousands of lines.
  text.append(tabs, '\t');
  text.append(stem);
  text.append(std::to_string(number));
  text.push_back('\n');
}

// f0 calls f1 calls f2 ... calls f(depth-1), which calls f0 back.
std::string chain_list(std::size_t depth) {
  std::string list = "*chain.c\n";
  // With depth 3 the loop writes f0 calling f1, f1 calling f2 and f2 calling f0, each definition
  // followed at once by its single call.
  for (std::size_t i = 0; i < depth; ++i) {
    add_line(list, 0, "f", i);
    // The remainder turns the last call back to the first function: for depth 3 and i = 2, (2 + 1)
    // % 3 is 0. The chain therefore has no leaf, and a report of it can end only by noticing that
    // f0 is already on the path.
    add_line(list, 1, "f", (i + 1) % depth);
  }
  // Every f is called by another f, so none of them is a root, and a closed cycle alone prints
  // nothing. start is called by nobody and gives the report its one root. It comes last in the
  // list, which also fixes its place among the callers of f0.
  list += "start\n\tf0\n";
  return list;
}

// Report of chain_list for the same depth, which must be at least 1, since the remainder is taken
// even in the first round. Level i + 1 holds one function, so the indentation grows by a TAB per
// line; at depth 10000 the TABs alone come to about 50 million bytes.
std::string chain_report(std::size_t depth) {
  std::string report = "start\n";
  // The bound is inclusive: the extra round prints f0 a second time, as the call that closes the
  // cycle, and nothing below it. For depth 3 the lines are f0, f1, f2 and f0 with one to four
  // TABs.
  for (std::size_t i = 0; i <= depth; ++i) add_line(report, i + 1, "f", i % depth);
  return report;
}

// chain_list upside down from f0: its callers f(depth-1), f(depth-2) ...
// down to f1, whose caller f0 is on the path, then start.
std::string chain_callers_report(std::size_t depth) {
  std::string report = "f0\n";
  // Going up, the function numbers fall while the indentation grows. For depth 3, i = 1 gives f2,
  // i = 2 gives f1, and i = 3 gives (3 - 3) % 3 = 0, the f0 already on the path, which is printed
  // but not opened again.
  for (std::size_t i = 1; i <= depth; ++i) add_line(report, i, "f", (depth - i) % depth);
  // start calls f0 directly, so it stands at one TAB beside f(depth-1), not at the end of the
  // chain. It follows that whole subtree because callers are listed in the input order of their
  // first call, and start is written last in the list.
  return report + "\tstart\n";
}

// main calls work a million times; work calls step.
constexpr std::size_t kLongList = 1000000;
std::string long_list() {
  std::string list = "main\n";
  // All these calls belong to one definition, so the case loads the width of a single callee list,
  // where the chain loads the depth. The calls alone are six bytes each, 6 MB of input.
  for (std::size_t i = 0; i < kLongList; ++i) list += "\twork\n";
  // work is defined only after the million calls of it, so they have to be tied to a definition
  // that comes later. Its one call of step is what tells an expanded line of work from a marked
  // one.
  list += "work\n\tstep\n";
  return list;
}

// Report of long_list, in full or in short mode. The first work is expanded in both modes and is
// part of the starting text, which is why the loop begins at 1 and adds the other 999,999.
std::string long_report(bool short_mode) {
  std::string report = "main\n\twork\n\t\tstep\n";
  // In short mode a repeated work takes one line, ending in a star, and step is left out below it;
  // in full it takes two lines. That makes 1,000,002 lines against 2,000,001.
  for (std::size_t i = 1; i < kLongList; ++i) report += short_mode ? "\twork*\n" : "\twork\n\t\tstep\n";
  return report;
}

// main calls g0 ... g(n-1); each g is defined twice, and calls reach the
// first definition only.
constexpr std::size_t kManyDefinitions = 100000;
std::string many_definitions_list() {
  // main comes first and calls every g before any g is defined. As the only name here that nobody
  // calls, it is also the only root.
  std::string list = "*many.c\nmain\n";
  for (std::size_t i = 0; i < kManyDefinitions; ++i) add_line(list, 1, "g", i);
  for (std::size_t i = 0; i < kManyDefinitions; ++i) {
    add_line(list, 0, "g", i);
    // The first definition of each g calls an h of the same number, so a call tied to the wrong g
    // would show as a wrong number in the report. The h names are never defined and stay leaves.
    add_line(list, 1, "h", i);
  }
  // The second definitions stand under another file line. In a plain list this changes nothing in
  // how names are matched: the first definition read still wins, whichever file it is under.
  list += "*again.c\n";
  for (std::size_t i = 0; i < kManyDefinitions; ++i) {
    add_line(list, 0, "g", i);
    // All second definitions call the same name, which occurs nowhere in the expected report. If a
    // second definition were used for a call, or printed as a root, "later" would appear and the
    // case would fail.
    list += "\tlater\n";
  }
  return list;
}

std::string many_definitions_report() {
  // Report of many_definitions_list: main, then two lines for each g, 200,001 lines in all. A
  // second definition of a called name is not a root, unlike that of a name nobody calls, which
  // the rows about solo print twice.
  std::string report = "main\n";
  for (std::size_t i = 0; i < kManyDefinitions; ++i) {
    add_line(report, 1, "g", i);
    add_line(report, 2, "h", i);
  }
  return report;
}

// Levels of two functions, each calling both of the next level: every
// path is printed, so the report doubles with each level.
constexpr std::size_t kLevels = 16;
std::string lattice_list() {
  // The list stays tiny while the report is large: 99 lines of input give 262,143 lines of output.
  // Below top there are 17 levels, the numbers 0 to 16, and level n prints 2 to the power n + 1
  // lines, since each function is reached again along every path to it.
  std::string list = "top\n\ta0\n\tb0\n";
  for (std::size_t i = 0; i < kLevels; ++i) {
    for (const char* stem : {"a", "b"}) {
      add_line(list, 0, stem, i);
      // Both functions of level i call both of level i + 1. In the last round, i = 15, this names
      // a16 and b16, which are called but never defined, so they are the leaves that end every
      // path.
      add_line(list, 1, "a", i + 1);
      add_line(list, 1, "b", i + 1);
    }
  }
  return list;
}

std::string lattice_report() {
  // Walks all the paths in report order without recursion, with path as its stack. Each round goes
  // down by "a" to the bottom and then changes the deepest "a" into "b". The first descent prints
  // a0 to a16, then comes b16 beside a16, then b15 one level up, and the next round prints a16
  // below b15.
  std::string report = "top\n";
  std::vector<int> path;  // the function taken at each level: 0 for a, 1 for b
  for (;;) {
    // Go down to the bottom level, taking "a" at each level.
    while (path.size() < kLevels + 1) {
      // The push has to come before the line is written: afterwards the length of the path is the
      // number of TABs and the length less one is the level number. The first push makes the
      // length 1 and gives a0 at one TAB.
      path.push_back(0);
      add_line(report, path.size(), "a", path.size() - 1);
    }
    // Back up to the deepest level where "b" is still to come, and take it.
    while (!path.empty() && path.back() == 1) path.pop_back();
    // The loop before this drops the levels whose "b" has been printed. If nothing is left, even
    // b0 at the top has been finished, so all paths are done. The test must stand before back() is
    // used below, which needs a path that is not empty.
    if (path.empty()) return report;
    // The level is changed in place and not pushed, so "b" gets the same indentation and number as
    // the "a" it follows. The outer loop then fills the path up again with "a" from the level
    // below.
    path.back() = 1;
    add_line(report, path.size(), "b", path.size() - 1);
  }
}

// A row holds a name, the arguments, the files, standard input and the report, then the error text
// and status where these are not empty and 0. A file entry may add a mode and a flag, as the rows
// with a directory do. Strings used here must be defined above the table: objects at namespace
// scope that are built at run time are built in the order of their definitions, so a row could
// otherwise read a string that does not exist yet.
const std::vector<Case> kCases = {
    // The worked example, plain, short, with notes, and both.
    nest("worked example", {"prog.list"}, {{"prog.list", kExample}}, "",
         "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork\n\t\tprintf\n\tprintf\n"),
    nest("worked example short", {"-s", "prog.list"}, {{"prog.list", kExample}}, "",
         "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork*\n\t\tprintf\n\tprintf*\n"),
    nest("worked example notes", {"-e", "notes", "prog.list"},
         {{"prog.list", kExample}, {"notes", "work\tdoes the work\n"}}, "",
         "main\n\tinit\n\twork\t# does the work\n\t\tstep\n\t\t\twork\t# does the work\n\t\tprintf\n\tprintf\n"),
    nest("worked example short notes", {"-c", "-e", "notes", "prog.list"},
         {{"prog.list", kExample}, {"notes", "work\tdoes the work\n"}}, "",
         "main\n\tinit\n\twork\t# does the work\n\t\tstep\n\t\t\twork\t# does the work*\n\t\tprintf\n\tprintf*\n"),

    // Reading call lists.
    nest("empty input", {}, {}, "", ""),
    nest("only file lines", {}, {}, "*a.c\n*b.c\n*\n", ""),
    nest("star line ignored whatever follows", {}, {}, "main\n\tf\n*\tg\n**x\nf\n", "main\n\tf\n"),
    nest("tab line first in stream is a definition", {}, {}, "\tlone\n\tcallee\n", "\tlone\n\tcallee\n"),
    nest("tab line after file line is a definition", {}, {}, "*a.c\n\tlone\n", "\tlone\n"),
    nest("empty definition and empty call", {}, {}, "\n\tx\nmain\n\t\n\t", "main\n\t\n\t\tx\n\t\n\t\tx\n"),
    nest("name of 199 characters leaves an empty definition", {}, {}, k199 + "\n\tx\n", k199 + "\n\n\tx\n"),
    nest("longer name is cut into two definitions", {}, {}, k250 + "\n\tx\n",
         k250.substr(0, 199) + "\n" + k250.substr(199) + "\n\tx\n"),
    nest("call name of 199 characters", {}, {}, "main\n\t" + k199 + "\n\tx\n", "main\n\t" + k199 + "\n\n\tx\n"),
    nest("long call name rest is a definition", {}, {}, "main\n\t" + k250 + "\n\tx\n",
         "main\n\t" + k250.substr(0, 199) + "\n" + k250.substr(199) + "\n\tx\n"),
    nest("long file line rest is a definition", {}, {}, "*" + k250 + "\nmain\n", k250.substr(198) + "\nmain\n"),
    nest("last line without newline", {}, {}, "main\n\tf\nf\n\tg", "main\n\tf\n\t\tg\n"),
    nest("carriage returns dropped", {}, {}, "*a.c\r\nmain\r\n\tf\r\n\r\tg\r\nf\r\n\th\r\n", "main\n\tf\n\t\th\n\tg\n"),
    nest("0x1A ends a stream", {"one", "two"}, {{"one", "main\n\tf\x1a\tg\nlost\n"}, {"two", "f\n\th\n"}}, "",
         "main\n\tf\n\t\th\n"),
    nest("NUL ends the name", {}, {}, std::string("ma\0in\n\tf\0g\nf\n\th\n", 16), "ma\n\tf\n\t\th\n"),
    nest("first definition wins", {}, {}, "main\n\tf\nf\n\tfirst\nf\n\tsecond\n", "main\n\tf\n\t\tfirst\n"),
    nest("definition without calls and undefined call are leaves", {}, {}, "main\n\tleaf\n\tlibrary\nleaf\n",
         "main\n\tleaf\n\tlibrary\n"),
    nest("files in command line order", {"b.list", "a.list"},
         {{"a.list", "f\n\tfromA\nalpha\n"}, {"b.list", "beta\n\tf\nf\n\tfromB\n"}}, "",
         "beta\n\tf\n\t\tfromB\nalpha\n"),
    nest("self call and closed cycle print nothing", {}, {}, "self\n\tself\nping\n\tpong\npong\n\tping\nmain\n",
         "main\n"),
    nest("root reached again below itself", {}, {}, "main\n\tf\nf\n\tmain\n", ""),
    nest("shared subtree repeated without short mode", {}, {},
         "main\n\ta\n\tb\na\n\tshared\nb\n\tshared\nshared\n\tleaf\n",
         "main\n\ta\n\t\tshared\n\t\t\tleaf\n\tb\n\t\tshared\n\t\t\tleaf\n"),
    nest("repeated call lines each printed", {}, {}, "main\n\tf\n\tf\n\tf\n", "main\n\tf\n\tf\n\tf\n"),
    nest("short mode marks leaves from second appearance", {"-s"}, {}, "main\n\tputs\n\tf\n\tputs\nf\n\tputs\n",
         "main\n\tputs\n\tf\n\t\tputs*\n\tputs*\n"),
    nest("short mode name defined twice never called", {"-s"}, {}, "solo\n\tx\nsolo\n\ty\n", "solo\n\tx\nsolo*\n"),
    nest("name defined twice never called is two roots", {}, {}, "solo\n\tx\nsolo\n\ty\n", "solo\n\tx\nsolo\n\ty\n"),
    nest("short mode across roots", {"-s"}, {}, "one\n\tshared\ntwo\n\tshared\nshared\n\tleaf\n",
         "one\n\tshared\n\t\tleaf\ntwo\n\tshared*\n"),

    // Notes.
    nest("notes later line and later file win", {"-e", "n1", "-e", "n2", "main.list"},
         {{"main.list", "main\n\tf\n\tg\n"}, {"n1", "f\tfirst\nf\tsecond\ng\told\nmain\ttop\n"}, {"n2", "g\tnew\n"}},
         "", "main\t# top\n\tf\t# second\n\tg\t# new\n"),
    nest("notes text keeps later tabs and blanks", {"-e", "n", "l"}, {{"l", "main\n"}, {"n", "main\t a\tb \n"}}, "",
         "main\t#  a\tb \n"),
    nest("notes line without tab matches the empty name", {"-e", "n", "l"},
         {{"l", "main\n\t\n\tnotab\n"}, {"n", "notab\n"}}, "", "main\n\t\t# \n\tnotab\n"),
    nest("notes case matters and empty file gives none", {"-e", "empty", "-e", "n", "l"},
         {{"l", "Main\n\tmain\n"}, {"n", "main\tlower\n"}, {"empty", ""}}, "", "Main\n\tmain\t# lower\n"),
    nest("long notes line is read in pieces", {"-e", "n", "l"},
         {{"l", "main\n\tf\n\t" + std::string(193, 'z') + "\n"},
          {"n", "main\t" + std::string(194, 'x') + "f\tpiece\n" + std::string(193, 'z') + "\tnone"}},
         "", "main\t# " + std::string(194, 'x') + "\n\tf\t# piece\n\t" + std::string(193, 'z') + "\t# none\n"),
    nest("rest of a cut notes line is a line of its own", {"-e", "n", "l"},
         {{"l", "main\n\t\n"}, {"n", "\tearly\n" + std::string(199, 'q') + "\tlate\n"}}, "", "main\n\t\t# late\n"),
    nest("notes with crlf", {"-e", "n", "l"}, {{"l", "main\n"}, {"n", "main\tnote\r\n"}}, "", "main\t# note\n"),

    // Command line.
    nest("no arguments reads standard input", {}, {}, kExample,
         "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork\n\t\tprintf\n\tprintf\n"),
    nest("only options read standard input after notes", {"-e", "n", "-s"}, {{"n", "f\tnote\n"}}, "main\n\tf\n\tf\n",
         "main\n\tf\t# note\n\tf\t# note*\n"),
    nest("call list files that fail", {"missing", "dir", "ok", "gone"}, {{"dir", "", 0755, true}, {"ok", "main\n"}},
         "never\n", "main\n", "cannot open missing\ncannot open dir\ncannot open gone\n"),
    nest("all call list files fail and stdin is not read", {"a", "b"}, {}, "main\n", "",
         "cannot open a\ncannot open b\n"),
    nest("short options repeated", {"-s", "-c", "-s", "prog.list"}, {{"prog.list", kExample}}, "",
         "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork*\n\t\tprintf\n\tprintf*\n"),
    nest("option letter alone counts", {"-short", "-enotes", "n", "l"},
         {{"l", "main\n\tmain2\nmain2\n"}, {"n", "main2\tfrom n\n"}, {"notes", "main2\tfrom notes\n"}}, "",
         "main\n\tmain2\t# from n\n"),
    nest("unknown options and lone hyphen ignored", {"-x", "-S", "-E", "-", "-C", "l"}, {{"l", "main\n\tf\n\tf\n"}}, "",
         "main\n\tf\n\tf\n"),
    nest("notes file named like an option", {"-e", "-s", "l"}, {{"l", "main\n\tf\n\tf\n"}, {"-s", "f\tnote\n"}}, "",
         "main\n\tf\t# note\n\tf\t# note\n"),
    nest("hyphen after first file is a file", {"l", "-s"}, {{"l", "main\n\tf\n\tf\n"}}, "", "main\n\tf\n\tf\n",
         "cannot open -s\n"),
    nest("notes file cannot be opened", {"-s", "-e", "missing", "-e", "n", "gone"}, {{"n", "x\ty\n"}}, "", "",
         "Cannot open missing\n", 1),
    nest("notes file is a directory", {"-e", "dir", "l"}, {{"dir", "", 0755, true}, {"l", "main\n"}}, "", "",
         "Cannot open dir\n", 1),
    nest("notes option last", {"-s", "-e"}, {}, "main\n", "", "Missing notes file name after -e\n", 1),
    nest("empty argument is a file name", {"", "l"}, {{"l", "main\n"}}, "", "main\n", "cannot open \n"),
    with_stdin_closed(nest("standard input closed is a read error", {}, {}, "", "",
                           "callnest: read error on standard input: Bad file descriptor\n", 1)),
    with_stdout_full(nest("write error", {}, {}, kExample, "", "callnest: write error: No space left on device\n", 1)),

    // Chosen roots (-r), callers' trees (-u) and the depth limit (-d).
    // Trees asked for by name expand each function once unless -a asks
    // for every expansion; the note tells so when a line was marked. A
    // run without -r or -u ignores -a.
    nest("chosen tree expands a function once by default", {"-r", "main"}, {}, kDiamond,
         "main\n\ta\n\t\tc\n\t\t\td\n\tb\n\t\tc*\n", kShortTreesNote),
    nest("callers' tree expands a function once by default", {"-u", "d"}, {}, kDiamond,
         "d\n\tc\n\t\ta\n\t\t\tmain\n\t\tb\n\t\t\tmain*\n", kShortTreesNote),
    nest("chosen tree with -s is short without the note", {"-s", "-r", "main"}, {}, kDiamond,
         "main\n\ta\n\t\tc\n\t\t\td\n\tb\n\t\tc*\n"),
    nest("chosen tree in full with -a", {"-a", "-u", "d", "-r", "main"}, {}, kDiamond,
         "d\n\tc\n\t\ta\n\t\t\tmain\n\t\tb\n\t\t\tmain\n"
         "main\n\ta\n\t\tc\n\t\t\td\n\tb\n\t\tc\n\t\t\td\n"),
    nest("-a and -s together are short", {"-s", "-a", "-r", "main"}, {}, kDiamond,
         "main\n\ta\n\t\tc\n\t\t\td\n\tb\n\t\tc*\n"),
    nest("chosen tree without repeats has no note", {"-r", "a"}, {}, kDiamond, "a\n\tc\n\t\td\n"),
    nest("-a without chosen trees changes nothing", {"-a"}, {}, kDiamond,
         "main\n\ta\n\t\tc\n\t\t\td\n\tb\n\t\tc\n\t\t\td\n"),
    nest("root chosen", {"-a", "-r", "work", "prog.list"}, {{"prog.list", kExample}}, "",
         "work\n\tstep\n\t\twork\n\tprintf\n"),
    nest("roots in the order given, attached value", {"-a", "-rstep", "-r", "main", "prog.list"},
         {{"prog.list", kExample}}, "",
         "step\n\twork\n\t\tstep\n\t\tprintf\n" "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork\n\t\tprintf\n\tprintf\n"),
    nest("recursion at the root", {"-a", "-r", "self"}, {}, "self\n\tself\n\tleaf\n", "self\n\tself\n\tleaf\n"),
    nest("recursion in the middle of the path", {"-a", "-r", "a"}, {}, "a\n\tb\nb\n\tc\nc\n\tb\n\td\n",
         "a\n\tb\n\t\tc\n\t\t\tb\n\t\t\td\n"),
    nest("recursion at the leaf end", {"-a", "-r", "a"}, {}, "a\n\tb\nb\n\tc\nc\n\tc\n", "a\n\tb\n\t\tc\n\t\t\tc\n"),
    nest("name both a root and a callee", {"-r", "work", "-r", "main", "-s", "prog.list"},
         {{"prog.list", kExample}}, "",
         "work\n\tstep\n\t\twork*\n\tprintf\n" "main\n\tinit\n\twork*\n\tprintf*\n"),
    nest("root of a name defined twice is its first definition", {"-r", "solo"}, {}, "solo\n\tx\nsolo\n\ty\n",
         "solo\n\tx\n"),
    nest("a called name is a leaf, unknown names told after the report",
         {"-r", "nowhere", "-r", "printf", "-r", "init", "prog.list"}, {{"prog.list", kExample}}, "",
         "printf\ninit\n", "Unknown name nowhere\n", 1),
    nest("a called name as a leaf with a note, repeated in short mode, never cut",
         {"-s", "-d", "0", "-e", "n", "-r", "printf", "-r", "main", "-r", "printf", "prog.list"},
         {{"prog.list", kExample}, {"n", "printf\tout\n"}}, "", "printf\t# out\nmain ...\nprintf\t# out*\n"),
    nest("depth 0 prints the roots alone", {"-d", "0"}, {}, "lonely\nmain\n\tf\nf\n",
         "lonely\nmain ...\n"),
    nest("depth 1 marks only names with calls left out", {"-d1", "prog.list"}, {{"prog.list", kExample}}, "",
         "main\n\tinit\n\twork ...\n\tprintf\n"),
    nest("depth 2 leaves recursion unmarked", {"-a", "-d", "2", "-r", "step", "prog.list"}, {{"prog.list", kExample}},
         "", "step\n\twork\n\t\tstep\n\t\tprintf\n"),
    nest("depth beyond the tree changes nothing", {"-d", "99999999999999999999999", "prog.list"},
         {{"prog.list", kExample}}, "", "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork\n\t\tprintf\n\tprintf\n"),
    nest("last depth wins", {"-d", "0", "-d", "1", "-r", "work", "prog.list"}, {{"prog.list", kExample}}, "",
         "work\n\tstep ...\n\tprintf\n"),
    nest("short mode expands a name cut by the depth where it fits", {"-s", "-d", "2"}, {},
         "main\n\ta\n\tb\na\n\tb\nb\n\tc\nc\n\tleaf\n",
         "main\n\ta\n\t\tb ...\n\tb\n\t\tc ...\n"),
    nest("notes stand before the marks", {"-s", "-d1", "-e", "n", "prog.list"},
         {{"prog.list", kExample}, {"n", "work\tdoes the work\nprintf\tout\n"}}, "",
         "main\n\tinit\n\twork\t# does the work ...\n\tprintf\t# out\n"),
    nest("callers in input order of their first call", {"-a", "-u", "f"}, {},
         "b\n\tf\na\n\tf\n\tf\nmain\n\ta\n\tb\n", "f\n\tb\n\t\tmain\n\ta\n\t\tmain\n"),
    nest("callers of a library function", {"-a", "-u", "printf", "prog.list"}, {{"prog.list", kExample}}, "",
         "printf\n\tmain\n\twork\n\t\tmain\n\t\tstep\n\t\t\twork\n"),
    nest("callers' tree through a cycle", {"-a", "-ustep", "prog.list"}, {{"prog.list", kExample}}, "",
         "step\n\twork\n\t\tmain\n\t\tstep\n"),
    nest("callers' tree of a root is the root alone", {"-u", "main", "prog.list"}, {{"prog.list", kExample}}, "",
         "main\n"),
    nest("callers that no root reaches are left out", {"-u", "f"}, {},
         "main\n\tf\nping\n\tpong\n\tf\npong\n\tping\n", "f\n\tmain\n"),
    nest("calls of a later definition of a called name are not callers", {"-u", "h", "-u", "y"}, {},
         "main\n\tg\ng\n\tf\ng\n\th\nsolo\n\ty\nsolo\n\ty\n", "h\ny\n\tsolo\n"),
    nest("callers' tree short, cut and with notes", {"-s", "-e", "n", "-u", "printf", "-d", "1", "-u", "printf",
         "prog.list"}, {{"prog.list", kExample}, {"n", "main\ttop\n"}}, "",
         "printf\n\tmain\t# top\n\twork ...\n" "printf*\n"),
    nest("short mode keeps the two directions apart", {"-s", "-r", "main", "-u", "step", "prog.list"},
         {{"prog.list", kExample}}, "",
         "main\n\tinit\n\twork\n\t\tstep\n\t\t\twork*\n\t\tprintf\n\tprintf*\n"
         "step\n\twork\n\t\tmain\n\t\tstep*\n"),
    nest("unknown callers' name", {"-u", "nowhere", "-u", "init", "prog.list"}, {{"prog.list", kExample}}, "",
         "init\n\tmain\n", "Unknown name nowhere\n", 1),
    nest("root name taken whatever it looks like", {"-r", "-s"}, {}, "main\n\tf\n\tf\n", "",
         "Unknown name -s\n", 1),
    nest("root option last", {"-s", "-r"}, {}, "main\n", "", "Missing function name after -r\n", 1),
    nest("callers option last", {"-u"}, {}, "main\n", "", "Missing function name after -u\n", 1),
    nest("depth option last", {"-d"}, {}, "main\n", "", "Missing depth after -d\n", 1),
    nest("depth that is not a number", {"-d", "-1", "l"}, {{"l", "main\n"}}, "", "", "Bad depth -1\n", 1),
    nest("empty depth taken from the next argument", {"-d", "", "l"}, {{"l", "main\n"}}, "", "", "Bad depth \n", 1),

    // Scale: nothing may depend on the machine stack or on fixed tables.
    with_small_stack(nest("chain of ten thousand under a small stack", {"chain.list"},
                          {{"chain.list", [] { return chain_list(10000); }}}, "", [] { return chain_report(10000); })),
    with_small_stack(nest(
        "callee list of a million calls under a small stack", {}, {}, [] { return long_list(); },
        [] { return long_report(false); })),
    with_small_stack(nest(
        "callee list of a million calls short", {"-s"}, {}, [] { return long_list(); },
        [] { return long_report(true); })),
    with_small_stack(nest("callers' tree of a chain of ten thousand under a small stack",
                          {"-a", "-u", "f0", "chain.list"},
                          {{"chain.list", [] { return chain_list(10000); }}}, "",
                          [] { return chain_callers_report(10000); })),
    nest(
        "two hundred thousand definitions", {}, {}, [] { return many_definitions_list(); },
        [] { return many_definitions_report(); }),
    nest(
        "report of every path through a lattice", {}, {}, [] { return lattice_list(); },
        [] { return lattice_report(); }),
};

// Two rules are spread over several of these rows. In short mode a function cut by the depth limit
// does not count as expanded: with -s -d 2, b below a is printed as "b ...", and the later b
// directly below main is still opened to show c. And a call list that cannot be opened is told
// while the run goes on and ends with status 0, but a notes file that cannot be opened ends it
// with status 1 and no report.
E2E_TABLE(CallnestEndToEnd, kCases);

// A located tree: a static helper in each of two directories, a static
// inline clamp in a header used from both, three external infos in three
// directories, a call before any definition, and main in a folder whose
// path is 600 bytes long. From src/ the info in src/net/ is the nearest;
// from main's folder all three are equally near, so main's call is
// ambiguous.
const std::string kLongDir = "deep/" + std::string(588, 'd');
// The whole path is 600 bytes: 5 for "deep/", 588 letters and 7 for "/main.c". It appears in full
// in the expected reports, so a path shortened anywhere on its way would fail the case.
const std::string kMainFile = kLongDir + "/main.c";
// The first line marks the list as located. The number after a definition is the line printed in
// reports; the one after a call is the line of the call and is not printed, so the 11 in "helper
// 11" appears nowhere in the report. Of the three infos only that of lib/a/log.c calls something,
// which shows in a report that it was expanded and not just named. early has no calling
// definition, so it is no root and no callee, yet it can still be asked for by name.
const std::string kTree =
    "#calltools located call list 1\n"
    "*src/net/conn.c\n"
    "\tearly 1\n"
    "helper 3 static\n\tinfo 4\n"
    "open_conn 10\n\thelper 11\n\tclamp 12\n\tinfo 13\n\tinfo 14\n"
    "*src/disk/file.c\n"
    "helper 2 static\n\tclamp 3\n"
    "open_file 8\n\thelper 9\n\tinfo 10\n"
    "unused 20\n"
    "*include/util.h\n"
    "clamp 1 static\n"
    "*lib/a/log.c\n"
    "info 5\n\tvsnprintf 6\n"
    "*lib/b/log.c\n"
    "info 5\n"
    "*src/net/log.c\n"
    "info 7\n"
    "*" + kMainFile + "\n"
    "main 1\n\topen_conn 2\n\topen_file 3\n\tinfo 4\n\tprintf 5\n";

// The tree below open_conn, at one level below it.
std::string open_conn_tree(const std::string& tabs, const std::string& info_mark = "") {
  // The two last lines are the two calls of info in open_conn, printed one by one. The mark goes
  // on these and not on the info below helper, because helper is opened first and so holds the
  // first appearance: with "*" passed in, the result is the subtree as short mode prints it when
  // nothing of it was printed before.
  return tabs + "open_conn at src/net/conn.c:10\n" +
         tabs + "\thelper at src/net/conn.c:3\n" +
         tabs + "\t\tinfo at src/net/log.c:7\n" +
         tabs + "\tclamp at include/util.h:1\n" +
         tabs + "\tinfo at src/net/log.c:7" + info_mark + "\n" +
         tabs + "\tinfo at src/net/log.c:7" + info_mark + "\n";
}

// Roots come in the order of their definitions, so unused, in an earlier file, stands before main.
// An ambiguous call gives one line per candidate, here three for the single info call in main, in
// definition order and each with the mark. Names without a definition, such as printf, have no
// place after them.
const std::string kTreeReport =
    "unused at src/disk/file.c:20\n"
    "main at " + kMainFile + ":1\n" +
    open_conn_tree("\t") +
    "\topen_file at src/disk/file.c:8\n"
    "\t\thelper at src/disk/file.c:2\n"
    "\t\t\tclamp at include/util.h:1\n"
    "\t\tinfo at src/net/log.c:7\n"
    "\tinfo at lib/a/log.c:5 (ambiguous)\n"
    "\t\tvsnprintf\n"
    "\tinfo at lib/b/log.c:5 (ambiguous)\n"
    "\tinfo at src/net/log.c:7 (ambiguous)\n"
    "\tprintf\n";

// main's tree in short mode: the two helpers are expanded once each.
const std::string kTreeShortMain =
    "main at " + kMainFile + ":1\n" +
    open_conn_tree("\t", "*") +
    "\topen_file at src/disk/file.c:8\n"
    "\t\thelper at src/disk/file.c:2\n"
    "\t\t\tclamp at include/util.h:1*\n"
    "\t\tinfo at src/net/log.c:7*\n"
    "\tinfo at lib/a/log.c:5 (ambiguous)\n"
    "\t\tvsnprintf\n"
    "\tinfo at lib/b/log.c:5 (ambiguous)\n"
    "\tinfo at src/net/log.c:7 (ambiguous)*\n"
    "\tprintf\n";

// A plain list joined before it: legacy has a file but no line.
const char* const kLegacy = "*old/legacy.c\nlegacy\n\topen_conn\n\tclamp\n";
// Joining the plain list adds one root and leaves the rest as it was: open_conn and clamp already
// had callers, so the new calls do not change which functions are roots. legacy comes first
// because its list is read first, and as it has no line number its place ends after the file name.
const std::string kLegacyReport =
    "legacy at old/legacy.c\n" + open_conn_tree("\t") + "\tclamp at include/util.h:1\n" + kTreeReport;

// Two functions named walk: the path walk (a/x.c), next, walk (c/z.c) is
// no recursion. b/y.c cannot see the static hidden of a/x.c, so its call
// goes to hidden as a library name.
const char* const kTwoWalks =
    "#calltools located call list 1\n"
    "*a/x.c\nwalk 1 static\n\tnext 2\nhidden 5 static\n"
    "*b/y.c\nnext 1\n\twalk 2\n\thidden 3\n"
    "*c/z.c\nwalk 1\n\tdone 2\n\twalk 3\nstart 9\n\twalk 10\n";

// f0 calls f1 ... calls f(depth-1), which calls f0 back; start calls f0.
std::string located_chain_list(std::size_t depth) {
  std::string list = "#calltools located call list 1\n*chain.c\n";
  for (std::size_t i = 0; i < depth; ++i) {
    list += "f" + std::to_string(i) + " " + std::to_string(2 * i + 1) + "\n";
    list += "\tf" + std::to_string((i + 1) % depth) + " " + std::to_string(2 * i + 2) + "\n";
  }
  return list + "start " + std::to_string(2 * depth + 1) + "\n\tf0 " + std::to_string(2 * depth + 2) + "\n";
}

std::string located_chain_report(std::size_t depth) {
  // start is defined after all the pairs of lines, at 2 * depth + 1, which is 7 for depth 3. The
  // depth must be at least 1 here too, because of the remainder in the loop.
  std::string report = "start at chain.c:" + std::to_string(2 * depth + 1) + "\n";
  // The bound is inclusive so that the call closing the cycle is printed. Both the name and the
  // line are taken from i % depth: for depth 3 and i = 3 that is f0 at chain.c:1 again, four TABs
  // in.
  for (std::size_t i = 0; i <= depth; ++i)
    report += std::string(i + 1, '\t') + "f" + std::to_string(i % depth) + " at chain.c:" +
              std::to_string(2 * (i % depth) + 1) + "\n";
  return report;
}

// Upside down from f0: its callers f(depth-1) down to f1, whose caller f0
// is on the path, then start.
std::string located_chain_callers_report(std::size_t depth) {
  std::string report = "f0 at chain.c:1\n";
  for (std::size_t i = 1; i <= depth; ++i) {
    std::size_t f = (depth - i) % depth;
    report += std::string(i, '\t') + "f" + std::to_string(f) + " at chain.c:" + std::to_string(2 * f + 1) + "\n";
  }
  // One TAB, as start is a direct caller of f0, and last, as its call is the last in the list. Its
  // line must agree with the one written by located_chain_list.
  return report + "\tstart at chain.c:" + std::to_string(2 * depth + 1) + "\n";
}

// Located call lists: a tree of functions with their places.
const std::vector<Case> kLocatedCases = {
    nest("located tiny list", {"l"},
         {{"l", "#calltools located call list 1\n*a.c\nmain 1\n\thelper 2\n\tprintf 3\n*b.c\nhelper 5\n"}}, "",
         "main at a.c:1\n\thelper at b.c:5\n\tprintf\n"),
    nest("located tree", {"tree.list"}, {{"tree.list", kTree}}, "", kTreeReport),
    nest("located tree on standard input", {}, {}, kTree, kTreeReport),
    nest("located short mode counts functions, not names", {"-s", "tree.list"}, {{"tree.list", kTree}}, "",
         "unused at src/disk/file.c:20\n" + kTreeShortMain),
    // The worked example, located: recursion is printed and not expanded,
    // marked as in a plain run (only short mode marks it, "*"), and a
    // recursion at the depth limit is not cut.
    nest("located recursion as in a plain run", {"-s", "l"}, {{"l", kLocatedExample}}, "",
         "main at prog.c:1\n\tinit at prog.c:10\n\twork at prog.c:5\n\t\tstep at prog.c:8\n"
         "\t\t\twork at prog.c:5*\n\t\tprintf\n\tprintf*\n"),
    nest("located recursion at the depth limit", {"-a", "-d", "2", "-r", "step", "l"}, {{"l", kLocatedExample}}, "",
         "step at prog.c:8\n\twork at prog.c:5\n\t\tstep at prog.c:8\n\t\tprintf\n"),
    nest("located name with the trailing part of its file",
         {"-r", "helper (disk/file.c)", "-u", "helper (conn.c)", "tree.list"},
         {{"tree.list", kTree}}, "",
         "helper at src/disk/file.c:2\n\tclamp at include/util.h:1\n"
         "helper at src/net/conn.c:3\n\topen_conn at src/net/conn.c:10\n\t\tmain at " + kMainFile + ":1\n"),
    nest("located chosen tree expands a function once by default", {"-r", "main"}, {},
         std::string("#calltools located call list 1\n") + "*a.c\nmain 1\n\tx 2\n\tx 3\nx 5\n\tprintf 6\n",
         "main at a.c:1\n\tx at a.c:5\n\t\tprintf\n\tx at a.c:5*\n", kShortTreesNote),
    nest("located short mode keeps the two directions apart", {"-s", "-r", "main", "-u", "clamp", "tree.list"},
         {{"tree.list", kTree}}, "",
         kTreeShortMain +
         "clamp at include/util.h:1\n"
         "\thelper at src/disk/file.c:2\n"
         "\t\topen_file at src/disk/file.c:8\n"
         "\t\t\tmain at " + kMainFile + ":1\n"
         "\topen_conn at src/net/conn.c:10\n"
         "\t\tmain at " + kMainFile + ":1*\n"),
    nest("located notes by name before the depth mark", {"-e", "n", "-d", "1", "tree.list"},
         {{"tree.list", kTree}, {"n", "info\tlogs a line\nhelper\tunused here\n"}}, "",
         "unused at src/disk/file.c:20\n"
         "main at " + kMainFile + ":1\n"
         "\topen_conn at src/net/conn.c:10 ...\n"
         "\topen_file at src/disk/file.c:8 ...\n"
         "\tinfo at lib/a/log.c:5 (ambiguous)\t# logs a line ...\n"
         "\tinfo at lib/b/log.c:5 (ambiguous)\t# logs a line\n"
         "\tinfo at src/net/log.c:7 (ambiguous)\t# logs a line\n"
         "\tprintf\n"),
    nest("mixed run: a plain file, then a located one", {"legacy.list", "tree.list"},
         {{"legacy.list", kLegacy}, {"tree.list", kTree}}, "", kLegacyReport),
    nest("mixed run on standard input that can be read again", {}, {}, std::string(kLegacy) + kTree, kLegacyReport),
    with_stdin(nest("mixed run on a pipe is refused", {}, {}, std::string(kLegacy) + kTree, "",
                    "callnest: standard input holds a located call list after plain lines, and cannot be read "
                    "again: name the lists as files, or put the located list first\n",
                    1),
               Attach::Bursts),
    nest("located run with a file that cannot be opened", {"missing", "l"},
         {{"l", "#calltools located call list 1\n*a.c\nmain 1\n"}}, "", "main at a.c:1\n", "cannot open missing\n"),
    nest("located recursion stops by function, not by name", {"l"}, {{"l", kTwoWalks}}, "",
         "walk at a/x.c:1\n\tnext at b/y.c:1\n\t\twalk at c/z.c:1\n\t\t\tdone\n\t\t\twalk at c/z.c:1\n\t\thidden\n"
         "hidden at a/x.c:5\n"
         "start at c/z.c:9\n\twalk at c/z.c:1\n\t\tdone\n\t\twalk at c/z.c:1\n"),
    nest("located names pick every function of the name in order of first definition",
         {"-a", "-u", "walk", "-u", "hidden", "-r", "hidden", "l"}, {{"l", kTwoWalks}}, "",
         "walk at a/x.c:1\n"
         "walk at c/z.c:1\n\tnext at b/y.c:1\n\t\twalk at a/x.c:1\n\tstart at c/z.c:9\n\twalk at c/z.c:1\n"
         "hidden at a/x.c:5\n"
         "hidden\n\tnext at b/y.c:1\n\t\twalk at a/x.c:1\n"
         "hidden at a/x.c:5\n"),
    nest("located name with its file picks one function, and unknown names",
         {"-a", "-r", "printf", "-r", "helper (src/none.c)", "-u", "nowhere", "-u", "printf", "-r",
          "helper (src/disk/file.c)", "-u", "early", "-u", "info (lib/a/log.c)", "tree.list"},
         {{"tree.list", kTree}}, "",
         "printf\n"
         "printf\n\tmain at " + kMainFile + ":1\n"
         "helper at src/disk/file.c:2\n\tclamp at include/util.h:1\n"
         "early\n"
         "info at lib/a/log.c:5\n\tmain at " + kMainFile + ":1 (ambiguous)\n",
         "Unknown name helper (src/none.c)\nhelper is defined in src/disk/file.c, src/net/conn.c\n"
         "Unknown name nowhere\n",
         1),
    with_small_stack(nest("located chain of ten thousand under a small stack", {"chain.list"},
                          {{"chain.list", [] { return located_chain_list(10000); }}}, "",
                          [] { return located_chain_report(10000); })),
    with_small_stack(nest("located callers' tree of a chain of ten thousand under a small stack",
                          {"-a", "-u", "f0", "chain.list"},
                          {{"chain.list", [] { return located_chain_list(10000); }}}, "",
                          [] { return located_chain_callers_report(10000); })),
};

// The text of kLegacy followed by kTree is used in three of these rows. As two files, and as one
// standard input that can be read again, it must give the same report; on a pipe the run ends with
// status 1 and prints no report, because the located part is found only after plain lines have
// been read. A change to how lists are read has to keep all three in step.
E2E_TABLE(CallnestLocated, kLocatedCases);

// Running out of storage while the graph grows ends with the message of the
// structure that was growing: here the calls of one definition.
TEST(CallnestOutOfMemory, WhileBuildingNodes) {
#ifdef SANITIZED_BUILD
  // GTEST_SKIP returns from the test, and the #else keeps the body out of such a build altogether,
  // so the result is told as skipped and not as passed. Sanitizers reserve far more address space
  // than the limit set below allows.
  GTEST_SKIP() << "the sanitizers need their own address space";
#else
  // The message names the function whose node was being added when storage ran out, so f must be
  // the only name called: with several names the one reported would depend on where the limit
  // happened to be hit. Status 3 sets this end apart from the status 1 of the other failing cases
  // here, and no part of a report may be printed.
  Case c = nest(
      "out of memory", {"-s"}, {},
      [] {
        // Twelve million calls take 48 MB even in blocks that never copy.
        std::string list = "main\n";
        // One definition gets all the calls, so it is its list of calls that grows and not the
        // table of names, which holds just main and f. The list comes to 36 MB of text at three
        // bytes a line.
        for (int i = 0; i < 12000000; ++i) list += "\tf\n";
        return list;
      },
      "", "callnest: bldnode: out of space for f\n", 3);
  // 33,554,432 bytes, well below the 48 MB the calls need at four bytes each. The two numbers
  // belong together: if a call came to take two bytes, 24 MB would fit under the limit and the
  // count of calls would have to be raised. nest() has no parameter for the limit, so it is set on
  // the finished case, before the check.
  c.address_space_limit = 32u << 20;
  e2e::check(c);
#endif
}

}  // namespace
