// callscan streams a source that arrives bit by bit: the lines of the files
// before it and those of the part read so far go out before it waits for
// more, whatever the thread count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// callscan with a pipe on standard input and one on standard output, both
// held here, in a temporary folder with one source file.
class Streaming {
 public:
  explicit Streaming(std::vector<std::string> args) {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/stream.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    std::ofstream(dir_ + "/a.c") << "a() { b(); }\n";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv = {const_cast<char*>("callscan")};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(e2e::program_path("callscan").c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~Streaming() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool started() const { return child_ > 0 && to_child_ >= 0; }
  void feed(const std::string& bytes) { ASSERT_EQ(write(to_child_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Reads standard output until it is the text expected so far; the input
  // stays open, so what comes must come before the program waits for more.
  // A program that held its lines back would leave the wait unanswered: the
  // generous limit only keeps the test from hanging.
  std::string read_until(const std::string& expected) {
    while (seen_.size() < expected.size() && expected.compare(0, seen_.size(), seen_) == 0) {
      struct pollfd entry = {from_child_, POLLIN, 0};
      if (poll(&entry, 1, 60000) <= 0) break;
      char buffer[4096];
      ssize_t n = read(from_child_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return seen_;
  }

 private:
  std::string dir_;
  pid_t child_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string seen_;
};

TEST(CallscanStreaming, LinesGoOutBeforeAReadOfStandardInputWaits) {
  for (const char* threads : {"-j1", "-j3"}) {
    for (const char* mode : {"-d", "-m"}) {
      SCOPED_TRACE(std::string(threads) + " " + mode);
      Streaming run({threads, mode, "a.c", "/dev/stdin", "a.c"});
      ASSERT_TRUE(run.started());
      std::string expected = "*a.c\na\n\tb\n*/dev/stdin\n";
      EXPECT_EQ(run.read_until(expected), expected);
      run.feed("f() {\n");
      expected += "f\n";
      EXPECT_EQ(run.read_until(expected), expected);
      run.feed(" g();\n");
      expected += "\tg\n";
      EXPECT_EQ(run.read_until(expected), expected);
    }
  }
}

}  // namespace
