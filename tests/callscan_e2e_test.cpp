/*
 * Runs callscan on small source files and compares the exact bytes of its standard output and
 * error, and its exit status, with what a table row expects. A row gives the arguments, the files
 * to set up and the results, and E2E_TABLE makes tests of a table. Most tables run twice, as
 * written and through on_threads, which puts thread counts in front of the arguments while the
 * expected results stay the same. Generators such as calls_of and call_lines build large inputs
 * and their matching outputs, so they must be changed together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "located_tree.h"

namespace {

using e2e::Attach;
using e2e::Case;

// A bound on the address space of a run that would read without end, so
// that it fails at once; the sanitizers reserve more than any such bound.
#if defined(SANITIZED_BUILD) || defined(__SANITIZE_THREAD__)
constexpr rlim_t kEndlessReadGuard = 0;
#else
// 4 GiB. The one is an rlim_t before it is shifted, because shifting a 32-bit int by 32 places is
// undefined. The case that names a link to /dev/zero as its configuration runs under this bound.
constexpr rlim_t kEndlessReadGuard = rlim_t{1} << 32;
#endif

const char* kProg =
    "int main(void)\n"
    "{\n"
    "    setup();\n"
    "    printf(\"%d\\n\", 1);\n"
    "    printf(\"{\");\n"
    "}\n"
    "static void setup(void) { }\n";

// The plain list for kProg: a star line for the file, definitions at the start of a line, and
// their calls after one TAB. Calls are not merged, so printf stands twice. The file name is part
// of the text, so a case that expects this list has to give the source as prog.c.
const char* kProgList = "*prog.c\nmain\n\tsetup\n\tprintf\n\tprintf\nsetup\n";

// A prototype, a line comment with an apostrophe (which opens a constant
// that runs to the end in the default mode), a conditional that opens a
// brace in each branch and a member call.
const char* kTodays =
    "static int copy(char *to);\n"
    "static int copy(char *to) { return strlen(to); }\n"
    "int main(void) {\n"
    "  // don't forget g(1)\n"
    "#ifdef LOUD\n"
    "  if (copy(0)) {\n"
    "#else\n"
    "  if (1) {\n"
    "#endif\n"
    "  }\n"
    "  return s->len(1);\n"
    "}\n";

// Without options the macro's own name stands before a parenthesis outside braces, so MAX is
// listed as a definition ahead of f. With -d the #define line is skipped, and MAX remains just as
// a call below f. The macro's body adds no lines, since none of its parentheses follows a name.
const char* kMacro = "#define MAX(a, b) ((a) > (b) ? (a) : (b))\nint f(int x) { return MAX(x, 0); }\n";

// A tree of folders: nested ones, a folder whose name ends in .c, a file
// that is not C, a link to a file, a link back up (a loop), a link to a
// folder, and a link to itself, which cannot be opened.
const std::vector<e2e::File> kTree = {
    {"src", "", 0755, true},
    {"src/main.c", "int main(void) { helper(); }\n"},
    {"src/b.h", "static int inl(void) { return 0; }\n"},
    {"src/notes.txt", "f() { g(); }\n"},
    {"src/a.c", "", 0755, true},
    {"src/a.c/in.c", "in() { }\n"},
    {"src/sub", "", 0755, true},
    {"src/sub/util.c", "helper() { puts(); }\n"},
    {"src/sub/deeper", "", 0755, true},
    {"src/sub/deeper/x.c", "x() { }\n"},
    {"src/link.c", "", 0644, false, "sub/util.c"},
    {"src/sub/deeper/up", "", 0644, false, "../.."},
    {"src/sub.h", "", 0644, false, "sub"},
    {"src/self.c", "", 0644, false, "self.c"},
    {"srclink", "", 0644, false, "src"},
};

// One name to a line, from the first number up to but not including the last, as an ignore file
// wants them. names(0, 512) therefore ends with n511, and n512 is the first name that is not
// ignored.
std::string names(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "n" + std::to_string(i) + "\n";
  return text;
}

// A source with one function f that calls the same half-open range of names, one to a line. For
// calls_of(510, 514) the calls are n510 to n513; with the first 512 names ignored, n512 and n513
// are left.
std::string calls_of(int from, int to) {
  std::string source = "void f() {\n";
  for (int i = from; i < to; ++i) source += "n" + std::to_string(i) + "();\n";
  // The closing brace brings the depth back to 0, so f is complete and whatever is scanned next
  // starts outside it.
  return source + "}\n";
}

// The lines a call list holds for the calls of calls_of, without the file line and without f. A
// case may ask for a smaller range than it scans: with 600 calls and 512 names ignored,
// call_lines(512, 600) is what remains.
std::string call_lines(int from, int to) {
  std::string list;
  for (int i = from; i < to; ++i) list += "\tn" + std::to_string(i) + "\n";
  return list;
}

// The plain format and the default reading. A name before a parenthesis is a call at a brace depth
// above 0 and a definition otherwise: in "} } f(); { g(); { { h(x);" the depth is -2 at f, -1 at g
// and 1 at h, so h alone is a call. Ignore lists are written over from the first slot without
// clearing the rest: a, b, c followed by a list holding x leaves x, b, c in force, so a is listed
// again. Designated fields must keep the order in which Case declares them.
const std::vector<Case> kCallscanCases = {
    {.name = "worked example", .program = "callscan", .args = {"prog.c"}, .files = {{"prog.c", kProg}},
     .out = kProgList},
    {.name = "no arguments write nothing", .program = "callscan", .in = "f() { g(); }"},
    {.name = "empty source gives its file line", .program = "callscan", .args = {"e.c"}, .files = {{"e.c", ""}},
     .out = "*e.c\n"},
    {.name = "file named twice gives two sections", .program = "callscan", .args = {"prog.c", "prog.c"},
     .files = {{"prog.c", kProg}}, .out = std::string(kProgList) + kProgList},
    {.name = "file name kept as given", .program = "callscan", .args = {"./sub/../prog.c"},
     .files = {{"sub", "", 0755, true}, {"prog.c", "f(x);"}}, .out = "*./sub/../prog.c\nf\n"},
    {.name = "cannot open goes on", .program = "callscan", .args = {"missing.c", "prog.c"},
     .files = {{"prog.c", kProg}}, .out = kProgList, .err = "Cannot open missing.c\n"},
    {.name = "long name in a message is whole", .program = "callscan", .args = {std::string(3000, 'x')},
     .err = "Cannot open " + std::string(3000, 'x') + "\n"},
    {.name = "directory cannot be opened", .program = "callscan", .args = {"dir", "prog.c"},
     .files = {{"dir", "", 0755, true}, {"prog.c", kProg}}, .out = kProgList, .err = "Cannot open dir\n"},
    {.name = "keywords give no lines", .program = "callscan", .args = {"k.c"},
     .files = {{"k.c", "int f(int n) { if (n) return (n); while (n) for (;;) switch (n) {} "
                       "exit(sizeof(n)); g(n); }\n"}},
     .out = "*k.c\nf\n\tg\n"},
    {.name = "repeated calls each give a line", .program = "callscan", .args = {"r.c"},
     .files = {{"r.c", "f() { g(); g(); g(); f(); }"}}, .out = "*r.c\nf\n\tg\n\tg\n\tg\n\tf\n"},
    {.name = "more close braces give definitions, next file starts at 0", .program = "callscan",
     .args = {"b.c", "c.c"}, .files = {{"b.c", "} } f(); { g(); { { h(x);"}, {"c.c", "{ k(); }"}},
     .out = "*b.c\nf\ng\n\th\n*c.c\n\tk\n"},
    {.name = "call lines before the first definition", .program = "callscan", .args = {"s.c"},
     .files = {{"s.c", "struct ops { int (*open)(void); };\nint main() { go(); }\n"}},
     .out = "*s.c\n\tint\nmain\n\tgo\n"},
    {.name = "CR LF reads as LF", .program = "callscan", .args = {"prog.c"},
     .files = {{"prog.c", [] {
                  // Builds kProg with CR LF line ends. The expected list is the one for plain LF,
                  // so a carriage return must not become part of a name or change what is found.
                  // The function itself is handed over as the file's contents, not its result.
                  std::string crlf;
                  for (const char* p = kProg; *p; ++p) {
                    // The CR goes in front of the line feed and other bytes are copied as they
                    // are. The \n in the printf format is a backslash and a letter in the source
                    // text, so it gets none.
                    if (*p == '\n') crlf += '\r';
                    crlf += *p;
                  }
                  return crlf;
                }}},
     .out = kProgList},
    {.name = "byte 0x1A ends the file", .program = "callscan", .args = {"z.c"},
     .files = {{"z.c", "f() { g(); }\x1a h() { k(); }"}}, .out = "*z.c\nf\n\tg\n"},
    {.name = "unclosed string keeps lines and goes on", .program = "callscan", .args = {"u.c", "prog.c"},
     .files = {{"u.c", "f() { g(\"abc); }\n"}, {"prog.c", kProg}},
     .out = std::string("*u.c\nf\n\tg\n") + kProgList, .err = "Unexpected EOF!\n"},
    {.name = "name of 199 bytes whole, longer cut", .program = "callscan", .args = {"n.c"},
     .files = {{"n.c", std::string(199, 'a') + "(x);\n" + std::string(100000, 'b') + "(x);\n"}},
     .out = "*n.c\n" + std::string(199, 'a') + "\n" + std::string(199, 'b') + "\n"},

    // Options.
    {.name = "define switch skips macro lines", .program = "callscan", .args = {"-d", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nf\n\tMAX\n"},
    {.name = "define switch affects only later files", .program = "callscan", .args = {"m.c", "-d", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n*m.c\nf\n\tMAX\n"},
    {.name = "only the letter after - counts", .program = "callscan", .args = {"-dx", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nf\n\tMAX\n"},
    {.name = "unknown options", .program = "callscan", .args = {"-x", "-D", "-I", "-", "--d", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n",
     .err = "Unknown option x\nUnknown option D\nUnknown option I\nUnknown option \nUnknown option -d\n"},
    {.name = "-i takes the next argument whatever it is", .program = "callscan", .args = {"-i", "-d", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n", .err = "Cannot open ignore file -d\n"},
    {.name = "-ifoo is -i with the next argument", .program = "callscan", .args = {"-ifoo", "ign", "m.c"},
     .files = {{"m.c", kMacro}, {"ign", "MAX\n"}}, .out = "*m.c\nf\n"},
    {.name = "-i as last argument", .program = "callscan", .args = {"m.c", "-i"}, .files = {{"m.c", kMacro}},
     .out = "*m.c\nMAX\nf\n\tMAX\n", .err = "Missing ignore file name after -i\n"},
    {.name = "-m reads today's C in later files only", .program = "callscan", .args = {"t.c", "-m", "t.c"},
     .files = {{"t.c", kTodays}},
     .out = "*t.c\ncopy\ncopy\n\tstrlen\nmain\n*t.c\ncopy\n\tstrlen\nmain\n\tcopy\n",
     .err = "Unexpected EOF!\n"},
    {.name = "-m with another letter after it", .program = "callscan", .args = {"-mx", "t.c"},
     .files = {{"t.c", kTodays}}, .out = "*t.c\ncopy\n\tstrlen\nmain\n\tcopy\n"},
    {.name = "-m names the file that ends inside a constant", .program = "callscan",
     .args = {"-m", "u.c", "dir/v.c"}, .files = {{"u.c", "int f(void) { g(\"abc); }\n"}, {"dir", "", 0755, true},
     {"dir/v.c", "int h(void) { k('x); }"}},
     .out = "*u.c\nf\n\tg\n*dir/v.c\nh\n\tk\n", .err = "Unexpected EOF in u.c!\nUnexpected EOF in dir/v.c!\n"},
    {.name = "-m: an ignored definition takes its calls with it", .program = "callscan",
     .args = {"-m", "-i", "ign", "t.c"}, .files = {{"ign", "main\n"}, {"t.c", kTodays}}, .out = "*t.c\ncopy\n\tstrlen\n"},

    // Directories under -R, and standard input.
    {.name = "-R walks nested folders in byte order of the paths, each file once", .program = "callscan",
     .args = {"-R", "src"}, .files = kTree,
     .out = "*src/a.c/in.c\nin\n*src/b.h\ninl\n*src/main.c\nmain\n\thelper\n"
            "*src/sub/deeper/x.c\nx\n*src/sub/util.c\nhelper\n\tputs\n",
     .err = "Cannot open src/self.c\n"},
    {.name = "directory without -R cannot be opened", .program = "callscan", .args = {"src", "src/main.c"},
     .files = kTree, .out = "*src/main.c\nmain\n\thelper\n", .err = "Cannot open src\n"},
    {.name = "-R applies to later arguments, a file named twice is read twice", .program = "callscan",
     .args = {"src/sub", "-R", "src/sub/", "src/sub/util.c"}, .files = kTree,
     .out = "*src/sub/deeper/x.c\nx\n*src/sub/util.c\nhelper\n\tputs\n*src/sub/util.c\nhelper\n\tputs\n",
     .err = "Cannot open src/sub\n"},
    {.name = "-R: a link to a file the walk holds is left out; of two links to one file, the first stays",
     .program = "callscan", .args = {"-R", "t"},
     .files = {{"t", "", 0755, true}, {"t/lib", "", 0755, true}, {"t/lib/bt", "", 0755, true},
               {"t/lib/a.h", "a() { }\n"}, {"t/lib/bt/a.h", "", 0644, false, "../a.h"}, {"out.h", "o() { }\n"},
               {"t/lib/bt/o.h", "", 0644, false, "../../../out.h"}, {"t/lib/bt/p.h", "", 0644, false, "../../../out.h"},
               {"t/lib/z.h", "", 0644, false, "../../out.h"}},
     .out = "*t/lib/a.h\na\n*t/lib/bt/o.h\no\n"},
    {.name = "-X leaves out files and folders by name, or by path below the directory with a /",
     .program = "callscan", .args = {"-X", "tools", "-X", "src/gen*", "-R", "t/"},
     .files = {{"t", "", 0755, true}, {"t/tools", "", 0755, true}, {"t/tools/x.c", "x() { }\n"},
               {"t/src", "", 0755, true}, {"t/src/tools", "", 0755, true}, {"t/src/tools/y.c", "y() { }\n"},
               {"t/src/gen1", "", 0755, true}, {"t/src/gen1/z.c", "z() { }\n"}, {"t/src/gen.c", "g() { }\n"},
               {"t/src/sub", "", 0755, true}, {"t/src/sub/gen.c", "s() { }\n"}, {"t/a.c", "a() { }\n"}},
     .out = "*t/a.c\na\n*t/src/sub/gen.c\ns\n"},
    {.name = "-X applies to the walks after it, and files named are scanned", .program = "callscan",
     .args = {"-R", "t", "-X", "*.h", "t", "t/b.h", "-X"},
     .files = {{"t", "", 0755, true}, {"t/a.c", "a() { }\n"}, {"t/b.h", "b() { }\n"}},
     .out = "*t/a.c\na\n*t/b.h\nb\n*t/a.c\na\n*t/b.h\nb\n", .err = "Missing pattern after -X\n"},
    {.name = "-R with a missing name and an empty folder", .program = "callscan", .args = {"-R", "missing", "empty"},
     .files = {{"empty", "", 0755, true}}, .err = "Cannot open missing\n"},
    {.name = "-R follows a link to a folder only when it is named", .program = "callscan",
     .args = {"-Rx", "srclink/sub/deeper"}, .files = kTree, .out = "*srclink/sub/deeper/x.c\nx\n"},
    {.name = "-m applies to the files of a walk", .program = "callscan", .args = {"-R", "-m", "t"},
     .files = {{"t", "", 0755, true}, {"t/t.c", kTodays}}, .out = "*t/t.c\ncopy\n\tstrlen\nmain\n\tcopy\n"},
    {.name = "-R: names with control bytes are told, not scanned",
     .program = "callscan", .args = {"-R", "t"},
     .files = {{"t", "", 0755, true}, {"t/a\nevil\n\tinjected.c", "f() { g(); }\n"}, {"t/b\r.c", "b() { }\n"},
               {"t/c\x1a.c", "c() { }\n"}, {"t/d\\.c", "d() { }\n"}, {"t/e\t.c", "e() { }\n"}},
     .out = "*t/d\\.c\nd\n*t/e\t.c\ne\n",
     .err = "callscan: cannot write the name of t/a\\nevil\\n\tinjected.c in a call list\n"
            "callscan: cannot write the name of t/b\\r.c in a call list\n"
            "callscan: cannot write the name of t/c\\x1a.c in a call list\n",
     .status = 1},
    {.name = "named file whose name a list cannot hold", .program = "callscan",
     .args = {"x\ny.c", "prog.c", "a\\b\r.c"}, .files = {{"prog.c", kProg}, {"x\ny.c", "f() { }\n"}},
     .out = kProgList,
     .err = "callscan: cannot write the name of x\\ny.c in a call list\n"
            "callscan: cannot write the name of a\\\\b\\r.c in a call list\n",
     .status = 1},
    {.name = "-R warns once of paths longer than a reader's piece", .program = "callscan",
     .args = {"-R", "t", "t"},
     .files = {{"t", "", 0755, true}, {"t/" + std::string(194, 'a') + ".c", "a() { }\n"},
               {"t/" + std::string(193, 'b') + ".c", "b() { }\n"}, {"t/" + std::string(250, 'c') + ".c", "c() { }\n"}},
     .out = "*t/" + std::string(194, 'a') + ".c\na\n*t/" + std::string(193, 'b') + ".c\nb\n*t/" +
            std::string(250, 'c') + ".c\nc\n*t/" + std::string(194, 'a') + ".c\na\n*t/" + std::string(193, 'b') +
            ".c\nb\n*t/" + std::string(250, 'c') + ".c\nc\n",
     .err = "callscan: the path t/" + std::string(194, 'a') +
            ".c is too long for the readers of a plain call list, which take a line in pieces (callnest 199 bytes, "
            "the others 511); -n writes a located list, whose lines they take whole\n"},
    {.name = "-R -n: long paths draw no warning", .program = "callscan", .args = {"-n", "-R", "t"},
     .files = {{"t", "", 0755, true}, {"t/" + std::string(250, 'c') + ".c", "c() { }\n"}},
     .out = "#calltools located call list 1\n*t/" + std::string(250, 'c') + ".c\nc 1\n"},
    {.name = "a long path named without -R draws no warning", .program = "callscan",
     .args = {std::string(250, 'c') + ".c"}, .files = {{std::string(250, 'c') + ".c", "c() { }\n"}},
     .out = "*" + std::string(250, 'c') + ".c\nc\n"},
    {.name = "-R takes regular files only: a FIFO, a device, links to them", .program = "callscan",
     .args = {"-R", "t", "/dev/null"},
     .files = {{"t", "", 0755, true}, {"t/a.c", "a() { }\n"}, {"t/fifo.c", "", 0644, false, "", true},
               {"t/null.c", "", 0644, false, "/dev/null"}, {"t/tofifo.h", "", 0644, false, "fifo.c"},
               {"t/z.c", "z() { }\n"}},
     .out = "*t/a.c\na\n*t/z.c\nz\n*/dev/null\n"},
    {.name = "-m and -R after the last file are told", .program = "callscan",
     .args = {"-R", "t", "-m", "t.c", "-Rx", "-d", "-n", "-i", "ign", "-j2", "-mq", "-X", "*.c"},
     .files = {{"t", "", 0755, true}, {"t/t.c", "f() { g(); }\n"}, {"t.c", "// x(\nh() { k(); }\n"}, {"ign", "f\n"}},
     .out = "#calltools located call list 1\n*t/t.c\nf 1\n\tg 1\n*t.c\nh 2\n\tk 2\n",
     .err = "callscan: -Rx after the last file has no effect\ncallscan: -mq after the last file has no effect\n"
            "callscan: -X after the last file has no effect\n"},
    {.name = "options after the last file are told where they stand", .program = "callscan",
     .args = {"dir", "-m", "-R"}, .files = {{"dir", "", 0755, true}}, .stderr_to_stdout = true,
     .out = "Cannot open dir\ncallscan: -m after the last file has no effect\n"
            "callscan: -R after the last file has no effect\n"},
    {.name = "-r and -c after the last file are told", .program = "callscan",
     .args = {"-m", "-n", "t.c", "-r", "-c", "missing.h", "-i", "ign"}, .files = {{"t.c", "f() { g(); }\n"}},
     .out = "#calltools located call list 1\n*t.c\nf 1\n\tg 1\n",
     .err = "callscan: -r after the last file has no effect\ncallscan: -c after the last file has no effect\n"
            "Cannot open configuration file missing.h\nCannot open ignore file ign\n"},
    {.name = "-m with no file at all is told", .program = "callscan", .args = {"-m"},
     .err = "callscan: -m after the last file has no effect\n"},
    {.name = "lone hyphen is an unknown option and standard input is not read", .program = "callscan",
     .args = {"-", "prog.c", "-"}, .files = {{"prog.c", kProg}}, .in = "f() { g(); }", .out = kProgList,
     .err = "Unknown option \nUnknown option \n"},
    {.name = "/dev/stdin names standard input", .program = "callscan", .args = {"prog.c", "/dev/stdin"},
     .files = {{"prog.c", kProg}}, .in = "f() { g(); }", .out = std::string(kProgList) + "*/dev/stdin\nf\n\tg\n"},
    {.name = "/dev/stdin under -m", .program = "callscan", .args = {"-m", "/dev/stdin", "t.c"},
     .files = {{"t.c", kTodays}}, .in = kTodays,
     .out = "*/dev/stdin\ncopy\n\tstrlen\nmain\n\tcopy\n*t.c\ncopy\n\tstrlen\nmain\n\tcopy\n"},

    // Ignore lists.
    {.name = "ignored names give no lines", .program = "callscan", .args = {"-i", "ign", "prog.c"},
     .files = {{"ign", "printf\nsetup\n"}, {"prog.c", kProg}}, .out = "*prog.c\nmain\n"},
    {.name = "ignore file without final line feed", .program = "callscan", .args = {"-i", "ign", "prog.c"},
     .files = {{"ign", "printf"}, {"prog.c", kProg}}, .out = "*prog.c\nmain\n\tsetup\nsetup\n"},
    {.name = "ignore names are whole lines", .program = "callscan", .args = {"-i", "ign", "prog.c"},
     .files = {{"ign", "printf \n\tsetup\n"}, {"prog.c", kProg}}, .out = kProgList},
    {.name = "ignore list with CR LF", .program = "callscan", .args = {"-i", "ign", "prog.c"},
     .files = {{"ign", "printf\r\n"}, {"prog.c", kProg}}, .out = "*prog.c\nmain\n\tsetup\nsetup\n"},
    {.name = "empty third line ends the consulted list", .program = "callscan", .args = {"-i", "ign", "s.c"},
     .files = {{"ign", "a\nb\n\nc\n"}, {"s.c", "{ a(); b(); c(); d(); }"}}, .out = "*s.c\n\tc\n\td\n"},
    {.name = "line of 511 bytes is followed by an empty name", .program = "callscan",
     .args = {"-i", "ign", "s.c"},
     .files = {{"ign", std::string(511, 'q') + "\nc\n"}, {"s.c", "{ " + std::string(511, 'q') + "(); c(); }"}},
     .out = "*s.c\n\t" + std::string(199, 'q') + "\n\tc\n"},
    {.name = "long line gives several names", .program = "callscan", .args = {"-i", "ign", "s.c"},
     .files = {{"ign", std::string(511, 'q') + "abc\n"}, {"s.c", "{ abc(); q(); }"}}, .out = "*s.c\n\tq\n"},
    {.name = "512 names draw the message and all are in force", .program = "callscan",
     .args = {"-i", "ign", "s.c"}, .files = {{"ign", names(0, 512)}, {"s.c", calls_of(510, 514)}},
     .out = "*s.c\nf\n\tn512\n\tn513\n", .err = "Ignore list too large.  Extras ignored.\n"},
    {.name = "names after the 512th are not read", .program = "callscan", .args = {"-i", "ign", "s.c"},
     .files = {{"ign", names(0, 600)}, {"s.c", calls_of(0, 600)}},
     .out = "*s.c\nf\n" + call_lines(512, 600), .err = "Ignore list too large.  Extras ignored.\n"},
    {.name = "unopenable ignore file keeps the list in force", .program = "callscan",
     .args = {"-i", "ign", "-i", "missing", "prog.c"}, .files = {{"ign", "printf\n"}, {"prog.c", kProg}},
     .out = "*prog.c\nmain\n\tsetup\nsetup\n", .err = "Cannot open ignore file missing\n"},
    {.name = "second list overwrites from the first slot", .program = "callscan",
     .args = {"-i", "one", "-i", "two", "s.c"}, .files = {{"one", "a\nb\nc\n"}, {"two", "x\n"}, {"s.c",
     "{ a(); b(); c(); x(); y(); }"}}, .out = "*s.c\n\ta\n\ty\n"},
    {.name = "ignore list applies to later files only", .program = "callscan",
     .args = {"prog.c", "-i", "ign", "prog.c"}, .files = {{"ign", "printf\n"}, {"prog.c", kProg}},
     .out = std::string(kProgList) + "*prog.c\nmain\n\tsetup\nsetup\n"},

    // Standard output that cannot be written.
    {.name = "full standard output", .program = "callscan", .args = {"prog.c"}, .files = {{"prog.c", kProg}},
     .stdout_mode = Attach::Full, .err = "callscan: write error: No space left on device\n", .status = 1},
    {.name = "closed standard output", .program = "callscan", .args = {"prog.c"}, .files = {{"prog.c", kProg}},
     .stdout_mode = Attach::Closed, .err = "callscan: write error: Bad file descriptor\n", .status = 1},
    {.name = "write error stops the run", .program = "callscan", .args = {"prog.c", "missing.c"},
     .files = {{"prog.c", [] { return std::string(4 << 20, ' ') + "\n" + calls_of(0, 300000); }}},
     .stdout_mode = Attach::Full, .err = "callscan: write error: No space left on device\n", .status = 1},
};

