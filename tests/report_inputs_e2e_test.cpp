// Every report program reads an input that gave nothing, named before a
// located list, as no input at all: there is nothing of it to read again,
// so a device or a pipe is as good as an empty file there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "located_tree.h"

namespace {

using e2e::Attach;
using e2e::Case;

TEST(ReportInputsEndToEnd, AnEmptyInputBeforeALocatedListIsNoInput) {
  struct Empty {
    std::string name;
    Attach stdin_mode;
  };
  const std::vector<Empty> empties = {{"/dev/null", Attach::Captured}, {"/dev/stdin", Attach::Bursts}};
  // Each program with what its command line takes before the inputs.
  const std::vector<std::vector<std::string>> programs = {
      {"callnest"}, {"filexref"}, {"calledby"}, {"calldot"}, {"callview"}, {"callsites", "info"}};
  for (const std::vector<std::string>& command : programs) {
    const std::string& program = command[0];
    std::vector<std::string> args(command.begin() + 1, command.end());
    args.push_back("tree.lst");
    const Case alone{.name = program, .program = program, .args = args,
                     .files = {{"tree.lst", located_tree::kTree}}};
    const e2e::Result expected = e2e::run(alone);
    ASSERT_EQ(expected.status, 0) << program << ": " << expected.err;
    for (const Empty& empty : empties) {
      SCOPED_TRACE(program + " " + empty.name + " tree.lst");
      Case c = alone;
      c.args.insert(c.args.end() - 1, empty.name);
      c.stdin_mode = empty.stdin_mode;
      const e2e::Result actual = e2e::run(c);
      EXPECT_EQ(actual.out, expected.out);
      EXPECT_EQ(actual.err, expected.err);
      EXPECT_EQ(actual.status, expected.status);
    }
  }
}

}  // namespace
