// Hostile inputs for all four programs: binary files, huge lines, huge
// nesting, constants and comments that never close, over-long names, lines
// of only tabs, standard streams that are empty, closed or full, inputs that
// are directories or cannot be read. Every input is made when the case runs,
// and every expected output is built here from the rules the programs
// follow, never by running a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;

std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text.append(unit);
  return text;
}

// length bytes, all the same: a name of one letter, or a run of tabs.
std::string run_of(char letter, std::size_t length) { return std::string(length, letter); }

bool is_name_continuation(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// --- Binary input: every byte value -------------------------------------

// The bytes that a line of C gets in the middle of a name: braces and
// quotes stand elsewhere in the source, 0x1A at its end.
bool goes_between_names(int b) { return b != 0x1A && b != '{' && b != '}' && b != '"' && b != '\''; }

// main's body holds "a", a byte and "b();" for every byte value that can
// stand there, then the braces and quotes inside constants; a byte 0x1A
// ends the file before a function that must never be seen.
std::string binary_source() {
  std::string source = "main() {\n";
  for (int b = 0; b < 256; ++b) {
    if (!goes_between_names(b)) continue;
    source += 'a';
    source += static_cast<char>(b);
    source += "b();\n";
  }
  source += "q('{'); q(\"}\"); q('\\''); q(\"\\\"\"); }\n\x1alost() { gone(); }\n";
  return source;
}

// The byte either continues the name "a", so that "a<byte>b" is called; or
// is a carriage return, which is dropped, so that "ab" is called; or is an
// open parenthesis, so that "a" and then "b" are called; or ends "a", which
// no "(" follows, and only "b" is called.
std::string binary_source_list() {
  std::string list = "*bin.c\nmain\n";
  for (int b = 0; b < 256; ++b) {
    if (!goes_between_names(b)) continue;
    if (is_name_continuation(static_cast<unsigned char>(b))) {
      list += "\ta" + std::string(1, static_cast<char>(b)) + "b\n";
    } else if (b == '\r') {
      list += "\tab\n";
    } else if (b == '(') {
      list += "\ta\n\tb\n";
    } else {
      list += "\tb\n";
    }
  }
  return list + "\tq\n\tq\n\tq\n\tq\n";
}

// A call list that main calls "x<byte>y" from, for every byte but the line
// feed that ends each line and the 0x1A that ends the list.
std::string binary_list() {
  std::string list = "*bin.c\nmain\n";
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == 0x1A) continue;
    list += "\tx";
    list += static_cast<char>(b);
    list += "y\n";
  }
  return list + "\x1a\tlost\nlost\n";
}

// The called names as the readers take them: a NUL ends the text, a
// carriage return is dropped; in input order.
std::vector<std::string> binary_list_callees() {
  std::vector<std::string> names;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == 0x1A) continue;
    if (b == 0) {
      names.push_back("x");
    } else if (b == '\r') {
      names.push_back("xy");
    } else {
      names.push_back("x" + std::string(1, static_cast<char>(b)) + "y");
    }
  }
  return names;
}

// std::string compares bytes as unsigned, so a std::set is in report order.
std::set<std::string> binary_list_callees_in_order() {
  std::vector<std::string> names = binary_list_callees();
  return {names.begin(), names.end()};
}

std::string binary_list_filexref() {
  std::set<std::string> names = binary_list_callees_in_order();
  names.insert("main");
  std::string report;
  for (const std::string& name : names) report += "\n" + name + "\t\t\t" + (name == "main" ? "bin.c" : "");
  return report;
}

std::string binary_list_calledby() {
  std::string report;
  for (const std::string& name : binary_list_callees_in_order()) report += name + "\n\tmain\n";
  return report;
}

std::string binary_list_callnest() {
  std::string report = "main\n";
  for (const std::string& name : binary_list_callees()) report += "\t" + name + "\n";
  return report;
}

// --- Size: one huge line, deep nesting, constants left open -------------

// 100 MB on one line: each unit calls g once; the braces and the
// parenthesis inside the string and the comment count for nothing.
constexpr std::string_view kLineUnit = " g(\"}\"); /* { */";
constexpr std::size_t kLineUnits = (100u << 20) / kLineUnit.size();

std::string one_line_source() { return "f() {" + repeat(kLineUnit, kLineUnits) + " }"; }
std::string one_line_list() { return "*line.c\nf\n" + repeat("\tg\n", kLineUnits); }