// The table as written, with no thread count added, so these runs use whatever count callscan
// takes without -j.
E2E_TABLE(CallscanEndToEnd, kCallscanCases);

// Every case above once more on one thread and on several, -j in both of its
// forms before the other arguments: the bytes and the status are the same.
std::vector<Case> on_threads(const std::vector<Case>& cases) {
  // One thread gives the serial order to compare with, two and sixteen let files finish out of
  // order. Both spellings appear, the number as an argument of its own and joined to the letter,
  // so that each is tried in front of a wide range of other options.
  const std::vector<std::vector<std::string>> counts = {{"-j", "1"}, {"-j2"}, {"-j", "16"}};
  std::vector<Case> all;
  for (const Case& c : cases) {
    for (const std::vector<std::string>& count : counts) {
      // Works on a copy, because the same row is needed again for the next count and the table
      // itself also runs unchanged.
      Case threaded = c;
      // The count goes into the name as it was written, giving "-j 1: worked example" and "-j2:
      // worked example". This keeps the three variants of a row apart in the test output.
      threaded.name = count[0] + (count.size() > 1 ? " " + count[1] : "") + ": " + c.name;
      // The count has to go in front. Some rows end with an option that lacks its argument, such
      // as m.c -i, and expect a message about it. With -j added at the end, -i would take it as
      // the name of the ignore file and the row would test something else. An option told as
      // coming after the last file would not be affected, but one order for the whole table keeps
      // the expected results valid.
      threaded.args.insert(threaded.args.begin(), count.begin(), count.end());
      all.push_back(std::move(threaded));
    }
  }
  return all;
}

