#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "filexref/driver.h"
#include "filexref_reference.h"

namespace {

struct Outcome {
  std::string out, err;
  int status;
};

Outcome run_on(const std::string& input, bool def_only) {
  Outcome run;
  common::Console console(&run.out, &run.err);
  common::TextStream in;
  in.attach_memory(input);
  filexref::Options options;
  options.def_only = def_only;
  run.status = filexref::run(options, in, console);
  console.out().flush();
  return run;
}

// Call lists of every kind of line, also malformed ones: names from a small
// pool (so that they repeat), bytes of 0x80 and more, NUL, CR, 0x1A rarely,
// and now and then a line longer than one piece.
std::string random_list(std::mt19937& random, int lines) {
  const std::vector<std::string> names = {"", "a", "ab", "Zeta", "_x", "alpha", "alpha2", "abcdefg", "abcdefgh",
                                          "x\x80y", "\xff", " lead", "tab\tin", "nul\0cut", "cr\rdrop"};
  const std::vector<std::string> files = {"a.c", "b.c", "B.c", "a.c", "dir/a.c", "", "\x80.c"};
  auto pick = [&](const std::vector<std::string>& pool) { return pool[random() % pool.size()]; };
  std::string list;
  for (int i = 0; i < lines; ++i) {
    switch (random() % 10) {
      case 0: list += "*" + pick(files) + "\n"; break;
      case 1: case 2: list += pick(names) + "\n"; break;
      case 3: list += std::string(400 + random() % 700, static_cast<char>('a' + random() % 3)) + "\n"; break;
      case 4: list += (random() % 50 == 0) ? "\x1a" : "\r\n"; break;
      default: list += "\t" + pick(names) + "\n"; break;
    }
  }
  if (random() % 2) list.pop_back();  // a last line without line feed
  return list;
}

TEST(FilexrefCore, MatchesReferenceOnRandomLists) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string input = random_list(random, 1 + static_cast<int>(random() % 40));
    bool def_only = random() % 3 == 0;
    Outcome run = run_on(input, def_only);
    ASSERT_EQ(run.out, filexref_reference::report(input, def_only)) << "round " << round;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(FilexrefCore, MatchesReferenceWhileTablesGrow) {
  // Many distinct names and files, each name defined in several files that
  // come back later, so every table grows several times.
  std::mt19937 random(7);
  std::string input;
  for (int line = 0; line < 60000; ++line) {
    if (random() % 20 == 0) input += "*file" + std::to_string(random() % 3000) + ".c\n";
    input += (random() % 2 ? "\t" : "") + ("name" + std::to_string(random() % 20000)) + "\n";
  }
  for (bool def_only : {false, true}) EXPECT_EQ(run_on(input, def_only).out, filexref_reference::report(input, def_only));
}

TEST(FilexrefArguments, FirstArgumentOnlyCarriesOptions) {
  struct {
    std::vector<std::string_view> args;
    bool def_only;
    std::vector<std::string> files;
  } cases[] = {
      {{}, false, {}},
      {{"-d"}, true, {}},
      {{"-"}, false, {}},
      {{"-xd", "a"}, true, {"a"}},
      {{"-D", "a"}, false, {"a"}},
      {{"a", "-d"}, false, {"a", "-d"}},
      {{"-d", "-d"}, true, {"-d"}},
      {{"--", "-x"}, false, {"-x"}},
      {{""}, false, {""}},
  };
  for (const auto& c : cases) {
    filexref::Options options = filexref::parse_arguments(c.args);
    EXPECT_EQ(options.def_only, c.def_only);
    EXPECT_EQ(options.files, c.files);
  }
}

}  // namespace
