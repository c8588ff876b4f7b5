// callscan -m -n against the compiler: the small project in
// tests/compiler_project (macros, statics, callbacks, #if branches) is
// compiled with gcc -O0 -fcallgraph-info, and GCC's (caller, callee)
// pairs are the truth. A call of a macro of the project is right, and a
// pair of GCC's that goes through such a macro is found when callscan's
// caller calls the macro and the macro's #define calls the callee. Every
// pair on which the two still disagree is listed with its reason, for each
// reading of the project (every #if branch, or the build's configuration);
// the test fails on any other difference, and also when a listed one is
// gone, so that the list stays the truth. Skipped where gcc is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kProject = std::string(SOURCE_DIR) + "/tests/compiler_project";
const std::vector<std::string> kUnits = {"list.c", "main.c", "util.c"};
const std::vector<std::string> kFiles = {"config.h", "list.c", "list.h", "main.c", "util.c", "util.h"};

using Pairs = std::set<std::string>;  // "caller -> callee"

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// GCC's direct calls, by the names the source declares (a node's label;
// a builtin's label is "__builtin_NAME", its title the name), calls through
// pointers left out.
Pairs compiler_pairs(const std::string& ci) {
  static const std::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"\\]*))re");
  static const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
  std::map<std::string, std::string> names;
  std::istringstream lines(ci);
  std::vector<std::pair<std::string, std::string>> edges;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, node))
      names[m[1]] = m[2].str().starts_with("__builtin_") ? m[1].str() : m[2].str();
    if (std::regex_search(line, m, edge)) edges.emplace_back(m[1], m[2]);
  }
  Pairs pairs;
  for (const auto& [caller, callee] : edges)
    if (callee != "__indirect_call") pairs.insert(names[caller] + " -> " + names[callee]);
  return pairs;
}

// The project's macros, each with the names its #define line calls.
std::map<std::string, std::set<std::string>> project_macros() {
  static const std::regex define(R"(^#define ([A-Za-z_]\w*)\((.*)$)");
  static const std::regex called(R"(([A-Za-z_]\w*)\s*\()");
  static const std::set<std::string> keywords = {"if", "while", "for", "switch", "sizeof", "return"};
  std::map<std::string, std::set<std::string>> macros;
  for (const std::string& file : kFiles) {
    std::istringstream lines(read_file(kProject + "/" + file));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, define)) continue;
      std::set<std::string>& calls = macros[m[1]];
      std::string body = m[2];
      body = body.substr(body.find(')') + 1);
      for (std::sregex_iterator it(body.begin(), body.end(), called), end; it != end; ++it)
        if (!keywords.contains((*it)[1])) calls.insert((*it)[1]);
    }
  }
  return macros;
}

// The pairs of callscan's located list, and what each caller reaches
// through the project's macros; references and the bodies of macros are
// no calls of a function.
struct ScannedPairs {
  Pairs pairs;
  std::set<std::string> reached;  // "caller -> name", with the names reached through macros
};

ScannedPairs scanned_pairs(const std::string& list, const std::map<std::string, std::set<std::string>>& macros) {
  ScannedPairs scanned;
  std::istringstream lines(list);
  std::string caller;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line[0] == '*') {
      if (!line.empty() && line[0] == '*') caller.clear();
      continue;
    }
    std::istringstream fields(line);
    std::string name, number, mark;
    fields >> name >> number >> mark;
    if (line[0] != '\t') {
      caller = mark == "ref" || macros.contains(name) ? "" : name;
      continue;
    }
    if (caller.empty() || mark == "ref") continue;
    if (!macros.contains(name)) scanned.pairs.insert(caller + " -> " + name);
    std::vector<std::string> stack = {name};
    std::set<std::string> seen;
    while (!stack.empty()) {
      std::string callee = stack.back();
      stack.pop_back();
      if (!seen.insert(callee).second) continue;
      scanned.reached.insert(caller + " -> " + callee);
      if (auto macro = macros.find(callee); macro != macros.end())
        stack.insert(stack.end(), macro->second.begin(), macro->second.end());
    }
  }
  return scanned;
}

// The differences that stay with every reading: GCC writes a constant
// string with fwrite where the source calls fputs, a call no reader of the
// source sees.
const std::set<std::string> kRewrites = {
    "only GCC: out_of_memory -> fwrite",
    "only callscan: out_of_memory -> fputs",
};

std::set<std::string> with_rewrites(std::set<std::string> differences) {
  differences.insert(kRewrites.begin(), kRewrites.end());
  return differences;
}

struct Reading {
  std::string name;
  std::string options;
  std::set<std::string> differences;
};

class CompilerCalls : public ::testing::TestWithParam<Reading> {};

TEST_P(CompilerCalls, CallscanPairsMatchGccs) {
  const Reading& reading = GetParam();
  if (!run("gcc --version >/dev/null 2>&1")) GTEST_SKIP() << "gcc is missing";
  char folder[] = "/tmp/calltools-compiler-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string work = folder;
  Pairs truth;
  for (const std::string& unit : kUnits) {
    std::string object = work + "/" + unit.substr(0, unit.size() - 2) + ".o";
    ASSERT_TRUE(run("cd '" + kProject + "' && gcc -O0 -fcallgraph-info -c " + unit + " -o '" + object + "'"));
    Pairs unit_pairs = compiler_pairs(read_file(object.substr(0, object.size() - 2) + ".ci"));
    truth.insert(unit_pairs.begin(), unit_pairs.end());
  }
  std::string files;
  for (const std::string& file : kFiles) files += " " + file;
  ASSERT_TRUE(run("cd '" + kProject + "' && '" PROGRAM_DIR "/callscan' " + reading.options + files + " > '" + work + "/calls.lst'"));
  const std::string list = read_file(work + "/calls.lst");
  run("rm -rf '" + work + "'");

  ScannedPairs scanned = scanned_pairs(list, project_macros());
  std::set<std::string> differences;
  for (const std::string& pair : truth)
    if (!scanned.reached.contains(pair)) differences.insert("only GCC: " + pair);
  for (const std::string& pair : scanned.pairs)
    if (!truth.contains(pair)) differences.insert("only callscan: " + pair);

  EXPECT_EQ(differences, reading.differences) << list;
  // The cases that agree: calls through macros of the project, statics,
  // exit, and functions passed as callbacks, which call nothing by being
  // passed (the calls through the parameters that hold them are GCC's
  // indirect calls, and callscan leaves them out).
  for (const char* pair : {"make_node -> xmalloc", "make_node -> zero_fill", "list_push -> fail",
                           "list_push -> make_node", "print_one -> log_value", "main -> apply", "fail -> exit"}) {
    EXPECT_TRUE(truth.contains(pair)) << pair;
    EXPECT_TRUE(scanned.reached.contains(pair)) << pair;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CompilerCalls,
    ::testing::Values(
        // Every #if branch read: the definitions of the branches that
        // config.h turns off are not compiled.
        Reading{"every_branch", "-m -n", with_rewrites({"only callscan: log_value -> fprintf", "only callscan: trace -> puts"})},
        // The build's configuration decides the branches as the compiler
        // does; references change no call.
        Reading{"configured", "-m -n -c config.h", kRewrites},
        Reading{"configured_with_references", "-m -n -r -c config.h", kRewrites}),
    [](const ::testing::TestParamInfo<Reading>& info) { return info.param.name; });

}  // namespace