// Three runs for each row above, against the same expected bytes. The table must be defined before
// this line, since objects at namespace scope in one file are initialized in the order of their
// definitions.
E2E_TABLE(CallscanThreadsTable, on_threads(kCallscanCases));

// Each file calls 50 names, starting at its own number: f0.c calls n0 to n49 and f1.c calls n1 to
// n50. No two files have the same contents, so output that is put under the wrong file name does
// not match, even though neighbours share 49 names.
std::vector<e2e::File> many_files(int count) {
  std::vector<e2e::File> files;
  for (int i = 0; i < count; ++i) files.push_back({"f" + std::to_string(i) + ".c", calls_of(i, i + 50)});
  return files;
}

// The arguments for many_files, in the same order and with the same spelling. The order matters
// because the lists must come out in argument order, whichever thread finishes first.
std::vector<std::string> file_names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(i) + ".c");
  return names;
}

// The expected output for many_files read in the order of file_names. A file gives 52 lines: its
// star line, f and 50 calls. For 400 files that makes 20800 lines, enough for a section that is
// out of place or torn by another thread to show.
std::string many_lists(int count) {
  std::string list;
  // The range must stay the same as in many_files, or the two no longer describe the same calls.
  for (int i = 0; i < count; ++i) list += "*f" + std::to_string(i) + ".c\nf\n" + call_lines(i, i + 50);
  return list;
}

