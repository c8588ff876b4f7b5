// callscan's memory on several threads against one thread: a file of a
// large output is written straight through instead of being held, and
// under an address-space limit that one thread gets by with, any thread
// count gives the same bytes and status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "callscan/jobs.h"
#include "e2e.h"

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/memory.XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

struct Measured {
  std::string out;  // the file that holds standard output
  std::string err;
  int status = -1;
  long peak_kib = 0;  // the largest resident set the run had
};

// The peak that a child reports counts the pages it had before exec, this
// test's among them: this process keeps its own small and alike for every
// run, so outputs stay in files and are compared a piece at a time.
bool same_bytes(const std::string& path_a, const std::string& path_b) {
  std::ifstream a(path_a, std::ios::binary), b(path_b, std::ios::binary);
  char piece_a[1 << 16], piece_b[1 << 16];
  for (;;) {
    a.read(piece_a, sizeof piece_a);
    b.read(piece_b, sizeof piece_b);
    if (a.gcount() != b.gcount()) return false;
    if (a.gcount() == 0) return true;
    if (std::string_view(piece_a, a.gcount()) != std::string_view(piece_b, b.gcount())) return false;
  }
}

long file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<long>(in.tellg());
}

// Runs callscan in the folder, under an address-space limit when one is
// given; standard output goes to the file name out there.
Measured run_callscan(const TempDir& dir, const std::string& out, const std::vector<std::string>& args,
                      rlim_t address_space = 0) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open("err.bytes", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (address_space != 0) {
      struct rlimit limit = {address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv = {const_cast<char*>("callscan")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(e2e::program_path("callscan").c_str(), argv.data());
    _exit(127);
  }
  Measured measured;
  int wait_status = 0;
  struct rusage usage = {};
  wait4(child, &wait_status, 0, &usage);
  measured.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  measured.peak_kib = usage.ru_maxrss;
  measured.out = dir.path() + "/" + out;
  measured.err = e2e::read_file(dir.path() + "/err.bytes");
  return measured;
}

// One function that makes calls calls: 4 bytes of source and 3 of output
// for each. Written a piece at a time, so that this process stays small.
void write_many_calls(const TempDir& dir, const std::string& name, std::size_t calls) {
  std::ofstream out(dir.path() + "/" + name, std::ios::binary);
  out << "f() {\n";
  std::string calls_1000;
  for (int i = 0; i < 1000; ++i) calls_1000 += "a();";
  for (std::size_t i = 0; i < calls / 1000; ++i) out << calls_1000;
  out << "\n}\n";
}

TEST(CallscanMemory, AFileOfLargeOutputIsNotHeldByItsWorker) {
#if defined(SANITIZED_BUILD) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory hides the program's";
#endif
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  write_many_calls(dir, "big.c", 10'000'000);  // 40 MB of source, 30 MB of output
  dir.write("small.c", "s() { t(); }\n");
  Measured one = run_callscan(dir, "one.out", {"-j1", "small.c", "big.c", "small.c"});
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(file_size(one.out), 30'000'000 + 9 + 2 * 14);
  for (const char* threads : {"-j2", "-j8"}) {
    Measured many = run_callscan(dir, "many.out", {threads, "small.c", "big.c", "small.c"});
    EXPECT_TRUE(same_bytes(many.out, one.out)) << threads;
    EXPECT_EQ(many.status, 0) << threads;
    // Holding the output would take 30 MB more.
    EXPECT_LT(many.peak_kib, one.peak_kib + 12 * 1024) << threads << ": " << many.peak_kib << " KiB against "
                                                       << one.peak_kib << " KiB on one thread";
  }
}

// A tree of sources whose output is some MB: enough files that every
// thread gets many.
std::vector<e2e::File> source_tree() {
  std::vector<e2e::File> files = {{"tree", "", 0755, true}};
  for (int i = 0; i < 200; ++i) {
    std::string source;
    for (int k = 0; k < 150; ++k) {
      std::string n = std::to_string(i) + "_" + std::to_string(k);
      source += "fn" + n + "(int x) { g" + std::to_string(k) + "(); h(x); if (x) { k" + n + "(); } }\n";
    }
    files.push_back({"tree/f" + std::to_string(i) + ".c", source});
  }
  return files;
}

TEST(CallscanMemory, AnyThreadCountUnderAMemoryLimitGivesTheBytesOfOne) {
#if defined(SANITIZED_BUILD) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#endif
  e2e::Case c;
  c.program = "callscan";
  c.files = source_tree();
  c.args = {"-j1", "-R", "tree"};
  const e2e::Result unlimited = e2e::run(c);
  ASSERT_EQ(unlimited.status, 0);
  int limits_tried = 0;
  for (rlim_t mib : {12, 16, 24, 48, 128, 512, 4096}) {
    c.address_space_limit = mib << 20;
    c.args = {"-j1", "-R", "tree"};
    const e2e::Result one = e2e::run(c);
    if (one.status != 0) continue;  // too tight for this build even on one thread
    ++limits_tried;
    EXPECT_EQ(one.out, unlimited.out) << mib << " MiB";
    for (const char* threads : {"", "-j3", "-j1024"}) {
      c.args = {"-R", "tree"};
      if (*threads) c.args.insert(c.args.begin(), threads);
      for (int round = 0; round < 2; ++round) {
        const e2e::Result many = e2e::run(c);
        EXPECT_EQ(many.status, 0) << mib << " MiB " << threads << ": " << many.err;
        EXPECT_EQ(many.err, "") << mib << " MiB " << threads;
        EXPECT_TRUE(many.out == one.out) << mib << " MiB " << threads << ": " << many.out.size() << " bytes against "
                                         << one.out.size();
      }
    }
  }
  EXPECT_GE(limits_tried, 4);
}

// The files of a command line with the ignore list each gets, as the jobs
// hand them on.
struct QueuedFiles {
  void add_file(const std::string& name, const callscan::ScanSettings& settings) {
    names.push_back(name);
    lists.push_back(settings.ignores);
  }
  std::vector<std::string> names;
  std::vector<std::shared_ptr<const callscan::IgnoreList>> lists;
};

TEST(CallscanMemory, FilesThatShareAnIgnoreListShareOneCopy) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.write("one", "a\nb\n");
  dir.write("again", "a\nb\n");
  dir.write("other", "c\n");
  dir.write("shorter", "c\n\n");
  std::vector<std::string> args;
  for (std::string arg : {"-i", "one", "x.c", "y.c", "-i", "one", "z.c", "-i", "again", "w.c", "-i", "other", "v.c",
                          "-i", "missing", "u.c", "-i", "other", "t.c", "-i", "shorter", "s.c"})
    args.push_back(arg[0] == '-' || arg.ends_with(".c") ? arg : dir.path() + "/" + arg);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::string out, err;
  common::Console console(&out, &err, "callscan");
  QueuedFiles queue;
  callscan::run_jobs(callscan::read_command_line(argv), console,
                     [&](const std::string& name, const callscan::ScanSettings& settings) { queue.add_file(name, settings); });
  ASSERT_EQ(queue.lists.size(), 8u);
  // x, y, z and w have the same names in force (a, b), as have v, u and t
  // (c over a, and b behind it); s has an empty name after c, so b is no
  // longer consulted.
  for (std::size_t i : {1, 2, 3}) EXPECT_EQ(queue.lists[i], queue.lists[0]) << queue.names[i];
  for (std::size_t i : {5, 6}) EXPECT_EQ(queue.lists[i], queue.lists[4]) << queue.names[i];
  EXPECT_NE(queue.lists[4], queue.lists[0]);
  EXPECT_NE(queue.lists[7], queue.lists[4]);
  EXPECT_TRUE(queue.lists[0]->ignores("a") && queue.lists[0]->ignores("b"));
  EXPECT_TRUE(!queue.lists[4]->ignores("a") && queue.lists[4]->ignores("b") && queue.lists[4]->ignores("c"));
  EXPECT_TRUE(!queue.lists[7]->ignores("b") && queue.lists[7]->ignores("c"));
  EXPECT_EQ(err, "Cannot open ignore file " + dir.path() + "/missing\n");
}

}  // namespace