constexpr std::size_t kMillion = 1000000;
constexpr std::size_t kTenMegabytes = 10u << 20;

// Text that goes on and on inside a constant: braces, names followed by
// "(", comment marks, escaped quotes of both kinds, line ends.
std::string inside_constant(char quote) {
  std::string unit = std::string("x{} h() /* */ \\") + quote + " \\\\ ";
  unit += quote == '"' ? '\'' : '"';
  unit += "\n";
  return repeat(unit, kTenMegabytes / unit.size());
}

// Text that goes on inside a comment: stars and slashes, never "*/".
std::string inside_comment() { return repeat("** { g(); } \" ' / \n", kTenMegabytes / 19); }

// A macro definition continued by backslashes over 10 MB of lines.
std::string long_define_source() {
  return "#define BIG(x) \\\n" + repeat("  g(x); { \\\n", kTenMegabytes / 12) + "  h(x)\nint k() { m(); }\n";
}

// --- Long names ---------------------------------------------------------

// The scanner keeps the first 199 bytes of a longer name.
std::string long_names_source() {
  std::string source;
  for (auto [letter, length] : {std::pair{'a', 200}, {'b', 511}, {'c', 512}, {'d', 100000}}) {
    std::string name = run_of(letter, static_cast<std::size_t>(length));
    source += "int " + name + "(int x) { " + name + "(x); }\n";
  }
  return source;
}

std::string long_names_list() {
  std::string list = "*names.c\n";
  for (char letter : {'a', 'b', 'c', 'd'}) list += run_of(letter, 199) + "\n\t" + run_of(letter, 199) + "\n";
  return list;
}

// Ignore names are taken in pieces of at most 511 bytes: 100,000 bytes of e
// give 195 names of 511 and one of 355; 511 bytes of c and a q give the 511
// and the "q"; 200 bytes of a stay whole; 199 bytes of b match a name; then
// g; then 511 bytes of p give that name and, from the line feed alone, an
// empty name, which ends the part of the list that the filter consults, so
// h stays in force.
std::string long_ignore_file() {
  return run_of('e', 100000) + "\n" + run_of('c', 511) + "q\n" + run_of('a', 200) + "\n" + run_of('b', 199) +
         "\ng\n" + run_of('p', 511) + "\nh\n";
}

std::string long_ignore_source() {
  return "f() { " + run_of('b', 199) + "(); " + run_of('a', 200) + "(); q(); g(); h(); " + run_of('e', 100000) +
         "(); }\n";
}

std::string long_ignore_list() {
  return "*s.c\nf\n\t" + run_of('a', 199) + "\n\th\n\t" + run_of('e', 199) + "\n";
}

// Definition lines of 200, 511, 512 and 100,000 bytes, one letter each.
std::string long_definitions() {
  return "*a.c\n" + run_of('A', 200) + "\n" + run_of('B', 511) + "\n" + run_of('C', 512) + "\n" +
         run_of('D', 100000) + "\n";
}

// Pieces of 511 bytes: A whole; B whole, then its line feed alone, the
// empty name; C in 511 bytes and one; D in 195 pieces of 511 and one of 355.
std::string long_definitions_filexref() {
  std::string report;
  for (std::string name : {std::string(), run_of('A', 200), run_of('B', 511), run_of('C', 1), run_of('C', 511),
                           run_of('D', 355), run_of('D', 511)})
    report += "\n" + name + (name.size() <= 7 ? "\t\t\t" : "\t\t") + "a.c";
  return report;
}

// Each definition is followed by a call of x, whose caller is the last
// piece of the line above it; main calls 100,000 bytes of E, of which the
// first piece after the tab holds 510.
std::string long_definitions_with_calls() {
  return "*a.c\n" + run_of('A', 200) + "\n\tx\n" + run_of('B', 511) + "\n\tx\n" + run_of('C', 512) + "\n\tx\n" +
         run_of('D', 100000) + "\n\tx\nmain\n\t" + run_of('E', 100000) + "\n";
}

std::string long_definitions_calledby() {
  return run_of('E', 510) + "\n\tmain\nx\n\t\n\t" + run_of('A', 200) + "\n\tC\n\t" + run_of('D', 355) + "\n";
}

