/*
 * Checks what the command-line programs answer to --help and --version, and that those words keep
 * another meaning wherever they are not the exact first argument. A table pairs program names with
 * their full help texts; one function turns the entries into run descriptions with expected
 * output, messages and status, then adds hand-written cases for single programs. The finished list
 * is handed to the shared end-to-end table, which runs it. A change to a program's usage text has
 * to be repeated here, since the texts are compared whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Case;

// One row of the table below. A new row is enough to give a program its four generated cases in
// help_cases().
struct Program {
  // Serves four purposes: the program to run, the start of the case names, the start of the
  // version line and the prefix of the write error message.
  std::string name;
  std::string help;
};

// Each program's answer to --help, byte for byte.
const std::vector<Program> kPrograms = {
    {"callscan",
      "usage: callscan [-d] [-m] [-n] [-r] [-l] [-f] [-R] [-X PATTERN] [-j THREADS] [-i IGNOREFILE] [-c CONFIG] FILE...\n"
      "Write the call list of C source files: the functions each defines and calls.\n"
      "Options apply to the files named after them; -n and -j to the whole run.\n"
      "  -d             skip #define lines (classic mode)\n"
      "  -m             read today's C (// comments, preprocessor lines, #if branches)\n"
      "  -n             add the line number of each name, and macros under -m (a located list)\n"
      "  -r             with -m -n, add the names used as values (references)\n"
      "  -l             with -m -n, add the #include lines, which the reports link by\n"
      "  -f             with -m -n, add the functions stored in fields and the calls through fields\n"
      "  -R             scan the .c and .h files below each directory named\n"
      "  -X PATTERN     with -R, leave out the files and folders that match PATTERN\n"
      "  -j THREADS     scan on THREADS threads (default: one per processor)\n"
      "  -i IGNOREFILE  give no lines for the names listed in IGNOREFILE\n"
      "  -c CONFIG      with -m, decide #if conditions by the macros of header CONFIG\n"
      "  --help         print this help and exit\n"
      "  --version      print the version and exit\n"},
    {"callnest",
      "usage: callnest [-s] [-c] [-e NOTES]... [-r NAME]... [-u NAME]... [-p] [-d N] [-a] [CALL-LIST]...\n"
      "Print the call hierarchy of call lists as an indented tree.\n"
      "  -s, -c     short mode: expand each function once, end later appearances in *\n"
      "  -e NOTES   add the notes of a file of name<TAB>text lines\n"
      "  -r NAME    print only the tree of NAME, each function expanded once (repeatable)\n"
      "  -u NAME    print the callers' tree of NAME, upside down, the same way (repeatable)\n"
      "  -p         with located lists, leave out the calls through fields (function pointers)\n"
      "  -d N       expand at most N levels below each root; a cut name ends in \" ...\"\n"
      "  -a         with -r or -u: expand each function wherever it appears\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
    {"filexref",
      "usage: filexref [-d] [CALL-LIST]...\n"
      "List every name of call lists, in byte order, with the files that define it.\n"
      "  -d         list defined names only\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
    {"calledby",
      "usage: calledby [CALL-LIST]...\n"
      "List every called name of call lists with the functions that call it.\n"
      "Every argument is a call list file; with none, standard input is read.\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
    {"calldot",
      "usage: calldot [-x] [-f] [-p] [-r NAME]... [-d N] [-L URL] [CALL-LIST]...\n"
      "Write the call graph of call lists as a Graphviz digraph.\n"
      "  -x         leave out names that no definition line defines\n"
      "  -f         group the functions of each source file in a cluster\n"
      "  -p         leave out the calls through fields (function pointers)\n"
      "  -r NAME    draw only what the function NAME reaches (repeatable)\n"
      "  -d N       stop N calls away from the roots\n"
      "  -L URL     link each function to its line by URL: {path}, {abspath}, {line}\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
    {"callview",
      "usage: callview [-e NOTES]... [-L TEMPLATE] [-S FOLDER] [CALL-LIST]...\n"
      "Write the call graph of call lists as one HTML page to explore in a browser.\n"
      "  -e NOTES     show the notes of a file of name<TAB>text lines (repeatable)\n"
      "  -L TEMPLATE  link every FILE:LINE of a located list: {path}, {abspath}, {line}\n"
      "  -S FOLDER    the folder of a located list's files, to show their sources (default: .)\n"
      "  --help       print this help and exit\n"
      "  --version    print the version and exit\n"},
    {"callsites",
      "usage: callsites [-d] [-c] [-p] NAME [CALL-LIST]...\n"
      "Write the call sites of NAME as FILE:LINE: lines for an editor's jump list.\n"
      "NAME is a function name, or \"name (file)\" for the one of that file.\n"
      "  -d         write the definition lines of NAME instead\n"
      "  -c         write the calls that NAME makes instead\n"
      "  -p         leave out the calls through fields (function pointers)\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
#ifdef CALLTOOLS_WITH_CALLSERVE
    {"callserve",
      "usage: callserve [-j N]\n"
      "Answer an editor's call hierarchy, definition, reference and symbol requests (the Language\n"
      "Server Protocol on standard input and output) over the C sources of its workspace folder.\n"
      "  -j N       scan on N threads (default: one for each processor)\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"},
#endif
};

// The literals around CALLTOOLS_VERSION are joined at compile time, so the macro must expand to a
// string literal; a bare number would not compile. For callscan the line starts "callscan
// (calltools) ".
std::string version_line(const std::string& program) { return program + " (calltools) " CALLTOOLS_VERSION "\n"; }

// Only a first argument that is exactly --help or --version is answered:
// the rest of the command line is not looked at and standard input is not
// read. A failed write is told as for any output.
std::vector<Case> help_cases() {
  // Seven programs with four cases each and the eight single cases below make 36; with
  // CALLTOOLS_WITH_CALLSERVE defined there are 40.
  std::vector<Case> cases;
  for (const Program& p : kPrograms) {
    // The list "main\n" waits on standard input, so that callnest or filexref would have a name to
    // print if they went on to read it.
    cases.push_back(e2e::make_case(p.name, p.name + " help", {"--help"}, {}, "main\n", p.help));
    cases.push_back(e2e::make_case(p.name, p.name + " version", {"--version"}, {}, "main\n", version_line(p.name)));
    // No file "missing" is created, so a program that went on to open its arguments would have
    // something to complain of. The second switch must not add a version line either.
    cases.push_back(e2e::make_case(p.name, p.name + " help before other arguments", {"--help", "missing", "--version"},
                                   {}, "main\n", p.help));
    // Nothing is expected on standard output here; the failure shows in the message and in status
    // 1, even though the text to write is a single short line.
    cases.push_back(e2e::with_stdout_full(e2e::make_case(p.name, p.name + " version on a full output", {"--version"},
                                                         {}, "", "", p.name + ": write error: No space left on device\n",
                                                         1)));
  }
  // Anywhere else, or spelt otherwise, the arguments keep their old meaning.
  const char* const list = "main\n\tf\n";
  // The unopenable second file does not spoil the first: in l, main calls f, so f is still
  // reported with main as its caller.
  cases.push_back(e2e::make_case("calledby", "calledby help as a later file", {"l", "--help"}, {{"l", list}}, "",
                                 "f\n\tmain\n", "Cannot open --help\n"));
  // calledby takes no other options, so the whole word counts as a file name.
  cases.push_back(e2e::make_case("calledby", "calledby help spelt otherwise", {"--help=all"}, {}, "", "",
                                 "Cannot open --help=all\n"));
  // With -s in front, --help is no longer first, and the tree of l is printed as usual: main with
  // f below it.
  cases.push_back(e2e::make_case("callnest", "callnest help after an option", {"-s", "--help", "l"}, {{"l", list}}, "",
                                 "main\n\tf\n"));
  // Arguments are worked through in order, so a.c is scanned and listed before the option is
  // refused. The message drops the first dash only, which leaves "-version".
  cases.push_back(e2e::make_case("callscan", "callscan version after a file", {"a.c", "--version"},
                                 {{"a.c", "f() { g(); }"}}, "", "*a.c\nf\n\tg\n", "Unknown option -version\n"));
  // The list has no file line, so the file column stays empty after both names. f is only called,
  // yet it is listed because -d is not given.
  cases.push_back(e2e::make_case("filexref", "filexref help in upper case", {"--HELP", "l"}, {{"l", list}}, "",
                                 "\nf\t\t\t\nmain\t\t\t"));
  // A unique prefix is not accepted as the long option. The usage line repeats the first line of
  // calldot's help in kPrograms, so the two must be changed together.
  cases.push_back(e2e::make_case("calldot", "calldot help abbreviated", {"--hel"}, {}, "", "",
                                 "calldot: unknown option --hel\n"
                                 "usage: calldot [-x] [-f] [-p] [-r NAME]... [-d N] [-L URL] [CALL-LIST]...\n",
                                 2));
  // The "--" ends the options, which makes --help the NAME to look up. The located list on
  // standard input defines only f, so the lookup fails with status 1.
  cases.push_back(e2e::make_case("callsites", "callsites help as the name", {"-d", "--", "--help"}, {},
                                 "#calltools located call list 1\n*a.c\nf 1\n", "", "Unknown name --help\n", 1));
  // -e takes the next argument as its value, so --help becomes the name of a notes file that does
  // not exist, and no page is written.
  cases.push_back(e2e::make_case("callview", "callview help after an option", {"-e", "--help"}, {}, "", "",
                                 "Cannot open --help\n", 1));
  return cases;
}

// Must stay below kPrograms: objects at namespace scope in one source file are initialized in the
// order of their definitions, and help_cases() reads that table while this one is being built.
const std::vector<Case> kHelpCases = help_cases();

E2E_TABLE(HelpAndVersionEndToEnd, kHelpCases);

}  // namespace