// Joins two argument lists, so that a row of a table can put options before generated file names
// in one expression. The front is taken by value and extended, so the caller's lists stay as they
// were.
std::vector<std::string> plus(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Counts from 1 to 1024 are taken, leading zeros included; 0, 1025, a sign, a blank or a letter is
// refused. 99999999999 does not fit in 32 bits and must be refused too, not wrapped to some
// smaller number. A refused count still uses up its argument: in -j -d m.c the -d is not an option
// any more, so MAX is listed as without it. The two blanks before the 2 in one message are the
// message's own and the argument's. In the case with both outputs joined, messages must stand
// between the lists where their arguments stand.
const std::vector<Case> kThreadOptionCases = {
    {.name = "-j stands anywhere and counts for the whole run", .program = "callscan",
     .args = {"m.c", "-j", "3", "-d", "m.c", "-j1"}, .files = {{"m.c", kMacro}},
     .out = "*m.c\nMAX\nf\n\tMAX\n*m.c\nf\n\tMAX\n"},
    {.name = "-j takes the next argument whatever it is", .program = "callscan", .args = {"-j", "-d", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n", .err = "Bad thread count after -j: -d\n"},
    {.name = "bad thread counts are told where they stand", .program = "callscan",
     .args = {"-j0", "m.c", "-j", "1025", "-jx", "-j", "", "-j", "-3", "-j+2", "-j 2", "-j99999999999", "-j00002", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n*m.c\nMAX\nf\n\tMAX\n",
     .err = "Bad thread count after -j: 0\nBad thread count after -j: 1025\nBad thread count after -j: x\n"
            "Bad thread count after -j: \nBad thread count after -j: -3\nBad thread count after -j: +2\n"
            "Bad thread count after -j:  2\nBad thread count after -j: 99999999999\n"},
    {.name = "the largest thread count", .program = "callscan", .args = {"-j1024", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n"},
    {.name = "-j as last argument", .program = "callscan", .args = {"m.c", "-j"}, .files = {{"m.c", kMacro}},
     .out = "*m.c\nMAX\nf\n\tMAX\n", .err = "Missing thread count after -j\n"},
    {.name = "-i takes -j as its file name", .program = "callscan", .args = {"-i", "-j", "4", "m.c"},
     .files = {{"m.c", kMacro}}, .out = "*m.c\nMAX\nf\n\tMAX\n",
     .err = "Cannot open ignore file -j\nCannot open 4\n"},
    {.name = "messages among the lines of many threads", .program = "callscan",
     .args = {"-j8", "prog.c", "-jx", "missing.c", "u.c", "-q", "prog.c", "-i", "nothing", "dir", "prog.c"},
     .files = {{"prog.c", kProg}, {"u.c", "f() { g(\"abc); }\n"}, {"dir", "", 0755, true}},
     .stderr_to_stdout = true,
     .out = std::string(kProgList) + "Bad thread count after -j: x\nCannot open missing.c\n*u.c\nf\n\tg\n"
            "Unexpected EOF!\nUnknown option q\n" + kProgList + "Cannot open ignore file nothing\n"
            "Cannot open dir\n" + kProgList},
    {.name = "full standard output on many threads", .program = "callscan", .args = plus({"-j", "32"}, file_names(400)),
     .files = many_files(400), .stdout_mode = Attach::Full,
     .err = "callscan: write error: No space left on device\n", .status = 1},
    {.name = "closed standard output on many threads", .program = "callscan",
     .args = plus({"-j", "32"}, file_names(400)), .files = many_files(400), .stdout_mode = Attach::Closed,
     .err = "callscan: write error: Bad file descriptor\n", .status = 1},
    {.name = "many files on many threads in order", .program = "callscan", .args = plus({"-j", "7"}, file_names(400)),
     .files = many_files(400), .out = many_lists(400)},
};

// These rows set their own thread counts, so they run once and do not go through on_threads.
E2E_TABLE(CallscanThreadsOptions, kThreadOptionCases);

// -n: the located call list, its header and the line of every name.
using located_tree::kHeader;

// Puts a CR before each line feed. The number of line feeds stays the same, so the line numbers
// expected for the LF text hold for the result as well. The text should have plain LF ends: a CR
// LF already in it would become CR CR LF.
std::string with_crlf(std::string text) {
  std::string crlf;
  for (char c : text) {
    // Tested before the byte is added, so that the CR lands in front of its line feed.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

const char* kStatics =
    "static int a(void) { }\n"
    "static inline void b(void) { }\n"
    "int static c(void) { }\n"
    "int d(void) { }\n"
    "static int e;\n"
    "int f(int x[static 2]) { }\n"
    "static int g(void);\n"
    "int h(void) { }\n"
    "static int\n"
    "k(x) int x; { }\n"
    "extern \"C\" { static void m(void) { } }\n"
    "__printf(2, 3)\nstatic void n(char *fmt, ...) { }\n";

const std::vector<Case> kLocatedCases = {
    {.name = "-n: header, then the line of every name", .program = "callscan", .args = {"-n", "prog.c"},
     .files = {{"prog.c", kProg}},
     .out = kHeader + "*prog.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7\n"},
    {.name = "-n -m marks static definitions", .program = "callscan", .args = {"-m", "-n", "prog.c"},
     .files = {{"prog.c", kProg}},
     .out = kHeader + "*prog.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7 static\n"},
    {.name = "-n with no file writes the header alone", .program = "callscan", .args = {"-n"}, .in = "f() { }",
     .out = kHeader},
    {.name = "-n with a file that cannot be opened", .program = "callscan", .args = {"missing.c", "-n"},
     .out = kHeader, .err = "Cannot open missing.c\n"},
    {.name = "-n stands anywhere and counts for the whole run", .program = "callscan",
     .args = {"prog.c", "-m", "prog.c", "-nx"}, .files = {{"prog.c", kProg}},
     .out = kHeader + "*prog.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7\n"
            "*prog.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7 static\n"},
    {.name = "-i takes -n as its file name", .program = "callscan", .args = {"-i", "-n", "prog.c", "-N"},
     .files = {{"prog.c", kProg}}, .out = kProgList, .err = "Cannot open ignore file -n\nUnknown option N\n"},
    {.name = "-n counts the lines of block comments", .program = "callscan", .args = {"-n", "c.c", "-m", "c.c"},
     .files = {{"c.c", "/* one\ntwo\n*/ int f(void)\n{ /* a\n b */ g(); /**\n**/ h\n (); }\n"}},
     .out = kHeader + "*c.c\nf 3\n\tg 5\n\th 6\n*c.c\nf 3\n\tg 5\n\th 6\n"},
    {.name = "-n -m counts line comments and their continuations", .program = "callscan", .args = {"-n", "-m", "l.c"},
     .files = {{"l.c", "// a \\\n b(1) {\nint f(void) { // c \\\n d();\n g(); }\n"}},
     .out = kHeader + "*l.c\nf 3\n\tg 5\n"},
    {.name = "-n counts backslash continuations", .program = "callscan", .args = {"-n", "-m", "b.c", "-d", "b.c"},
     .files = {{"b.c", "#define M(a) \\\n  a(1) + b(2)\nint f(void) {\\\n g(); }\n"}},
     .out = kHeader + "*b.c\nM 1 macro\n\tb 2\nf 3\n\tg 4\n*b.c\nM 1 macro\n\tb 2\nf 3\n\tg 4\n"},
    {.name = "-n counts the lines of #if 0 branches and directives", .program = "callscan", .args = {"-n", "-m", "i.c"},
     .files = {{"i.c", "#if 0\nint x(void) { y(); }\n#else\nint f(void) {\n#endif\n#pragma a \\\n b\n g(); }\n"}},
     .out = kHeader + "*i.c\nf 4\n\tg 8\n"},
    {.name = "-n counts escaped line feeds in constants", .program = "callscan",
     .args = {"-n", "s.c", "-m", "s.c"},
     .files = {{"s.c", "int f(void)\n{\n  p(\"a\\\n b\");\n  q('\\\n');\n  r(\"{\n\");\n  t();\n}\n"}},
     .out = kHeader + "*s.c\nf 1\n\tp 3\n\tq 5\n\tr 7\n\tt 9\n*s.c\nf 1\n\tp 3\n\tq 5\n\tr 7\n\tt 9\n"},
    {.name = "-n: a name and its ( on different lines", .program = "callscan", .args = {"-n", "w.c", "-m", "w.c"},
     .files = {{"w.c", "int\nf\n\n(void) {\n  g\n\n  (1);\n}\n"}}, .out = kHeader + "*w.c\nf 2\n\tg 5\n*w.c\nf 2\n\tg 5\n"},
    {.name = "-n: CR LF counts once, a lone CR not at all", .program = "callscan",
     .args = {"-n", "crlf.c", "-m", "crlf.c", "cr.c"},
     .files = {{"crlf.c", [] { return with_crlf(kProg); }}, {"cr.c", "int f(void)\r{\rg();\r}\nint h(void) { k(); }\n"}},
     .out = kHeader + "*crlf.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7\n"
            "*crlf.c\nmain 1\n\tsetup 3\n\tprintf 4\n\tprintf 5\nsetup 7 static\n*cr.c\nf 1\n\tg 1\nh 2\n\tk 2\n"},
    {.name = "-n -m: static among the words before the name", .program = "callscan", .args = {"-n", "-m", "st.c", "-i", "ign", "st.c"},
     .files = {{"st.c", kStatics}, {"ign", "a\nm\n"}},
     .out = kHeader + "*st.c\na 1 static\nb 2 static\nc 3 static\nd 4\nf 6\nh 8\nk 10 static\nm 11 static\n"
            "n 13 static\n*st.c\nb 2 static\nc 3 static\nd 4\nf 6\nh 8\nk 10 static\nn 13 static\n"},
    {.name = "-n without -m writes no static", .program = "callscan", .args = {"-n", "st.c"},
     .files = {{"st.c", kStatics}},
     .out = kHeader + "*st.c\na 1\nb 2\nc 3\nd 4\nf 6\ng 7\nh 8\nk 10\n\tm 11\n__printf 12\nn 13\n"},
    {.name = "-n -m: a definition written again by a later branch keeps its line", .program = "callscan",
     .args = {"-n", "-m", "g.c"}, .files = {{"g.c", "int f(void)\n#if A\n{ a(); }\n#else\n{ b(); }\n#endif\n"}},
     .out = kHeader + "*g.c\nf 1\n\ta 3\nf 1\n\tb 5\n"},
    {.name = "-n: a name cut to 199 bytes keeps its line", .program = "callscan", .args = {"-n", "n.c"},
     .files = {{"n.c", "\n\n" + std::string(300, 'a') + "(x);\n"}}, .out = kHeader + "*n.c\n" + std::string(199, 'a') + " 3\n"},
    {.name = "-n on the lines of a file bigger than the buffer", .program = "callscan", .args = {"-n", "big.c", "-m", "big.c"},
     .files = {{"big.c", [] { return std::string(300000, '\n') + "int f(void)\n{\n" + std::string(300000, '\n') + "g(); }\n"; }}},
     .out = kHeader + "*big.c\nf 300001\n\tg 600003\n*big.c\nf 300001\n\tg 600003\n"},
};

// A configuration header, and a source that it decides in part.
const char* kConfig = "#define CONFIG_SMP 1\n#undef CONFIG_DEBUG\n#define CONFIG_HZ 250\n";
const char* kConfigured =
    "#ifdef CONFIG_SMP\n"
    "int a(void) { smp(); }\n"
    "#else\n"
    "int a(void) { up(); }\n"
    "#endif\n"
    "#if CONFIG_DEBUG || CONFIG_HZ < 100\n"
    "int b(void) { }\n"
    "#endif\n"
    "#ifdef CONFIG_OTHER\n"
    "int c(void) { }\n"
    "#endif\n";

// A source with a macro, callbacks and a file-scope table.
const char* kCallbacks =
    "#define new0(t) ((t *) zalloc(sizeof(t)))\n"
    "static int on_timeout(void *d) { return 0; }\n"
    "static const struct ops o = { .probe = my_probe };\n"
    "int main(int argc, char **argv) {\n"
    "  struct s *p = new0(struct s);\n"
    "  add_timeout(on_timeout, argv);\n"
    "  return argc;\n"
    "}\n";

const std::vector<Case> kMacroAndOptionCases = {
    {.name = "-m -n writes macros, -m alone not", .program = "callscan",
     .args = {"-n", "-m", "cb.c"}, .files = {{"cb.c", kCallbacks}},
     .out = kHeader + "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\nmain 4\n\tnew0 5\n\tadd_timeout 6\n"},
    {.name = "plain -m writes no macros", .program = "callscan", .args = {"-m", "cb.c"},
     .files = {{"cb.c", kCallbacks}}, .out = "*cb.c\non_timeout\nmain\n\tnew0\n\tadd_timeout\n"},
    {.name = "-r adds references to the files after it", .program = "callscan",
     .args = {"-n", "-m", "cb.c", "-r", "cb.c"}, .files = {{"cb.c", kCallbacks}},
     .out = kHeader + "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\nmain 4\n\tnew0 5\n\tadd_timeout 6\n"
                      "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\nmy_probe 3 ref\nmain 4\n\tnew0 5\n"
                      "\tadd_timeout 6\n\ton_timeout 6 ref\n"},
    {.name = "-f adds field records to the files after it", .program = "callscan",
     .args = {"-n", "-m", "cb.c", "-f", "cb.c"}, .files = {{"cb.c", kCallbacks}},
     .out = kHeader + "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\nmain 4\n\tnew0 5\n\tadd_timeout 6\n"
                      "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\n=ops.probe my_probe 3\nmain 4\n"
                      "\tnew0 5\n\tadd_timeout 6\n"},
    {.name = "-f without -n changes nothing", .program = "callscan", .args = {"-f", "-m", "cb.c"},
     .files = {{"cb.c", kCallbacks}}, .out = "*cb.c\non_timeout\nmain\n\tnew0\n\tadd_timeout\n"},
    {.name = "-f after the last file is told", .program = "callscan", .args = {"-m", "-n", "cb.c", "-f"},
     .files = {{"cb.c", kCallbacks}},
     .out = kHeader + "*cb.c\nnew0 1 macro\n\tzalloc 1\non_timeout 2 static\nmain 4\n\tnew0 5\n\tadd_timeout 6\n",
     .err = "callscan: -f after the last file has no effect\n"},
    {.name = "-r without -n changes nothing", .program = "callscan", .args = {"-r", "-m", "cb.c"},
     .files = {{"cb.c", kCallbacks}}, .out = "*cb.c\non_timeout\nmain\n\tnew0\n\tadd_timeout\n"},
    {.name = "-c decides the conditions of the files after it", .program = "callscan",
     .args = {"-m", "s.c", "-c", "config.h", "s.c"}, .files = {{"config.h", kConfig}, {"s.c", kConfigured}},
     .out = "*s.c\na\n\tsmp\na\n\tup\nb\nc\n*s.c\na\n\tsmp\nc\n"},
    {.name = "-c with -n", .program = "callscan", .args = {"-n", "-c", "config.h", "-m", "s.c"},
     .files = {{"config.h", kConfig}, {"s.c", kConfigured}}, .out = kHeader + "*s.c\na 2\n\tsmp 2\nc 10\n"},
    {.name = "-cX takes the next argument, whatever it is", .program = "callscan",
     .args = {"-cX", "-m", "-m", "s.c"}, .files = {{"s.c", kConfigured}},
     .out = "*s.c\na\n\tsmp\na\n\tup\nb\nc\n", .err = "Cannot open configuration file -m\n"},
    {.name = "a configuration that cannot be opened leaves the one in force", .program = "callscan",
     .args = {"-m", "-c", "config.h", "-c", "missing.h", "s.c"},
     .files = {{"config.h", kConfig}, {"s.c", kConfigured}}, .out = "*s.c\na\n\tsmp\nc\n",
     .err = "Cannot open configuration file missing.h\n"},
    {.name = "a configuration that is a link to /dev/zero or a named pipe is not read", .program = "callscan",
     .args = {"-m", "-c", "config.h", "-c", "zero.h", "-c", "fifo.h", "s.c"},
     .files = {{"config.h", kConfig}, {"s.c", kConfigured}, {.name = "zero.h", .link_to = "/dev/zero"},
               {.name = "fifo.h", .fifo = true}},
     .address_space_limit = kEndlessReadGuard, .time_limit = 60, .out = "*s.c\na\n\tsmp\nc\n",
     .err = "Cannot open configuration file zero.h\nCannot open configuration file fifo.h\n"},
    {.name = "a later configuration replaces the earlier one", .program = "callscan",
     .args = {"-m", "-c", "config.h", "-c", "other.h", "s.c"},
     .files = {{"config.h", kConfig}, {"other.h", "#undef CONFIG_SMP\n"}, {"s.c", kConfigured}},
     .out = "*s.c\na\n\tup\nb\nc\n"},
    {.name = "-c as the last argument", .program = "callscan", .args = {"-m", "s.c", "-c"},
     .files = {{"s.c", "int f(void) { }\n"}}, .out = "*s.c\nf\n",
     .err = "Missing configuration file name after -c\n"},
    {.name = "-c without -m is told once and changes nothing", .program = "callscan",
     .args = {"-c", "config.h", "s.c", "s.c", "-m", "s.c"}, .files = {{"config.h", kConfig}, {"s.c", kConfigured}},
     .out = "*s.c\na\n\tsmp\na\n\tup\nb\nc\n*s.c\na\n\tsmp\na\n\tup\nb\nc\n*s.c\na\n\tsmp\nc\n",
     .err = "Configuration ignored without -m\n"},
    {.name = "-D and -I stay unknown options", .program = "callscan", .args = {"-DX", "-I", "s.c"},
     .files = {{"s.c", "int f(void) { }\n"}}, .out = "*s.c\nf\n", .err = "Unknown option DX\nUnknown option I\n"},
};

// The rows as written. The one with /dev/zero and a named pipe also has a time limit, because
// opening or reading either could otherwise hold up the run without end.
E2E_TABLE(CallscanMacrosAndOptions, kMacroAndOptionCases);
// The options in these rows change between files of one run. On several threads a file must still
// be read with the settings in force at its place among the arguments, not with those reached by
// the time a thread takes it up.
E2E_TABLE(CallscanMacrosAndOptionsThreads, on_threads(kMacroAndOptionCases));

// The located format on rows that do not fix a thread count. The header is expected once, before
// the first file line, even where -n comes after the files or no file could be opened.
E2E_TABLE(CallscanLocatedEndToEnd, kLocatedCases);
// The same rows with thread counts in front. Line numbers start again at 1 in each file, so a
// count carried from one file to the next on the same thread would show here, as would a second
// header or one that comes after a list.
E2E_TABLE(CallscanLocatedThreadsTable, on_threads(kLocatedCases));

}  // namespace