// Pieces of 199 bytes: 200 = 199 + 1, 511 = 2 * 199 + 113, 512 = 2 * 199 +
// 114, 100,000 = 502 * 199 + 102. Nothing calls them: all are roots. The
// call of 100,000 bytes of E keeps 199 of them; the rest, 99,801 bytes, are
// 501 definitions of that same name and one of 102, so that name is called
// and none of its definitions is a root.
std::string long_definitions_callnest() {
  std::string report = run_of('A', 199) + "\nA\n";
  report += repeat(run_of('B', 199) + "\n", 2) + run_of('B', 113) + "\n";
  report += repeat(run_of('C', 199) + "\n", 2) + run_of('C', 114) + "\n";
  report += repeat(run_of('D', 199) + "\n", 502) + run_of('D', 102) + "\n";
  return report + "main\n\t" + run_of('E', 199) + "\n" + run_of('E', 102) + "\n";
}

std::string long_definitions_for_callnest() {
  return long_definitions() + "main\n\t" + run_of('E', 100000) + "\n";
}

// --- Every line 100,000 bytes long ---------------------------------------

constexpr std::size_t kLongLineRounds = 10;

// A file line, a definition line and a call line, each of 100,000 bytes
// before its line feed, ten times over.
std::string hundred_k_lines() {
  std::string round = "*" + run_of('f', 99999) + "\n" + run_of('g', 100000) + "\n\t" + run_of('h', 99999) + "\n";
  return repeat(round, kLongLineRounds);
}

// Pieces of 511 bytes: the file line names a file of 510 bytes of f and
// leaves 99,489 bytes, 194 pieces of 511 and one of 355, as definitions;
// the definition line gives 195 pieces of 511 and one of 355; the call
// line calls 510 bytes of h and leaves definitions like the file line.
std::string hundred_k_lines_filexref(bool def_only) {
  std::string file = run_of('f', 510);
  std::string report;
  for (auto [letter, length] : {std::pair{'f', 355}, {'f', 511}, {'g', 355}, {'g', 511}, {'h', 355}, {'h', 510},
                                {'h', 511}}) {
    bool only_called = letter == 'h' && length == 510;
    if (only_called && def_only) continue;
    report += "\n" + run_of(letter, static_cast<std::size_t>(length)) + "\t\t" + (only_called ? "" : file);
  }
  return report;
}

std::string hundred_k_lines_calledby() { return run_of('h', 510) + "\n\t" + run_of('g', 355) + "\n"; }

// Pieces of 199 bytes: the file line's first piece is skipped and its rest,
// 99,801 bytes, gives 501 definitions of 199 bytes of f and one of 102; the
// definition line gives 502 of g and one of 102, which calls 199 bytes of h;
// the call line's rest, 99,800 bytes, gives 501 definitions of 199 bytes of
// h, which are called and so no roots, and one of 101.
std::string hundred_k_lines_callnest() {
  std::string round = repeat(run_of('f', 199) + "\n", 501) + run_of('f', 102) + "\n";
  round += repeat(run_of('g', 199) + "\n", 502) + run_of('g', 102) + "\n\t" + run_of('h', 199) + "\n";
  round += run_of('h', 101) + "\n";
  return repeat(round, kLongLineRounds);
}

// --- Only tabs ----------------------------------------------------------

// Two short lines of tabs, then 1,000 tabs without a line feed.
std::string only_tabs() { return "\t\t\n\t\n" + run_of('\t', 1000); }

// Every line is a call line: of a tab, of the empty name, then 510 tabs
// and the remaining 488. No file, no definition.
std::string only_tabs_filexref() {
  return "\n\t\t\t\n\t\t\t\t\n" + run_of('\t', 488) + "\t\t\n" + run_of('\t', 510) + "\t\t";
}

// The first line of a stream is a definition, here of two tabs; it calls
// the empty name, and then five times 199 tabs: the 1,000 tabs are five
// times a tab that marks a call line and 199 tabs of name.
std::string only_tabs_callnest() { return "\t\t\n\t\n" + repeat("\t" + run_of('\t', 199) + "\n", 5); }

// --- The worked examples, for the stream and file cases -------------------

