// No report depends on the keys of the hash tables: the same input under
// different keys gives the same bytes from every program that hashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "calldot/driver.h"
#include "calledby/driver.h"
#include "callnest/driver.h"
#include "common/keyed_hash.h"
#include "common/output.h"
#include "filexref/driver.h"

namespace {

using Main = int (*)(int, char**, common::Console&);

struct Program {
  const char* name;
  Main main;
  std::vector<std::string> options;
};

struct Outcome {
  std::string out, err;
  int status = -1;
  bool operator==(const Outcome&) const = default;
};

// Enough names in enough files that every table grows several times, with
// repeats, so that probe runs depend on the key.
std::string call_list() {
  std::string list;
  for (int file = 0; file < 300; ++file) {
    list += "*src/f" + std::to_string(file * 37 % 101) + ".c\n";
    for (int def = 0; def < 40; ++def) {
      int n = file * 40 + def;
      // fn k calls fn 2k+1 and fn 2k+2: a tree of depth 14, and names
      // called but never defined.
      int k = n * 7 % 12000;
      list += "fn" + std::to_string(k) + "\n";
      for (int call = 1; call <= 2; ++call) list += "\tfn" + std::to_string(2 * k + call) + "\n";
      list += "\tg" + std::to_string(n * 13 % 5000) + "\n";
    }
  }
  return list;
}

std::string notes() {
  std::string text;
  for (int n = 0; n < 12000; n += 3) text += "fn" + std::to_string(n) + "\tnote " + std::to_string(n % 17) + "\n";
  return text;
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    path_ = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/keys.XXXXXX");
    int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Outcome run_under(common::HashKey secret, const Program& program, std::vector<std::string> args) {
  common::set_hash_secret(secret);
  args.insert(args.begin(), program.name);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Outcome run;
  common::Console console(&run.out, &run.err, program.name);
  run.status = program.main(static_cast<int>(args.size()), argv.data(), console);
  return run;
}

TEST(KeyedTables, ReportsDoNotDependOnTheKeys) {
  TempFile list(call_list());
  TempFile note_file(notes());
  const std::vector<Program> programs = {
      {"callnest", callnest::callnest_main, {"-s"}},
      {"callnest", callnest::callnest_main, {"-e", note_file.path()}},
      {"filexref", filexref::filexref_main, {}},
      {"calledby", calledby::calledby_main, {}},
      {"calldot", calldot::calldot_main, {"-f"}},
  };
  for (const Program& program : programs) {
    std::vector<std::string> args = program.options;
    args.push_back(list.path());
    Outcome first = run_under({1, 2}, program, args);
    Outcome second = run_under({0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull}, program, args);
    EXPECT_EQ(first.status, 0) << program.name;
    EXPECT_FALSE(first.out.empty()) << program.name;
    EXPECT_TRUE(first == second) << program.name << " " << (args.size() > 1 ? args[0] : "");
  }
  common::set_hash_secret({3, 4});  // later tests run under a key of their own too
}

}  // namespace
