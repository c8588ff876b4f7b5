// Names with terminal control sequences in them (a window title, a line
// cleared, the clipboard written, a C1 control in UTF-8) reach a terminal
// only as visible escapes, from every report program and in its messages;
// into a file the bytes stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/located_list.h"
#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;

const char kTitle[] = "f\x1b]0;title\x07";
const char kClipboard[] = "clip\x1b]52;c;aGk=\x07";
const char kC1[] = "g\xc2\x9bx\xe2\x82\xac";  // U+009B (CSI), then x and a euro sign, which stays
const std::string kList = std::string("*a\x1b[2K.c\nmain\n\t") + kTitle + "\n\t" + kClipboard + "\n\t" + kC1 + "\n";

// The text as the terminal gets it: the control bytes of the names above
// as \ooo.
std::string shown(std::string text) {
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\x1b", "\\033"}, {"\x07", "\\007"}, {"\xc2\x9b", "\\302\\233"}};
  for (const auto& [from, to] : escapes)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

struct Report {
  std::string program;
  std::vector<std::string> args;
  std::string out;  // into a file
};

const std::vector<Report> kReports = {
    {"callnest", {"l"}, std::string("main\n\t") + kTitle + "\n\t" + kClipboard + "\n\t" + kC1 + "\n"},
    {"calledby", {"l"},
     std::string(kClipboard) + "\n\tmain\n" + kTitle + "\n\tmain\n" + kC1 + "\n\tmain\n"},
    {"filexref", {"l"},
     std::string("\n") + kClipboard + "\t\t\n" + kTitle + "\t\t\n" + kC1 + "\t\t\t\nmain\t\t\ta\x1b[2K.c"},
    {"calldot", {"l"},
     std::string("digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n\t\"") + kClipboard +
         "\" [style=dashed];\n\t\"" + kTitle + "\" [style=dashed];\n\t\"" + kC1 +
         "\" [style=dashed];\n\t\"main\";\n\t\"main\" -> \"" + kClipboard + "\";\n\t\"main\" -> \"" + kTitle +
         "\";\n\t\"main\" -> \"" + kC1 + "\";\n}\n"},
    {"callscan", {"x\x1b]0;t\x07.c"}, "*x\x1b]0;t\x07.c\nmain\n\tputs\n"},
    {"callsites", {kTitle, "located"}, std::string("a\x1b[2K.c:2: main calls ") + kTitle + "\n"},
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Report& report : kReports) {
    std::vector<e2e::File> files = {{"l", kList},
                                    {"located", std::string(located_list::kHeader) + "\n*a\x1b[2K.c\nmain 1\n\t" + kTitle + " 2\n"},
                                    {"x\x1b]0;t\x07.c", "int main(void) { puts(\"\"); }\n"}};
    Case file{.name = report.program + " into a file: the bytes as they are", .program = report.program,
              .args = report.args, .files = files, .out = report.out};
    Case terminal = file;
    terminal.name = report.program + " on a terminal: control bytes as \\ooo";
    terminal.stdout_mode = Attach::Terminal;
    terminal.out = shown(report.out);
    out.push_back(file);
    out.push_back(terminal);
  }
  // Messages too, in their place among the output.
  out.push_back({.name = "callnest on a terminal: a message naming a file", .program = "callnest",
                 .args = {"m\x1b[2K", "l"}, .files = {{"l", kList}}, .stdout_mode = Attach::Terminal,
                 .out = shown("cannot open m\x1b[2K\n" + kReports[0].out)});
  out.push_back({.name = "callview on a terminal: a message naming a list", .program = "callview",
                 .args = {"-e", "n\x1b]0;x\x07"}, .stdout_mode = Attach::Terminal,
                 .out = "Cannot open n\\033]0;x\\007\n", .status = 1});
  return out;
}

const std::vector<Case> kCases = cases();

E2E_TABLE(TerminalEndToEnd, kCases);

}  // namespace