const char* const kSource = "int main(void)\n{\n    setup();\n    printf(\"{\");\n}\nstatic void setup(void) { }\n";
const char* const kList = "*prog.c\nmain\n\tsetup\n\tprintf\nsetup\n";
const char* const kNest = "main\n\tsetup\n\tprintf\n";
const char* const kXref = "\nmain\t\t\tprog.c\nprintf\t\t\t\nsetup\t\t\tprog.c";
const char* const kCalledby = "printf\n\tmain\nsetup\n\tmain\n";

using e2e::with_stdin;

Case with_stdout(Case c, Attach mode) {
  c.stdout_mode = mode;
  return c;
}

const std::string kWriteFull = ": write error: No space left on device\n";
const std::string kReadErrorMem = ": read error on /proc/self/mem: Input/output error\n";
const std::string kWriteClosed = ": write error: Bad file descriptor\n";

const std::vector<Case> kHostileCases = {
    // Binary input.
    {.name = "callscan binary source", .program = "callscan", .args = {"bin.c"},
     .files = {{"bin.c", [] { return binary_source(); }}}, .out = [] { return binary_source_list(); }},
    {.name = "callnest binary list", .program = "callnest", .in = [] { return binary_list(); },
     .out = [] { return binary_list_callnest(); }},
    // As a notes file, every line of the binary list gives a note to the
    // empty name: its lines without a TAB an empty one, its call lines the
    // text after the TAB; the last line before the 0x1A wins.
    {.name = "callnest binary notes file", .program = "callnest", .args = {"-e", "bin", "l"},
     .files = {{"bin", [] { return binary_list(); }}, {"l", "main\n\t\n"}}, .out = "main\n\t\t# x\xffy\n"},
    {.name = "filexref binary list", .program = "filexref", .in = [] { return binary_list(); },
     .out = [] { return binary_list_filexref(); }},
    {.name = "calledby binary list", .program = "calledby", .in = [] { return binary_list(); },
     .out = [] { return binary_list_calledby(); }},
    // The ignore names are the source's lines; the line with a NUL after "a"
    // is the name "a", as a C string ends there.
    {.name = "callscan binary source as ignore file", .program = "callscan", .args = {"-i", "bin.c", "s.c"},
     .files = {{"bin.c", [] { return binary_source(); }}, {"s.c", "{ a(); x(); }"}}, .out = "*s.c\n\tx\n"},

    // One line of 100 MB.
    {.name = "callscan source of one 100 MB line", .program = "callscan", .args = {"line.c"},
     .files = {{"line.c", [] { return one_line_source(); }}}, .out = [] { return one_line_list(); }},

    // Nesting: a million open braces, a million close braces first. Below
    // depth 0 there is no declaration test, so g(); is a definition; the
    // next file starts at depth 0 again.
    {.name = "callscan million unclosed braces", .program = "callscan", .args = {"open.c"},
     .files = {{"open.c", [] { return "f() " + run_of('{', kMillion) + " g(); \"}}}\" }"; }}},
     .out = "*open.c\nf\n\tg\n"},
    {.name = "callscan million close braces first", .program = "callscan", .args = {"close.c", "next.c"},
     .files = {{"close.c", [] { return run_of('}', kMillion) + " f() {} g(); h() ;"; }}, {"next.c", "{ k(); }"}},
     .out = "*close.c\nf\ng\nh\n*next.c\n\tk\n"},

    // Constants and comments left open for 10 MB; a macro continued for 10 MB.
    {.name = "callscan string left open for 10 MB", .program = "callscan", .args = {"s.c", "after.c"},
     .files = {{"s.c", [] { return "f() { g(\"" + inside_constant('"'); }}, {"after.c", "{ k(); }"}},
     .out = "*s.c\nf\n\tg\n*after.c\n\tk\n", .err = "Unexpected EOF!\n"},
    {.name = "callscan character constant left open for 10 MB", .program = "callscan", .args = {"c.c"},
     .files = {{"c.c", [] { return "f() { g('" + inside_constant('\''); }}}, .out = "*c.c\nf\n\tg\n",
     .err = "Unexpected EOF!\n"},
    {.name = "callscan comment left open for 10 MB", .program = "callscan", .args = {"m.c"},
     .files = {{"m.c", [] { return "f() { /*" + inside_comment(); }}}, .out = "*m.c\nf\n"},
    {.name = "callscan macro continued for 10 MB under -d", .program = "callscan", .args = {"-d", "d.c"},
     .files = {{"d.c", [] { return long_define_source(); }}}, .out = "*d.c\nk\n\tm\n"},

    // Names of 200, 511, 512 and 100,000 bytes.
    {.name = "callscan long names", .program = "callscan", .args = {"names.c"},
     .files = {{"names.c", [] { return long_names_source(); }}}, .out = [] { return long_names_list(); }},
    {.name = "callscan long ignore names", .program = "callscan", .args = {"-i", "ign", "s.c"},
     .files = {{"ign", [] { return long_ignore_file(); }}, {"s.c", [] { return long_ignore_source(); }}},
     .out = [] { return long_ignore_list(); }},
    {.name = "filexref long names", .program = "filexref", .in = [] { return long_definitions(); },
     .out = [] { return long_definitions_filexref(); }},
    {.name = "calledby long names", .program = "calledby", .in = [] { return long_definitions_with_calls(); },
     .out = [] { return long_definitions_calledby(); }},
    {.name = "callnest long names", .program = "callnest", .in = [] { return long_definitions_for_callnest(); },
     .out = [] { return long_definitions_callnest(); }},

    // Every line 100,000 bytes long.
    {.name = "filexref every line 100000 bytes", .program = "filexref", .in = [] { return hundred_k_lines(); },
     .out = [] { return hundred_k_lines_filexref(false); }},
    {.name = "filexref every line 100000 bytes under -d", .program = "filexref", .args = {"-d"},
     .in = [] { return hundred_k_lines(); }, .out = [] { return hundred_k_lines_filexref(true); }},
    {.name = "calledby every line 100000 bytes", .program = "calledby", .in = [] { return hundred_k_lines(); },
     .out = [] { return hundred_k_lines_calledby(); }},
    {.name = "callnest every line 100000 bytes", .program = "callnest", .in = [] { return hundred_k_lines(); },
     .out = [] { return hundred_k_lines_callnest(); }},

    // Only tabs. calledby has no caller for calls before any definition.
    {.name = "filexref only tabs", .program = "filexref", .in = [] { return only_tabs(); },
     .out = [] { return only_tabs_filexref(); }},
    {.name = "filexref only tabs under -d", .program = "filexref", .args = {"-d"}, .in = [] { return only_tabs(); }},
    {.name = "calledby only tabs", .program = "calledby", .in = [] { return only_tabs(); }},
    {.name = "callnest only tabs", .program = "callnest", .in = [] { return only_tabs(); },
     .out = [] { return only_tabs_callnest(); }},

    // Standard input empty or closed; a closed standard input does not
    // stand in the way of a named file, which may then get descriptor 0.
    {.name = "callnest empty standard input", .program = "callnest"},
    {.name = "filexref empty standard input", .program = "filexref", .args = {"-d"}},
    {.name = "calledby empty standard input", .program = "calledby"},
    with_stdin({.name = "callscan closed standard input", .program = "callscan", .args = {"prog.c"},
                .files = {{"prog.c", kSource}}, .out = kList},
               Attach::Closed),
    with_stdin({.name = "callnest closed standard input", .program = "callnest", .args = {"-s"},
                .err = "callnest: read error on standard input: Bad file descriptor\n", .status = 1},
               Attach::Closed),
    with_stdin({.name = "filexref closed standard input", .program = "filexref",
                .err = "filexref: read error on standard input: Bad file descriptor\n", .status = 1},
               Attach::Closed),
    with_stdin({.name = "calledby closed standard input", .program = "calledby",
                .err = "calledby: read error on standard input: Bad file descriptor\n", .status = 1},
               Attach::Closed),
    with_stdin({.name = "callnest closed standard input named file", .program = "callnest", .args = {"l"},
                .files = {{"l", kList}}, .out = kNest},
               Attach::Closed),
    with_stdin({.name = "filexref closed standard input named file", .program = "filexref", .args = {"l"},
                .files = {{"l", kList}}, .out = kXref},
               Attach::Closed),
    with_stdin({.name = "calledby closed standard input named file", .program = "calledby", .args = {"l"},
                .files = {{"l", kList}}, .out = kCalledby},
               Attach::Closed),

    // A directory named as an input cannot be opened: each program's own
    // message and reaction.
    {.name = "callscan directory as source and ignore file", .program = "callscan",
     .args = {"-i", "dir", "dir", "prog.c"}, .files = {{"dir", "", 0755, true}, {"prog.c", kSource}}, .out = kList,
     .err = "Cannot open ignore file dir\nCannot open dir\n"},
    {.name = "callnest directory as call list", .program = "callnest", .args = {"dir", "l"},
     .files = {{"dir", "", 0755, true}, {"l", kList}}, .out = kNest, .err = "cannot open dir\n"},
    {.name = "callnest directory as notes file", .program = "callnest", .args = {"-e", "dir", "l"},
     .files = {{"dir", "", 0755, true}, {"l", kList}}, .err = "Cannot open dir\n", .status = 1},
    {.name = "filexref directory stops the run", .program = "filexref", .args = {"l", "dir", "l"},
     .files = {{"dir", "", 0755, true}, {"l", kList}}, .err = "Cannot open dir\n"},
    {.name = "calledby directory as call list", .program = "calledby", .args = {"dir", "l"},
     .files = {{"dir", "", 0755, true}, {"l", kList}}, .out = kCalledby, .err = "Cannot open dir\n"},

    // A read error ends an input as its end does, is told with the name of
    // the input, and makes the status 1: /proc/self/mem opens, but reading
    // it from offset 0 fails at once.
    {.name = "callscan read error", .program = "callscan", .args = {"/proc/self/mem", "prog.c"},
     .files = {{"prog.c", kSource}}, .out = std::string("*/proc/self/mem\n") + kList,
     .err = "callscan" + kReadErrorMem, .status = 1},
    {.name = "callnest read error", .program = "callnest", .args = {"/proc/self/mem", "l"},
     .files = {{"l", kList}}, .out = kNest, .err = "callnest" + kReadErrorMem, .status = 1},
    {.name = "filexref read error", .program = "filexref", .args = {"l", "/proc/self/mem"},
     .files = {{"l", kList}}, .out = kXref, .err = "filexref" + kReadErrorMem, .status = 1},
    {.name = "calledby read error", .program = "calledby", .args = {"/proc/self/mem", "l"},
     .files = {{"l", kList}}, .out = kCalledby, .err = "calledby" + kReadErrorMem, .status = 1},

    // Standard output full or closed: the first failed write ends the run
    // with the program's message and status 1. A message told before
    // stays; a run that writes nothing has nothing to fail.
    with_stdout({.name = "callscan closed standard output after a message", .program = "callscan",
                 .args = {"missing.c", "prog.c"}, .files = {{"prog.c", kSource}},
                 .err = "Cannot open missing.c\ncallscan" + kWriteClosed, .status = 1},
                Attach::Closed),
    with_stdout({.name = "callscan full standard output, large", .program = "callscan", .args = {"line.c"},
                 .files = {{"line.c", [] { return one_line_source(); }}}, .err = "callscan" + kWriteFull,
                 .status = 1},
                Attach::Full),
    with_stdout({.name = "callnest closed standard output", .program = "callnest", .in = kList,
                 .err = "callnest" + kWriteClosed, .status = 1},
                Attach::Closed),
    with_stdout({.name = "callnest full standard output", .program = "callnest", .args = {"-s", "l"},
                 .files = {{"l", kList}}, .err = "callnest" + kWriteFull, .status = 1},
                Attach::Full),
    with_stdout({.name = "filexref closed standard output", .program = "filexref", .in = kList,
                 .err = "filexref" + kWriteClosed, .status = 1},
                Attach::Closed),
    with_stdout({.name = "filexref full standard output", .program = "filexref", .args = {"-d", "l"},
                 .files = {{"l", kList}}, .err = "filexref" + kWriteFull, .status = 1},
                Attach::Full),
    with_stdout({.name = "calledby closed standard output", .program = "calledby", .in = kList,
                 .err = "calledby" + kWriteClosed, .status = 1},
                Attach::Closed),
    with_stdout({.name = "calledby full standard output", .program = "calledby", .args = {"l"},
                 .files = {{"l", kList}}, .err = "calledby" + kWriteFull, .status = 1},
                Attach::Full),
    with_stdout({.name = "callscan closed standard output, nothing written", .program = "callscan"},
                Attach::Closed),
    with_stdout({.name = "callnest closed standard output, nothing written", .program = "callnest",
                 .in = "*a.c\n"},
                Attach::Closed),
    with_stdout({.name = "filexref full standard output, stopped before writing", .program = "filexref",
                 .args = {"l", "missing"}, .files = {{"l", kList}}, .err = "Cannot open missing\n"},
                Attach::Full),
    with_stdout({.name = "calledby full standard output, nothing written", .program = "calledby",
                 .args = {"missing"}, .err = "Cannot open missing\n"},
                Attach::Full),
};

