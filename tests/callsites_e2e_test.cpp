/*
 * Tabulates end-to-end runs of the callsites program, each row giving the arguments, input files
 * and standard input along with the output, error text and exit status expected from them. Rows
 * that share one sample tree go through a small helper, and the others bring call lists of their
 * own. The line numbers and paths in that tree reappear in the expected texts, so a change to one
 * must be carried into the other. The strings and the table are built at start-up in the order
 * they are written, so each constant has to stay above the ones that use it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "located_tree.h"

namespace {

using e2e::Attach;
using e2e::Case;

using located_tree::kHeader;
// A path of 600 bytes, which no line may cut.
const std::string kLongPath = "deep/" + std::string(591, 'd') + "/x.c";

// A small tree: a static helper in each of two directories, a static
// inline function of a header used from two files, three external infos
// in three directories, a call before any definition (net/conn.c line 2),
// a path with a blank and one of 600 bytes. From main.c every info is as
// near as the others, so its calls are ambiguous; from log/a/ the one there
// is nearest. main.c sees neither static helper: its call goes to the
// library name.
const std::string kTree = kHeader +
                          "*main.c\nmain 10\n\tinfo 12\n\tclamp 13\n\tparse 14\n\tprintf 15\n"
                          "parse 30 static\n\thelper 31\n"
                          "*net/conn.c\n\tinfo 2\nhelper 5 static\n\tclamp 7\n\tinfo 8\n"
                          "send 20\n\thelper 22\n\tinfo 23\n"
                          "*disk/io.c\nhelper 4 static\n\tclamp 6\nflush 9\n\thelper 10\n\tclamp 11\n"
                          "*include/util.h\nclamp 3 static\n"
                          "*log/a/info.c\ninfo 7\n*log/b/info.c\ninfo 7\n*log/c/info.c\ninfo 7\n"
                          "*log/a/write.c\nlog_write 2\n\tinfo 3\n"
                          "*my src/tool.c\ntool 3\n\tsend 4\n"
                          "*" + kLongPath + "\ndeep 1\n\tclamp 2\n";

const std::string kHelperSites =
    "disk/io.c:10: flush calls helper (disk/io.c)\n"
    "main.c:31: parse calls helper\n"
    "net/conn.c:22: send calls helper (net/conn.c)\n";
const std::string kInfoSites =
    "log/a/write.c:3: log_write calls info (log/a/info.c)\n"
    "main.c:12: main calls info (ambiguous)\n"
    "net/conn.c:2: info called outside any function (ambiguous)\n"
    "net/conn.c:8: helper (net/conn.c) calls info (ambiguous)\n"
    "net/conn.c:23: send calls info (ambiguous)\n";
// The long path comes last in the tree but first here, because "dee" sorts before "dis" in byte
// order; the output does not follow the order of the list. Unlike the static helpers, the static
// clamp is defined in a header and is reached from other files, so every call leads to one
// function and clamp is printed without a file. The caller helper does need its file, as two
// functions have that name.
const std::string kClampSites = kLongPath + ":2: deep calls clamp\n" +
                                "disk/io.c:6: helper (disk/io.c) calls clamp\n"
                                "disk/io.c:11: flush calls clamp\n"
                                "main.c:13: main calls clamp\n"
                                "net/conn.c:7: helper (net/conn.c) calls clamp\n";
const std::string kInfoDefinitions =
    "log/a/info.c:7: definition of info\n"
    "log/b/info.c:7: definition of info\n"
    "log/c/info.c:7: definition of info\n";

// Follows the specific complaint on standard error when the command line itself is wrong: an
// unknown option, -c together with -d, or no NAME. Every row that expects it also expects no
// output and status 2, which keeps misuse apart from the status 1 of names or files that cannot be
// found.
const std::string kUsage = "usage: callsites [-d] [-c] [-p] NAME [CALL-LIST]...\n";
// Expected with status 1 when the run ends without having read any located list, be it that the
// input was plain, empty, a directory or a file that could not be opened. In the last two cases it
// comes after the message about the read or open error. One readable located list is enough to
// keep it away, even if other files are missing.
const std::string kNoLineNumbers = "callsites: no line numbers in these call lists: make them with callscan -n\n";
// A call list without the header and without line numbers. Its function old calls both info and
// helper, names that the sample tree uses too, so a wrongly printed place for a plain call would
// show up in the mixed rows. Put in front of the tree in one input, it moves the header into the
// middle: a file in that form still gives the located answer, while a pipe cannot be read a second
// time and ends in an error.
const char kPlain[] = "*old.c\nold\n\tinfo\n\thelper\n";

// Builds a row whose only file is tree.lst, holding the sample tree, and whose standard input is
// empty. The arguments must still name tree.lst for it to be read, and the row for a lone missing
// file leaves it out on purpose. The defaults describe a run that succeeds silently, so a failing
// row has to give both the error text and the status. Take care when turning a row into a direct
// make_case call: there the standard input comes just before the expected output, and both are
// strings.
Case sites(std::string name, std::vector<std::string> args, std::string out, std::string err = "", int status = 0) {
  return e2e::make_case("callsites", std::move(name), std::move(args), {{"tree.lst", kTree}}, "", std::move(out),
                        std::move(err), status);
}

// Status 0 with no output means a known name with nothing to list, such as main, which nobody
// calls; an unknown name gives status 1. Missing files also give 1, yet the answer from the
// readable ones is still expected. Order is by file, then line: a:9 and a:98 precede a:1:3 because
// file "a" sorts before file "a:1", which sorting the printed text would reverse. Callers sharing
// a line go by name, alpha before zeta, and a repeated call is printed twice. With -c, calls on
// one line keep the list's order, z before g.
const std::vector<Case> kCases = {
    // Call sites: by file in byte order, then by line as a number.
    sites("callsites static helpers and the library name", {"helper", "tree.lst"}, kHelperSites),
    sites("callsites ambiguous calls and one outside any function", {"info", "tree.lst"}, kInfoSites),
    sites("callsites header static inline, long path", {"clamp", "tree.lst"}, kClampSites),
    sites("callsites path with a blank", {"send", "tree.lst"}, "my src/tool.c:4: tool calls send\n"),
    sites("callsites library name alone", {"printf", "tree.lst"}, "main.c:15: main calls printf\n"),
    sites("callsites one function of a name", {"helper (disk/io.c)", "tree.lst"},
          "disk/io.c:10: flush calls helper (disk/io.c)\n"),
    sites("callsites one of the candidates of ambiguous calls", {"info (log/b/info.c)", "tree.lst"},
          "main.c:12: main calls info (log/b/info.c) (ambiguous)\n"
          "net/conn.c:2: info (log/b/info.c) called outside any function (ambiguous)\n"
          "net/conn.c:8: helper (net/conn.c) calls info (log/b/info.c) (ambiguous)\n"
          "net/conn.c:23: send calls info (log/b/info.c) (ambiguous)\n"),
    sites("callsites function nothing calls", {"main", "tree.lst"}, ""),
    // A file name and a caller that look like places: the lines are still in
    // order of file and then line.
    e2e::make_case("callsites", "callsites names that hold :LINE:", {"new0", "colons.lst"},
                   {{"colons.lst", kHeader + "*a\n:6:\n\tnew0 98\n\tnew0 9\n*a:1\nf 1\n\tnew0 3\n"}}, "",
                   "a:9: :6: calls new0\na:98: :6: calls new0\na:1:3: f calls new0\n", "", 0),
    e2e::make_case("callsites", "callsites callers of one line in order of their names", {"f", "l"},
                   {{"l", kHeader + "*one.c\nzeta 1\n\tf 1\n\tf 1\nalpha 1\n\tf 1\n*a.c\nf 9\n"}}, "",
                   "one.c:1: alpha calls f\none.c:1: zeta calls f\none.c:1: zeta calls f\n"),

    // Calls that the picked functions make: each function of a name, or
    // the one of a file; an ambiguous call names its callee alone.
    sites("callsites calls made by each function of a name", {"-c", "helper", "tree.lst"},
          "disk/io.c:6: helper (disk/io.c) calls clamp\n"
          "net/conn.c:7: helper (net/conn.c) calls clamp\n"
          "net/conn.c:8: helper (net/conn.c) calls info (ambiguous)\n"),
    sites("callsites calls made by one function", {"-c", "main", "tree.lst"},
          "main.c:12: main calls info (ambiguous)\n"
          "main.c:13: main calls clamp\n"
          "main.c:14: main calls parse\n"
          "main.c:15: main calls printf\n"),
    sites("callsites calls made, a function of a file", {"-c", "helper (conn.c)", "tree.lst"},
          "net/conn.c:7: helper (net/conn.c) calls clamp\n"
          "net/conn.c:8: helper (net/conn.c) calls info (ambiguous)\n"),
    sites("callsites calls made to a named callee", {"-c", "log_write", "tree.lst"},
          "log/a/write.c:3: log_write calls info (log/a/info.c)\n"),
    sites("callsites calls made by a library name", {"-c", "printf", "tree.lst"}, ""),
    e2e::make_case("callsites", "callsites calls made, in line order over several bodies", {"-c", "f", "l"},
                   {{"l", kHeader + "*a.c\nf 20\n\tz 21\n\tg 21\nf 2\n\ty 3\n"}}, "",
                   "a.c:3: f calls y\na.c:21: f calls z\na.c:21: f calls g\n"),
    sites("callsites -c and -d together", {"-cd", "main", "tree.lst"}, "",
          "callsites: -c and -d do not go together\n" + kUsage, 2),

    // Definitions.
    sites("callsites definitions of a name", {"-d", "info", "tree.lst"}, kInfoDefinitions),
    sites("callsites static definitions", {"-d", "helper", "tree.lst"},
          "disk/io.c:4: definition of helper (static)\nnet/conn.c:5: definition of helper (static)\n"),
    sites("callsites definitions of one file", {"-d", "helper (net/conn.c)", "tree.lst"},
          "net/conn.c:5: definition of helper (static)\n"),
    sites("callsites definition in a header", {"-dd", "clamp", "tree.lst"},
          "include/util.h:3: definition of clamp (static)\n"),
    sites("callsites no definition of a library name", {"-d", "printf", "tree.lst"}, ""),
    e2e::make_case("callsites", "callsites every definition line of a function", {"-d", "f", "l"},
                   {{"l", kHeader + "*b.c\nf 30\n*a.c\nf 12\n\tg 13\nf 4\n"}}, "",
                   "a.c:4: definition of f\na.c:12: definition of f\nb.c:30: definition of f\n"),

    // Inputs: standard input, a plain list before a located one (its lines
    // have no place, but its definitions still count), plain runs.
    e2e::make_case("callsites", "callsites located list on standard input", {"clamp"}, {}, kTree, kClampSites),
    e2e::make_case("callsites", "callsites plain list, then a located one", {"info", "plain.lst", "tree.lst"},
                   {{"plain.lst", kPlain}, {"tree.lst", kTree}}, "", kInfoSites),
    e2e::make_case("callsites", "callsites plain definition among located ones", {"-d", "info", "plain.lst", "tree.lst"},
                   {{"plain.lst", "*extra.c\ninfo\n"}, {"tree.lst", kTree}}, "", kInfoDefinitions),
    e2e::make_case("callsites", "callsites plain list only", {"info", "plain.lst"}, {{"plain.lst", kPlain}}, "", "",
                   kNoLineNumbers, 1),
    e2e::make_case("callsites", "callsites plain standard input", {"info"}, {}, kPlain, "", kNoLineNumbers, 1),
    e2e::make_case("callsites", "callsites empty standard input", {"info"}, {}, "", "", kNoLineNumbers, 1),
    with_stdin(e2e::make_case("callsites", "callsites located list after plain lines on a pipe", {"info"}, {}, kPlain + kTree, "",
                              "callsites: standard input holds a located call list after plain lines, and cannot be "
                              "read again: name the lists as files, or put the located list first\n",
                              1),
               Attach::Bursts),
    e2e::make_case("callsites", "callsites located list after plain lines in one file", {"send", "l"},
                   {{"l", kPlain + kTree}}, "", "my src/tool.c:4: tool calls send\n"),

    // Names and files that cannot be found.
    sites("callsites unknown name", {"nothing", "tree.lst"}, "", "Unknown name nothing\n", 1),
    sites("callsites call list and name swapped", {"tree.lst", "send"}, "",
          "Cannot open send\ncallsites: tree.lst is a located call list, not a function name: the name comes first, "
          "as in callsites NAME CALL-LIST...\n",
          1),
    e2e::make_case("callsites", "callsites call list given as the name of a plain list", {"plain.lst", "tree.lst"},
                   {{"plain.lst", kPlain}, {"tree.lst", kTree}}, "", "", "Unknown name plain.lst\n", 1),
    e2e::make_case("callsites", "callsites call list and name swapped, name a plain list", {"tree.lst", "plain.lst"},
                   {{"plain.lst", kPlain}, {"tree.lst", kTree}}, "", "",
                   "callsites: tree.lst is a located call list, not a function name: the name comes first, as in "
                   "callsites NAME CALL-LIST...\n",
                   1),
    sites("callsites unknown file of a name", {"helper (lib/x.c)", "tree.lst"}, "",
          "Unknown name helper (lib/x.c)\nhelper is defined in disk/io.c, net/conn.c\n", 1),
    sites("callsites missing file among others", {"send", "missing", "tree.lst", "gone"},
          "my src/tool.c:4: tool calls send\n", "Cannot open missing\nCannot open gone\n", 1),
    sites("callsites only a missing file", {"send", "missing"}, "", "Cannot open missing\n" + kNoLineNumbers, 1),
    with_stdin(e2e::make_case("callsites", "callsites directory as standard input", {"send"}, {}, "", "",
                              "callsites: read error on standard input: Is a directory\n" + kNoLineNumbers, 1),
               Attach::Directory),
    sites("callsites read error before a file", {"send", "/proc/self/mem", "tree.lst"},
          "my src/tool.c:4: tool calls send\n", "callsites: read error on /proc/self/mem: Input/output error\n", 1),

    // The command line.
    // A file after a name as people type it: without "./", or a trailing
    // part of the path on a component boundary that one file ends in; the
    // path as written wins over longer ones that end in it.
    sites("callsites file written as the last part of its path", {"-d", "helper (io.c)", "tree.lst"},
          "disk/io.c:4: definition of helper (static)\n"),
    sites("callsites file written with ./", {"-d", "helper (./disk/io.c)", "tree.lst"},
          "disk/io.c:4: definition of helper (static)\n"),
    sites("callsites trailing part that two paths end in", {"-d", "info (info.c)", "tree.lst"}, "",
          "Unknown name info (info.c)\ninfo is defined in log/a/info.c, log/b/info.c, log/c/info.c\n", 1),
    sites("callsites trailing directories tell them apart", {"-d", "info (b/info.c)", "tree.lst"},
          "log/b/info.c:7: definition of info\n"),
    sites("callsites trailing part cut inside a component", {"-d", "info (g/b/info.c)", "tree.lst"}, "",
          "Unknown name info (g/b/info.c)\ninfo is defined in log/a/info.c, log/b/info.c, log/c/info.c\n", 1),
    e2e::make_case("callsites", "callsites path written whole among longer ones", {"-d", "f (mgmt.c)", "l"},
                   {{"l", kHeader + "*./src/shared/mgmt.c\nf 3\n*mgmt.c\nf 8\n"}}, "", "mgmt.c:8: definition of f\n"),
    e2e::make_case("callsites", "callsites path written whole with ./ among longer ones", {"-d", "f (./mgmt.c)", "l"},
                   {{"l", kHeader + "*./src/shared/mgmt.c\nf 3\n*mgmt.c\nf 8\n"}}, "", "mgmt.c:8: definition of f\n"),
    e2e::make_case("callsites", "callsites trailing part of a path scanned from ./", {"-d", "f (shared/mgmt.c)", "l"},
                   {{"l", kHeader + "*./src/shared/mgmt.c\nf 3\n*mgmt.c\nf 8\n"}}, "",
                   "./src/shared/mgmt.c:3: definition of f\n"),
    e2e::make_case("callsites", "callsites path scanned from ./ written without it",
                   {"create_request (src/shared/mgmt.c)", "l"},
                   {{"l", kHeader +
                              "*./src/shared/mgmt.c\ncreate_request 3\n*./src/main.c\nmain 1\n\tcreate_request 2\n"
                              "*./src/other/mgmt.c\ncreate_request 5 static\n"}},
                   "", "./src/main.c:2: main calls create_request (./src/shared/mgmt.c)\n"),
    // A static function that another file calls as well (a call that goes to
    // the library name) is one of two nodes of its name, shown with its file,
    // though the asked name's lines lie far from those calls.
    e2e::make_case("callsites", "callsites caller whose name is also called where it cannot be seen", {"x", "l"},
                   {{"l", kHeader + "*a.c\nlone 2 static\n\tx 3\n*b.c\nmain 1\n\tlone 2\n\tx 4\nx 9\n"}}, "",
                   "a.c:3: lone (a.c) calls x\nb.c:4: main calls x\n"),
    e2e::make_case("callsites", "callsites -c callee whose name is also called where it cannot be seen",
                   {"-c", "main", "l"}, {{"l", kHeader + "*a.c\nmain 1\n\tlone 2\nlone 5 static\n*c.c\nuse 1\n\tlone 5\n"}},
                   "", "a.c:2: main calls lone (a.c)\n"),
    sites("callsites -- before a name that looks like an option", {"-d", "--", "-x", "tree.lst"}, "",
          "Unknown name -x\n", 1),
    sites("callsites unknown option", {"-x", "send", "tree.lst"}, "", "callsites: unknown option -x\n" + kUsage, 2),
    sites("callsites unknown letter among options", {"-dv", "send", "tree.lst"}, "",
          "callsites: unknown option -v\n" + kUsage, 2),
    sites("callsites long option named whole", {"-d", "--verbose", "send", "tree.lst"}, "",
          "callsites: unknown option --verbose\n" + kUsage, 2),
    sites("callsites no name", {}, "", "callsites: missing NAME\n" + kUsage, 2),
    sites("callsites option without a name", {"-d", "--"}, "", "callsites: missing NAME\n" + kUsage, 2),
    with_stdout_full(sites("callsites full output", {"info", "tree.lst"}, "",
                           "callsites: write error: No space left on device\n", 1)),
};

// Has to stay below the table, which is filled at start-up and must be complete before anything
// set up here reads it. A new run needs only another row in kCases, and nothing has to change at
// this point.
E2E_TABLE(CallsitesEndToEnd, kCases);

}  // namespace
