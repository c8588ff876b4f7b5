// End-to-end runner: starts a real program in a fresh temporary folder with
// given arguments, files and standard input, and compares its standard
// output, standard error and exit status byte for byte.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Bytes given literally or made by a generator when the case runs, so that
// large inputs are not stored.
struct Bytes {
  Bytes() = default;
  Bytes(const char* text) : literal(text) {}
  Bytes(std::string text) : literal(std::move(text)) {}
  Bytes(std::function<std::string()> generator) : make(std::move(generator)) {}
  template <typename F, typename = decltype(std::string(std::declval<F>()()))>
  Bytes(F generator) : make(std::function<std::string()>(generator)) {}
  std::string get() const { return make ? make() : literal; }

  std::string literal;
  std::function<std::string()> make;
};

struct File {
  std::string name;
  Bytes bytes;
  int mode = 0644;  // 0 makes a file without read permission
  bool directory = false;
  std::string link_to;  // not empty: a symbolic link to this target, which may be missing
  bool fifo = false;    // a named pipe that nothing writes to
};

// Captured: standard input from `in`, standard output to a file. Closed:
// <&- or >&-. Full: /dev/full. The others are for standard input only.
// Directory: the run's folder, opened for reading. WriteOnly: `in`'s file
// opened for writing only. Bursts: a pipe in non-blocking mode, fed with
// `in` in bursts with pauses between them, so that reads find it empty.
// Terminal (standard output only): a pseudo-terminal in raw mode, which
// standard error shares, so `out` holds both in the order written.
enum class Attach { Captured, Closed, Full, Directory, WriteOnly, Bursts, Terminal };

struct Case {
  std::string name;
  std::string program;  // callscan, callnest, filexref, calledby, calldot, callview or callsites
  std::vector<std::string> args;
  std::vector<File> files;
  Bytes in;
  Attach stdin_mode = Attach::Captured;
  Attach stdout_mode = Attach::Captured;
  bool stderr_to_stdout = false;   // as 2>&1: err stays empty, out holds both in the order written
  rlim_t stack_limit = 0;          // 0: leave as it is
  rlim_t address_space_limit = 0;  // 0: leave as it is
  // Not 0: a run still going after this many seconds (one that waits for
  // input that never comes) is ended by SIGALRM, status 142.
  unsigned time_limit = 0;
  Bytes out;
  Bytes err;
  int status = 0;
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

Result run(const Case& c);

// A case from its parts; err and status are those of a normal run unless given.
inline Case make_case(std::string program, std::string name, std::vector<std::string> args, std::vector<File> files,
                      Bytes in, Bytes out, Bytes err = "", int status = 0) {
  Case c;
  c.name = std::move(name);
  c.program = std::move(program);
  c.args = std::move(args);
  c.files = std::move(files);
  c.in = std::move(in);
  c.out = std::move(out);
  c.err = std::move(err);
  c.status = status;
  return c;
}

// Variants of a case, for tables.
inline Case with_stdin_closed(Case c) {
  c.stdin_mode = Attach::Closed;
  return c;
}

inline Case with_stdin(Case c, Attach mode) {
  c.stdin_mode = mode;
  return c;
}

inline Case with_stdout_full(Case c) {
  c.stdout_mode = Attach::Full;
  return c;
}

// A 256 KiB stack: a program that recursed once per level of its input
// would not get through a deep one.
inline Case with_small_stack(Case c) {
  c.stack_limit = 256 * 1024;
  return c;
}

// gtest shows a case by its name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ctest writes each test's full name ("Suite.Test/case") in its lines,
// padded to the longest one; this length keeps every line within 120
// columns, the test numbers and the time included.
constexpr std::size_t kLongestTestName = 72;

// The case part of a parameterised test's name: the description with every
// run of bytes other than letters and digits as one underscore (none at the
// ends), cut to fit kLongestTestName after "Suite.Test/". A cut name ends in
// six hexadecimal digits of a hash of the whole description, so that the
// names of cases that begin alike stay apart.
std::string case_name(std::string_view description, std::string_view suite, std::string_view test);

// The gtest name of a case of a table of the suite: case_name of its name.
std::string test_name(const Case& c, std::string_view suite, std::string_view test = "Runs");

// Runs the case and reports every difference with its first offset.
void check(const Case& c);

// The whole contents of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Where the programs were built.
std::string program_path(const std::string& program);

}  // namespace e2e

// Declares a parameterised end-to-end test over a table of cases.
#define E2E_TABLE(suite, table)                                                          \
  class suite : public ::testing::TestWithParam<e2e::Case> {};                           \
  TEST_P(suite, Runs) { e2e::check(GetParam()); }                                        \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(table),                          \
                           [](const ::testing::TestParamInfo<e2e::Case>& info) {         \
                             return e2e::test_name(info.param, #suite);                  \
                           })