E2E_TABLE(HostileEndToEnd, kHostileCases);

// Files without read permission. Root reads them all the same, so these
// cases say nothing when run as root and are skipped then.
const std::vector<Case> kUnreadableCases = {
    {.name = "callscan unreadable source and ignore file", .program = "callscan",
     .args = {"-i", "ign", "secret.c", "prog.c"},
     .files = {{"ign", "setup\n", 0}, {"secret.c", kSource, 0}, {"prog.c", kSource}}, .out = kList,
     .err = "Cannot open ignore file ign\nCannot open secret.c\n"},
    {.name = "callnest unreadable call list", .program = "callnest", .args = {"secret", "l"},
     .files = {{"secret", kList, 0}, {"l", kList}}, .out = kNest, .err = "cannot open secret\n"},
    {.name = "callnest unreadable notes file", .program = "callnest", .args = {"-e", "secret", "l"},
     .files = {{"secret", "main\tnote\n", 0}, {"l", kList}}, .err = "Cannot open secret\n", .status = 1},
    {.name = "filexref unreadable call list", .program = "filexref", .args = {"l", "secret", "l"},
     .files = {{"secret", kList, 0}, {"l", kList}}, .err = "Cannot open secret\n"},
    {.name = "calledby unreadable call list", .program = "calledby", .args = {"secret", "l"},
     .files = {{"secret", kList, 0}, {"l", kList}}, .out = kCalledby, .err = "Cannot open secret\n"},
};

