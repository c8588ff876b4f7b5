// Graphviz must take every graph that calldot writes: each case runs
// calldot, renders its output to SVG with dot, and fails on any complaint.
// Located graphs must keep their links in the SVG.
// Without dot on the PATH the test is skipped, never passed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

bool have_dot() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Rendered {
  int status = -1;
  std::string messages;  // what dot wrote on standard error
  std::string svg;
};

Rendered render(const std::string& dot_text) {
  std::string dir = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/render.XXXXXX");
  if (!mkdtemp(dir.data())) ADD_FAILURE() << "mkdtemp failed";
  std::ofstream(dir + "/graph.dot", std::ios::binary) << dot_text;
  std::string command = "dot -Tsvg '" + dir + "/graph.dot' -o '" + dir + "/graph.svg' 2>'" + dir + "/dot.err'";
  int status = std::system(command.c_str());
  Rendered rendered;
  rendered.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  rendered.messages = read_file(dir + "/dot.err");
  rendered.svg = read_file(dir + "/graph.svg");
  std::system(("rm -rf '" + dir + "'").c_str());
  return rendered;
}

// Names made of every byte a call-list line can hold, alone and inside a
// name, with quotes and backslashes at the ends. DEL (0x7F) is left out:
// dot takes it, but its text layout warns about it.
std::string hostile_list() {
  std::string list = "*a\"b\\c.c\nmain\n";
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '\n' || byte == '\r' || byte == 0x1A || byte == 0x7F) continue;
    char c = static_cast<char>(byte);
    list += std::string("\t") + c + "x\n\tx" + c + "\n";
  }
  list += "\t\\\n\t\"\n\t\\\"\n\tend\\\n\t\n\"quoted\"\n\tmain\n";
  return list;
}

const char* const kSmallList =
    "*b.c\nhelper\n\tputs\norphan_a\n\torphan_b\norphan_b\n\torphan_a\n"
    "*a.c\nmain\n\tinit\n\twork\n\tprintf\nwork\n\tstep\n\tprintf\nstep\n\twork\ninit\n";

// The hostile names and paths of a located list: quotes, backslashes,
// "#", "%", blanks and a Latin-1 byte, with two statics of one name and an
// ambiguous call.
std::string hostile_located_list() {
  return "#calltools located call list 1\n"
         "*src/we\"ird #1 50% \xe9\\x.c\nmain 3\n\thelper 4\n\tprintf 5\nhelper 9 static\n\ta\"b\\c 10\n"
         "*lib/other.c\nhelper 2 static\n*x/info.c\ninfo 1\n*y/info.c\ninfo 2\n*src/we\"ird #1 50% \xe9\\x.c\n"
         "tail 20\n\tinfo 21\n";
}

struct RenderCase {
  std::string name;
  std::vector<std::string> args;
  std::string list;
  std::vector<std::string> in_svg = {};  // texts the SVG must hold
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class CalldotRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(CalldotRender, DotTakesTheGraph) {
  if (!have_dot()) GTEST_SKIP() << "dot (Graphviz) is not installed";
  const RenderCase& param = GetParam();
  e2e::Case c;
  c.name = param.name;
  c.program = "calldot";
  c.args = param.args;
  c.args.push_back("g.lst");
  c.files = {{"g.lst", param.list}};
  e2e::Result result = e2e::run(c);
  ASSERT_EQ(result.status, 0) << result.err;

  Rendered rendered = render(result.out);
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.messages, "");
  EXPECT_NE(rendered.svg.find("<svg"), std::string::npos);
  for (const std::string& text : param.in_svg) EXPECT_NE(rendered.svg.find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(, CalldotRender,
                         ::testing::Values(RenderCase{"whole", {}, kSmallList},
                                           RenderCase{"clusters", {"-f"}, kSmallList},
                                           RenderCase{"cut", {"-x", "-f", "-r", "work", "-d", "1"}, kSmallList},
                                           RenderCase{"hostile", {}, hostile_list()},
                                           RenderCase{"hostile_clusters", {"-f"}, hostile_list()},
                                           RenderCase{"empty", {}, ""},
                                           RenderCase{"located_links",
                                                      {"-f", "-L", "file://{abspath}#L{line}"},
                                                      hostile_located_list(),
                                                      {"xlink:href=\"file:///",
                                                       "/src/we%22ird%20%231%2050%25%20%E9%5Cx.c#L3\"",
                                                       "/src/we%22ird%20%231%2050%25%20%E9%5Cx.c#L9\"",
                                                       "/lib/other.c#L2\"", "(ambiguous)"}},
                                           RenderCase{"located_hostile", {}, hostile_located_list()},
                                           RenderCase{"located_tooltips_and_hosts",
                                                      {"-L", "{path}#L{line}"},
                                                      "#calltools located call list 1\n*a\\N\\G\\L\\E\\T\\H\\.c\n"
                                                      "f 1\n*//evil.example/share/x.c\ng 2\n",
                                                      {"xlink:title=\"a\\N\\G\\L\\E\\T\\H\\.c:1\"",
                                                       "xlink:href=\"a%5CN%5CG%5CL%5CE%5CT%5CH%5C.c#L1\"",
                                                       "xlink:href=\".///evil.example/share/x.c#L2\""}}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

}  // namespace