class HostileUnreadable : public ::testing::TestWithParam<Case> {};
TEST_P(HostileUnreadable, Runs) {
  if (geteuid() == 0) GTEST_SKIP() << "root can read a file without read permission";
  e2e::check(GetParam());
}
INSTANTIATE_TEST_SUITE_P(, HostileUnreadable, ::testing::ValuesIn(kUnreadableCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return e2e::test_name(info.param, "HostileUnreadable");
                         });

// A read error in the middle of standard input. Standard input is a socket
// that times out once the bytes written to it have been read: the read that
// waits for more fails, the input ends there as its end would, and the
// error is told with status 1.
struct SocketRun {
  std::string out, err;
  int status = -1;
};

SocketRun run_on_socket(const std::string& program, const std::string& bytes) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) ADD_FAILURE() << "socketpair failed";
  struct timeval wait = {0, 200000};
  setsockopt(ends[1], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string dir = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/hostile.XXXXXX");
  if (!mkdtemp(dir.data())) ADD_FAILURE() << "mkdtemp failed";
  std::string out_path = dir + "/out", err_path = dir + "/err";
  pid_t child = fork();
  if (child == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(ends[1], 0);
    dup2(out, 1);
    dup2(err, 2);
    close(ends[0]);
    std::string path = e2e::program_path(program);
    execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  // The other end stays open until the program is done: it sees no end of
  // input, only the failed read.
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = write(ends[0], bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  close(ends[0]);
  SocketRun run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.out = e2e::read_file(out_path);
  run.err = e2e::read_file(err_path);
  std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

TEST(HostileReadError, EndsStandardInputAsItsEndDoesAndIsTold) {
  // The input stops in the middle of a line; what came before is reported.
  std::string list = std::string(kList) + "\tprin";
  struct {
    std::string program, out;
  } cases[] = {
      {"callnest", "main\n\tsetup\n\t\tprin\n\tprintf\n"},
      {"filexref", "\nmain\t\t\tprog.c\nprin\t\t\t\nprintf\t\t\t\nsetup\t\t\tprog.c"},
      {"calledby", "prin\n\tsetup\nprintf\n\tmain\nsetup\n\tmain\n"},
  };
  for (const auto& c : cases) {
    SocketRun run = run_on_socket(c.program, list);
    EXPECT_EQ(run.out, c.out) << c.program;
    EXPECT_EQ(run.err, c.program + ": read error on standard input: Resource temporarily unavailable\n") << c.program;
    EXPECT_EQ(run.status, 1) << c.program;
  }
}

}  // namespace
